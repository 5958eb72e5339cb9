#include "preferences/PrivacySettingsDialog.h"

#include "VezizEvuvo/GException.h"
#include "VezizEvuvo/GOS.h"
#include "VezizEvuvo/XmlNode.h"
#include "browser/Globals.h"
#include "preferences/PrivacyLevels.h"

#include <cstdio>
#include <algorithm>
#include <fstream>
#include <iterator>

namespace {

const char kBlockWarning[] = "The privacy preference file you have imported includes rules designed to block access to web sites "
                             "with certain privacy practices that you may find objectionable. Corvane Pellucin will display a "
                             "red pellucin at these sites but it will not block them.";

GString importedPath() { return Globals::dataFilePath("appel-imported.xml"); }
GString pendingPath() { return Globals::dataFilePath("temp-appel-imported.xml"); }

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

int copyFile(const GString& source, const GString& destination)
{
    std::ifstream input(source.data(), std::ios::binary);
    if (!input)
        return -1;
    bool copied = GOS::replaceFile(destination, [&](const GString& temporary) {
        std::ofstream output(temporary.data(), std::ios::binary | std::ios::trunc);
        std::copy(std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>(), std::ostreambuf_iterator<char>(output));
        return static_cast<bool>(output.flush());
    });
    return copied ? 1 : -2;
}

PrivacySettingsDialog::PrivacySettingsDialog(PrivacySettingsPresenter& presenter)
    : m_presenter(presenter)
{
}

void PrivacySettingsDialog::open()
{
    GMonitorLock guard(Settings::lock());
    m_backup = Settings::the();
    m_levelAtOpening = m_backup.privacyLevel;
    refresh();
}

void PrivacySettingsDialog::refresh()
{
    GMonitorLock guard(Settings::lock());
    const Settings& settings = Settings::the();
    int level = settings.privacyLevel;
    m_checkedLevel = level >= Settings::Low && level <= Settings::Imported ? level : 0;
    m_importedEnabled = GOS::fileExists(importedPath()) || m_importDone;
    m_checkBoxesEnabled = level != Settings::Imported;
    m_checkBoxes = settings.customChoices;
}

void PrivacySettingsDialog::chooseLevel(int level)
{
    {
        GMonitorLock guard(Settings::lock());
        Settings::the().privacyLevel = level;
        preferenceFilePath(true);
    }
    refresh();
}

void PrivacySettingsDialog::clickCheckBox(int box)
{
    if (box < kFirstBox || box > kLastBox || !m_checkBoxesEnabled)
        return;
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
    if (level != Settings::Imported) {
        if (level != Settings::Custom && level == m_levelAtOpening)
            return NothingStored;
        settings.customChoices = m_checkBoxes;
        settings.writeSettings();
        settings.writeCustomRuleSet(Globals::dataFilePath("p3ppreferences.xml"));
    } else if (m_importDone) {
        // The rename replaces the installed file in one step, so a failure
        // keeps the old one instead of leaving none.
        if (std::rename(pendingPath().data(), importedPath().data()) != 0)
            m_presenter.showMessage("Failed to create import file", "Error", PrivacySettingsPresenter::Icon::None);
        settings.writeSettings();
    } else if (m_levelAtOpening == Settings::Imported) {
        return NothingStored;
    } else {
        settings.writeSettings();
    }
    Globals::broadcastCommand(Globals::PrivacyPreferencesChanged, true);
    return Stored;
}

PrivacySettingsDialog::Result PrivacySettingsDialog::cancel()
{
    {
        GMonitorLock guard(Settings::lock());
        Settings::the() = m_backup;
    }
    if (GOS::fileExists(pendingPath()))
        std::remove(pendingPath().data());
    return NothingStored;
}

void PrivacySettingsDialog::exportSettings()
{
    std::optional<GString> target = m_presenter.chooseExportFile();
    if (!target)
        return;
    GMonitorLock guard(Settings::lock());
    Settings& settings = Settings::the();
    if (settings.privacyLevel != Settings::Imported) {
        settings.writeCustomRuleSet(*target);
        return;
    }
    GString source = GOS::fileExists(importedPath()) ? importedPath() : GOS::fileExists(pendingPath()) ? pendingPath() : GString();
    if (source.isEmpty() || copyFile(source, *target) < 0)
        m_presenter.showMessage("Failed to create Export file", "Error", PrivacySettingsPresenter::Icon::None);
}

void PrivacySettingsDialog::checkImportFile(const GString& path)
{
    XmlNode::Pointer root = XmlNode::parseFile(path);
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
        if (copyFile(*source, pendingPath()) < 0) {
            m_presenter.showMessage("Failed to create Import file", "Error", PrivacySettingsPresenter::Icon::None);
            return;
        }
        m_importDone = true;
        {
            GMonitorLock guard(Settings::lock());
            Settings::the().privacyLevel = Settings::Imported;
            preferenceFilePath(true);
        }
        refresh();
    } catch (const GException& exception) {
        m_presenter.showMessage(exception.cause(), "Importing Error", PrivacySettingsPresenter::Icon::Stop);
    }
}
