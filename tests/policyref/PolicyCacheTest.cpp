#include "tests/policyref/PolicyCacheFixture.h"

#include "fetch/HttpFetch.h"

#include <algorithm>
#include <filesystem>
#include <limits>

namespace {

int64_t fixedNow = 1800000000;
int64_t fixedClock() { return fixedNow; }

std::string policyWithExpiry(const std::string& expiry)
{
    return "<POLICIES xmlns=\"http://www.w3.org/2002/01/P3Pv1\">" + expiry + "<POLICY name=\"p\"/></POLICIES>";
}

}

TEST_F(PolicyCacheTest, ExpiryFromTheDocument)
{
    cache().TEST_setClock(fixedClock);
    std::string shop = web.site("shop.example");
    web.serve(shop + "/none.xml", policyWithExpiry(""));
    web.serve(shop + "/hour.xml", policyWithExpiry("<EXPIRY max-age=\"3600\"/>"));
    web.serve(shop + "/past.xml", policyWithExpiry("<EXPIRY date=\"Tue, 01 Jan 2002 00:00:00 GMT\"/>"));
    web.serve(shop + "/future.xml", policyWithExpiry("<EXPIRY date=\"Fri, 01 Jan 2100 00:00:00 GMT\"/>"));
    web.serve(shop + "/baddate.xml", policyWithExpiry("<EXPIRY date=\"soon\"/>"));
    EXPECT_TRUE(get(shop + "/none.xml"));
    EXPECT_TRUE(get(shop + "/hour.xml"));
    EXPECT_TRUE(get(shop + "/future.xml"));
    EXPECT_FALSE(get(shop + "/past.xml")) << "an expired document is neither returned";
    EXPECT_FALSE(get(shop + "/baddate.xml"));
    std::map<std::string, int64_t> expiries;
    for (const auto& [url, entry] : cache().entries())
        expiries[url.toStdString()] = entry.expiry;
    EXPECT_EQ(expiries[shop + "/none.xml"], fixedNow + 86400);
    EXPECT_EQ(expiries[shop + "/hour.xml"], fixedNow + 3600);
    EXPECT_EQ(expiries[shop + "/future.xml"], 4102444800) << "past 2038 in 64 bits";
    EXPECT_FALSE(expiries.count(shop + "/past.xml")) << "nor stored";
    EXPECT_EQ(cache().computeExpiry("<META><POLICY-REFERENCES><EXPIRY max-age=\" -5x\"/></POLICY-REFERENCES></META>"), fixedNow - 5);
    EXPECT_EQ(cache().computeExpiry("<OTHER><EXPIRY max-age=\"5\"/></OTHER>"), 0);
    EXPECT_EQ(cache().computeExpiry("<POLICY"), -1);
}

// A check of an archived page judges at its capture date: a document that
// expired in 2002 was fresh in 2001, and its max-age runs from then.
TEST_F(PolicyCacheTest, TheThreadsClockJudgesExpiry)
{
    std::string shop = web.site("shop.example");
    web.serve(shop + "/past.xml", policyWithExpiry("<EXPIRY date=\"Tue, 01 Jan 2002 00:00:00 GMT\"/>"));
    web.serve(shop + "/hour.xml", policyWithExpiry("<EXPIRY max-age=\"3600\"/>"));
    constexpr int64_t k2001 = 978307200;
    {
        HttpFetch::ClockScope captured(k2001);
        EXPECT_EQ(HttpFetch::now(), k2001);
        EXPECT_TRUE(get(shop + "/past.xml"));
        EXPECT_EQ(cache().computeExpiry(GString(policyWithExpiry("<EXPIRY max-age=\"3600\"/>"))), k2001 + 3600);
        HttpFetch::ClockScope none(std::nullopt);
        EXPECT_EQ(HttpFetch::now(), k2001) << "nothing keeps the enclosing clock";
    }
    EXPECT_GT(HttpFetch::now(), k2001);
    cache().clearCache();
    EXPECT_FALSE(get(shop + "/past.xml")) << "today it is expired";
}

