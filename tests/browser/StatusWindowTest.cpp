/*
 * Drives one browser window's status indicator from start to finish. Each Window pairs a blank
 * page, a recording View and a fake presenter with a P3PObject. It loads pages through
 * beforeNavigate2 and documentComplete, then reads what the StatusWindow drew, which menu items it
 * offered and what it asked the presenter to open. The fixture points Settings at an in-memory
 * store and installs a ProcessBroadcaster. A command issued in one window therefore reaches every
 * window of this process through StatusWindow::deliverToProcess, while commands meant for other
 * processes are only collected. SetUp serves a shop site whose reference file maps every path to
 * one medium policy, and TearDown undoes the global settings and broadcaster in reverse order.
 */
#include "browser/CheckEndCounter.h"
#include "browser/P3PObject.h"
#include "browser/StatusWindow.h"
#include "platform/Broadcaster.h"
#include "tests/browser/BlankPage.h"
#include "preferences/FormWarningDialog.h"
#include "settings/NoPromptSites.h"
#include "tests/browser/StatusPresenterFake.h"
#include "tests/policyref/PolicyCacheFixture.h"
#include "tests/settings/SettingsFixture.h"

#include <algorithm>
#include <mutex>

namespace {

// A StatusView that keeps only the last indicator it was asked to draw and counts ended checks;
// the counter is what Window::load waits on.
class View : public StatusView {
public:
    void showIndicator(const IndicatorView& indicator) override
    {
        // The mutex guards m_last so that last() never copies an IndicatorView while showIndicator
        // is overwriting it.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_last = indicator;
    }
    // Sounds are ignored; no test here asserts on them.
    void playSound(Sound) override { }
    // Each ended check bumps the counter, so waitFor(n) returns once n checks have reported their
    // end.
    void checkEnded() override { ends.add(); }
    // Returns a copy taken under the lock, so the caller holds a consistent snapshot even if
    // another indicator arrives right after.
    IndicatorView last()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_last;
    }

    CheckEndCounter ends;

private:
    std::mutex m_mutex;
    IndicatorView m_last {};
};

// Answers every form warning with Cancel and passes on whatever the dialog's close returns, so no
// form is ever sent in these tests.
class NoForms : public FormWarningPresenter {
public:
    int showFormWarning(FormWarningDialog& dialog) override { return dialog.close(FormWarningDialog::Cancel); }
};

// One process: what is broadcast to every window reaches this process's
// windows; what goes to the other processes is only recorded.
class ProcessBroadcaster : public Broadcaster {
public:
    // Each command goes to exactly one of the two lists. Only commands for all processes are also
    // delivered here, so a command flagged for other processes never changes a window in this
    // test.
    void broadcastCommand(BroadcastCommand command, bool otherProcessesOnly) override
    {
        (otherProcessesOnly ? toOtherProcesses : toAll).push_back(command);
        if (!otherProcessesOnly)
            StatusWindow::deliverToProcess(command);
    }
    std::vector<BroadcastCommand> toAll, toOtherProcesses;
};

// A browser window: its page, its P3PObject and what its status window
// draws and opens.
struct Window {
    // The members are declared in this order for a reason: object is initialised last with
    // references to the other four, and C++ constructs members in declaration order, so they
    // already exist when P3PObject's constructor sees them.
    BlankPage page;
    View view;
    StatusPresenterFake presenter;
    NoForms forms;
    P3PObject object { page, view, presenter, forms };

    // The StatusWindow is owned by the P3PObject; the reference stays valid as long as this Window
    // does.
    StatusWindow& status() { return object.statusWindow(); }
    // Simulates one navigation in order: the page's location, then beforeNavigate2, then
    // documentComplete. It then blocks until the view has counted as many ended checks as the
    // object has started, so the assertions that follow see the final indicator rather than one
    // from the middle of a check.
    void load(const std::string& url)
    {
        page.location = url;
        object.beforeNavigate2(page, GString(url), RequestMethod::Get);
        object.documentComplete(page, GString(url));
        view.ends.waitFor(object.checksStarted());
    }
};

// Depth-first search through items and their submenus. It returns the first item carrying the
// command, or nullptr when none does, which makes a following ->grayed crash. The pointer refers
// into the given vector and is valid only while that vector lives.
const StatusMenuItem* find(const std::vector<StatusMenuItem>& menu, int command)
{
    for (const StatusMenuItem& item : menu) {
        if (item.command == command)
            return &item;
        if (const StatusMenuItem* inner = find(item.submenu, command))
            return inner;
    }
    return nullptr;
}

}

