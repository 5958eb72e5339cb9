#include "hosts/webext/FormSubmissions.h"

#include "VezizEvuvo/GException.h"
#include "VezizEvuvo/GURL.h"
#include "fetch/HttpFetch.h"
#include "globals/Globals.h"
#include "hosts/cli/NetworkRun.h"
#include "hosts/webext/NativePort.h"
#include "hosts/webext/SettingsUpdate.h"
#include "json/Json.h"
#include "json/JsonReader.h"
#include "pagecheck/FormCheck.h"
#include "settings/NoPromptSites.h"
#include "settings/Settings.h"
#include "summary/SummaryPage.h"

#include <chrono>
#include <cmath>

namespace {

// Room for the answer's id and keys around a result.
constexpr size_t kEnvelope = 4096;

GURL targetOf(const JsonValue& request)
{
    const JsonValue* url = request.member("url");
    std::optional<GURL> target = url && url->isString() ? GURL::tryParse(GString(url->text)) : std::nullopt;
    if (!target || !target->isWeb())
        GTHROW("a form is judged only when it goes to an http or https URL");
    return *target;
}

RequestMethod methodOf(const JsonValue& request)
{
    const JsonValue* method = request.member("method");
    std::string word = method && method->isString() ? method->text : std::string();
    for (char& c : word)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (word == methodWord(RequestMethod::Post))
        return RequestMethod::Post;
    if (word == methodWord(RequestMethod::Get))
        return RequestMethod::Get;
    GTHROW("a form's method is GET or POST");
}

bool flagOf(const JsonValue& request, std::string_view name)
{
    const JsonValue* flag = request.member(name);
    return flag && flag->type == JsonValue::Type::Boolean && flag->boolean;
}

// What another process may have changed since this one read it.
void rereadFormSettings()
{
    GMonitorLock guard(Settings::lock());
    Settings::the().readSettings();
    readNoPromptSites(Globals::dataFilePath("NoPromptSites.p3p"));
}

bool enabled()
{
    GMonitorLock guard(Settings::lock());
    return Settings::the().enabled;
}

// The browser's toolbar shows the page's verdict, which a form leaves as
// it was.
class QuietIndicator : public CheckObserver {
public:
    void setIndicator(StatusIcon, bool, const GString&) override { }
    void playSound(Sound) override { }
};

// The warning as the extension draws it: the dialog's texts, and the
// policy's summary for More Info when it fits in the answer.
std::string warningOf(const FormWarningDialog& dialog, long number)
{
    auto write = [&](bool withSummary) {
        JsonWriter json;
        json.beginObject().key("hold").value(true).key("form").value(number);
        json.key("caption").value(FormWarningDialog::kCaption).key("sentence").value(dialog.sentence());
        json.key("destination").value(dialog.destination()).key("question").value(FormWarningDialog::kQuestion);
        json.key("thisSiteBox").value(FormWarningDialog::kThisSiteBox).key("anySiteBox").value(FormWarningDialog::kAnySiteBox);
        json.key("yes").value(FormWarningDialog::kYesButton).key("no").value(FormWarningDialog::kNoButton);
        json.key("moreInfo").value(dialog.moreInfoVisible() ? FormWarningDialog::kMoreInfoButton : "");
        const P3PMatchRecord* record = dialog.record();
        json.key("policy");
        record ? json.value(record->policyURL.text()) : json.null();
        json.key("summary");
        record && withSummary ? json.value(buildSummaryPage(*record)) : json.null();
        return json.endObject().text();
    };
    std::string warning = write(true);
    return warning.size() + kEnvelope > NativePort::kMaxWrite ? write(false) : warning;
}

// What became of the submission, and the two settings as they are stored
// now.
std::string outcomeOf(const GURL& target, const FormCheckResult& outcome)
{
    JsonWriter json;
    json.beginObject().key("hold").value(outcome.warned).key("send").value(!outcome.cancelled);
    json.key("policy").value(outcome.policy.text()).key("result").value(static_cast<long>(outcome.result));
    json.key("noPromptSite").value(isNoPromptSite(target.siteRoot())).key("noFormWarnings").value(Settings::the().getNoFormWarnings());
    return json.endObject().text();
}

}

