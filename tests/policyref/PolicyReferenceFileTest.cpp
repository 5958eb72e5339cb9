#include "tests/policyref/PolicyCacheFixture.h"

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char kReferenceFile[] = R"(<META xmlns="http://www.w3.org/2002/01/P3Pv1"><POLICY-REFERENCES>
  <POLICY-REF about="#post"><INCLUDE>/*</INCLUDE><METHOD>POST</METHOD></POLICY-REF>
  <POLICY-REF about="#lower"><INCLUDE>/*</INCLUDE><METHOD>get</METHOD></POLICY-REF>
  <POLICY-REF about="/p.xml#a"><INCLUDE>/a/*</INCLUDE><EXCLUDE>/a/private/*</EXCLUDE></POLICY-REF>
  <POLICY-REF about="policy.xml#shop"><INCLUDE>/shop/</INCLUDE><INCLUDE>http://other.example/*</INCLUDE></POLICY-REF>
  <POLICY-REF about="#docs"><INCLUDE>/Docs/*</INCLUDE><INCLUDE>/*.html</INCLUDE></POLICY-REF>
  <POLICY-REF about="#private"><INCLUDE>/a/private/*</INCLUDE></POLICY-REF>
  <POLICY-REF><INCLUDE>/*</INCLUDE></POLICY-REF>
  <POLICY-REF about="#none"/>
  <POLICY-REF about="#cookies">
    <COOKIE-INCLUDE name="*" domain=".shop.example"/>
    <COOKIE-EXCLUDE name="secret" domain=".shop.example"/>
    <COOKIE-INCLUDE name="v" value="1" domain=".news.example"/>
  </POLICY-REF>
  <HINT domain="http://*.ads.example" path="/p3p/prf.xml"/>
  <HINT scope="http://news.example/" path="/bad.xml"/>
  <HINT scope="http://a*.example" path="/bad.xml"/>
  <HINT scope="http://*.*.example" path="/bad.xml"/>
</POLICY-REFERENCES></META>)";

}

class PolicyReferenceFileTest : public PolicyCacheTest {
protected:
    void SetUp() override
    {
        PolicyCacheTest::SetUp();
        ASSERT_TRUE(cache().parseReferenceFile(kReferenceFile, sizeof kReferenceFile - 1, GURL("http://shop.example/w3c/p3p.xml")));
    }
    static std::string lookup(const char* url, const char* method = "GET")
    {
        return cache().lookupPolicy(GURL(url), method).text().toStdString();
    }
};

TEST_F(PolicyReferenceFileTest, MatchingURLs)
{
    const std::string file = "http://shop.example/w3c/p3p.xml";
    struct Case {
        const char* url;
        const char* method;
        std::string policy;
    } cases[] = {
        { "http://shop.example/anything", "POST", file + "#post" },
        { "http://shop.example", "POST", file + "#post" },
        { "http://shop.example/anything", "GET", "" },
        { "http://shop.example/a/x", "GET", "http://shop.example/p.xml#a" },
        { "http://shop.example/a/private/x", "GET", file + "#private" },
        { "http://shop.example/shop/cart", "GET", "http://shop.example/w3c/policy.xml#shop" },
        { "http://shop.example/shop", "GET", "" },
        { "http://shop.example/a.html", "GET", file + "#docs" },
        { "http://shop.example/a.html?x=1", "GET", "" },
        { "http://shop.example/docs/x", "GET", "" },
        { "http://shop.example/Docs/x", "GET", file + "#docs" },
        { "http://other.example/x", "GET", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(lookup(c.url, c.method), c.policy) << c.url << " " << c.method;
    GURL reference;
    cache().lookupPolicy(GURL("http://shop.example/a/x"), "GET", &reference);
    EXPECT_EQ(reference.text(), GString(file));
}

// The path matched against INCLUDE is the one the request line carries: "/"
// for an empty path before a query or fragment.
TEST_F(PolicyReferenceFileTest, AnEmptyPathIsTheRoot)
{
    const std::string file = "http://shop.example:8080/w3c/p3p.xml";
    ASSERT_TRUE(cache().parseReferenceFile(kReferenceFile, sizeof kReferenceFile - 1, GURL(GString(file))));
    for (const char* url : { "http://shop.example:8080?@other.example:8080/x.png", "http://shop.example:8080#f", "http://shop.example:8080",
             "http://shop.example:8080/?q", "http://shop.example:8080/x.png" })
        EXPECT_EQ(lookup(url, "POST"), file + "#post") << url;
    EXPECT_EQ(lookup("http://shop.example?q", "POST"), "http://shop.example/w3c/p3p.xml#post");
}

TEST_F(PolicyReferenceFileTest, MatchingCookies)
{
    // Cookies of a domain D are looked up in the files of hosts h.D.
    const char* file = "http://www.shop.example/w3c/p3p.xml";
    ASSERT_TRUE(cache().parseReferenceFile(kReferenceFile, sizeof kReferenceFile - 1, GURL(file)));
    EXPECT_EQ(cache().lookupCookiePolicy("id", "7", "shop.example", "/").text(), GString(file) + "#cookies");
    EXPECT_EQ(cache().lookupCookiePolicy("secret", "7", "shop.example", "/"), GURL()) << "vetoed";
    EXPECT_EQ(cache().lookupCookiePolicy("id", "7", "", "/"), GURL());
    EXPECT_EQ(cache().lookupCookiePolicy("id", "7", "www.shop.example", "/"), GURL()) << "the file names no such domain";
}

TEST_F(PolicyReferenceFileTest, ACookiesDomainIsNoPattern)
{
    const char file[] = "<META><POLICY-REFERENCES><POLICY-REF about=\"#all\"><COOKIE-INCLUDE name=\"*\" domain=\"*\"/>"
                        "</POLICY-REF></POLICY-REFERENCES></META>";
    ASSERT_TRUE(cache().parseReferenceFile(file, sizeof file - 1, GURL("http://ads.example/w3c/p3p.xml")));
    EXPECT_EQ(cache().lookupCookiePolicy("id", "1", "ads.example", "/").text(), GString("http://ads.example/w3c/p3p.xml#all"));
    for (const char* domain : { "*", "*.example", "*example" })
        EXPECT_EQ(cache().lookupCookiePolicy("id", "1", domain, "/"), GURL()) << domain;
}

TEST_F(PolicyReferenceFileTest, CookieDomainsMatchHostsWithoutPortAndTheirOwnHost)
{
    struct Case {
        const char* file;
        const char* domain;
    } cases[] = {
        { "http://cdn.news.example:8080/w3c/p3p.xml", "news.example" },
        { "http://news.example/w3c/p3p.xml", "news.example" },
        { "http://News.Example:81/w3c/p3p.xml", "news.example" },
    };
    for (const Case& c : cases) {
        cache().clearCache();
        ASSERT_TRUE(cache().parseReferenceFile(kReferenceFile, sizeof kReferenceFile - 1, GURL(c.file)));
        EXPECT_EQ(cache().lookupCookiePolicy("v", "1", c.domain, "/").text(), GString(c.file) + "#cookies") << c.file;
        EXPECT_EQ(cache().lookupCookiePolicy("v", "1", "ws.example", "/"), GURL()) << c.file;
    }
}

TEST_F(PolicyReferenceFileTest, Hints)
{
    std::vector<GURL> files;
    EXPECT_TRUE(cache().hintedReferenceFiles(GURL("http://cdn.ads.example/banner.gif"), files));
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].text(), GString("http://cdn.ads.example/p3p/prf.xml"));
    files.clear();
    EXPECT_FALSE(cache().hintedReferenceFiles(GURL("http://news.example/"), files)) << "a scope with a path is not stored";
    struct Case {
        const char* scope;
        bool valid;
    } cases[] = {
        { "http://*.ads.example", true }, { "https://shop.example", true }, { "http://shop.example/", false },
        { "http://a*.example", false }, { "http://*.*.example", false }, { "ftp://shop.example", false }, { "shop.example", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(isValidHintScope(c.scope), c.valid) << c.scope;
}

TEST_F(PolicyReferenceFileTest, FilesThatRegisterNothing)
{
    struct Case {
        const char* text;
        bool parsed;
    } cases[] = {
        { "<POLICY-REFERENCES><POLICY-REF about=\"#x\"><INCLUDE>/*</INCLUDE></POLICY-REF></POLICY-REFERENCES>", true },
        { "<META><POLICY-REFERENCES><POLICY-REF about=\"\"><INCLUDE>/*</INCLUDE></POLICY-REF></POLICY-REFERENCES></META>", false },
        { "<META><POLICY-REFERENCES><POLICY-REF about=\"#x\"><INCLUDE></INCLUDE></POLICY-REF></POLICY-REFERENCES></META>", false },
        { "<META><POLICY-REFERENCES><POLICY-REF about=\"#x\"><COOKIE-INCLUDE name=\"a\" domain=\"\"/></POLICY-REF></POLICY-REFERENCES></META>", false },
        { "<META><POLICY-REFERENCES>", false },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cache().parseReferenceFile(c.text, std::strlen(c.text), GURL("http://news.example/w3c/p3p.xml")), c.parsed) << c.text;
        EXPECT_EQ(cache().lookupPolicy(GURL("http://news.example/x"), "GET"), GURL()) << c.text;
    }
}

// A reference file's own P3P header may name another file, which is loaded
// too; a file is fetched once.
TEST_F(PolicyReferenceFileTest, LoadingFollowsTheHeader)
{
    std::string news = web.site("news.example");
    web.serve(news + "/w3c/p3p.xml", "<META><POLICY-REFERENCES/></META>", 200, "policyref=\"/other/prf.xml\"");
    web.serve(news + "/other/prf.xml",
        "<META><POLICY-REFERENCES><POLICY-REF about=\"#n\"><INCLUDE>/*</INCLUDE></POLICY-REF></POLICY-REFERENCES></META>");
    EXPECT_TRUE(cache().loadReferenceFile(GURL(GString(news + "/w3c/p3p.xml"))));
    EXPECT_TRUE(cache().loadReferenceFile(GURL(GString(news + "/w3c/p3p.xml"))));
    EXPECT_EQ(cache().lookupPolicy(GURL(GString(news + "/page")), "GET").text(), GString(news + "/other/prf.xml#n"));
    EXPECT_EQ(web.requests(news + "/w3c/p3p.xml"), 1);
    EXPECT_FALSE(cache().loadReferenceFile(GURL(GString(news + "/absent.xml"))));
}

// Thousands of POLICY-REFs with star-heavy patterns cost time linear in
// their size for each lookup.
TEST_F(PolicyReferenceFileTest, AHostileFileIsLookedUpInBoundedTime)
{
    std::string text = "<META><POLICY-REFERENCES>";
    std::string stars;
    for (int i = 0; i < 30; ++i)
        stars += "*a";
    for (int i = 0; i < 3000; ++i)
        text += "<POLICY-REF about=\"#p" + std::to_string(i) + "\"><INCLUDE>/" + stars + "*b</INCLUDE><METHOD>GET</METHOD></POLICY-REF>";
    text += "</POLICY-REFERENCES></META>";
    ASSERT_TRUE(cache().parseReferenceFile(text.data(), text.size(), GURL("http://evil.example/w3c/p3p.xml")));
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(cache().lookupPolicy(GURL(GString("http://evil.example/" + std::string(300, 'a'))), "GET"), GURL());
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 20.0) << "quadratic or exponential matching takes far longer";
}

// A chain of reference files, each naming the next in its P3P header, is
// followed a few hops and never round a loop; a file past the hops is not
// found. The server ends its chain after 100 files, so the old unbounded
// walk fails here instead of exhausting the stack.
TEST_F(PolicyReferenceFileTest, TheHeaderChainIsBounded)
{
    std::string news = web.site("news.example");
    struct Case {
        int coveringHop;
        bool found;
    } cases[] = { { PolicyCache::kMaxHeaderHops, true }, { PolicyCache::kMaxHeaderHops + 1, false } };
    for (const Case& c : cases) {
        cache().clearCache();
        std::string chain = news + "/r" + std::to_string(c.coveringHop) + "/";
        for (int hop = 0; hop <= 100; ++hop) {
            std::string refs = hop == c.coveringHop ? "<POLICY-REF about=\"#hop\"><INCLUDE>/*</INCLUDE></POLICY-REF>" : "";
            web.serve(chain + std::to_string(hop), "<META><POLICY-REFERENCES>" + refs + "</POLICY-REFERENCES></META>", 200,
                hop < 100 ? "policyref=\"" + std::to_string(hop + 1) + "\"" : "");
        }
        EXPECT_TRUE(cache().loadReferenceFile(GURL(GString(chain + "0"))));
        EXPECT_EQ(!cache().lookupPolicy(GURL(GString(news + "/page")), "GET").isEmpty(), c.found) << c.coveringHop;
        EXPECT_EQ(web.requests(chain + std::to_string(PolicyCache::kMaxHeaderHops)), 1);
        EXPECT_EQ(web.requests(chain + std::to_string(PolicyCache::kMaxHeaderHops + 1)), 0);
    }

    cache().clearCache();
    web.serve(news + "/a.xml", "<META><POLICY-REFERENCES/></META>", 200, "policyref=\"/b.xml\"");
    web.serve(news + "/b.xml", "<META><POLICY-REFERENCES/></META>", 200, "policyref=\"/a.xml\"");
    EXPECT_TRUE(cache().loadReferenceFile(GURL(GString(news + "/a.xml"))));
    EXPECT_EQ(web.requests(news + "/a.xml"), 1);
    EXPECT_EQ(web.requests(news + "/b.xml"), 1);
}

namespace {

std::string fileOfPatterns(size_t count, const std::string& element)
{
    std::string text = "<META><POLICY-REFERENCES><POLICY-REF about=\"#bomb\">";
    for (size_t i = 0; i < count; ++i)
        text += "<" + element + ">/*x" + std::to_string(i) + "*</" + element + ">";
    return text + "<INCLUDE>/*.png</INCLUDE></POLICY-REF></POLICY-REFERENCES></META>";
}

}

// Every lookup may try every pattern: a file with more than the bound is
// refused, with a message naming it, whichever elements make it up.
TEST_F(PolicyReferenceFileTest, AFileOfTooManyPatternsIsRefused)
{
    std::string evil = web.site("evil.example");
    for (const char* element : { "INCLUDE", "EXCLUDE", "COOKIE-INCLUDE" }) {
        cache().clearCache();
        web.serve(evil + "/w3c/p3p.xml", fileOfPatterns(kMaxPatterns, element));
        GString failure;
        EXPECT_FALSE(cache().loadReferenceFile(GURL(GString(evil + "/w3c/p3p.xml")), &failure)) << element;
        EXPECT_EQ(failure, GString("cannot use " + evil + "/w3c/p3p.xml: it has more than 10000 INCLUDE, EXCLUDE, COOKIE-INCLUDE and COOKIE-EXCLUDE elements"));
        EXPECT_EQ(cache().lookupPolicy(GURL(GString(evil + "/a.png")), "GET"), GURL()) << element;
    }
    std::string text = fileOfPatterns(kMaxPatterns - 1, "INCLUDE");
    EXPECT_TRUE(cache().parseReferenceFile(text.data(), text.size(), GURL(GString(evil + "/w3c/p3p.xml"))));
}

// The largest file allowed, none of whose patterns but the last covers an
// item, asked for 10,000 distinct items: literal parts of the patterns
// settle most matches without the glob.
TEST_F(PolicyReferenceFileTest, TheLargestFileIsLookedUpQuickly)
{
    std::string text = fileOfPatterns(kMaxPatterns - 1, "INCLUDE");
    GURL location("http://evil.example/w3c/p3p.xml");
    ASSERT_TRUE(cache().parseReferenceFile(text.data(), text.size(), location));
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 10000; ++i)
        ASSERT_EQ(cache().lookupPolicy(GURL(GString("http://evil.example/img/" + std::to_string(i) + ".png")), "GET").text(),
            GString("http://evil.example/w3c/p3p.xml#bomb"));
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5.0);
}
