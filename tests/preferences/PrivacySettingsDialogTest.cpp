/*
 * Tests the privacy settings dialog with a scripted presenter: OK without a change, choosing a
 * level, clicking a box, importing a rule set with its messages, cancelling after an import, and
 * exporting. start stores a level, reloads Settings and loads that level's choices, as happens at
 * startup. The presenter answers both file dialogs with one preset path and records each message
 * box.
 */
#include "tests/settings/SettingsFixture.h"

#include "VezizEvuvo/GOS.h"
#include "VezizEvuvo/Wildcard.h"
#include "preferences/PrivacyLevels.h"
#include "preferences/PrivacySettingsDialog.h"

#include <vector>

namespace {

// Answers the file dialogs from a script and records the message boxes.
class ScriptedPresenter : public PrivacySettingsPresenter {
public:
    // Messages are recorded as "caption: text"; ImportMessages and Export match that form.
    void showMessage(const GString& text, const GString& caption, Icon) override
    {
        messages.push_back(caption.toStdString() + ": " + text.toStdString());
    }
    // Both file dialogs return the same preset path; until a test sets file, they return an empty
    // optional.
    std::optional<GString> chooseExportFile() override { return file; }
    std::optional<GString> chooseImportFile() override { return file; }

    std::optional<GString> file;
    std::vector<std::string> messages;
};

// Counts ticked boxes among the twelve numbered 316 to 327, so 12 means all ticked and 0 none.
int tickedCount(const PrivacySettingsDialog& dialog)
{
    int count = 0;
    for (int box = 316; box <= 327; ++box)
        count += dialog.isChecked(box);
    return count;
}

}

class PrivacySettingsDialogTest : public SettingsTest {
protected:
    // Settings as loaded at start: the stored level and its choices.
    void start(int level)
    {
        // readSettings picks up the stored level, and preferenceFilePath(true) then loads that
        // level's choices into Settings.
        store.values["privacy_level"] = level;
        Settings::the().readSettings();
        preferenceFilePath(true);
    }

    bool exists(const char* name) { return GOS::fileExists(path(name)); }

    ScriptedPresenter presenter;
};

TEST_F(PrivacySettingsDialogTest, OkWithoutAChangeStoresNothing)
{
    // For the three fixed levels, OK without a change saves nothing and writes no custom file; the
    // Custom level below differs, storing once and writing p3ppreferences.xml.
    for (int level : { Settings::Low, Settings::Medium, Settings::High }) {
        start(level);
        PrivacySettingsDialog dialog(presenter);
        dialog.open();
        EXPECT_EQ(dialog.ok(), PrivacySettingsDialog::NothingStored);
    }
    EXPECT_EQ(store.saves, 0);
    EXPECT_FALSE(exists("p3ppreferences.xml"));

    start(Settings::Custom);
    PrivacySettingsDialog custom(presenter);
    custom.open();
    EXPECT_EQ(custom.ok(), PrivacySettingsDialog::Stored);
    EXPECT_EQ(store.saves, 1);
    EXPECT_TRUE(exists("p3ppreferences.xml"));
}

TEST_F(PrivacySettingsDialogTest, ChoosingLowWritesItsChoicesAsTheCustomFile)
{
    start(Settings::High);
    PrivacySettingsDialog dialog(presenter);
    dialog.open();
    EXPECT_EQ(tickedCount(dialog), 12);
    // Choosing Low ticks only boxes 317, 319 and 322, which is 3 of the 12 that High had ticked.
    dialog.chooseLevel(Settings::Low);
    EXPECT_EQ(dialog.checkedLevel(), Settings::Low);
    EXPECT_EQ(tickedCount(dialog), 3);
    EXPECT_EQ(dialog.ok(), PrivacySettingsDialog::Stored);
    EXPECT_EQ(store.values["privacy_level"], Settings::Low);

    // Switching to Custom and reading back shows that OK wrote Low's choices, indexes 1, 3 and 6,
    // as the custom file.
    Settings::the().privacyLevel = Settings::Custom;
    preferenceFilePath(true);
    CustomChoices low {};
    low[1] = low[3] = low[6] = true;
    EXPECT_EQ(Settings::the().customChoices, low);
}

TEST_F(PrivacySettingsDialogTest, ClickingABoxMakesTheLevelCustom)
{
    start(Settings::High);
    PrivacySettingsDialog dialog(presenter);
    dialog.open();
    // Clicking box 316 under High unticks it and turns the level to Custom; after OK, index 0 is
    // false and index 11 is still true.
    dialog.clickCheckBox(316);
    EXPECT_EQ(dialog.checkedLevel(), Settings::Custom);
    EXPECT_FALSE(dialog.isChecked(316));
    EXPECT_EQ(tickedCount(dialog), 11);
    EXPECT_EQ(dialog.ok(), PrivacySettingsDialog::Stored);
    EXPECT_EQ(store.values["privacy_level"], Settings::Custom);
    EXPECT_FALSE(Settings::the().customChoices[0]);
    EXPECT_TRUE(Settings::the().customChoices[11]);
}

