#include "hosts/common/StartSystem.h"

#include "VezizEvuvo/GException.h"
#include "VezizEvuvo/XmlNode.h"
#include "browser/globals/Globals.h"
#include "hosts/common/DataDirectory.h"
#include "platform/linux/SettingsFile.h"
#include "preferences/PrivacyLevels.h"
#include "settings/CookieHistory.h"
#include "settings/CookieRuleSet.h"
#include "settings/NoPromptSites.h"
#include "settings/Settings.h"

#include <memory>

void startSystem(const SystemStart& start)
{
    Globals::setModuleDirectory(prepareDataDirectory(start.dataDirectory.value_or("")));
    Globals::setShippedDirectory(shippedDataDirectory());
    if (start.userCache)
        Globals::setCacheDirectory(userCacheDirectory(start.dataDirectory.has_value()));
    if (!XmlNode::loadParser())
        GTHROW("cannot load the system's XML parser libexpat.so.1");
    static SettingsFile settingsFile(SettingsFile::defaultPath());
    static std::unique_ptr<SettingsFile::UpdateLock> updateLock;
    if (start.holdUpdateLock)
        updateLock = std::make_unique<SettingsFile::UpdateLock>(settingsFile);
    Settings::setPlatform(&settingsFile, nullptr);
    Settings::the().readSettings();
    if (start.privacyLevel)
        preferenceFilePath(true);
    if (start.noPromptSites)
        readNoPromptSites(Globals::dataFilePath("NoPromptSites.p3p"));
    if (start.cookies) {
        readCookieRuleSet(Globals::dataFilePath("p3pcookiepreferences.xml"));
        readCookieHistory();
    }
}
