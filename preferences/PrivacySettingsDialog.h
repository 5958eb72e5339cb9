#pragma once

#include "VezizEvuvo/GString.h"
#include "settings/Settings.h"

#include <array>
#include <functional>
#include <string>
#include <optional>

// What the privacy settings dialog asks of the host that draws it.
class PrivacySettingsPresenter {
public:
    enum class Icon { None, Stop, Exclamation };

    virtual ~PrivacySettingsPresenter() = default;
    // A message box with an OK button.
    virtual void showMessage(const GString& text, const GString& caption, Icon icon) = 0;
    // The save dialog ("Export Preferences To File", "XML Files (*.xml)",
    // initial name "MyPrivacyPreferences.xml"); nothing when cancelled.
    virtual std::optional<GString> chooseExportFile() = 0;
    // The open dialog ("Import Preferences From File"); nothing when cancelled.
    virtual std::optional<GString> chooseImportFile() = 0;
};

// The logic of "Privacy Preference Settings": the privacy level, the twelve
// custom check boxes, import and export. A change of level takes effect in
// the settings at once so that the boxes show what that level amounts to;
// only OK writes the settings and the preference files, and Cancel puts
// everything back. Runs on one thread; changes to the settings are made
// under their lock.
class PrivacySettingsDialog {
public:
    // Failed: a file could not be stored; the dialog showed why, nothing on
    // disk changed and the dialog stays open.
    enum Result { Stored = 1, NothingStored = 2, Failed = 3 };
    static constexpr int kFirstBox = 316;
    static constexpr int kLastBox = 327;
    static constexpr int kBoxCount = kLastBox - kFirstBox + 1;

    // What the dialog shows, for every host that draws it.
    static constexpr const char* kCaption = "Privacy Preference Settings";
    static constexpr const char* kIntro = "These settings control when a warning icon will be displayed at the top of your browser "
                                          "window.  You can click on the warning icon for more information. ";
    static constexpr const char* kLevelPrompt = "Select Privacy Level:";
    // A level's radio button ("&" before its access key) and the word a
    // command line names it by; index 1 Low ... 5 Imported.
    struct Level {
        const char* label;
        const char* word;
    };
    static constexpr Level kLevels[] = { { "", "" }, { "&Low", "low" }, { "&Medium", "medium" }, { "H&igh", "high" },
        { "&Custom", "custom" }, { "Impor&ted", "imported" } };
    // The check boxes in the dialog's order. `group` starts a framed group
    // and `question` a list of boxes under it; both are null when the box
    // continues the one before.
    struct Box {
        int id;
        const char* name; // the box's word on a command line
        const char* text;
        const char* group;
        const char* question;
    };
    static const Box kBoxes[kBoxCount];

    explicit PrivacySettingsDialog(PrivacySettingsPresenter& presenter);

    // Opening: keeps a backup of the settings and shows them.
    void open();
    // The level radio buttons (1 Low ... 5 Imported).
    void chooseLevel(int level);
    // A check box 316..327 toggles itself and makes the level Custom.
    void clickCheckBox(int box);
    Result ok();
    Result cancel();
    void exportSettings();
    void importSettings();

    // What the dialog shows.
    int checkedLevel() const { return m_checkedLevel; } // 0 when none
    bool importedEnabled() const { return m_importedEnabled; }
    bool checkBoxesEnabled() const { return m_checkBoxesEnabled; }
    bool isChecked(int box) const { return m_checkBoxes[box - kFirstBox]; }

private:
    void refresh();
    void checkImportFile(const GString& path);
    void installImportedFile();
    // Replaces a preference file, then stores the settings; puts the file
    // back when they cannot be stored.
    void storeWithFile(const GString& path, const std::function<void()>& replaceFile);

    PrivacySettingsPresenter& m_presenter;
    Settings m_backup;
    int m_levelAtOpening { 0 };
    bool m_importDone { false };
    int m_checkedLevel { 0 };
    bool m_importedEnabled { false };
    bool m_checkBoxesEnabled { true };
    std::array<bool, 12> m_checkBoxes {};
};

// Copies a file byte for byte, replacing the destination whole or not at
// all: 1, or -1 when the source cannot be read, -2 when the destination
// cannot be written (`failure` then says why).
int copyFile(const GString& source, const GString& destination, std::string* failure = nullptr);
