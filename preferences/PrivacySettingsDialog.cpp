/*
 * Runs the privacy settings dialog over the shared Settings record. open() keeps a copy of the
 * record for cancel(). Level choices and imports change the live record under its lock, while box
 * clicks change only a local copy until ok(). ok() writes the preference file first and the
 * settings after, and puts the file back when the settings cannot be stored. An import waits at a
 * pending path until ok() renames it into place, and cancel() removes it.
 */
#include "preferences/PrivacySettingsDialog.h"

#include "VezizEvuvo/GException.h"
#include "VezizEvuvo/GOS.h"
#include "VezizEvuvo/XmlNode.h"
#include "globals/Globals.h"
#include "preferences/CustomRuleSet.h"
#include "preferences/PrivacyLevels.h"

#include <cerrno>
#include <cstdio>

namespace {

const char kBlockWarning[] = "The privacy preference file you have imported includes rules designed to block access to web sites "
                             "with certain privacy practices that you may find objectionable. Corvane Pellucin will display a "
                             "red pellucin at these sites but it will not block them.";

GString importedPath() { return Globals::dataFilePath("appel-imported.xml"); }
GString customPath() { return Globals::dataFilePath("p3ppreferences.xml"); }
GString pendingPath() { return Globals::dataFilePath("temp-appel-imported.xml"); }

// Searches the whole tree. A rule counts only as a direct child of an APPEL:RULESET, and only when
// its behavior is exactly "block".
bool hasBlockRule(const XmlNode& node)
{
    for (const XmlNode::Pointer& child : node.children) {
        if (node.name == "APPEL:RULESET" && child->name == "APPEL:RULE" && child->hasAttribute("BEHAVIOR")
            && child->attribute("BEHAVIOR") == "block")
            return true;
        if (hasBlockRule(*child))
            return true;
    }
    return false;
}

}

// Returns 1 on success, -1 when the source cannot be read and -2 when the destination cannot be
// replaced, with the cause in `failure` when one is given.
int copyFile(const GString& source, const GString& destination, std::string* failure)
{
    std::string content;
    if (!GOS::readFile(source, XmlNode::kMaxDocumentSize, content, failure))
        return -1;
    try {
        GOS::replaceFile(destination, content);
    } catch (const GException& exception) {
        if (failure)
            *failure = exception.cause();
        return -2;
    }
    return 1;
}

namespace {

// Label texts that are each shared by two boxes.
const char kAnalysis[] = "For analysis, marketing, or to make decisions that may affect what content or ads I see, etc.";
const char kSharing[] = "To share with other companies (other than those helping the web site provide services to me)";
const char kHabits[] = "To determine my habits, interests, or other characteristics";
const char kSharingWebsite[] = "To share with other companies (other than those helping the website provide services to me)";

}

// Listed with the telephone box 321 before the other-means box 320, the order in which their rules
// are written.
const PrivacySettingsDialog::Box PrivacySettingsDialog::kBoxes[kBoxCount] = {
    { 316, "health-use", kAnalysis, "HEALTH OR MEDICAL INFORMATION", "Warn me at web sites that use my health or medical information :" },
    { 317, "health-share", kSharing, nullptr, nullptr },
    { 318, "financial-use", kAnalysis, "FINANCIAL OR PURCHASE INFORMATION",
        "Warn me at web sites that use my financial information or information about my purchases :" },
    { 319, "financial-share", kSharing, nullptr, nullptr },
    { 321, "contact-phone", "Via telephone ", "PERSONALLY IDENTIFIED INFORMATION (name, address, phone number, email address, etc.) ",
        "Warn me at web sites that may contact me to interest me in other services or products :" },
    { 320, "contact-other", "Via other means (email, postal mail, etc.)", nullptr, nullptr },
    { 322, "contact-no-removal", "And do not allow me to remove myself from marketing/mailing lists", nullptr, nullptr },
    { 323, "identified-profile", kHabits, nullptr, "Warn me at web sites that use information that personally identifies me :" },
    { 324, "identified-share", kSharingWebsite, nullptr, nullptr },
    { 325, "no-access", "Warn me at web sites that do not allow me to find out what data they have about me", nullptr, nullptr },
    { 326, "anonymous-profile", kHabits, "NON-PERSONALLY IDENTIFIED INFORMATION (demographics, interests, web sites visited, etc.)",
        "Warn me at web sites that use my non-personally identified information :" },
    { 327, "anonymous-share", kSharingWebsite, nullptr, nullptr },
};