// Runs each test against a policy cache fixture, with settings kept in memory and broadcasts
// recorded.
class StatusWindowTest : public PolicyCacheTest {
protected:
    void SetUp() override
    {
        PolicyCacheTest::SetUp();
        // Settings writes now land in store.values, which the tests read back by key, for example
        // "enabled" or "x_position".
        Settings::setPlatform(&store, nullptr);
        // Resetting to a default Settings keeps one test's disabled state or preferences from
        // leaking into the next.
        Settings::the() = Settings();
        Globals::setBroadcaster(&broadcaster);
        shop = web.site("shop.example");
        web.serve(shop + "/w3c/p3p.xml", "<META><POLICY-REFERENCES><POLICY-REF about=\"/w3c/policy.xml#shop\"><INCLUDE>/*</INCLUDE>"
                                         "</POLICY-REF></POLICY-REFERENCES></META>");
        web.serve(shop + "/w3c/policy.xml", readWholeFile(sourcePath("examples/shop-medium.xml")));
    }
    void TearDown() override
    {
        // The broadcaster and the store live in the fixture and are released before its members
        // are destroyed.
        Globals::setBroadcaster(nullptr);
        Settings::setPlatform(nullptr, nullptr);
        Settings::the() = Settings();
        PolicyCacheTest::TearDown();
    }

    MemorySettingsStore store;
    ProcessBroadcaster broadcaster;
    std::string shop;
};

TEST_F(StatusWindowTest, TheMenusGreyWhatCannotBeDoneNow)
{
    Window window;
    // click returns no menu while no page has yet shown the indicator.
    EXPECT_FALSE(window.status().click(5, 5)) << "no menu before the window shows";
    window.load(shop + "/");
    // After a load the click opens the full top-level menu; the dereference relies on the load
    // having shown the indicator.
    std::vector<StatusMenuItem> menu = *window.status().click(5, 5);
    std::vector<std::string> texts;
    for (const StatusMenuItem& item : menu)
        texts.push_back(item.text.toStdString());
    // Empty texts are the separators between the site group, the help group, the placement group
    // and the disable item.
    EXPECT_EQ(texts, (std::vector<std::string> { "About This &Site", "My &Preferences", "C&lear Cache", "", "&Help", "&Tour",
                         "&About Pellucin", "", "Move Pellucin", "Return Pellucin to Title Bar", "", "&Disable Pellucin" }))
        << "separators between the groups";
    // The site item is the one with a submenu; its six entries are the commands looked up by find
    // below.
    EXPECT_EQ(menu[0].submenu.size(), 6u);
    EXPECT_FALSE(menu[0].grayed);
    EXPECT_FALSE(find(menu, StatusWindow::PolicySummary)->grayed);
    EXPECT_FALSE(find(menu, StatusWindow::FullPolicy)->grayed) << "the shop's policy has a DISCURI";
    // The icon starts on the title bar, so returning it there has nothing to do.
    EXPECT_TRUE(find(menu, StatusWindow::ReturnToTitleBar)->grayed);

    // A load with an ftp URL still ends a check, but the site's submenu is greyed.
    window.load("ftp://files.example/");
    EXPECT_TRUE((*window.status().menu())[0].grayed) << "not a web page";

    // No policy: the record-dependent items are greyed.
    std::string bare = web.site("news.example");
    web.serve(bare + "/", "<html></html>");
    window.load(bare + "/");
    menu = *window.status().menu();
    // With no policy record, every command that needs the record is greyed, while embedded content
    // stays available because it does not depend on the page's own policy.
    for (int command : { StatusWindow::PolicySummary, StatusWindow::ViewSource, StatusWindow::FullPolicy, StatusWindow::OptInfo })
        EXPECT_TRUE(find(menu, command)->grayed) << command;
    EXPECT_FALSE(find(menu, StatusWindow::EmbeddedContent)->grayed);

    // While a check runs the site's submenu is greyed and the icon busy.
    window.status().setIndicator(StatusIcon::Checking, false, GString());
    EXPECT_TRUE(window.view.last().busy);
    EXPECT_TRUE((*window.status().menu())[0].grayed);

    // Disable strips the site and preference groups. The pairs give text and command id exactly as
    // the menu carries them, and the disable item turns into Enable.
    window.status().command(StatusWindow::Disable);
    menu = *window.status().menu();
    std::vector<std::pair<std::string, int>> items;
    for (const StatusMenuItem& item : menu)
        items.emplace_back(item.text.toStdString(), item.command);
    EXPECT_EQ(items, (std::vector<std::pair<std::string, int>> { { "&Help", 32794 }, { "&Tutorial", 32795 }, { "&About Pellucin", 32796 },
                         { "", 0 }, { "Move Pellucin", 32806 }, { "Return Pellucin to Title Bar", 32808 }, { "", 0 },
                         { "&Enable Pellucin", 32791 } }));
    EXPECT_TRUE(find(menu, StatusWindow::ReturnToTitleBar)->grayed) << "the icon is on the title bar already";
}

