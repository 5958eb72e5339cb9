#include "pagecheck/HttpFetch.h"
#include "pagecheck/PageCheck.h"
#include "platform/BrowserDocument.h"
#include "settings/Settings.h"
#include "tests/policyref/PolicyCacheFixture.h"

#include <httplib.h>

#include <fstream>
#include <sstream>

namespace {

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
    std::vector<int> sounds;
};

// A document given as elements, with frames.
class FakePage : public BrowserFrame, public BrowserDocument {
public:
    explicit FakePage(std::string location) : m_location(std::move(location)) { }
    FakePage& add(std::string tag, std::map<std::string, std::string> attributes)
    {
        m_elements.push_back({ std::move(tag), std::move(attributes) });
        return *this;
    }
    std::string locationURL() override { return m_location; }
    BrowserDocument* document() override { return this; }
    std::string url() override { return m_location; }
    bool isHtml() override { return true; }
    const std::vector<DocumentElement>& elements() override { return m_elements; }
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

std::string example(const char* name)
{
    std::ifstream stream(sourcePath(std::string("examples/") + name));
    std::stringstream text;
    text << stream.rdbuf();
    return text.str();
}

}

class PageCheckTest : public PolicyCacheTest {
protected:
    void SetUp() override
    {
        PolicyCacheTest::SetUp();
        Settings::the() = Settings();
        shop = web.site("shop.example");
        news = web.site("news.example");
        ads = web.site("ads.example");
        web.serve(shop + "/w3c/policy.xml", example("shop-medium.xml"));
        web.serve(ads + "/w3c/policy.xml", example("tracker-mismatch.xml"));
    }

    int check(const std::string& url, PageCheck& pageCheck)
    {
        GMonitor stopMonitor;
        return pageCheck.runPageCheck({ GURL(GString(url)), GString() }, stopMonitor);
    }

    P3PMatchInfo store;
    RecordingObserver observer;
    std::string shop, news, ads;
};

TEST_F(PageCheckTest, TheWellKnownLocation)
{
    web.serve(shop + "/w3c/p3p.xml", referenceFile("/w3c/policy.xml#shop"));
    PageCheck pageCheck(store, observer);
    EXPECT_EQ(check(shop + "/index.html", pageCheck), 0);
    EXPECT_EQ(observer.states, (std::vector<std::string> { "Checking", "Matched" }));
    EXPECT_EQ(observer.tooltip, GString("Example Shop's privacy policy  matches your preferences."));
    EXPECT_EQ(observer.sounds, std::vector<int> { MatchedSound });
    EXPECT_EQ(store.mainPolicyURL().text(), GString(shop + "/w3c/policy.xml#shop"));

    // The policy file is now fresh in the cache: no sound without bit 8.
    check(shop + "/other.html", pageCheck);
    EXPECT_EQ(observer.sounds.size(), 1u);
    Settings::the().soundOptions = 4 | 8;
    check(shop + "/other.html", pageCheck);
    EXPECT_EQ(observer.sounds.size(), 2u);
    EXPECT_EQ(web.requests(shop + "/w3c/p3p.xml"), 1);
    EXPECT_EQ(web.requests(shop + "/w3c/policy.xml"), 1);
}

TEST_F(PageCheckTest, ALinkElementWhenTheWellKnownLocationHasNone)
{
    web.serve(news + "/refs/prf.xml", referenceFile("/w3c/news.xml#shop"));
    web.serve(news + "/w3c/news.xml", example("shop-medium.xml"));
    FakePage page(news + "/dir/page.html");
    page.add("link", { { "rel", "p3pv1" }, { "href", "" } }).add("LINK", { { "rel", "P3Pv1" }, { "href", "../refs/prf.xml" } });
    PageCheck pageCheck(store, observer);
    pageCheck.linkPolicyRef = EmbeddedContent::findLinkPolicyRef(page);
    EXPECT_EQ(pageCheck.linkPolicyRef.text(), GString(news + "/refs/prf.xml")) << "the first link with an href";
    check(news + "/dir/page.html", pageCheck);
    EXPECT_EQ(observer.states.back(), "Matched");
    EXPECT_EQ(web.requests(news + "/w3c/p3p.xml"), 1);
}

TEST_F(PageCheckTest, TheP3PHeader)
{
    web.serve(news + "/page.html", "<html/>", 200, "policyref=\"/refs/prf.xml\", CP=\"NOI\"");
    web.serve(news + "/refs/prf.xml", referenceFile("/w3c/news.xml#shop"));
    web.serve(news + "/w3c/news.xml", example("shop-medium.xml"));
    PageCheck pageCheck(store, observer);
    check(news + "/page.html", pageCheck);
    EXPECT_EQ(observer.states.back(), "Matched");
    EXPECT_EQ(web.requests(news + "/page.html"), 1) << "asked once, for its headers";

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
    EXPECT_EQ(store.itemMatch(GURL(GString(ads + "/banner.gif"))), P3PMatchRecord::UnMatched);
    EXPECT_EQ(store.itemMatch(GURL(GString(shop + "/img/a.png"))), P3PMatchRecord::Matched);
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
    thread.create([&] { pageCheck.runPageCheck({ GURL(GString(slow + "/")), GString() }, stopMonitor); });
    auto start = std::chrono::steady_clock::now();
    while (web.requests(slow + "/w3c/p3p.xml") == 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    auto stopped = std::chrono::steady_clock::now();
    store.runFlag = false;
    while (thread.isRunning(100)) {
        GMonitorLock guard(stopMonitor);
        stopMonitor.broadcast();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(2));
    EXPECT_EQ(observer.states.back(), "NoPolicy");
}