PrivacySettingsDialog::PrivacySettingsDialog(PrivacySettingsPresenter& presenter)
    : m_presenter(presenter)
{
}

void PrivacySettingsDialog::open()
{
    GMonitorLock guard(Settings::lock());
    // The whole record is copied, so cancel() can restore every field the dialog or a read-back
    // changed; the level at opening lets ok() tell whether anything changed.
    m_backup = Settings::the();
    m_levelAtOpening = m_backup.privacyLevel;
    refresh();
}

void PrivacySettingsDialog::refresh()
{
    GMonitorLock guard(Settings::lock());
    const Settings& settings = Settings::the();
    int level = settings.privacyLevel;
    // A level outside Low to Imported leaves no level button checked (0).
    m_checkedLevel = level >= Settings::Low && level <= Settings::Imported ? level : 0;
    // The Imported option is also offered after an import in this session, while the file still
    // waits at the pending path.
    m_importedEnabled = GOS::fileExists(importedPath()) || m_importDone;
    // An imported rule set has no custom choices, so the boxes are disabled at that level.
    m_checkBoxesEnabled = level != Settings::Imported;
    m_checkBoxes = settings.customChoices;
}

void PrivacySettingsDialog::chooseLevel(int level)
{
    {
        GMonitorLock guard(Settings::lock());
        Settings::the().privacyLevel = level;
        // Reads the new level's file back into the custom choices; refresh() runs after the lock
        // is released and takes the lock itself.
        preferenceFilePath(true);
    }
    refresh();
}

void PrivacySettingsDialog::clickCheckBox(int box)
{
    if (box < kFirstBox || box > kLastBox || !m_checkBoxesEnabled)
        return;
    // Only the dialog's copy changes, and ok() copies it into the settings; any click moves the
    // level to Custom.
    m_checkBoxes[box - kFirstBox] = !m_checkBoxes[box - kFirstBox];
    GMonitorLock guard(Settings::lock());
    Settings::the().privacyLevel = Settings::Custom;
    m_checkedLevel = Settings::Custom;
}

PrivacySettingsDialog::Result PrivacySettingsDialog::ok()
{
    GMonitorLock guard(Settings::lock());
    Settings& settings = Settings::the();
    int level = settings.privacyLevel;
    // An unchanged preset level stores nothing, but Custom is always rewritten, since box clicks
    // are not compared with the stored choices.
    if (level != Settings::Imported && level != Settings::Custom && level == m_levelAtOpening)
        return NothingStored;
    // Still Imported with no new import, so the installed file and the level are already stored.
    if (level == Settings::Imported && !m_importDone && m_levelAtOpening == Settings::Imported)
        return NothingStored;
    // The preference file and the settings that point at it change together:
    // the file first, and back to its old bytes when the settings cannot be
    // stored.
    try {
        if (level != Settings::Imported) {
            // The boxes go into the settings first, because writeCustomRuleSet(path) reads the
            // choices from there; every level but Imported rewrites the custom file.
            settings.customChoices = m_checkBoxes;
            storeWithFile(customPath(), [&] { writeCustomRuleSet(customPath()); });
        } else if (m_importDone) {
            // The pending import is renamed into place, then the settings are written.
            storeWithFile(importedPath(), [&] { installImportedFile(); });
        } else {
            // Back to Imported with no new import changes only the settings, as the installed file
            // stays.
            settings.writeSettings();
        }
    } catch (const GException& exception) {
        m_presenter.showMessage(exception.cause(), "Error", PrivacySettingsPresenter::Icon::None);
        return Failed;
    }
    // Other parts are told only after both the file and the settings are stored.
    Globals::broadcastCommand(Globals::PrivacyPreferencesChanged, true);
    return Stored;
}