TEST_F(PrivacySettingsDialogTest, ImportedLevel)
{
    start(Settings::Medium);
    PrivacySettingsDialog dialog(presenter);
    dialog.open();
    // The imported level is disabled until a file has been imported.
    EXPECT_FALSE(dialog.importedEnabled());

    // The root is lower case and the behavior is "Block", yet the import shows no message, so
    // neither counts against the file.
    writeWholeFile(directory.file("mine.xml"), "<appel:ruleset><appel:rule behavior=\"Block\"/><appel:OTHERWISE behavior=\"request\"/></appel:ruleset>");
    presenter.file = path("mine.xml");
    dialog.importSettings();
    EXPECT_TRUE(presenter.messages.empty()) << "a lower-case root is fine, and Block is no block rule";
    EXPECT_EQ(dialog.checkedLevel(), Settings::Imported);
    EXPECT_TRUE(dialog.importedEnabled());
    EXPECT_FALSE(dialog.checkBoxesEnabled());
    EXPECT_EQ(tickedCount(dialog), 0);
    // The import is staged in temp-appel-imported.xml; after OK, appel-imported.xml exists and the
    // staged file is gone.
    EXPECT_TRUE(exists("temp-appel-imported.xml"));

    EXPECT_EQ(dialog.ok(), PrivacySettingsDialog::Stored);
    EXPECT_TRUE(exists("appel-imported.xml"));
    EXPECT_FALSE(exists("temp-appel-imported.xml"));
    EXPECT_EQ(store.values["privacy_level"], Settings::Imported);
}

TEST_F(PrivacySettingsDialogTest, ImportMessages)
{
    start(Settings::Medium);
    PrivacySettingsDialog dialog(presenter);
    dialog.open();
    struct Case {
        const char* content;
        const char* message;
    } cases[] = {
        { "<POLICY/>", "Importing Error: Invalid Appel File" },
        { "<appel:RULESET>", "Importing Error: XML parse error" },
        { nullptr, "Importing Error: cannot read *absent.xml: No such file or directory" },
    };
    for (const Case& c : cases) {
        presenter.messages.clear();
        std::string file = directory.file(c.content ? "candidate.xml" : "absent.xml");
        if (c.content)
            writeWholeFile(file, c.content);
        presenter.file = GString(file);
        dialog.importSettings();
        ASSERT_EQ(presenter.messages.size(), 1u);
        EXPECT_TRUE(wildcardMatch(c.message, presenter.messages[0].c_str())) << presenter.messages[0];
        EXPECT_EQ(dialog.checkedLevel(), Settings::Medium);
    }
    presenter.messages.clear();
    // Block rules produce a warning rather than an error, and the import still sets the level to
    // Imported.
    writeWholeFile(directory.file("blocking.xml"), "<appel:RULESET><appel:RULE behavior=\"block\"/><appel:RULE behavior=\"block\"/></appel:RULESET>");
    presenter.file = path("blocking.xml");
    dialog.importSettings();
    ASSERT_EQ(presenter.messages.size(), 1u);
    EXPECT_TRUE(presenter.messages[0].starts_with("Warning: The privacy preference file you have imported includes rules designed to block"));
    EXPECT_EQ(dialog.checkedLevel(), Settings::Imported);
}

TEST_F(PrivacySettingsDialogTest, ImportThenCancelChangesNothing)
{
    writeWholeFile(directory.file("appel-imported.xml"), "<appel:RULESET>old</appel:RULESET>");
    start(Settings::High);
    PrivacySettingsDialog dialog(presenter);
    dialog.open();
    writeWholeFile(directory.file("new.xml"), "<appel:RULESET>new</appel:RULESET>");
    presenter.file = path("new.xml");
    dialog.importSettings();
    // Importing already sets the level in Settings to Imported before OK or Cancel.
    EXPECT_EQ(Settings::the().privacyLevel, Settings::Imported);
    // Cancel deletes the staged file, keeps the old imported file, restores High with all twelve
    // choices ticked, and saves nothing.
    EXPECT_EQ(dialog.cancel(), PrivacySettingsDialog::NothingStored);
    EXPECT_FALSE(exists("temp-appel-imported.xml"));
    EXPECT_EQ(readWholeFile(directory.file("appel-imported.xml")), "<appel:RULESET>old</appel:RULESET>");
    EXPECT_EQ(Settings::the().privacyLevel, Settings::High);
    EXPECT_EQ(Settings::the().customChoices, (CustomChoices { true, true, true, true, true, true, true, true, true, true, true, true }));
    EXPECT_EQ(store.saves, 0);
}

TEST_F(PrivacySettingsDialogTest, Export)
{
    writeWholeFile(directory.file("appel-imported.xml"), "<appel:RULESET>installed</appel:RULESET>");
    start(Settings::Imported);
    PrivacySettingsDialog imported(presenter);
    imported.open();
    // A staged file exists, but export copies the installed appel-imported.xml.
    writeWholeFile(directory.file("temp-appel-imported.xml"), "<appel:RULESET>pending</appel:RULESET>");
    presenter.file = path("out.xml");
    imported.exportSettings();
    EXPECT_EQ(readWholeFile(directory.file("out.xml")), "<appel:RULESET>installed</appel:RULESET>");

    std::filesystem::remove(directory.file("appel-imported.xml"));
    std::filesystem::remove(directory.file("temp-appel-imported.xml"));
    // With both files removed there is nothing to copy, so export reports one error message.
    imported.exportSettings();
    EXPECT_EQ(presenter.messages, std::vector<std::string> { "Error: Failed to create Export file" });

    start(Settings::Custom);
    PrivacySettingsDialog custom(presenter);
    custom.open();
    // No custom file has been written in this test, so clicking box 325 ticks it; that box adds
    // the rule whose description mentions finding out what data a site holds.
    custom.clickCheckBox(325);
    presenter.file = path("custom-out.xml");
    custom.exportSettings();
    EXPECT_EQ(readWholeFile(directory.file("custom-out.xml")).find("find out what data"), std::string::npos)
        << "a tick that OK has not confirmed is not exported";
}
