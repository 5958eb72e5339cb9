/*
 * Tests for the settings dialogs, driven without a screen. Each dialog is opened, changed through
 * its choose, delete or control methods, and closed with ok(). The tests then check what reached
 * Settings, whether the cookie preferences file was written, and which commands the broadcaster
 * recorded. UserDialogsTest adds a RecordingBroadcaster on top of the settings fixture and removes
 * it before the fixture tears down.
 */
#include "tests/settings/SettingsFixture.h"

#include "dialogs/OtherSettingsDialog.h"
#include "platform/Broadcaster.h"
#include "settings/CookieHistory.h"
#include "settings/CookieRuleSet.h"
#include "dialogs/CookieDialogs.h"
#include "dialogs/ListDialogs.h"

#include <vector>

namespace {

class RecordingBroadcaster : public Broadcaster {
public:
    // Keeps each broadcast command number in the order sent and ignores the flag.
    void broadcastCommand(int command, bool) override { commands.push_back(command); }
    std::vector<int> commands;
};

}

class UserDialogsTest : public SettingsTest {
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        // The broadcaster is set after the base setup and cleared before the base teardown, so it
        // is registered only while the fixture's members exist.
        Globals::setBroadcaster(&broadcaster);
    }
    void TearDown() override
    {
        Globals::setBroadcaster(nullptr);
        SettingsTest::TearDown();
    }

    // The existence of the cookie preferences file is the tests' sign that a dialog saved.
    // forgetCookieFile deletes it so that a later check sees only later writes.
    bool cookieFileWritten() { return std::filesystem::exists(directory.file("p3pcookiepreferences.xml")); }
    void forgetCookieFile() { std::filesystem::remove(directory.file("p3pcookiepreferences.xml")); }

    RecordingBroadcaster broadcaster;
};

TEST_F(UserDialogsTest, CookieSettings)
{
    Settings& settings = Settings::the();
    // Choosing mode 1 disables the select control and mode 3 enables it again. OK with the
    // starting mode neither writes the file nor broadcasts.
    settings.cookieMode = 3;
    settings.customHeaders = 2;
    CookieSettingsDialog dialog;
    dialog.open();
    EXPECT_EQ(dialog.selectedMode(), 3);
    EXPECT_TRUE(dialog.selectEnabled());
    dialog.chooseMode(1);
    EXPECT_FALSE(dialog.selectEnabled());
    dialog.chooseMode(3);
    dialog.ok();
    EXPECT_FALSE(cookieFileWritten()) << "OK without a change writes nothing";
    EXPECT_TRUE(broadcaster.commands.empty());

    CustomCookieSettingsDialog custom;
    custom.open();
    custom.ok();
    EXPECT_TRUE(cookieFileWritten()) << "the custom dialog always saves";
    EXPECT_TRUE(broadcaster.commands.empty());
    custom.chooseAccept(2);
    custom.ok();
    // Settings are cleared before reading the file back, so accept 2 and headers 2 can only come
    // from what the custom dialog saved.
    settings = Settings();
    readCookieRuleSet(path("p3pcookiepreferences.xml"));
    EXPECT_EQ(settings.customAccept, 2);
    EXPECT_EQ(settings.customHeaders, 2) << "the headers choice survives the dialogs";

    // Changing the mode through the main dialog updates Settings and sends exactly one broadcast.
    dialog.open();
    dialog.chooseMode(2);
    dialog.ok();
    EXPECT_EQ(settings.cookieMode, 2);
    EXPECT_EQ(broadcaster.commands, std::vector<int> { 32803 });
}

TEST_F(UserDialogsTest, SiteOverrides)
{
    Settings& settings = Settings::the();
    SiteCookieDialog site(GURL("http://www.shop.example.com/cart"));
    EXPECT_EQ(site.caption(), GString("Cookie Settings for : example.com"));
    site.open();
    EXPECT_EQ(site.selected(), SiteCookieDialog::UseDefault);
    site.ok();
    EXPECT_FALSE(cookieFileWritten()) << "default for a site without an override changes nothing";

    site.choose(SiteCookieDialog::NeverAllow);
    site.ok();
    EXPECT_EQ(settings.cookieSiteOverrides.valueOr("example.com", -1), 2);
    EXPECT_TRUE(cookieFileWritten());
    forgetCookieFile();
    site.open();
    EXPECT_EQ(site.selected(), SiteCookieDialog::NeverAllow);
    site.ok();
    EXPECT_FALSE(cookieFileWritten()) << "the value the site already has writes nothing";
    site.choose(SiteCookieDialog::UseDefault);
    site.ok();
    EXPECT_FALSE(settings.cookieSiteOverrides.contains("example.com"));
    EXPECT_TRUE(cookieFileWritten());
    EXPECT_TRUE(broadcaster.commands.empty());
}

