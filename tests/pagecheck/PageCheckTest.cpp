/*
 * Tests PageCheck running a check of a page against the fixture's local test web. Each test serves
 * reference and policy files, builds a PageCheck over one shared store and a recording observer,
 * and runs it on the calling thread or on a worker thread. It then checks the indicator states,
 * the tooltip, the sounds, the verdicts kept in the store and how often each URL was asked for.
 * FakePage stands in for the browser's document and frames so EmbeddedContent::collect has items
 * to gather. MoreSites adds host names served by the same server and swaps HttpFetch's client
 * while it lives. stop imitates the browser's stop by clearing the store's run flag and signalling
 * the stop monitor.
 */
#include "fetch/HttpFetch.h"
#include "pagecheck/PageCheck.h"
#include "platform/BrowserDocument.h"
#include "settings/Settings.h"
#include "tests/policyref/PolicyCacheFixture.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>

namespace {

using Clock = std::chrono::steady_clock;

// Elapsed time on the steady clock as fractional seconds, so a limit like 3.5 can be compared
// directly.
double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Keeps every indicator state by name in call order and every sound, but only the latest tooltip;
// the bool argument is ignored.
class RecordingObserver : public CheckObserver {
public:
    void setIndicator(StatusIcon icon, bool, const GString& tooltip) override
    {
        states.push_back(statusIconName(icon));
        this->tooltip = tooltip;
    }
    void playSound(Sound sound) override { sounds.push_back(sound); }

    std::vector<std::string> states;
    GString tooltip;
    std::vector<Sound> sounds;
};

// A document given as elements, with frames.
class FakePage : public BrowserFrame, public BrowserDocument {
public:
    explicit FakePage(std::string location) : m_location(std::move(location)) { }
    // Returns the page itself so calls chain; elements keep the order of the adds, which is the
    // order collect reports them in.
    FakePage& add(std::string tag, std::map<std::string, std::string> attributes)
    {
        m_elements.push_back({ std::move(tag), std::move(attributes) });
        return *this;
    }
    // locationURL and url give the same location, so a frame and its document agree on the base
    // that relative links resolve against.
    std::string locationURL() override { return m_location; }
    BrowserDocument* document() override { return this; }
    std::string url() override { return m_location; }
    bool isHtml() override { return true; }
    const std::vector<DocumentElement>& elements() override { return m_elements; }
    // Returns copies of the pointers; the frames belong to the test and must outlive the check.
    std::vector<BrowserFrame*> frames() override { return m_frames; }

    std::vector<BrowserFrame*> m_frames;

private:
    std::string m_location;
    std::vector<DocumentElement> m_elements;
};

std::string referenceFile(const std::string& about, const std::string& include = "/*")
{
    return "<META><POLICY-REFERENCES><POLICY-REF about=\"" + about + "\"><INCLUDE>" + include
        + "</INCLUDE></POLICY-REF></POLICY-REFERENCES></META>";
}

// Sites beyond the test web's own names, on its server, reached through a
// client of their own while this lives.
class MoreSites {
public:
    MoreSites(TestWeb& web, int count) : m_web(web)
    {
        std::string any = web.site("slow.example");
        std::string port = any.substr(any.rfind(':') + 1);
        std::vector<std::string> resolve = web.resolveEntries();
        for (int i = 0; i < count; ++i) {
            std::string name = "site" + std::to_string(i) + ".example";
            resolve.push_back(name + ":" + port + ":127.0.0.1");
            sites.push_back("http://" + name + ":" + port);
        }
        m_client = std::make_unique<CurlHttpClient>(HttpFetch::kUserAgent, resolve);
        // From here on every HttpFetch goes through this client; the destructor restores the web's
        // client, so a MoreSites must end before the fixture's web does.
        HttpFetch::setPlatform(m_client.get(), nullptr);
    }
    ~MoreSites() { HttpFetch::setPlatform(&m_web.client(), nullptr); }

    std::vector<std::string> sites;

private:
    TestWeb& m_web;
    std::unique_ptr<CurlHttpClient> m_client;
};

// Reads the whole file under examples/ as text; a file that cannot be opened gives an empty
// string.
std::string example(const char* name)
{
    std::ifstream stream(sourcePath(std::string("examples/") + name));
    std::stringstream text;
    text << stream.rdbuf();
    return text.str();
}

}

