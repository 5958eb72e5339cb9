/*
 * Runs the form submission check for one URL. A terminal presenter handles any warning, and an
 * observer discards indicator changes and sounds. The outcome is then printed as text or as one
 * JSON object. --this-site and --any-site preset the dialog's check boxes, and --yes, --no or the
 * terminal supply its answer. Under --json the dialog goes to stderr, so stdout holds only the
 * JSON.
 */
#include "hosts/cli/SubmitCommand.h"

#include "json/Json.h"
#include "hosts/cli/NetworkCommands.h"
#include "hosts/cli/Printable.h"
#include "pagecheck/FormCheck.h"
#include "preferences/FormWarningDialog.h"

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

// The dialog on the terminal: its sentence, the reasons, and the question.
class TerminalFormWarning : public FormWarningPresenter {
public:
    explicit TerminalFormWarning(const CommandLine& line) : m_line(line) { }

    int showFormWarning(FormWarningDialog& dialog) override
    {
        // The check boxes are set from the flags before close(), so the dialog closes with those
        // choices.
        dialog.thisSiteChecked = m_line.flag("this-site");
        dialog.anySiteChecked = m_line.flag("any-site");
        FILE* out = m_line.flag("json") ? stderr : stdout;
        std::fprintf(out, "%s: %s\n", FormWarningDialog::kCaption, dialog.sentence());
        std::fprintf(out, "%s\n", printable(dialog.destination()).c_str());
        if (const P3PMatchRecord* record = dialog.record()) {
            for (const GString& mismatch : record->mismatches)
                std::fprintf(out, "  - %s\n", printable(mismatch).c_str());
        }
        // The answer closes the dialog, and close()'s result is returned to the check.
        return dialog.close(answer(out));
    }

private:
    FormWarningDialog::Result answer(FILE* out)
    {
        if (m_line.flag("yes"))
            return FormWarningDialog::Continue;
        // --no, or standard input that is not a terminal, cancels without asking.
        if (m_line.flag("no") || !isatty(0))
            return FormWarningDialog::Cancel;
        std::fprintf(out, "%s [y/N] ", FormWarningDialog::kQuestion);
        std::fflush(out);
        // Only the first character of the reply decides: "yes" or "Y" continues, while "n", an
        // empty line or end of input cancels.
        char reply[16] = {};
        if (!std::fgets(reply, sizeof reply, stdin))
            return FormWarningDialog::Cancel;
        return reply[0] == 'y' || reply[0] == 'Y' ? FormWarningDialog::Continue : FormWarningDialog::Cancel;
    }

    const CommandLine& m_line;
};

// The indicator of the window behind the form; the command shows only the
// outcome.
class QuietIndicator : public CheckObserver {
public:
    // Both overrides are empty, so the check's indicator changes and sounds show nothing.
    void setIndicator(StatusIcon, bool, const GString&) override { }
    void playSound(Sound) override { }
};

}

int runSubmitCommand(const CommandLine& line)
{
    line.requireKnownFlags({ "json", "yes", "no", "this-site", "any-site" });
    useRuleSetOption(line);
    if (line.positional().size() != 1)
        throw UsageError { "submit takes one URL" };
    // The two answers contradict each other, so giving both is a usage error.
    if (line.flag("yes") && line.flag("no"))
        throw UsageError { "give --yes or --no, not both" };
    GURL target = webURLArgument(line.positional()[0]);
    P3PMatchInfo store;
    QuietIndicator indicator;
    TerminalFormWarning presenter(line);
    FormCheckResult outcome = FormCheck::checkFormSubmission(target, "form data", store, indicator, presenter);

    if (line.flag("json")) {
        JsonWriter json;
        json.beginObject();
        json.key("url").value(target.text());
        json.key("policy").value(outcome.policy.text());
        // result is written as its numeric value.
        json.key("result").value(static_cast<long>(outcome.result));
        json.key("warned").value(outcome.warned);
        json.key("cancelled").value(outcome.cancelled);
        json.key("mismatches").beginArray();
        for (const GString& mismatch : outcome.record.mismatches)
            json.value(mismatch);
        json.endArray();
        json.endObject();
        std::puts(json.text().c_str());
        return 0;
    }
    std::printf("Target: %s\n", printable(target.text()).c_str());
    // An empty policy prints "none".
    std::printf("Policy for POST: %s\n", outcome.policy.isEmpty() ? "none" : printable(outcome.policy.text()).c_str());
    // The browser sends the form; this says whether it may.
    std::printf("Submission: %s\n", outcome.cancelled ? "cancelled" : outcome.warned ? "allowed after the warning" : "allowed");
    return 0;
}