// An age past what 64 bits hold is very long, not expired and not nothing.
TEST_F(PolicyCacheTest, AgesBeyondTheRangeSaturate)
{
    cache().TEST_setClock(fixedClock);
    constexpr int64_t kLatest = std::numeric_limits<int64_t>::max();
    for (const char* age : { "9223372036854775807", "99999999999999999999", "+9223372036854775807x" })
        EXPECT_EQ(cache().computeExpiry(GString(policyWithExpiry("<EXPIRY max-age=\"" + std::string(age) + "\"/>"))), kLatest) << age;
    EXPECT_EQ(cache().computeExpiry(GString(policyWithExpiry("<EXPIRY max-age=\"-99999999999999999999\"/>"))), fixedNow - kLatest);
    std::string shop = web.site("shop.example");
    web.serve(shop + "/forever.xml", policyWithExpiry("<EXPIRY max-age=\"9223372036854775807\"/>"));
    EXPECT_TRUE(get(shop + "/forever.xml")) << "kept, not refused as expired";
    EXPECT_EQ(cache().entries().front().second.expiry, kLatest);
}

// A document that cannot be used says why, and a failure remembered says what
// the first try said. Only a server's answer is kept for the next process;
// one that did not answer is asked again by the next process.
TEST_F(PolicyCacheTest, FailuresKeepTheirCause)
{
    std::string shop = web.site("shop.example");
    web.serve(shop + "/page.html", "<html><body><p>Not here<br></body></html>");
    web.serve(shop + "/past.xml", policyWithExpiry("<EXPIRY date=\"Tue, 01 Jan 2002 00:00:00 GMT\"/>"));
    web.serve(shop + "/baddate.xml", policyWithExpiry("<EXPIRY date=\"soon\"/>"));
    std::string unreachable = "http://127.0.0.1:1/w3c/p3p.xml";
    struct Case {
        std::string url;
        std::string message;
        bool answered;
    } cases[] = {
        { shop + "/missing.xml", "cannot fetch " + shop + "/missing.xml: HTTP status 404", true },
        { shop + "/page.html", "cannot use " + shop + "/page.html: it is not an XML document", true },
        { shop + "/past.xml", "cannot use " + shop + "/past.xml: its EXPIRY is past", true },
        { shop + "/baddate.xml", "cannot use " + shop + "/baddate.xml: the date of its EXPIRY cannot be read", true },
        { unreachable, "cannot fetch " + unreachable + ": ", false },
    };
    for (const Case& c : cases) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            GString failure;
            EXPECT_FALSE(cache().getDocument(GURL(GString(c.url)), &failure));
            EXPECT_TRUE(failure.view().starts_with(c.message)) << c.url << ": " << failure.data();
        }
    }
    EXPECT_EQ(web.requests(shop + "/missing.xml"), 1) << "a failure is remembered";
    std::vector<PolicyCache::DocumentFailure> failures = cache().failures();
    ASSERT_EQ(failures.size(), std::size(cases));
    for (const PolicyCache::DocumentFailure& failure : failures) {
        const Case* c = std::find_if(std::begin(cases), std::end(cases), [&](const Case& c) { return c.url == failure.url.data(); });
        ASSERT_NE(c, std::end(cases)) << failure.url.data();
        EXPECT_EQ(failure.answered, c->answered) << c->url;
    }

    cache().saveCacheIndex();
    std::string index = readWholeFile(cacheFile("cacheindex.xml"));
    EXPECT_NE(index.find("URL=\"" + shop + "/missing.xml\""), std::string::npos) << index;
    EXPECT_EQ(index.find("127.0.0.1:1"), std::string::npos) << "an unreached server is asked again next time: " << index;
}

TEST_F(PolicyCacheTest, FailuresAreRememberedForADay)
{
    std::string missing = web.site("shop.example") + "/missing.xml";
    GString failure;
    EXPECT_FALSE(cache().getDocument(GURL(GString(missing)), &failure));
    EXPECT_EQ(failure, GString("cannot fetch " + missing + ": HTTP status 404"));
    EXPECT_FALSE(cache().getDocument(GURL(GString(missing)), &failure));
    EXPECT_EQ(failure, GString("cannot fetch " + missing + ": HTTP status 404")) << "the same answer as the first try";
    EXPECT_EQ(web.requests(missing), 1);
    cache().clearCache();
    get(missing);
    EXPECT_EQ(web.requests(missing), 2);
}

TEST_F(PolicyCacheTest, FragmentsShareAnEntryAndFilesComeBack)
{
    std::string policy = web.site("shop.example") + "/w3c/policy.xml";
    web.serve(policy, policyWithExpiry(""));
    EXPECT_TRUE(get(policy + "#a"));
    EXPECT_TRUE(get(policy + "#b"));
    EXPECT_TRUE(get(policy));
    EXPECT_EQ(web.requests(policy), 1);
    EXPECT_TRUE(cache().isPolicyFresh(GString(policy)));
    GString file = cache().cachedFileName(GURL(GString(policy + "#a")));
    EXPECT_EQ(readWholeFile(file.toStdString()), policyWithExpiry(""));

    std::filesystem::remove(file.data());
    EXPECT_FALSE(cache().isPolicyFresh(GString(policy))) << "a deleted file is noticed";
    EXPECT_TRUE(get(policy));
    EXPECT_EQ(web.requests(policy), 2);
}