// SetUp resets Settings and serves the shop a medium policy and the ads site a tracker-mismatch
// policy, both at /w3c/policy.xml; tests then expect the shop's items to match and the ads site's
// not.
class PageCheckTest : public PolicyCacheTest {
protected:
    void SetUp() override
    {
        PolicyCacheTest::SetUp();
        // Defaults again, so sound options set by one test do not carry into the next.
        Settings::the() = Settings();
        shop = web.site("shop.example");
        news = web.site("news.example");
        ads = web.site("ads.example");
        web.serve(shop + "/w3c/policy.xml", example("shop-medium.xml"));
        web.serve(ads + "/w3c/policy.xml", example("tracker-mismatch.xml"));
    }

    void TearDown() override
    {
        // checkShopWithSites changes the process-wide fetch limit; restoring it here keeps later
        // tests at the default.
        HttpFetch::setTimeLimit(HttpFetch::kDefaultTimeLimitSeconds);
        PolicyCacheTest::TearDown();
    }

    // Runs on the calling thread with a monitor nobody signals, so the check ends only on its own;
    // returns runPageCheck's result.
    int check(const std::string& url, PageCheck& pageCheck)
    {
        GMonitor stopMonitor;
        return pageCheck.runPageCheck({ GURL(GString(url)) }, stopMonitor);
    }

    // Stops a check as the browser does: the run flag, then a signal every
    // 100 ms until the thread has ended. The seconds that took.
    double stop(WorkerThread& thread, GMonitor& stopMonitor)
    {
        auto start = Clock::now();
        // The flag is cleared first so a woken check sees it; broadcasting again on every 100 ms
        // wait reaches a thread that was not yet waiting at the previous signal.
        store.runFlag = false;
        while (thread.isRunning(100)) {
            GMonitorLock guard(stopMonitor);
            stopMonitor.broadcast();
        }
        return secondsSince(start);
    }

    // Runs the check on a check thread, for at most `limit` seconds (a
    // check still running then is stopped, and the test fails); the seconds
    // it took.
    double checkWithin(const std::string& url, PageCheck& pageCheck, int limit)
    {
        // The thread's lambda holds references to this frame's locals; both exits below leave the
        // thread ended before the function returns.
        GMonitor stopMonitor;
        WorkerThread thread;
        auto start = Clock::now();
        thread.create([&] { pageCheck.runPageCheck({ GURL(GString(url)) }, stopMonitor); });
        // True when the thread is still running after limit * 1000 ms.
        if (thread.isRunning(limit * 1000)) {
            ADD_FAILURE() << "the check of " << url << " outlived " << limit << " s";
            stop(thread, stopMonitor);
        }
        // When the check overran, the time also covers stopping it.
        return secondsSince(start);
    }

    // Every item on a site of its own, after one image of the shop.
    void addSites(FakePage& page, const std::vector<std::string>& sites)
    {
        // The relative "/logo.png" resolves to the shop itself, so the page's own site is among
        // the items.
        page.add("img", { { "src", "/logo.png" } });
        for (const std::string& site : sites)
            page.add("img", { { "src", site + "/pixel.gif" } });
    }

    // The shop's page with an item on each of `sites`, checked on a check
    // thread with a time limit of `seconds`: the seconds it took.
    double checkShopWithSites(const std::vector<std::string>& sites, int seconds)
    {
        FakePage page(shop + "/index.html");
        addSites(page, sites);
        HttpFetch::setTimeLimit(seconds);
        // The outer limit of 20 s is separate from the fetch deadline `seconds`, so a hung check
        // fails the test instead of stalling it.
        PageCheck pageCheck(store, observer);
        EmbeddedContent::collect(page, pageCheck.embeddedItems);
        return checkWithin(shop + "/index.html", pageCheck, 20);
    }

    // Each unanswered fetch as "url cause", sorted because fetches made together can finish in any
    // order.
    std::vector<std::string> unanswered()
    {
        std::vector<std::string> lines;
        for (const P3PMatchInfo::Unanswered& fetch : store.unanswered())
            lines.push_back(fetch.url.toStdString() + " " + fetch.cause.toStdString());
        std::sort(lines.begin(), lines.end());
        return lines;
    }

    P3PMatchInfo store;
    RecordingObserver observer;
    std::string shop, news, ads;
};

