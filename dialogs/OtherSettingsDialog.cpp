#include "dialogs/OtherSettingsDialog.h"

#include "globals/Globals.h"
#include "settings/Settings.h"

void OtherSettingsDialog::open()
{
    GMonitorLock guard(Settings::lock());
    const Settings& settings = Settings::the();
    int sounds = settings.soundOptions;
    m_controls = {
        sounds == 0,
        !(sounds & Settings::PlayUnknownSound),
        !(sounds & Settings::PlayUnMatchedSound),
        !(sounds & Settings::PlayMatchedSound),
        !(sounds & Settings::PlayWhenCached),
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
    if (!c.disableAllSounds)
        sounds = (c.disableUnknownSound ? 0 : Settings::PlayUnknownSound) | (c.disableUnmatchedSound ? 0 : Settings::PlayUnMatchedSound)
            | (c.disableMatchedSound ? 0 : Settings::PlayMatchedSound) | (c.disableCachedSound ? 0 : Settings::PlayWhenCached);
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
            if (changed)
                settings.writeSettings();
        });
    if (!changed)
        return Result::Unchanged;
    Globals::broadcastCommand(BroadcastCommand::SettingsChanged, true);
    return hotKeyChanged ? Result::HotKeyChanged : Result::Changed;
}
