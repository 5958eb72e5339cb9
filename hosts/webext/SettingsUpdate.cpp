/*
 * Holds the file update lock, then the settings lock, then rereads the settings.
 */
#include "hosts/webext/SettingsUpdate.h"

#include "hosts/common/StartSystem.h"
#include "settings/Settings.h"

SettingsUpdate::SettingsUpdate()
    : m_fileLock(dynamic_cast<const SettingsFile&>(*platform().settingsStore))
    , m_guard(Settings::lock())
{
    Settings::the().readSettings();
}