// One submission's warning: answered with the texts, then the user's
// choice awaited. The boxes are applied under the settings' update lock,
// on settings read again, so that no other process's change is lost; the
// lock is held until the form check has stored the "this site" box too.
class FormSubmissions::Hold : public FormWarningPresenter {
public:
    Hold(FormSubmissions& forms, std::string id) : m_forms(forms), m_replyTo(std::move(id)) { }

    int showFormWarning(FormWarningDialog& dialog) override
    {
        long number = m_forms.open();
        m_forms.m_replies.result(*m_replyTo, warningOf(dialog, number));
        m_replyTo.reset();
        std::optional<Answer> answer = m_forms.waitFor(number);
        if (!answer)
            return FormWarningDialog::Cancel;
        m_replyTo = answer->id;
        m_update.emplace();
        rereadFormSettings();
        dialog.thisSiteChecked = answer->thisSite;
        dialog.anySiteChecked = answer->anySite;
        return dialog.close(answer->result);
    }

    // The boxes are stored: other threads may take the settings again.
    void stored() { m_update.reset(); }

    // The request the submission's outcome answers: the form's own until
    // the warning went, then the user's answer; nothing while none waits.
    const std::optional<std::string>& replyTo() const { return m_replyTo; }

private:
    FormSubmissions& m_forms;
    std::optional<std::string> m_replyTo;
    std::optional<SettingsUpdate> m_update;
};

void FormSubmissions::submit(const JsonValue& request, const std::string& id)
{
    Hold hold(*this, id);
    try {
        GURL target = targetOf(request);
        RequestMethod method = methodOf(request);
        HttpFetch::DeadlineScope deadline;
        rereadFormSettings();
        P3PMatchInfo store;
        QuietIndicator indicator;
        // Switched off, the system judges no form, as it judges no page.
        FormCheckResult outcome = enabled() ? FormCheck::checkFormSubmission(target, method, store, indicator, hold) : FormCheckResult();
        hold.stored();
        keepLearnt(true);
        if (hold.replyTo())
            m_replies.result(*hold.replyTo(), outcomeOf(target, outcome));
    } catch (const GException& exception) {
        if (hold.replyTo())
            m_replies.error(*hold.replyTo(), exception.cause());
    }
}

void FormSubmissions::answer(const JsonValue& request, const std::string& id)
{
    const JsonValue* form = request.member("form");
    const JsonValue* choice = request.member("answer");
    bool numbered = form && form->type == JsonValue::Type::Number && std::fabs(form->number) < 1e15 && form->number == std::floor(form->number);
    if (!numbered || !choice || !choice->isString() || (choice->text != "continue" && choice->text != "cancel"))
        GTHROW("a form's answer names its form by number and says \"continue\" or \"cancel\"");
    Answer answer { id, choice->text == "continue" ? FormWarningDialog::Continue : FormWarningDialog::Cancel, flagOf(request, "thisSite"),
        flagOf(request, "anySite") };
    GMonitorLock lock(m_lock);
    auto waiting = m_waiting.find(static_cast<long>(form->number));
    if (waiting == m_waiting.end() || waiting->second)
        GTHROW("no form waits for this answer");
    waiting->second = std::move(answer);
    m_lock.broadcast();
}

void FormSubmissions::close()
{
    GMonitorLock lock(m_lock);
    m_closed = true;
    m_lock.broadcast();
}

long FormSubmissions::open()
{
    GMonitorLock lock(m_lock);
    if (m_closed)
        GTHROW("the browser went");
    if (m_waiting.size() >= kMaxWaiting)
        GTHROW("too many forms wait for an answer");
    long number = ++m_next;
    m_waiting[number] = std::nullopt;
    return number;
}

std::optional<FormSubmissions::Answer> FormSubmissions::waitFor(long number)
{
    using namespace std::chrono;
    auto until = steady_clock::now() + milliseconds(kAnswerWaitMs);
    GMonitorLock lock(m_lock);
    for (auto now = steady_clock::now(); !m_closed && !m_waiting[number] && now < until; now = steady_clock::now())
        m_lock.wait(static_cast<int>(duration_cast<milliseconds>(until - now).count()) + 1);
    std::optional<Answer> answer = std::move(m_waiting[number]);
    m_waiting.erase(number);
    return answer;
}