// ensure shows the indicator before any page has loaded: a NoPolicy icon with the generic
// click-here tooltip.
TEST_F(StatusWindowTest, IndicatorRequests)
{
    Window window;
    window.status().ensure();
    IndicatorView shown = window.view.last();
    EXPECT_STREQ(shown.state, "NoPolicy");
    EXPECT_EQ(shown.tooltip, StatusWindow::kClickHere);
    EXPECT_TRUE(shown.visible);

    // Each case is one setIndicator request and what the view must show after it: the state name,
    // the animation frame and the busy flag.
    struct Case {
        StatusIcon icon;
        bool cookie;
        const char* state;
        int frame;
        bool busy;
    };
    // Busy follows Checking until a verdict; Idle and Disabled leave it.
    for (const Case& c : std::initializer_list<Case> {
             { StatusIcon::Checking, false, "Checking", 9, true },
             { StatusIcon::Idle, false, "Idle", 9, true },
             { StatusIcon::UnMatched, true, "UnMatched", 7, false },
             { StatusIcon::Checking, false, "Checking", 9, true },
             { StatusIcon::Disabled, false, "Disabled", 8, true },
             { StatusIcon::Matched, false, "Matched", 0, false },
         }) {
        window.status().setIndicator(c.icon, c.cookie, GString());
        shown = window.view.last();
        EXPECT_STREQ(shown.state, c.state);
        EXPECT_EQ(static_cast<int>(shown.frame), c.frame) << c.state;
        // Only a Checking request animates; every other state shows a still frame.
        EXPECT_EQ(shown.animated, c.icon == StatusIcon::Checking);
        EXPECT_EQ(shown.busy, c.busy) << c.state;
    }

    // With animation off, a Checking request is not drawn at all, so the Matched verdict of the
    // last case stays on screen.
    Settings::the().userPreferences = Settings::DisableAnimation;
    window.status().setIndicator(StatusIcon::Checking, false, GString());
    EXPECT_STREQ(window.view.last().state, "Matched") << "no Checking while animation is off";
    // While the system is off, verdict requests are dropped, but Idle is still drawn.
    Settings::the().enabled = false;
    window.status().setIndicator(StatusIcon::UnMatched, false, GString());
    EXPECT_STREQ(window.view.last().state, "Matched") << "verdicts wait while the system is off";
    window.status().setIndicator(StatusIcon::Idle, false, GString());
    EXPECT_STREQ(window.view.last().state, "Idle");

    // A tooltip longer than the buffer is cut, never inside a character.
    std::string text = std::string(StatusWindow::kTooltipCapacity - 1, 'a') + "\xC3\xA9tc";
    window.status().setIndicator(StatusIcon::Idle, false, GString(text));
    EXPECT_EQ(window.view.last().tooltip.toStdString(), std::string(StatusWindow::kTooltipCapacity - 1, 'a'));
}