void PrivacySettingsDialog::installImportedFile()
{
    // The rename replaces the installed file in one step, so a failure
    // keeps the old one instead of leaving none.
    if (std::rename(pendingPath().data(), importedPath().data()) != 0)
        GTHROW("Failed to create import file: " + GOS::errorMessage(errno).toStdString());
}

void PrivacySettingsDialog::storeWithFile(const GString& path, const std::function<void()>& replaceFile)
{
    std::string previous;
    // The old bytes, if the file could be read, are kept to put back; a file that could not be
    // read is removed instead. A throw from replaceFile itself leaves before the settings are
    // touched.
    bool hadPrevious = GOS::readFile(path, XmlNode::kMaxDocumentSize, previous);
    replaceFile();
    try {
        Settings::the().writeSettings();
    } catch (const GException&) {
        if (hadPrevious)
            GOS::replaceFile(path, previous);
        else
            std::remove(path.data());
        throw;
    }
}

PrivacySettingsDialog::Result PrivacySettingsDialog::cancel()
{
    {
        GMonitorLock guard(Settings::lock());
        Settings::the() = m_backup;
    }
    // A pending import is discarded; the installed imported file is left as it was.
    if (GOS::fileExists(pendingPath()))
        std::remove(pendingPath().data());
    return NothingStored;
}

void PrivacySettingsDialog::exportSettings()
{
    // The file is chosen before the settings lock is taken.
    std::optional<GString> target = m_presenter.chooseExportFile();
    if (!target)
        return;
    GMonitorLock guard(Settings::lock());
    Settings& settings = Settings::the();
    try {
        // Any level but Imported exports the rule set built from the choices the settings record
        // holds.
        if (settings.privacyLevel != Settings::Imported) {
            exportCustomRuleSet(*target, settings.customChoices);
            return;
        }
        // The installed imported file is preferred; an import not yet confirmed is exported from
        // the pending path.
        GString source = GOS::fileExists(importedPath()) ? importedPath() : GOS::fileExists(pendingPath()) ? pendingPath() : GString();
        if (source.isEmpty()) {
            m_presenter.showMessage("Failed to create Export file", "Error", PrivacySettingsPresenter::Icon::None);
            return;
        }
        GOS::writeUserFile(*target, GOS::readFile(source, XmlNode::kMaxDocumentSize));
    } catch (const GException& exception) {
        m_presenter.showMessage(GString("Failed to create Export file: " + std::string(exception.cause())), "Error", PrivacySettingsPresenter::Icon::None);
    }
}

void PrivacySettingsDialog::checkImportFile(const GString& path)
{
    // No root, or a root other than APPEL:RULESET, raises, and importSettings shows it; block
    // rules bring only a warning, and the import goes on.
    std::string content = GOS::readFile(path, XmlNode::kMaxDocumentSize);
    XmlNode::Pointer root = XmlNode::parse(content.data(), content.size());
    if (!root || root->name != "APPEL:RULESET")
        GTHROW("Invalid Appel File");
    if (hasBlockRule(*root))
        m_presenter.showMessage(kBlockWarning, "Warning", PrivacySettingsPresenter::Icon::Exclamation);
}

void PrivacySettingsDialog::importSettings()
{
    std::optional<GString> source = m_presenter.chooseImportFile();
    if (!source)
        return;
    // Every failure of the import is shown and changes nothing.
    try {
        checkImportFile(*source);
        std::string failure;
        // The checked file is copied to the pending path, not installed; ok() renames it into
        // place.
        if (copyFile(*source, pendingPath(), &failure) < 0) {
            m_presenter.showMessage(GString("Failed to create Import file: " + failure), "Error", PrivacySettingsPresenter::Icon::None);
            return;
        }
        // Set before refresh(), so the Imported option is offered even without an installed file.
        m_importDone = true;
        {
            GMonitorLock guard(Settings::lock());
            Settings::the().privacyLevel = Settings::Imported;
            // The read-back at Imported clears the custom choices, so the boxes show none.
            preferenceFilePath(true);
        }
        refresh();
    } catch (const GException& exception) {
        m_presenter.showMessage(exception.cause(), "Importing Error", PrivacySettingsPresenter::Icon::Stop);
    }
}