// The shop's well-known location names policy.xml#shop; a second check then finds it cached.
TEST_F(PageCheckTest, TheWellKnownLocation)
{
    web.serve(shop + "/w3c/p3p.xml", referenceFile("/w3c/policy.xml#shop"));
    PageCheck pageCheck(store, observer);
    EXPECT_EQ(check(shop + "/index.html", pageCheck), 0);
    EXPECT_EQ(observer.states, (std::vector<std::string> { "Checking", "Matched" }));
    EXPECT_EQ(observer.tooltip, GString("Example Shop's privacy policy  matches your preferences."));
    EXPECT_EQ(observer.sounds, std::vector<Sound> { Sound::Matched });
    EXPECT_EQ(store.mainPolicyURL().text(), GString(shop + "/w3c/policy.xml#shop"));

    // The policy file is now fresh in the cache: no sound without bit 8.
    check(shop + "/other.html", pageCheck);
    EXPECT_EQ(observer.sounds.size(), 1u);
    // 4 | 8 is 12; with bit 8 set, checking the cached page again plays a second sound.
    Settings::the().soundOptions = 4 | 8;
    check(shop + "/other.html", pageCheck);
    EXPECT_EQ(observer.sounds.size(), 2u);
    // One request for each file across three checks: the cache serves the later two.
    EXPECT_EQ(web.requests(shop + "/w3c/p3p.xml"), 1);
    EXPECT_EQ(web.requests(shop + "/w3c/policy.xml"), 1);
}

TEST_F(PageCheckTest, ALinkElementWhenTheWellKnownLocationHasNone)
{
    web.serve(news + "/refs/prf.xml", referenceFile("/w3c/news.xml#shop"));
    web.serve(news + "/w3c/news.xml", example("shop-medium.xml"));
    FakePage page(news + "/dir/page.html");
    // The first link has an empty href and is passed over; rel is compared regardless of case, and
    // "../refs/prf.xml" from /dir/page.html resolves to /refs/prf.xml.
    page.add("link", { { "rel", "p3pv1" }, { "href", "" } }).add("LINK", { { "rel", "P3Pv1" }, { "href", "../refs/prf.xml" } });
    PageCheck pageCheck(store, observer);
    pageCheck.linkPolicyRef = EmbeddedContent::findLinkPolicyRef(page);
    EXPECT_EQ(pageCheck.linkPolicyRef.text(), GString(news + "/refs/prf.xml")) << "the first link with an href";
    check(news + "/dir/page.html", pageCheck);
    EXPECT_EQ(observer.states.back(), "Matched");
    // The well-known location is still asked, once, alongside the link.
    EXPECT_EQ(web.requests(news + "/w3c/p3p.xml"), 1);
}

TEST_F(PageCheckTest, TheP3PHeader)
{
    // The page's answer carries header text whose policyref names /refs/prf.xml.
    web.serve(news + "/page.html", "<html/>", 200, "policyref=\"/refs/prf.xml\", CP=\"NOI\"");
    web.serve(news + "/refs/prf.xml", referenceFile("/w3c/news.xml#shop"));
    web.serve(news + "/w3c/news.xml", example("shop-medium.xml"));
    PageCheck pageCheck(store, observer);
    check(news + "/page.html", pageCheck);
    EXPECT_EQ(observer.states.back(), "Matched");
    EXPECT_EQ(web.requests(news + "/page.html"), 1) << "asked once, for its headers";

    // Nothing is served for evil.example, so neither check below can find a policy.
    std::string evil = web.site("evil.example");
    size_t sounds = observer.sounds.size();
    PageCheck query(store, observer);
    check(evil + "/search?q=1", query);
    EXPECT_EQ(web.requests(evil + "/search"), 0) << "a URL with a query is never re-requested";
    EXPECT_EQ(observer.states.back(), "NoPolicy");
    EXPECT_EQ(observer.tooltip, GString("Valid policy not found"));
    EXPECT_EQ(observer.sounds.size(), sounds) << "the Unknown sound is off by default";

    PageCheck posted(store, observer);
    posted.navigationWasPost = true;
    check(evil + "/posted.html", posted);
    EXPECT_EQ(web.requests(evil + "/posted.html"), 0) << "a page reached by a POST is not requested again";
    EXPECT_EQ(observer.states.back(), "NoPolicy");
}