TEST_F(PolicyCacheTest, TheIndexFile)
{
    cache().TEST_setClock(fixedClock);
    ASSERT_TRUE(cache().storeDocument("http://shop.example/p.xml", GString("<POLICY/>"), fixedNow + 100));
    cache().saveCacheIndex();
    std::string fileName = std::filesystem::path(cache().cachedFileName(GURL("http://shop.example/p.xml")).data()).filename();
    EXPECT_TRUE(fileName.starts_with("temp"));
    EXPECT_EQ(readWholeFile(cacheFile("cacheindex.xml")),
        "<?xml version=\"1.0\"?>\r\n"
        "  <POLICY-CACHE >\r\n"
        "    <CACHE-ENTRY FILENAME=\"" + fileName + "\" EXPIRY=\"1800000100\" URL=\"http://shop.example/p.xml\" />\r\n"
        "  </POLICY-CACHE>\r\n");
}

TEST_F(PolicyCacheTest, LoadingDropsWhatIsExpiredOrMissingAndSavingMerges)
{
    cache().TEST_setClock(fixedClock);
    std::filesystem::create_directories(directory.file("cache"));
    for (const char* name : { "temp7", "temp8", "temp9" })
        writeWholeFile(cacheFile(name), "<POLICY/>");
    writeWholeFile(cacheFile("cacheindex.xml"),
        "<POLICY-CACHE>"
        "<CACHE-ENTRY FILENAME=\"temp7\" EXPIRY=\"1800000000\" URL=\"http://a.example/expired.xml\"/>"
        "<CACHE-ENTRY FILENAME=\"temp8\" EXPIRY=\"1800000500\" URL=\"http://a.example/kept.xml\"/>"
        "<CACHE-ENTRY FILENAME=\"gone\" EXPIRY=\"1800000500\" URL=\"http://a.example/gone.xml\"/>"
        "<CACHE-ENTRY FILENAME=\"\" EXPIRY=\"1800000500\" URL=\"http://a.example/unavailable.xml\"/>"
        "<CACHE-ENTRY FILENAME=\"../../escape\" EXPIRY=\"1800000500\" URL=\"http://a.example/escape.xml\"/>"
        "</POLICY-CACHE>");
    cache().loadCacheIndex();
    std::map<std::string, std::string> files;
    for (const auto& [url, entry] : cache().entries())
        files[url.toStdString()] = entry.fileName.toStdString();
    EXPECT_EQ(files, (std::map<std::string, std::string> { { "http://a.example/kept.xml", "temp8" }, { "http://a.example/unavailable.xml", "" } }));
    EXPECT_FALSE(std::filesystem::exists(cacheFile("temp7"))) << "an expired entry's file is deleted";

    // Another process saved an entry meanwhile: saving keeps it.
    cache().storeDocument("http://a.example/mine.xml", GString("<POLICY/>"), fixedNow + 100);
    writeWholeFile(cacheFile("cacheindex.xml"),
        "<POLICY-CACHE><CACHE-ENTRY FILENAME=\"temp9\" EXPIRY=\"1800000500\" URL=\"http://a.example/theirs.xml\"/></POLICY-CACHE>");
    cache().saveCacheIndex();
    std::string saved = readWholeFile(cacheFile("cacheindex.xml"));
    for (const char* url : { "mine.xml", "theirs.xml", "kept.xml", "unavailable.xml" })
        EXPECT_NE(saved.find(std::string("http://a.example/") + url), std::string::npos) << url;
}

TEST_F(PolicyCacheTest, AReplacedDownloadLeavesNoFileBehind)
{
    cache().TEST_setClock(fixedClock);
    cache().storeDocument("http://a.example/p.xml", GString("one"), fixedNow + 100);
    GString first = cache().cachedFileName(GURL("http://a.example/p.xml"));
    cache().storeDocument("http://a.example/p.xml", GString("two"), fixedNow + 100);
    EXPECT_FALSE(std::filesystem::exists(first.data()));
    EXPECT_EQ(*cache().readCachedDocument("http://a.example/p.xml"), GString("two"));
}
