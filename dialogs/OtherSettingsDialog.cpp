/*
 * open() turns the settings record into control states, holding Settings::lock(). ok() turns the
 * controls back into the record's bit fields and compares them with the stored values. It writes
 * the record in every case, but saves and broadcasts only when something changed. The result tells
 * the host whether the shortcut key changed.
 */
#include "dialogs/OtherSettingsDialog.h"

#include "globals/Globals.h"
#include "settings/Settings.h"

void OtherSettingsDialog::open()
{
    GMonitorLock guard(Settings::lock());
    const Settings& settings = Settings::the();
    int sounds = settings.soundOptions;
    // A set bit in soundOptions means that sound plays: 1 unknown, 2 unmatched, 4 matched and 8
    // cached. Each box is therefore checked when its bit is clear. The all-sounds box is checked
    // only when the value is 0.
    m_controls = {
        sounds == 0,
        !(sounds & 1),
        !(sounds & 2),
        !(sounds & 4),
        !(sounds & 8),
        (settings.userPreferences & Settings::DisableAnimation) != 0,
        (settings.userPreferences & Settings::BlockPopUps) != 0,
        settings.hotKeyModifiers,
        settings.hotKeyKey,
    };
}

OtherSettingsDialog::Result OtherSettingsDialog::ok()
{
    GMonitorLock guard(Settings::lock());
    Settings& settings = Settings::the();
    const Controls& c = m_controls;
    int userPreferences = (c.disableAnimation ? Settings::DisableAnimation : 0) | (c.blockPopUps ? Settings::BlockPopUps : 0);
    int sounds = 0;
    // With all sounds off the stored value is 0, whatever the four boxes say. Otherwise each
    // unchecked box adds its bit; for example, only unmatched and cached disabled gives 1 + 4 = 5.
    if (!c.disableAllSounds)
        sounds = (c.disableUnknownSound ? 0 : 1) + (c.disableUnmatchedSound ? 0 : 2) + (c.disableMatchedSound ? 0 : 4) + (c.disableCachedSound ? 0 : 8);
    // The change flags are computed before the update, because the update overwrites the fields
    // they compare against.
    bool hotKeyChanged = c.hotKeyModifiers != settings.hotKeyModifiers || c.hotKeyKey != settings.hotKeyKey;
    bool changed = hotKeyChanged || userPreferences != settings.userPreferences || sounds != settings.soundOptions;
    Settings::update(
        [&](Settings& record) {
            record.userPreferences = userPreferences;
            record.soundOptions = sounds;
            record.hotKeyModifiers = c.hotKeyModifiers;
            record.hotKeyKey = c.hotKeyKey;
        },
        [&] {
            // The settings file is written only when a value differs.
            if (changed)
                settings.writeSettings();
        });
    if (!changed)
        return Result::Unchanged;
    Globals::broadcastCommand(Globals::SettingsChanged, true);
    // HotKeyChanged lets the host show kHotKeyNote.
    return hotKeyChanged ? Result::HotKeyChanged : Result::Changed;
}