// Each state has a line in words before the tooltip's sentence, which stays
// as the check set it.
TEST_F(StatusWindowTest, EachStateIsNamedInWords)
{
    // The cookie flag adds a first line about the blocked cookie. The silent flag changes only the
    // NoPolicy wording, to the one for a policy server that did not answer.
    struct Case {
        StatusIcon icon;
        bool cookie;
        bool silent;
        const char* headline;
    } cases[] = {
        { StatusIcon::Matched, false, false, "The site's policy matches your preferences" },
        { StatusIcon::Matched, true, false, "A cookie was blocked\nThe site's policy matches your preferences" },
        { StatusIcon::EmbeddedMismatch, false, false, "Embedded content does not match" },
        { StatusIcon::EmbeddedMismatch, true, false, "A cookie was blocked\nEmbedded content does not match" },
        { StatusIcon::UnMatched, false, false, "The site's policy does not match your preferences" },
        { StatusIcon::NoPolicy, false, false, "No privacy policy found" },
        { StatusIcon::NoPolicy, false, true, "The policy server did not answer" },
        { StatusIcon::NoPolicy, true, true, "A cookie was blocked\nThe policy server did not answer" },
        { StatusIcon::Checking, false, false, "Checking\u2026" },
        { StatusIcon::Disabled, false, false, "Corvane Pellucin is turned off" },
        { StatusIcon::Idle, false, false, "Nothing to check on this page" },
    };
    // headline is static, so the wording is checked without any window.
    for (const Case& c : cases)
        EXPECT_EQ(StatusWindow::headline(c.icon, c.cookie, c.silent), GString(c.headline)) << c.headline;

    Window window;
    // After a real load the headline is the Matched wording and the tooltip is the sentence built
    // from the shop policy, as the check produced it.
    window.load(shop + "/");
    EXPECT_EQ(window.view.last().headline, GString("The site's policy matches your preferences"));
    EXPECT_EQ(window.view.last().tooltip, GString("Example Shop's privacy policy  matches your preferences."));

    // A page whose site never answers for its reference file ends without a
    // policy, and says that the server was silent; the next navigation
    // says nothing of it.
    std::string silent = web.site("news.example");
    web.serve(silent + "/", "<html></html>");
    // The handler calls web.hold(), which keeps the request from being answered, so the reference
    // file never arrives.
    web.serve(silent + "/w3c/p3p.xml", [&](const httplib::Request&, httplib::Response&) { web.hold(); });
    // A one-second limit lets the held fetch give up quickly. It is restored straight after the
    // load so that later fetches in this process use the default.
    HttpFetch::setTimeLimit(1);
    window.load(silent + "/");
    HttpFetch::setTimeLimit(HttpFetch::kDefaultTimeLimitSeconds);
    EXPECT_STREQ(window.view.last().state, "NoPolicy");
    EXPECT_EQ(window.view.last().headline, GString("The policy server did not answer"));
    EXPECT_EQ(window.view.last().tooltip, GString("Valid policy not found"));
    // Only beforeNavigate2 is called here, with no documentComplete, so the headline checked is
    // the one the navigation's start resets to: plain NoPolicy, with no trace of the silent
    // server.
    window.page.location = shop + "/";
    window.object.beforeNavigate2(window.page, GString(shop + "/"), RequestMethod::Get);
    EXPECT_EQ(window.view.last().headline, GString("No privacy policy found"));
}

// Two windows in one process: a setting changed through one must reach the other through the
// broadcaster.
TEST_F(StatusWindowTest, DisablingAndEnablingReachEveryWindow)
{
    Window first, second;
    first.load(shop + "/");
    second.load(shop + "/");
    first.status().command(StatusWindow::Disable);
    // Disabling is written to the store first; the value is stored as 0.
    EXPECT_EQ(store.values["enabled"], 0);
    EXPECT_STREQ(first.view.last().state, "Disabled");
    EXPECT_STREQ(second.view.last().state, "Disabled");
    // A disabled window shows the generic click-here tooltip instead of the last check's sentence.
    EXPECT_EQ(second.view.last().tooltip, StatusWindow::kClickHere);

    // Enabling starts a fresh check in every window, so each window waits for its own started
    // count before its state is read.
    second.status().command(StatusWindow::Enable);
    EXPECT_EQ(store.values["enabled"], 1);
    for (Window* window : { &first, &second }) {
        window->view.ends.waitFor(window->object.checksStarted());
        EXPECT_STREQ(window->view.last().state, "Matched") << "enabling checks the current page again";
    }

    // With writes failing, Disable must change nothing: the setting stays enabled, the other
    // window keeps Matched, and only the issuing window's presenter shows the error.
    store.failing = true;
    first.status().command(StatusWindow::Disable);
    EXPECT_TRUE(Settings::the().enabled) << "what was not stored is not shown";
    EXPECT_STREQ(second.view.last().state, "Matched");
    EXPECT_EQ(first.presenter.calls.back(), "message Error: cannot write settings: No space left on device");
}

// Move starts a drag that follows mouseMove, and the next click ends it and fixes the position.
// The position is stored and broadcast so that the other window moves too.
TEST_F(StatusWindowTest, MovingTheIconMovesItInEveryWindow)
{
    Window first, second;
    first.load(shop + "/");
    second.load(shop + "/");
    first.status().command(StatusWindow::Move);
    EXPECT_TRUE(first.status().dragging());
    first.status().mouseMove(300, 40);
    // The click that ends a drag opens no menu, so click returns nothing.
    EXPECT_FALSE(first.status().click(640, 12)) << "the click ends the move";
    EXPECT_FALSE(first.status().dragging());
    EXPECT_EQ(store.values["on_titlebar"], 0);
    EXPECT_EQ(store.values["x_position"], 640);
    EXPECT_EQ(store.values["y_position"], 12);
    // The calls so far in order: the hot key and dock come from the first load, then the drag's
    // capture, its move and its release, then the final placement.
    EXPECT_EQ(first.presenter.calls, (std::vector<std::string> { "hot key 1 123", "dock", "capture", "move 300,40", "release", "move 640,12" }));
    EXPECT_EQ(second.presenter.calls.back(), "move 640,12");
    // Once the icon is off the title bar in every window, the other window offers to return it.
    EXPECT_FALSE(find(*second.status().menu(), StatusWindow::ReturnToTitleBar)->grayed);

    // Returning the icon from the second window stores on_titlebar as 1 and docks the icon in the
    // first window as well.
    second.status().command(StatusWindow::ReturnToTitleBar);
    EXPECT_EQ(store.values["on_titlebar"], 1);
    EXPECT_EQ(first.presenter.calls.back(), "dock");
}

