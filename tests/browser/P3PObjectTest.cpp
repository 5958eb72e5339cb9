/*
 * Drives P3PObject through the browser events a window sends, using BlankPage frames, fakes for
 * the status window and the form warning, and the policy fixture's local web server. Indicator
 * records each distinct state a check shows and, when a check ends, the state it ended on; finish
 * waits on its counter until as many checks have ended as the object started. Slow-server tests
 * make the handler hold the request, so a check stays open until a navigation or stopCheck stops
 * it. The last tests look at when the cache index file is written as objects go away.
 */
#include "browser/CheckEndCounter.h"
#include "browser/P3PObject.h"
#include "tests/browser/BlankPage.h"
#include "preferences/FormWarningDialog.h"
#include "settings/Settings.h"
#include "tests/browser/StatusPresenterFake.h"
#include "tests/policyref/PolicyCacheFixture.h"

#include <httplib.h>

#include <filesystem>
#include <mutex>

namespace {

// Records each state the indicator changes to.
class Indicator : public StatusView {
public:
    // The lock lets the test read the states while a check may still be reporting.
    void showIndicator(const IndicatorView& indicator) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A state repeated in a row is kept once, so the lists in the tests name changes, not
        // calls.
        if (m_states.empty() || m_states.back() != indicator.state)
            m_states.push_back(indicator.state);
    }
    void playSound(Sound) override { }
    void checkEnded() override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // An end before any state was shown is recorded as an empty string.
            m_endedAt.push_back(m_states.empty() ? "" : m_states.back());
        }
        // Counted only after the state is stored, so a thread woken by ends already finds this end
        // in endedAt.
        ends.add();
    }
    std::vector<std::string> states()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_states;
    }
    // The state shown when each check ended.
    std::vector<std::string> endedAt()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_endedAt;
    }

    CheckEndCounter ends;

private:
    std::mutex m_mutex;
    std::vector<std::string> m_states;
    std::vector<std::string> m_endedAt;
};

// Answers every form warning with Cancel and counts how often one was shown.
class AnswerNo : public FormWarningPresenter {
public:
    int showFormWarning(FormWarningDialog& dialog) override
    {
        ++shown;
        // Returns whatever closing the dialog with Cancel returns.
        return dialog.close(FormWarningDialog::Cancel);
    }
    int shown { 0 };
};

}

