#include "browser/CheckEndCounter.h"
#include "browser/P3PObject.h"
#include "fetch/HttpFetch.h"
#include "pagecheck/PageCookies.h"
#include "preferences/FormWarningDialog.h"
#include "settings/Settings.h"
#include "tests/browser/BlankPage.h"
#include "tests/browser/StatusPresenterFake.h"
#include "tests/policyref/PolicyCacheFixture.h"

#include <httplib.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// What a window showed at the end of its check, and the sound it played.
struct Shown {
    std::string state;
    bool cookieVariant { false };
    std::string tooltip;
    std::optional<Sound> sound;
    bool operator==(const Shown&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Shown& shown)
{
    return out << shown.state << (shown.cookieVariant ? " (cookie)" : "") << ", sound "
               << (shown.sound ? static_cast<int>(*shown.sound) : 0) << ", tooltip: " << shown.tooltip;
}

class LastIndicator : public StatusView {
public:
    void showIndicator(const IndicatorView& indicator) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_shown.state = indicator.state;
        m_shown.cookieVariant = indicator.cookieVariant;
        m_shown.tooltip = indicator.tooltip.toStdString();
    }
    void playSound(Sound sound) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_shown.sound = sound;
    }
    void checkEnded() override { ends.add(); }
    Shown shown()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_shown;
    }

    CheckEndCounter ends;

private:
    std::mutex m_mutex;
    Shown m_shown;
};

class NoForms : public FormWarningPresenter {
public:
    int showFormWarning(FormWarningDialog& dialog) override { return dialog.close(FormWarningDialog::Cancel); }
};

constexpr const char* kTrackerCookie = "tracker=1; Domain=.ads.example";

}

class NavigationPrefetchTest : public PolicyCacheTest {
protected:
    void SetUp() override
    {
        PolicyCacheTest::SetUp();
        Settings::the() = Settings();
        shop = web.site("shop.example");
        ads = web.site("ads.example");
        web.serve(shop + "/w3c/p3p.xml", "<META><POLICY-REFERENCES><POLICY-REF about=\"/w3c/policy.xml#shop\"><INCLUDE>/*</INCLUDE>"
                                         "</POLICY-REF></POLICY-REFERENCES></META>");
        web.serve(shop + "/w3c/policy.xml", readWholeFile(sourcePath("examples/shop-medium.xml")));
        // A cookie of .ads.example is judged by ads.example's policy, which
        // does not match, only where its reference file is registered.
        web.serve(ads + "/w3c/p3p.xml", "<META><POLICY-REFERENCES><POLICY-REF about=\"/w3c/policy.xml#ads\"><INCLUDE>/*</INCLUDE>"
                                        "<COOKIE-INCLUDE name=\"*\" domain=\".ads.example\"/></POLICY-REF></POLICY-REFERENCES></META>");
        web.serve(ads + "/w3c/policy.xml", readWholeFile(sourcePath("examples/tracker-mismatch.xml")));
    }

    // The window's check of the shop's page, which a frame of
    // cdn.ads.example let set an .ads.example cookie, after `navigate` told
    // the window of the navigation(s) that led there.
    Shown checkShop(const std::function<void(P3PObject&)>& navigate)
    {
        LastIndicator indicator;
        P3PObject object(page, indicator, presenter, forms);
        navigate(object);
        page.location = shop + "/";
        PageCookies::observe(object.matchInfo(), kTrackerCookie, GURL(GString(web.site("cdn.ads.example") + "/frame.html")),
            GURL(GString(page.location)));
        object.documentComplete(page, GString(page.location));
        indicator.ends.waitFor(object.checksStarted());
        return indicator.shown();
    }
    static void waitForPrefetch(P3PObject& object)
    {
        EXPECT_FALSE(object.isPrefetching(10000)) << "the prefetch ends";
    }
    // Until the server has been asked for `url` `count` times.
    void waitForRequests(const std::string& url, int count)
    {
        auto start = Clock::now();
        while (web.requests(url) < count && Clock::now() - start < 10s)
            std::this_thread::sleep_for(5ms);
    }

    BlankPage page;
    StatusPresenterFake presenter;
    NoForms forms;
    std::string shop, ads;
};

// A navigation that went elsewhere leaves the documents its prefetch
// brought in the cache, and nothing else: a registered reference file of
// ads.example would judge the cookie, and block it.
TEST_F(NavigationPrefetchTest, ARedirectedOrCancelledNavigationChangesNoResult)
{
    Shown direct = checkShop([&](P3PObject& object) { object.beforeNavigate2(page, GString(shop + "/"), RequestMethod::Get); });
    EXPECT_EQ(direct.state, "Matched");
    EXPECT_FALSE(direct.cookieVariant);

    struct Case {
        const char* name;
        std::function<void(P3PObject&)> navigate;
    };
    const Case cases[] = {
        { "redirected", [&](P3PObject& object) {
             object.beforeNavigate2(page, GString(ads + "/"), RequestMethod::Get);
             waitForPrefetch(object);
         } },
        { "cancelled", [&](P3PObject& object) {
             object.beforeNavigate2(page, GString(ads + "/"), RequestMethod::Get);
             waitForPrefetch(object);
             object.beforeNavigate2(page, GString(shop + "/"), RequestMethod::Get);
         } },
    };
    for (const Case& navigation : cases) {
        SCOPED_TRACE(navigation.name);
        cache().clearCache();
        EXPECT_EQ(checkShop(navigation.navigate), direct);
        EXPECT_FALSE(cache().cachedFileName(GURL(GString(ads + "/w3c/policy.xml"))).isEmpty()) << "the prefetch ran";
        EXPECT_FALSE(cache().hasReferenceFiles(GURL(GString(ads + "/")))) << "nothing registered";
    }
}

