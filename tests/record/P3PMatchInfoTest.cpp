/*
 * Tests for P3PMatchInfo, driven the way a page evaluation would drive it. The page record is
 * placed through beginEvaluation while mainLock is held. Embedded items are registered with a
 * type, linked to policy URLs, and policy records are filed under those URLs. The tests then check
 * the page verdict, the item lookups, the run-flag checkpoint and the cookie tallies. Each case
 * builds a fresh store, so no state carries from one case to the next.
 */
#include "VezizEvuvo/GException.h"
#include "record/P3PMatchInfo.h"

#include <gtest/gtest.h>

namespace {

GURL url(const char* text) { return GURL(text); }

// Every record is made for the same page URL. Going by the expected verdicts below, a match of 0
// reads as matched, a positive value as unmatched and -1 as not evaluated.
P3PMatchRecord record(int match, bool test = false)
{
    P3PMatchRecord result(url("http://p.example/"));
    result.match = match;
    result.isTest = test;
    return result;
}

}

TEST(P3PMatchInfo, Verdicts)
{
    // Each row gives a page match code, the test flag, the embedded items, and the expected
    // verdict. A page matching at 0 still gets EmbeddedMismatch when any item has no policy, an
    // unmatched policy or a policy not evaluated. A test policy gives VerdictUnknown even with a
    // match of 0.
    struct Case {
        const char* what;
        int pageMatch;
        bool test;
        std::vector<std::pair<const char*, int>> items; // item URL, its policy's match (-2: no policy)
        PageVerdict verdict;
    } cases[] = {
        { "matched, no content", 0, false, {}, VerdictMatched },
        { "unmatched", 1, false, { { "http://a/1.png", 0 } }, VerdictUnMatched },
        { "not evaluated", -1, false, {}, VerdictUnknown },
        { "a test policy", 0, true, {}, VerdictUnknown },
        { "an item without a policy", 0, false, { { "http://a/1.png", -2 } }, EmbeddedMismatch },
        { "two images sharing an unmatched policy", 0, false, { { "http://a/1.png", 1 }, { "http://a/2.png", 1 } }, EmbeddedMismatch },
        { "an item's policy that could not be evaluated", 0, false, { { "http://a/1.png", -1 } }, EmbeddedMismatch },
        { "every item matched", 0, false, { { "http://a/1.png", 0 }, { "http://b/2.png", 0 } }, VerdictMatched },
    };
    for (const Case& c : cases) {
        P3PMatchInfo store;
        {
            // beginEvaluation returns the slot for the page record, and the test fills it while
            // holding the store's main lock. The block closes the lock before the items are added.
            GMonitorLock guard(store.mainLock());
            store.beginEvaluation(url("http://p.example/")) = record(c.pageMatch, c.test);
        }
        for (const auto& [item, match] : c.items) {
            store.addEmbeddedItem(url(item), "Image");
            if (match == -2)
                continue;
            // By default each item would get its own policy URL, made from the item URL plus "#p".
            GURL policy(GString(std::string(item) + "#p"));
            // Every item in the table has "/1." or "/2." in its path, so all items share one
            // policy URL. In the two-image case the same unmatched record is filed twice under
            // that URL.
            if (std::string(item).find("/1.") != std::string::npos || std::string(item).find("/2.") != std::string::npos)
                policy = url("http://a/w3c/p.xml#shared");
            store.setItemPolicy(url(item), policy);
            store.setPolicyRecord(policy, record(match));
        }
        // The flag starts true, so the check below shows that verdict clears it when no cookie was
        // observed.
        bool cookieBlocked = true;
        EXPECT_EQ(store.verdict(cookieBlocked), c.verdict) << c.what;
        EXPECT_FALSE(cookieBlocked);
    }
}

// For a URL added twice the first type is kept. An item with no policy reports no record, a match
// of -1 and an empty policy URL. With runFlag cleared, addEmbeddedItem throws a Stop GException
// whose cause is "STOP", and it empties the items that were added earlier.
TEST(P3PMatchInfo, ItemsAndStops)
{
    P3PMatchInfo store;
    store.addEmbeddedItem(url("http://a/x.png"), "Image");
    store.addEmbeddedItem(url("http://a/x.png"), "Object");
    store.addEmbeddedItem(url("http://a/none.png"), "Image");
    EXPECT_EQ(store.itemType(url("http://a/x.png")), GString("Image")) << "the first type wins";
    store.setItemPolicy(url("http://a/x.png"), url("http://a/w3c/p.xml#p"));
    store.setPolicyRecord(url("http://a/w3c/p.xml#p"), record(1));
    EXPECT_EQ(store.itemMatch(url("http://a/x.png")), 1);
    P3PMatchRecord copy;
    EXPECT_FALSE(store.itemRecord(url("http://a/none.png"), copy));
    EXPECT_EQ(store.itemMatch(url("http://a/none.png")), -1);
    EXPECT_EQ(store.itemPolicyURL(url("http://a/none.png")), GURL());

    store.runFlag = false;
    try {
        store.addEmbeddedItem(url("http://a/y.png"), "Image");
        FAIL() << "a cleared run flag stops at the checkpoint";
    } catch (const GException& exception) {
        EXPECT_STREQ(exception.cause(), "STOP");
        EXPECT_EQ(exception.kind(), GException::Kind::Stop);
    }
    EXPECT_TRUE(store.embeddedItemURLs().empty()) << "and leaves the store reset";
}

// The evaluator returns a code for each observed cookie. With 0 the cookie is neither blocked nor
// pending. With 2 or -2 it is blocked. With -1 it stays pending. The counts split the four cookies
// by fromThisSite, two on each side, with one blocked on each side.
TEST(P3PMatchInfo, Cookies)
{
    P3PMatchInfo store;
    auto cookie = [&](const char* name, bool fromThisSite) {
        GSmartPointer<CookieObservation> observation(new CookieObservation);
        observation->name = name;
        observation->fromThisSite = fromThisSite;
        store.addCookieObservation(observation);
        return observation;
    };
    auto matched = cookie("matched", true);
    auto mismatched = cookie("mismatched", true);
    auto unreadable = cookie("unreadable", false);
    auto uncovered = cookie("uncovered", false);
    store.evaluateCookies([](const CookieObservation& observation) {
        if (observation.name == "matched")
            return 0;
        if (observation.name == "mismatched")
            return 2;
        if (observation.name == "unreadable")
            return -2;
        return -1;
    });
    EXPECT_FALSE(matched->blocked || matched->pending);
    EXPECT_TRUE(mismatched->blocked && !mismatched->pending);
    EXPECT_TRUE(unreadable->blocked && !unreadable->pending);
    EXPECT_TRUE(!uncovered->blocked && uncovered->pending) << "no covering policy: still pending";
    P3PMatchInfo::CookieCounts counts = store.cookieCounts();
    EXPECT_EQ(counts.thisSite, 2);
    EXPECT_EQ(counts.thisSiteBlocked, 1);
    EXPECT_EQ(counts.otherSites, 2);
    EXPECT_EQ(counts.otherSitesBlocked, 1);
    {
        GMonitorLock guard(store.mainLock());
        store.beginEvaluation(url("http://p.example/")) = record(0);
    }
    // The flag starts false, so the check shows that a matched verdict reports a blocked cookie by
    // setting it true.
    bool cookieBlocked = false;
    EXPECT_EQ(store.verdict(cookieBlocked), VerdictMatched);
    EXPECT_TRUE(cookieBlocked);
}
