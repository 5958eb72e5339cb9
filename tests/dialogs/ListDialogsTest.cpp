/*
 * Tests the site list dialog, which edits the caller's vector of sites only on OK. Also tests the
 * cookie history window, which lists the sites in the shared cookie history and the sites sending
 * cookies to the selected one.
 */
#include "tests/dialogs/DialogFixture.h"

#include "dialogs/ListDialogs.h"
#include "settings/CookieHistory.h"

#include <vector>

class ListDialogsTest : public DialogTest { };

TEST_F(ListDialogsTest, NoPromptList)
{
    std::vector<GURL> sites = { GURL("http://a.example.com"), GURL("http://b.example.com"), GURL("http://c.example.com"), GURL("http://d.example.com") };
    SiteListDialog dialog(sites);
    dialog.open();
    EXPECT_TRUE(dialog.listEnabled());
    // Indices refer to the current list: deleting 1 removes b and leaves a, c, d, so deleting 2
    // then removes d.
    dialog.deleteItem(1);
    dialog.deleteItem(2);
    std::vector<GURL> untouched = sites;
    SiteListDialog cancelled(untouched);
    cancelled.open();
    cancelled.deleteItem(0);
    EXPECT_EQ(untouched.size(), 4u) << "nothing changes before OK";

    // Checking the no-warnings box disables the list, but the deletions made earlier still apply
    // at OK.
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

TEST_F(ListDialogsTest, CookieHistoryWindow)
{
    CookieHistoryWindow empty;
    empty.open();
    EXPECT_TRUE(empty.sites().empty());
    EXPECT_TRUE(empty.sendingSites().empty());
    {
        // The history is edited under the settings lock, and the braces release the lock before
        // the window is opened.
        GMonitorLock guard(Settings::lock());
        cookieHistory().removeAll();
        cookieHistory()["b.example.com"]["ads.example.net"] = 0;
        cookieHistory()["b.example.com"]["cdn.example.net"] = 0;
        // Using operator[] alone adds a.example.com with no sending sites.
        cookieHistory()["a.example.com"];
    }
    CookieHistoryWindow window;
    window.open();
    EXPECT_EQ(window.sites(), (std::vector<GString> { "a.example.com", "b.example.com" }));
    // Sites are listed sorted, and the first one is selected when the window opens.
    EXPECT_EQ(window.selectedSite(), GString("a.example.com"));
    EXPECT_TRUE(window.sendingSites().empty());
    window.selectSite("b.example.com");
    EXPECT_EQ(window.sendingSites(), (std::vector<GString> { "ads.example.net", "cdn.example.net" }));
    window.selectSite("unknown.example.com");
    EXPECT_EQ(window.sendingSites().size(), 2u) << "a site not in the history keeps the list";
    // The history is cleared at the end so that other tests start from an empty history.
    GMonitorLock guard(Settings::lock());
    cookieHistory().removeAll();
}