// The check takes the prefetch's documents, or waits for one still on its
// way; either way each is asked for once, and its policy counts as
// downloaded, not cached: the sound plays as on a first visit.
TEST_F(NavigationPrefetchTest, TheCheckNeverAsksForAPrefetchedDocumentAgain)
{
    std::string policy = shop + "/w3c/policy.xml";
    std::string text = readWholeFile(sourcePath("examples/shop-medium.xml"));
    web.serve(policy, [&](const httplib::Request&, httplib::Response& response) {
        std::this_thread::sleep_for(300ms);
        response.set_content(text, "text/xml");
    });
    struct Case {
        const char* name;
        bool waitForPrefetch;
    };
    const Case cases[] = { { "prefetch under way", false }, { "prefetch ended", true } };
    int asked = 0;
    for (const Case& timing : cases) {
        SCOPED_TRACE(timing.name);
        cache().clearCache();
        Shown shown = checkShop([&](P3PObject& object) {
            object.beforeNavigate2(page, GString(shop + "/"), RequestMethod::Get);
            if (timing.waitForPrefetch)
                waitForPrefetch(object);
            else
                waitForRequests(policy, asked + 1);
        });
        ++asked;
        EXPECT_EQ(web.requests(shop + "/w3c/p3p.xml"), asked);
        EXPECT_EQ(web.requests(policy), asked);
        EXPECT_EQ(shown.state, "Matched");
        EXPECT_EQ(shown.sound, Sound::Matched) << "not played for a policy that was cached";
    }
}

// What a prefetch keeps, it keeps as a check's fetch does: until its EXPIRY,
// after which the check asks again; a file whose EXPIRY is past is refused,
// and the check does not ask for it a second time.
TEST_F(NavigationPrefetchTest, PrefetchedDocumentsKeepTheirExpiry)
{
    static int64_t clock = 1'900'000'000;
    cache().TEST_setClock([] { return clock; });
    std::string reference = shop + "/w3c/p3p.xml";
    web.serve(reference, "<META><POLICY-REFERENCES><EXPIRY max-age=\"100\"/><POLICY-REF about=\"/w3c/policy.xml#shop\">"
                         "<INCLUDE>/*</INCLUDE></POLICY-REF></POLICY-REFERENCES></META>");
    Shown shown = checkShop([&](P3PObject& object) {
        object.beforeNavigate2(page, GString(shop + "/"), RequestMethod::Get);
        waitForPrefetch(object);
        for (const auto& [url, entry] : cache().entries())
            EXPECT_EQ(entry.expiry, url == GString(reference) ? clock + 100 : clock + PolicyCache::kDefaultLifetime) << url.data();
        clock += 200;
    });
    EXPECT_EQ(shown.state, "Matched");
    EXPECT_EQ(web.requests(reference), 2) << "asked again once expired";
    EXPECT_EQ(web.requests(shop + "/w3c/policy.xml"), 1);

    cache().clearCache();
    web.serve(reference, "<META><POLICY-REFERENCES><EXPIRY date=\"Tue, 01 Jan 2002 00:00:00 GMT\"/><POLICY-REF about=\"/w3c/policy.xml#shop\">"
                         "<INCLUDE>/*</INCLUDE></POLICY-REF></POLICY-REFERENCES></META>");
    shown = checkShop([&](P3PObject& object) {
        object.beforeNavigate2(page, GString(shop + "/"), RequestMethod::Get);
        waitForPrefetch(object);
    });
    EXPECT_EQ(shown.state, "NoPolicy");
    EXPECT_EQ(web.requests(reference), 3) << "a refused file is not asked for twice";
}

// A prefetch waiting for a server that never answers ends within a moment
// of a stop, a closed window, a new navigation or its deadline.
TEST_F(NavigationPrefetchTest, AStopEndsAPrefetchWithinAMoment)
{
    std::string slow = web.site("slow.example");
    web.serve(slow + "/w3c/p3p.xml", [&](const httplib::Request&, httplib::Response&) { web.hold(); });
    struct Case {
        const char* name;
        std::function<void(P3PObject&)> stop;
    };
    const Case cases[] = {
        { "stop", [](P3PObject& object) { object.stopCheck(); } },
        { "quit", [](P3PObject& object) { object.onQuit(); } },
        { "new navigation", [&](P3PObject& object) { object.beforeNavigate2(page, GString(shop + "/"), RequestMethod::Get); } },
        { "deadline", [](P3PObject&) { } },
    };
    int asked = 0;
    for (const Case& stopping : cases) {
        SCOPED_TRACE(stopping.name);
        LastIndicator indicator;
        P3PObject object(page, indicator, presenter, forms);
        {
            HttpFetch::DeadlineScope deadline(Clock::now() + 1500ms);
            object.beforeNavigate2(page, GString(slow + "/"), RequestMethod::Get);
        }
        waitForRequests(slow + "/w3c/p3p.xml", ++asked);
        ASSERT_EQ(web.requests(slow + "/w3c/p3p.xml"), asked);
        auto stopped = Clock::now();
        stopping.stop(object);
        EXPECT_FALSE(object.isPrefetching(2500)) << "the deadline ends it at last";
        auto took = Clock::now() - stopped;
        bool byDeadline = std::string(stopping.name) == "deadline";
        EXPECT_LT(took, byDeadline ? 2000ms : 500ms);
        EXPECT_GT(took, byDeadline ? 1000ms : 0ms) << "the deadline was not yet near";
    }
}