// Items of one site load its well-known location once and share one
// evaluation of their policy; an item of another site with an unmatched
// policy makes the verdict EmbeddedMismatch.
TEST_F(PageCheckTest, EmbeddedContent)
{
    web.serve(shop + "/w3c/p3p.xml", referenceFile("/w3c/policy.xml#shop"));
    web.serve(ads + "/w3c/p3p.xml", referenceFile("/w3c/policy.xml#ads"));
    FakePage page(shop + "/index.html");
    // Tag names in any case; "img/b.png" resolves against /index.html to /img/b.png; an object
    // with an empty code gives its codebase, and the applet's codebase joins its code.
    page.add("IMG", { { "src", "/img/a.png" } })
        .add("img", { { "src", "img/b.png" } })
        .add("object", { { "codebase", "/objects" }, { "code", "" } })
        .add("applet", { { "codebase", "applets/" }, { "code", "Game.class" } })
        .add("link", { { "rel", "stylesheet" }, { "href", "/s.css" } })
        .add("link", { { "rel", "alternate stylesheet" }, { "href", "/alt.css" } });
    FakePage frame(ads + "/banner.html");
    frame.add("img", { { "src", "/banner.gif" } });
    page.m_frames.push_back(&frame);

    PageCheck pageCheck(store, observer);
    EmbeddedContent::collect(page, pageCheck.embeddedItems);
    std::vector<std::string> found;
    for (const EmbeddedItemFound& item : pageCheck.embeddedItems)
        found.push_back(item.type.toStdString() + " " + item.url.text().toStdString());
    // Seven items from seven elements: the alternate stylesheet is left out, and the frame comes
    // after the page's items, followed by its own image.
    EXPECT_EQ(found, (std::vector<std::string> {
                         "Image " + shop + "/img/a.png",
                         "Image " + shop + "/img/b.png",
                         "Object " + shop + "/objects",
                         "Applet " + shop + "/applets/Game.class",
                         "StyleSheet " + shop + "/s.css",
                         "Frame/IFrame " + ads + "/banner.html",
                         "Image " + ads + "/banner.gif",
                     }));
    check(shop + "/index.html", pageCheck);
    EXPECT_EQ(observer.states.back(), "EmbeddedMismatch");
    // The ads site's image falls under the tracker-mismatch policy served in SetUp.
    EXPECT_EQ(store.itemMatch(GURL(GString(ads + "/banner.gif"))), P3PMatchRecord::UnMatched);
    EXPECT_EQ(store.itemMatch(GURL(GString(shop + "/img/a.png"))), P3PMatchRecord::Matched);
    // Two shop images and several other items share one request per site.
    EXPECT_EQ(web.requests(shop + "/w3c/p3p.xml"), 1);
    EXPECT_EQ(web.requests(ads + "/w3c/p3p.xml"), 1);
    EXPECT_EQ(web.requests(ads + "/w3c/policy.xml"), 1);
}

TEST_F(PageCheckTest, AStopEndsACheckWaitingForASlowServer)
{
    std::string slow = web.site("slow.example");
    web.serve(slow + "/w3c/p3p.xml", [&](const httplib::Request&, httplib::Response&) { web.hold(); });
    PageCheck pageCheck(store, observer);
    GMonitor stopMonitor;
    WorkerThread thread;
    thread.create([&] { pageCheck.runPageCheck({ GURL(GString(slow + "/")) }, stopMonitor); });
    auto start = std::chrono::steady_clock::now();
    // Waits, polling every 5 ms for up to 10 s, until the held request has arrived, so the stop
    // meets a fetch in progress.
    while (web.requests(slow + "/w3c/p3p.xml") == 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_LT(stop(thread, stopMonitor), 2.0);
    EXPECT_EQ(observer.states.back(), "NoPolicy");
}

// Reference files on hosts that accept and never answer: all are asked at
// once and the check ends at its deadline with the page's own verdict, the
// items without a policy, and each host listed with its cause.
TEST_F(PageCheckTest, HostsThatNeverAnswerCostOneDeadlineTogether)
{
    web.serve(shop + "/w3c/p3p.xml", referenceFile("/w3c/policy.xml#shop"));
    // Five extra hosts, each holding its reference request without answering.
    MoreSites more(web, 5);
    std::vector<std::string> expected;
    for (const std::string& site : more.sites) {
        web.serve(site + "/w3c/p3p.xml", [&](const httplib::Request&, httplib::Response&) { web.hold(); });
        // The cause names the 2 s deadline that checkShopWithSites passes below.
        expected.push_back(site + "/w3c/p3p.xml no answer before the deadline of 2 s");
    }
    // Five deadlines in a row would take 10 s; under 4 s shows that one deadline covered them all.
    EXPECT_LT(checkShopWithSites(more.sites, 2), 4.0);
    EXPECT_EQ(observer.states.back(), "EmbeddedMismatch");
    // The page's own verdict and tooltip stay Matched even though the icon reports the items.
    EXPECT_EQ(observer.tooltip, GString("Example Shop's privacy policy  matches your preferences."));
    EXPECT_EQ(store.mainRecord().match, P3PMatchRecord::Matched);
    EXPECT_EQ(store.itemMatch(GURL(GString(shop + "/logo.png"))), P3PMatchRecord::Matched);
    // An item whose host never answered gets no policy URL.
    EXPECT_TRUE(store.itemPolicyURL(GURL(GString(more.sites[0] + "/pixel.gif"))).isEmpty());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(unanswered(), expected) << "every host was asked, none merely skipped";
}

// Six sites that each take a second to answer fit in a deadline of four.
TEST_F(PageCheckTest, SlowSitesAreAskedTogether)
{
    web.serve(shop + "/w3c/p3p.xml", referenceFile("/w3c/policy.xml#shop"));
    MoreSites more(web, 6);
    for (const std::string& site : more.sites) {
        web.serve(site + "/w3c/p3p.xml", [&](const httplib::Request&, httplib::Response& response) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            // The absolute about names the shop's policy, so every site resolves to one policy the
            // shop already matched.
            response.set_content(referenceFile(shop + "/w3c/policy.xml#shop"), "text/xml");
        });
    }
    // Six one-second answers one after another would take 6 s; under 3.5 s shows they overlap.
    EXPECT_LT(checkShopWithSites(more.sites, 4), 3.5);
    EXPECT_EQ(observer.states.back(), "Matched");
    EXPECT_EQ(unanswered(), std::vector<std::string>());
}

