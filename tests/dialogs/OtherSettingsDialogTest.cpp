/*
 * Tests that the other-settings dialog's OK reports whether nothing, a setting or the hot key
 * changed, along with the values it stores and the commands it broadcasts.
 */
#include "tests/dialogs/DialogFixture.h"

#include "dialogs/OtherSettingsDialog.h"

#include <vector>

class OtherSettingsDialogTest : public DialogTest { };

TEST_F(OtherSettingsDialogTest, OtherSettings)
{
    OtherSettingsDialog dialog;
    dialog.open();
    // An OK with no change neither saves nor broadcasts.
    EXPECT_EQ(dialog.ok(), OtherSettingsDialog::Result::Unchanged);
    EXPECT_EQ(store.saves, 0);

    dialog.controls().disableMatchedSound = true;
    dialog.controls().disableAllSounds = true;
    EXPECT_FALSE(dialog.soundBoxesEnabled());
    EXPECT_EQ(dialog.ok(), OtherSettingsDialog::Result::Changed);
    EXPECT_EQ(store.values["enable_sounds"], 0) << "all sounds off stores 0 whatever the four boxes say";

    // Reopening loads the stored 0, so all four sound boxes start off.
    dialog.open();
    dialog.controls().disableAllSounds = false;
    dialog.controls().disableCachedSound = false;
    dialog.controls().blockPopUps = true;
    dialog.controls().hotKeyModifiers = HotKeyModifiers::CtrlShift;
    dialog.controls().hotKeyKey = HotKey::F11;
    // A hot key change gives HotKeyChanged even though sound and pop-up settings changed too.
    EXPECT_EQ(dialog.ok(), OtherSettingsDialog::Result::HotKeyChanged);
    EXPECT_EQ(store.values["enable_sounds"], 8) << "the other three stay off from the earlier 0";
    EXPECT_EQ(store.values["user_prefs"], 2);
    EXPECT_EQ(store.values["hotkey_mod"], 5);
    EXPECT_EQ(store.values["hotkey_key"], 122);
    // One command is recorded for each OK that changed something, and the first, unchanged OK sent
    // none.
    EXPECT_EQ(broadcaster.commands, (std::vector<int> { 32804, 32804 }));
}