TEST_F(StatusWindowTest, SiteCommands)
{
    Window window;
    window.load(shop + "/");
    // The main record supplies the policy URL and DISCURI that the presenter calls are expected to
    // carry.
    P3PMatchRecord record = window.object.matchInfo().mainRecord();
    // The calls made during load are cleared so that only the five commands' calls are compared.
    window.presenter.calls.clear();
    for (int command : { StatusWindow::PolicySummary, StatusWindow::FullPolicy, StatusWindow::ViewSource, StatusWindow::EmbeddedContent, StatusWindow::About })
        window.status().command(command);
    EXPECT_EQ(window.presenter.calls,
        (std::vector<std::string> { "summary " + record.policyURL.text().toStdString(),
            "open " + record.policyURL.resolve(record.discUri).text().toStdString(), "source " + record.policyURL.text().toStdString(),
            "embedded content 0", "about" }));

    // The policy is no longer cached: View P3P Source says so.
    cache().clearCache();
    window.status().command(StatusWindow::ViewSource);
    EXPECT_EQ(window.presenter.calls.back(),
        "message File Download problem" + record.policyURL.text().toStdString() + ": File Could not be downloaded");

    // The blank page sets no cookies, so every count in the report is zero; the text is compared
    // exactly, padding included.
    window.status().command(StatusWindow::CookieReport);
    EXPECT_EQ(window.presenter.calls.back(), "message Cookie Report: Cookies from \"" + shop + "/\" detected: 0   \nCookies from \"" + shop +
            "/\" blocked: 0    \nCookies from other sites detected: 0   \nCookies from other sites blocked: 0    ");
}

TEST_F(StatusWindowTest, PreferenceCommands)
{
    Window window;
    window.load(shop + "/");

    // The shortcut: stored, assigned at once, and the restart note.
    window.presenter.answerOtherSettings = [](OtherSettingsDialog& dialog) {
        dialog.controls().hotKeyModifiers = HotKeyModifiers::CtrlShift;
        dialog.controls().hotKeyKey = HotKey::F11;
    };
    window.status().command(StatusWindow::Other);
    EXPECT_EQ(store.values["hotkey_mod"], 5);
    EXPECT_EQ(store.values["hotkey_key"], 122);
    // The last two presenter calls are the new hot key registration and the note shown afterwards.
    std::vector<std::string> tail(window.presenter.calls.end() - 2, window.presenter.calls.end());
    EXPECT_EQ(tail, (std::vector<std::string> { "hot key 5 122", std::string("message Note: ") + OtherSettingsDialog::kHotKeyNote }));
    // A settings change is announced only to other processes, since this process already holds the
    // new values.
    EXPECT_EQ(broadcaster.toOtherProcesses, std::vector<BroadcastCommand> { BroadcastCommand::SettingsChanged });

    // No-prompt sites: a deleted site leaves the stored list and the other
    // processes hear of it.
    addNoPromptSite(GURL("http://a.example/"));
    addNoPromptSite(GURL("http://b.example/"));
    // The first listed site is deleted, which leaves one of the two stored sites.
    window.presenter.answerSiteList = [](SiteListDialog& dialog) { dialog.deleteItem(0); };
    window.status().command(StatusWindow::NoPromptSites);
    EXPECT_EQ(noPromptSiteCount(), 1);
    EXPECT_EQ(broadcaster.toOtherProcesses.back(), BroadcastCommand::NoPromptSitesChanged);

    // Privacy settings: OK re-checks every window.
    broadcaster.toAll.clear();
    window.status().command(StatusWindow::Privacy);
    EXPECT_EQ(broadcaster.toAll, std::vector<BroadcastCommand> { BroadcastCommand::SystemEnabled });
    // With ok false the fake presenter cancels the dialog, so nothing more is broadcast.
    window.presenter.ok = false;
    window.status().command(StatusWindow::Privacy);
    EXPECT_EQ(broadcaster.toAll.size(), 1u) << "Cancel tells no one";
}
