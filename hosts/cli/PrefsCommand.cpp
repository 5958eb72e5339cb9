/*
 * Drives the privacy settings dialog from the command line. TerminalPresenter takes the place of
 * the dialog's UI: it prints message boxes, counts every box other than an exclamation as a
 * failure, and answers both file choosers with the command's file word. runPrefsCommand opens the
 * dialog and applies one action (level, tick or untick, import, export). On failure it cancels the
 * dialog and returns 1; otherwise it prints the resulting settings. With no words, the command
 * only prints the current settings.
 */
#include "hosts/cli/PrefsCommand.h"

#include "VezizEvuvo/GException.h"
#include "preferences/PrivacyLevels.h"
#include "preferences/PrivacySettingsDialog.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using Box = PrivacySettingsDialog::Box;
constexpr auto& kLevels = PrivacySettingsDialog::kLevels;

// Answers the dialog from the command's words and prints its message boxes.
class TerminalPresenter : public PrivacySettingsPresenter {
public:
    explicit TerminalPresenter(std::string file) : m_file(std::move(file)) { }

    void showMessage(const GString& text, const GString& caption, Icon icon) override
    {
        // Exclamation boxes go to stdout and are not failures; every other icon goes to stderr and
        // sets failed.
        std::fprintf(icon == Icon::Exclamation ? stdout : stderr, "%s: %s\n", caption.data(), text.data());
        if (icon != Icon::Exclamation)
            failed = true;
    }
    // Both choosers give the same file: the word after import or export, and an empty string for
    // actions that take no file.
    std::optional<GString> chooseExportFile() override { return GString(m_file); }
    std::optional<GString> chooseImportFile() override { return GString(m_file); }

    bool failed { false };

private:
    std::string m_file;
};

int boxId(const std::string& word)
{
    for (const Box& box : PrivacySettingsDialog::kBoxes) {
        // A box matches by its name or by its id written in decimal, such as "316".
        if (word == box.name || word == std::to_string(box.id))
            return box.id;
    }
    throw UsageError { "unknown check box '" + word + "' (316 to 327, or a name from 'pellucin help')" };
}

int levelNumber(const std::string& word)
{
    // Only levels 1 to 5 are matched against their words in kLevels.
    for (int level = 1; level <= 5; ++level) {
        if (word == kLevels[level].word)
            return level;
    }
    throw UsageError { "prefs level takes low, medium, high, custom or imported" };
}

void show()
{
    // The settings are read under their lock while they are printed.
    GMonitorLock guard(Settings::lock());
    const Settings& settings = Settings::the();
    int level = settings.privacyLevel;
    // A level outside 1 to 5 is printed as none.
    std::printf("Privacy level: %s\n", level >= 1 && level <= 5 ? kLevels[level].word : "none");
    std::printf("Preference file: %s\n", preferenceFilePath(false).data());
    for (const Box& box : PrivacySettingsDialog::kBoxes) {
        if (box.group)
            std::printf("%s\n", box.group);
        if (box.question)
            std::printf("  %s\n", box.question);
        // customChoices is indexed by the box id minus kFirstBox. The name is left-padded to 19
        // columns so the descriptions line up.
        std::printf("    [%c] %d %-19s %s\n", settings.customChoices[box.id - PrivacySettingsDialog::kFirstBox] ? 'x' : ' ', box.id, box.name, box.text);
    }
}

}

int runPrefsCommand(const CommandLine& line)
{
    line.requireKnownFlags({});
    const std::vector<std::string>& words = line.positional();
    if (words.empty()) {
        show();
        return 0;
    }
    const std::string& action = words[0];
    bool needsFile = action == "import" || action == "export";
    // Import and export need exactly one file. Any other action with the wrong number of words
    // falls through to the usage error below.
    if (needsFile && words.size() != 2)
        throw UsageError { "prefs " + action + " takes one file" };
    TerminalPresenter presenter(needsFile ? words[1] : std::string());
    PrivacySettingsDialog dialog(presenter);
    // The dialog is opened before any action is applied to it.
    dialog.open();
    if (action == "level" && words.size() == 2) {
        int level = levelNumber(words[1]);
        // The imported level is refused with an error when no rule set has been imported yet.
        if (level == Settings::Imported && !dialog.importedEnabled())
            GTHROW("no rule set has been imported yet: use 'pellucin prefs import FILE'");
        dialog.chooseLevel(level);
    } else if ((action == "tick" || action == "untick") && words.size() > 1) {
        // The boxes are greyed at the imported level; the custom level's own
        // choices are what a tick changes.
        if (!dialog.checkBoxesEnabled())
            dialog.chooseLevel(Settings::Custom);
        for (size_t i = 1; i < words.size(); ++i) {
            int box = boxId(words[i]);
            // A box is clicked only when its state differs from the one asked for, so "tick 316
            // 316" ticks box 316 once and the second word changes nothing.
            if (dialog.isChecked(box) != (action == "tick"))
                dialog.clickCheckBox(box);
        }
    } else if (action == "import") {
        dialog.importSettings();
    } else if (action == "export") {
        dialog.exportSettings();
    } else {
        throw UsageError { "prefs takes level, tick, untick, import or export" };
    }
    // A failure from either the presenter or the dialog's ok() cancels the dialog and exits with
    // 1.
    if (presenter.failed || dialog.ok() == PrivacySettingsDialog::Failed) {
        dialog.cancel();
        return 1;
    }
    // On success, the settings are printed again so the change can be seen.
    show();
    return 0;
}