class P3PObjectTest : public PolicyCacheTest {
protected:
    void SetUp() override
    {
        PolicyCacheTest::SetUp();
        // Settings is shared by all tests; resetting it keeps one test's change, such as turning
        // checks off, out of the next.
        Settings::the() = Settings();
        shop = web.site("shop.example");
        web.serve(shop + "/w3c/p3p.xml", "<META><POLICY-REFERENCES><POLICY-REF about=\"/w3c/policy.xml#shop\"><INCLUDE>/*</INCLUDE>"
                                         "</POLICY-REF></POLICY-REFERENCES></META>");
        web.serve(shop + "/w3c/policy.xml", readWholeFile(sourcePath("examples/shop-medium.xml")));
        // Tests navigate page to the shop's root unless they set another location.
        page.location = shop + "/";
    }
    // Waits until the counter has seen as many ends as checks this object has started so far.
    void finish(P3PObject& object) { indicator.ends.waitFor(object.checksStarted()); }
    // Until the held server has been asked `count` times.
    void waitForRequests(const std::string& url, int count)
    {
        auto start = std::chrono::steady_clock::now();
        // Polls every 5 ms and gives up after 10 seconds without failing; a timed-out wait shows
        // up in the test's later checks.
        while (web.requests(url) < count && std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    // frame is a second frame, not page, standing for a subframe's events.
    BlankPage page, frame;
    Indicator indicator;
    StatusPresenterFake presenter;
    AnswerNo forms;
    std::string shop;
};

TEST_F(P3PObjectTest, OnlyTheTopLevelDocumentStartsACheck)
{
    P3PObject object(page, indicator, presenter, forms);
    object.downloadComplete();
    EXPECT_FALSE(object.isChecking(0)) << "no DownloadComplete check before the first DocumentComplete";
    // A subframe's documentComplete starts no check and shows nothing.
    object.documentComplete(frame, GString(shop + "/frame.html"));
    EXPECT_TRUE(indicator.states().empty()) << "the status window comes with the first navigation";
    object.beforeNavigate2(page, GString(page.location), RequestMethod::Get);
    object.documentComplete(page, GString(page.location));
    finish(object);
    EXPECT_EQ(indicator.states(), (std::vector<std::string> { "NoPolicy", "Checking", "Matched" }));

    object.beforeNavigate2(frame, GString(shop + "/inner.html"), RequestMethod::Get);
    EXPECT_EQ(indicator.states().size(), 3u) << "a frame's navigation leaves the indicator";
    EXPECT_TRUE(object.ready());

    object.beforeNavigate2(page, "ftp://files.example/", RequestMethod::Get);
    object.documentComplete(page, "ftp://files.example/");
    EXPECT_EQ(indicator.states().back(), "Idle");
    EXPECT_FALSE(object.isChecking(0));
}

TEST_F(P3PObjectTest, DisabledChecksNothing)
{
    // SetUp resets Settings, so this change stays within this test.
    Settings::the().enabled = false;
    P3PObject object(page, indicator, presenter, forms);
    object.beforeNavigate2(page, GString(page.location), RequestMethod::Get);
    object.documentComplete(page, GString(page.location));
    EXPECT_FALSE(object.isChecking(0));
    EXPECT_EQ(indicator.states(), std::vector<std::string> { "Disabled" });
    EXPECT_TRUE(object.ready());
}

TEST_F(P3PObjectTest, AFormThatWarnsCancelsTheNavigation)
{
    std::string news = web.site("news.example");
    P3PObject object(page, indicator, presenter, forms);
    // A true return cancels the navigation; news.example serves no policy, so the POST there
    // brings up the warning, which AnswerNo cancels.
    EXPECT_FALSE(object.beforeNavigate2(page, GString(news + "/post"), RequestMethod::Get)) << "only a POST is a form's";
    EXPECT_EQ(forms.shown, 0);
    EXPECT_TRUE(object.beforeNavigate2(page, GString(news + "/post"), RequestMethod::Post));
    EXPECT_EQ(forms.shown, 1);
    EXPECT_FALSE(object.beforeNavigate2(page, GString(shop + "/order"), RequestMethod::Post)) << "the shop's policy matches";
    EXPECT_EQ(forms.shown, 1);
}

// Every check tells its end once, after its last change of the indicator,
// a stopped one too, and the waiting thread wakes on it.
TEST_F(P3PObjectTest, EveryCheckTellsItsEndOnceAStoppedOneToo)
{
    std::string slow = web.site("slow.example");
    // The handler holds the request open, so the check on slow.example waits on it.
    web.serve(slow + "/w3c/p3p.xml", [&](const httplib::Request&, httplib::Response&) { web.hold(); });
    P3PObject object(page, indicator, presenter, forms);
    auto check = [&](const std::string& url) {
        page.location = url;
        object.beforeNavigate2(page, GString(url), RequestMethod::Get);
        object.documentComplete(page, GString(url));
    };
    check(slow + "/");
    // Ensures the slow check has sent its request before the page navigates away.
    waitForRequests(slow + "/w3c/p3p.xml", 1);
    check(shop + "/");
    finish(object);
    // The shop check is the second started; the first, on slow.example, was stopped by it.
    EXPECT_EQ(object.checksStarted(), 2);
    ASSERT_EQ(indicator.endedAt().size(), 2u) << "the check stopped by the navigation ended too";
    EXPECT_EQ(indicator.endedAt().back(), "Matched");

    check(slow + "/");
    waitForRequests(slow + "/w3c/p3p.xml", 2);
    // Stops the third check while its request is still held.
    object.stopCheck();
    EXPECT_EQ(object.checksStarted(), 3);
    EXPECT_EQ(indicator.ends.count(), 3) << "once per check";
    check("ftp://files.example/");
    EXPECT_EQ(object.checksStarted(), 3) << "nothing to check, nothing to wait for";
}

// A new navigation stops a check that waits for a slow server within about
// a round of 100 ms.
TEST_F(P3PObjectTest, ANewNavigationStopsTheCheckOfTheLastPage)
{
    std::string slow = web.site("slow.example");
    web.serve(slow + "/w3c/p3p.xml", [&](const httplib::Request&, httplib::Response&) { web.hold(); });
    page.location = slow + "/";
    P3PObject object(page, indicator, presenter, forms);
    object.beforeNavigate2(page, GString(page.location), RequestMethod::Get);
    object.documentComplete(page, GString(page.location));
    waitForRequests(slow + "/w3c/p3p.xml", 1);
    page.location = shop + "/";
    // Times the second navigation: it must return within 1 s although the first check still waits
    // on the held server.
    auto navigated = std::chrono::steady_clock::now();
    object.beforeNavigate2(page, GString(page.location), RequestMethod::Get);
    object.documentComplete(page, GString(page.location));
    EXPECT_LT(std::chrono::steady_clock::now() - navigated, std::chrono::seconds(1));
    finish(object);
    std::vector<std::string> states = indicator.states();
    // Only the start and end of the state list are fixed; what shows between them while the first
    // check stops is not checked.
    EXPECT_EQ(std::vector<std::string>(states.begin(), states.begin() + 2), (std::vector<std::string> { "NoPolicy", "Checking" }));
    EXPECT_EQ(std::vector<std::string>(states.end() - 3, states.end()), (std::vector<std::string> { "NoPolicy", "Checking", "Matched" }));
}

TEST_F(P3PObjectTest, TheLastObjectSavesTheCacheIndex)
{
    {
        // objectCount is process-wide; the index file is expected only once the count falls to 0.
        P3PObject first(page, indicator, presenter, forms);
        {
            P3PObject second(page, indicator, presenter, forms);
            EXPECT_EQ(P3PObject::objectCount(), 2);
            first.beforeNavigate2(page, GString(page.location), RequestMethod::Get);
            first.documentComplete(page, GString(page.location));
            finish(first);
        }
        EXPECT_FALSE(std::filesystem::exists(cacheFile("cacheindex.xml"))) << "one window is still open";
    }
    EXPECT_EQ(P3PObject::objectCount(), 0);
    EXPECT_TRUE(std::filesystem::exists(cacheFile("cacheindex.xml")));
}

TEST_F(P3PObjectTest, ABatchOfWindowsSavesTheCacheIndexOnceAtItsEnd)
{
    {
        // While batch lives, the last object going away writes no index; it is written once when
        // batch itself goes away.
        P3PObject::ProcessHold batch;
        for (int window = 0; window < 2; ++window) {
            P3PObject object(page, indicator, presenter, forms);
            object.beforeNavigate2(page, GString(page.location), RequestMethod::Get);
            object.documentComplete(page, GString(page.location));
            finish(object);
        }
        EXPECT_FALSE(std::filesystem::exists(cacheFile("cacheindex.xml"))) << "the batch still runs";
    }
    EXPECT_TRUE(std::filesystem::exists(cacheFile("cacheindex.xml")));
}

// No window is left to tell that the last one's save failed: the host takes
// the cause, once.
TEST_F(P3PObjectTest, TheLastObjectKeepsWhyItsSaveFailedForTheHost)
{
    // A directory at the index file's path makes writing the file fail.
    std::filesystem::create_directories(cacheFile("cacheindex.xml"));
    {
        P3PObject object(page, indicator, presenter, forms);
        object.beforeNavigate2(page, GString(page.location), RequestMethod::Get);
        object.documentComplete(page, GString(page.location));
        finish(object);
    }
    // The cause is kept after the last object is gone; takeSaveFailures hands it over and empties
    // the list, as the second call shows.
    std::vector<GString> failures = P3PObject::takeSaveFailures();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_TRUE(failures[0].view().starts_with("cannot write " + cacheFile("cacheindex.xml"))) << failures[0].data();
    EXPECT_TRUE(P3PObject::takeSaveFailures().empty());
    // Removes the directory so later tests can write the index.
    std::filesystem::remove(cacheFile("cacheindex.xml"));
}
