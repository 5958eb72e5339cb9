/*
 * Tests the cookie settings dialogs against the in-memory settings singleton. The observable
 * effects of each OK are whether the cookie preferences file was written and which broadcast
 * commands were recorded. In these tests the mode dialog writes and broadcasts only when the mode
 * changes, and the custom dialog writes on every OK. The per-site dialog and the override-list
 * dialog write only when an override is added, changed or removed.
 */
#include "tests/dialogs/DialogFixture.h"

#include "dialogs/CookieDialogs.h"
#include "settings/CookieRuleSet.h"

#include <filesystem>
#include <vector>

class CookieDialogsTest : public DialogTest {
protected:
    // The file's existence is the only sign of a save, so a test must remove it with
    // forgetCookieFile before it can check that a later OK writes nothing.
    bool cookieFileWritten() { return std::filesystem::exists(directory.file("p3pcookiepreferences.xml")); }
    void forgetCookieFile() { std::filesystem::remove(directory.file("p3pcookiepreferences.xml")); }
};

TEST_F(CookieDialogsTest, CookieSettings)
{
    Settings& settings = Settings::the();
    settings.cookieMode = CookieMode::Custom;
    // This headers choice is set before any dialog opens and is checked after the reload below,
    // which shows the dialogs keep a field they do not display.
    settings.customHeaders = CookieChoice::DoNotAllow;
    CookieSettingsDialog dialog;
    dialog.open();
    EXPECT_EQ(dialog.selectedMode(), CookieMode::Custom);
    // The custom choice is selectable only while the Custom mode is chosen, and switching to
    // AlwaysAllow disables it.
    EXPECT_TRUE(dialog.selectEnabled());
    dialog.chooseMode(CookieMode::AlwaysAllow);
    EXPECT_FALSE(dialog.selectEnabled());
    dialog.chooseMode(CookieMode::Custom);
    // Going back to the mode the dialog opened with counts as no change, so this OK neither writes
    // nor broadcasts.
    dialog.ok();
    EXPECT_FALSE(cookieFileWritten()) << "OK without a change writes nothing";
    EXPECT_TRUE(broadcaster.commands.empty());

    CustomCookieSettingsDialog custom;
    custom.open();
    custom.ok();
    EXPECT_TRUE(cookieFileWritten()) << "the custom dialog always saves";
    EXPECT_TRUE(broadcaster.commands.empty());
    custom.chooseAccept(CookieChoice::DoNotAllow);
    custom.ok();
    // Replacing memory with a fresh Settings and reading the file back proves that the saved file
    // holds the choices, not the in-memory copy.
    settings = Settings();
    readCookieRuleSet(path("p3pcookiepreferences.xml"));
    EXPECT_EQ(settings.customAccept, CookieChoice::DoNotAllow);
    EXPECT_EQ(settings.customHeaders, CookieChoice::DoNotAllow) << "the headers choice survives the dialogs";

    dialog.open();
    // This mode change is the one OK in the test that broadcasts a command.
    dialog.chooseMode(CookieMode::NeverAllow);
    dialog.ok();
    EXPECT_EQ(settings.cookieMode, CookieMode::NeverAllow);
    EXPECT_EQ(broadcaster.commands, std::vector<int> { 32803 });
}

TEST_F(CookieDialogsTest, SiteOverrides)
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
    // Passing AlwaysAllow as the fallback shows that NeverAllow is really stored and the entry is
    // not simply absent.
    EXPECT_EQ(settings.cookieSiteOverrides.valueOr("example.com", CookieOverride::AlwaysAllow), CookieOverride::NeverAllow);
    EXPECT_TRUE(cookieFileWritten());
    // Removing the file lets the next two OKs show whether each of them writes.
    forgetCookieFile();
    site.open();
    EXPECT_EQ(site.selected(), SiteCookieDialog::NeverAllow);
    site.ok();
    EXPECT_FALSE(cookieFileWritten()) << "the value the site already has writes nothing";
    // Going back to the default removes the entry rather than storing a default value, and that
    // removal is written.
    site.choose(SiteCookieDialog::UseDefault);
    site.ok();
    EXPECT_FALSE(settings.cookieSiteOverrides.contains("example.com"));
    EXPECT_TRUE(cookieFileWritten());
    // Site overrides are saved without any broadcast.
    EXPECT_TRUE(broadcaster.commands.empty());
}

TEST_F(CookieDialogsTest, OverrideList)
{
    Settings& settings = Settings::the();
    // The entries are inserted out of order to show that the list dialog sorts its rows by site
    // name.
    settings.cookieSiteOverrides["c.example.com"] = CookieOverride::NeverAllow;
    settings.cookieSiteOverrides["a.example.com"] = CookieOverride::AlwaysAllow;
    settings.cookieSiteOverrides["b.example.com"] = CookieOverride::SessionOnly;
    CookieOverrideListDialog list;
    list.open();
    ASSERT_EQ(list.rows().size(), 3u);
    EXPECT_EQ(list.rows()[0].site, GString("a.example.com"));
    // After sorting, row 1 is b.example.com, shown with the SessionOnly label.
    EXPECT_STREQ(list.rows()[1].preference, "Allow for this session only");
    list.ok();
    EXPECT_FALSE(cookieFileWritten()) << "no row deleted, nothing written";
    // Deleting row 0 removes a.example.com, and the other two rows keep their values. The write
    // and the broadcast happen only at OK.
    list.deleteRow(0);
    list.ok();
    EXPECT_EQ(settings.cookieSiteOverrides.count(), 2);
    EXPECT_EQ(settings.cookieSiteOverrides.valueOr("b.example.com", CookieOverride::AlwaysAllow), CookieOverride::SessionOnly);
    EXPECT_EQ(settings.cookieSiteOverrides.valueOr("c.example.com", CookieOverride::AlwaysAllow), CookieOverride::NeverAllow);
    EXPECT_EQ(broadcaster.commands, std::vector<int> { 32803 });
}
