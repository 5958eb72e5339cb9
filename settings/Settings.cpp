/*
 * Holds the single settings record and its monitor as function-local statics, together with the
 * store and screen pointers that setPlatform sets. readSettings loads the ten stored integers,
 * filling gaps with defaults and correcting bad values; writeSettings stores them back. update
 * applies a change and then a save step under the lock, and puts back a copy of the record if the
 * save throws.
 */
#include "settings/Settings.h"

#include "VezizEvuvo/GOS.h"
#include "globals/Globals.h"
#include "platform/Screen.h"
#include "platform/SettingsStore.h"


namespace {

// Both stay null until setPlatform runs; without a store, reading gives the defaults and writing
// does nothing.
SettingsStore* store = nullptr;
Screen* screen = nullptr;

}

Settings& Settings::the()
{
    static Settings settings;
    return settings;
}

GMonitor& Settings::lock()
{
    static GMonitor monitor;
    return monitor;
}

void Settings::setPlatform(SettingsStore* settingsStore, Screen* settingsScreen)
{
    store = settingsStore;
    screen = settingsScreen;
}

void Settings::readSettings()
{
    GMonitorLock guard(lock());
    std::map<std::string, int32_t> stored = store ? store->load() : std::map<std::string, int32_t>();
    auto value = [&](const char* name, int32_t fallback) {
        auto found = stored.find(name);
        return found == stored.end() ? fallback : found->second;
    };
    privacyLevel = value("privacy_level", Medium);
    // Values outside Low..Imported fall back to Medium, and Imported also needs the imported
    // preference file to exist.
    if (privacyLevel < Low || privacyLevel > Imported)
        privacyLevel = Medium;
    if (privacyLevel == Imported && !GOS::fileExists(Globals::dataFilePath("appel-imported.xml")))
        privacyLevel = Medium;
    // 6 is PlayUnMatchedSound | PlayMatchedSound, the same as kDefaultSoundOptions.
    soundOptions = value("enable_sounds", 6);
    noFormWarnings = value("dontwarn_forms", 0) != 0;
    enabled = value("enabled", 1) != 0;
    hotKeyModifiers = value("hotkey_mod", kDefaultHotKeyModifiers);
    hotKeyKey = value("hotkey_key", 123);
    userPreferences = value("user_prefs", 0);
    if (userPreferences < 0)
        userPreferences = 0;
    onTitleBar = value("on_titlebar", 1) != 0;
    xPosition = value("x_position", 0);
    yPosition = value("y_position", 0);

    // Without a screen or a work area, the stored position is used as it is.
    std::optional<WorkArea> area = screen ? screen->workArea() : std::nullopt;
    if (!area)
        return;
    if (xPosition < area->left)
        xPosition = area->left;
    // A position past the right edge is set to right - 50, so with right 1920 an x of 2000 becomes
    // 1870; past the bottom it becomes bottom - 10.
    if (xPosition > area->right)
        xPosition = area->right - 50;
    if (yPosition < area->top)
        yPosition = area->top;
    if (yPosition > area->bottom)
        yPosition = area->bottom - 10;
}

void Settings::update(const std::function<void(Settings&)>& change, const std::function<void()>& save)
{
    GMonitorLock guard(lock());
    // A full copy of the record, its lists included, taken so that a failed save can restore it.
    Settings before = the();
    change(the());
    try {
        save();
    } catch (...) {
        the() = before;
        throw;
    }
}

void Settings::writeSettings()
{
    GMonitorLock guard(lock());
    if (!store)
        return;
    store->save({
        { "privacy_level", privacyLevel },
        { "enable_sounds", soundOptions },
        { "dontwarn_forms", noFormWarnings ? 1 : 0 },
        { "enabled", enabled ? 1 : 0 },
        { "hotkey_mod", hotKeyModifiers },
        { "hotkey_key", hotKeyKey },
        { "user_prefs", userPreferences },
        { "on_titlebar", onTitleBar ? 1 : 0 },
        { "x_position", xPosition },
        { "y_position", yPosition },
    });
}

bool Settings::getNoFormWarnings()
{
    GMonitorLock guard(lock());
    return noFormWarnings;
}

void Settings::setNoFormWarnings(bool value)
{
    // The broadcast runs only after update returns, so a failed store raises before any status
    // window is told.
    update([&](Settings& settings) { settings.noFormWarnings = value; }, [this] { writeSettings(); });
    Globals::broadcastCommand(Globals::SettingsChanged, false);
}