// The items' sites name policies of their own, each a second away: they
// are fetched together too, and fit in a deadline of four.
TEST_F(PageCheckTest, TheItemsPoliciesAreFetchedTogether)
{
    web.serve(shop + "/w3c/p3p.xml", referenceFile("/w3c/policy.xml#shop"));
    MoreSites more(web, 6);
    for (const std::string& site : more.sites) {
        // The reference answers at once; only the policy it names costs a second.
        web.serve(site + "/w3c/p3p.xml", referenceFile("/w3c/own.xml#shop"));
        web.serve(site + "/w3c/own.xml", [&](const httplib::Request&, httplib::Response& response) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            response.set_content(example("shop-medium.xml"), "text/xml");
        });
    }
    // Six policy fetches of one second each fit under 3.5 s only when they run together.
    EXPECT_LT(checkShopWithSites(more.sites, 4), 3.5);
    EXPECT_EQ(observer.states.back(), "Matched");
    EXPECT_EQ(store.itemMatch(GURL(GString(more.sites[5] + "/pixel.gif"))), P3PMatchRecord::Matched);
    EXPECT_EQ(unanswered(), std::vector<std::string>());
}

// A stop reaches every fetch of the embedded content, whichever thread
// makes it.
TEST_F(PageCheckTest, AStopEndsEveryFetchOfTheEmbeddedContent)
{
    web.serve(shop + "/w3c/p3p.xml", referenceFile("/w3c/policy.xml#shop"));
    MoreSites more(web, 3);
    for (const std::string& site : more.sites)
        web.serve(site + "/w3c/p3p.xml", [&](const httplib::Request&, httplib::Response&) { web.hold(); });
    FakePage page(shop + "/index.html");
    addSites(page, more.sites);
    PageCheck pageCheck(store, observer);
    EmbeddedContent::collect(page, pageCheck.embeddedItems);
    GMonitor stopMonitor;
    WorkerThread thread;
    thread.create([&] { pageCheck.runPageCheck({ GURL(GString(shop + "/index.html")) }, stopMonitor); });
    // True once every extra site's reference has been asked for.
    auto asked = [&] {
        return std::all_of(more.sites.begin(), more.sites.end(), [&](const std::string& site) { return web.requests(site + "/w3c/p3p.xml") > 0; });
    };
    auto start = Clock::now();
    while (!asked() && secondsSince(start) < 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(asked()) << "the three sites are asked at once";
    // All three fetches are in flight when the stop comes, so it must reach each of them to end
    // within 2 s.
    EXPECT_LT(stop(thread, stopMonitor), 2.0);
    EXPECT_EQ(observer.states.back(), "NoPolicy");
}

TEST(StatusIcon, EachStateHasOneVerdict)
{
    struct Case {
        StatusIcon icon;
        const char* verdict;
    } cases[] = {
        { StatusIcon::Matched, "matched" },
        { StatusIcon::UnMatched, "unmatched" },
        { StatusIcon::EmbeddedMismatch, "embedded-mismatch" },
        { StatusIcon::NoPolicy, "unknown" },
        { StatusIcon::Disabled, "unknown" },
        { StatusIcon::Idle, "unknown" },
        { StatusIcon::Checking, "unknown" },
    };
    // Only three icons give a verdict of their own; the other four all give "unknown".
    for (const Case& c : cases)
        EXPECT_STREQ(verdictWord(c.icon), c.verdict) << statusIconName(c.icon);
}