TEST_F(UserDialogsTest, OverrideList)
{
    Settings& settings = Settings::the();
    // The overrides are inserted as c, a, b, but the rows come out sorted by site. Row 1 is
    // b.example.com, whose value 1 is shown as a session-only permission. Deleting row 0 removes
    // a.example.com and broadcasts once on OK.
    settings.cookieSiteOverrides["c.example.com"] = 2;
    settings.cookieSiteOverrides["a.example.com"] = 0;
    settings.cookieSiteOverrides["b.example.com"] = 1;
    CookieOverrideListDialog list;
    list.open();
    ASSERT_EQ(list.rows().size(), 3u);
    EXPECT_EQ(list.rows()[0].site, GString("a.example.com"));
    EXPECT_STREQ(list.rows()[1].preference, "Allow for this session only");
    list.ok();
    EXPECT_FALSE(cookieFileWritten()) << "no row deleted, nothing written";
    list.deleteRow(0);
    list.ok();
    EXPECT_EQ(settings.cookieSiteOverrides.count(), 2);
    EXPECT_EQ(settings.cookieSiteOverrides.valueOr("b.example.com", -1), 1);
    EXPECT_EQ(settings.cookieSiteOverrides.valueOr("c.example.com", -1), 2);
    EXPECT_EQ(broadcaster.commands, std::vector<int> { 32803 });
}

TEST_F(UserDialogsTest, NoPromptList)
{
    std::vector<GURL> sites = { GURL("http://a.example.com"), GURL("http://b.example.com"), GURL("http://c.example.com"), GURL("http://d.example.com") };
    SiteListDialog dialog(sites);
    dialog.open();
    EXPECT_TRUE(dialog.listEnabled());
    // Deletion indices refer to the current list. Deleting 1 removes b, leaving a, c, d. Deleting
    // 2 then removes d.
    dialog.deleteItem(1);
    dialog.deleteItem(2);
    std::vector<GURL> untouched = sites;
    // This second dialog is never confirmed with OK, so its deletion does not reach the vector it
    // was given.
    SiteListDialog cancelled(untouched);
    cancelled.open();
    cancelled.deleteItem(0);
    EXPECT_EQ(untouched.size(), 4u) << "nothing changes before OK";

    // Ticking the no-warnings box disables the list. OK then writes the remaining sites back, sets
    // the form-warning flag, saves dontwarn_forms as 1 and broadcasts once.
    dialog.clickNoWarningsBox();
    EXPECT_FALSE(dialog.listEnabled());
    dialog.ok();
    ASSERT_EQ(sites.size(), 2u);
    EXPECT_EQ(sites[0].text(), GString("http://a.example.com"));
    EXPECT_EQ(sites[1].text(), GString("http://c.example.com"));
    EXPECT_TRUE(Settings::the().getNoFormWarnings());
    EXPECT_EQ(store.values["dontwarn_forms"], 1);
    EXPECT_EQ(broadcaster.commands, std::vector<int> { 32804 });
}

TEST_F(UserDialogsTest, CookieHistoryWindow)
{
    // With an empty history, both lists are empty.
    CookieHistoryWindow empty;
    empty.open();
    EXPECT_TRUE(empty.sites().empty());
    EXPECT_TRUE(empty.sendingSites().empty());
    {
        GMonitorLock guard(Settings::lock());
        cookieHistory().removeAll();
        cookieHistory()["b.example.com"]["ads.example.net"] = 0;
        cookieHistory()["b.example.com"]["cdn.example.net"] = 0;
        cookieHistory()["a.example.com"];
    }
    // Sites are listed sorted, and the first one is selected. a.example.com was added with no
    // sending sites, so its list starts empty.
    CookieHistoryWindow window;
    window.open();
    EXPECT_EQ(window.sites(), (std::vector<GString> { "a.example.com", "b.example.com" }));
    EXPECT_EQ(window.selectedSite(), GString("a.example.com"));
    EXPECT_TRUE(window.sendingSites().empty());
    window.selectSite("b.example.com");
    EXPECT_EQ(window.sendingSites(), (std::vector<GString> { "ads.example.net", "cdn.example.net" }));
    window.selectSite("unknown.example.com");
    EXPECT_EQ(window.sendingSites().size(), 2u) << "a site not in the history keeps the list";
    GMonitorLock guard(Settings::lock());
    cookieHistory().removeAll();
}

TEST_F(UserDialogsTest, OtherSettings)
{
    OtherSettingsDialog dialog;
    dialog.open();
    // OK without any change returns Unchanged and does not save.
    EXPECT_EQ(dialog.ok(), OtherSettingsDialog::Result::Unchanged);
    EXPECT_EQ(store.saves, 0);

    // Ticking disable-all greys out the individual sound boxes. It also stores 0 regardless of
    // their state.
    dialog.controls().disableMatchedSound = true;
    dialog.controls().disableAllSounds = true;
    EXPECT_FALSE(dialog.soundBoxesEnabled());
    EXPECT_EQ(dialog.ok(), OtherSettingsDialog::Result::Changed);
    EXPECT_EQ(store.values["enable_sounds"], 0) << "all sounds off stores 0 whatever the four boxes say";

    // This time the changes include the hot key, so ok() returns HotKeyChanged. Blocking pop-ups
    // stores user_prefs as 2. Each of the two changed OKs broadcasts the same command.
    dialog.open();
    dialog.controls().disableAllSounds = false;
    dialog.controls().disableCachedSound = false;
    dialog.controls().blockPopUps = true;
    dialog.controls().hotKeyModifiers = 5;
    dialog.controls().hotKeyKey = 122;
    EXPECT_EQ(dialog.ok(), OtherSettingsDialog::Result::HotKeyChanged);
    EXPECT_EQ(store.values["enable_sounds"], 8) << "the other three stay off from the earlier 0";
    EXPECT_EQ(store.values["user_prefs"], 2);
    EXPECT_EQ(store.values["hotkey_mod"], 5);
    EXPECT_EQ(store.values["hotkey_key"], 122);
    EXPECT_EQ(broadcaster.commands, (std::vector<int> { 32804, 32804 }));
}
