/*
 * Checks SetCookie::parse, which turns one Set-Cookie header line and the URL it arrived from into
 * a name, value, domain and path, or into no cookie at all. It also checks
 * SetCookie::domainMatches, which decides whether a host lies within a cookie domain. Each test
 * walks a table and tags every failed expectation with the line concerned, so one bad row does not
 * hide the others. The rows fix the rules parse keeps: the host is lowercased and loses its port,
 * a missing or unusable Path falls back to the request's directory, and a Domain the host may not
 * set yields nothing.
 */
#include "VezizEvuvo/SetCookie.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One row of the table: the header line, the request URL, and the four fields parse must produce;
// every row expects a cookie.
struct ParseCase {
    const char* line;
    const char* from;
    const char* name;
    const char* value;
    const char* domain;
    const char* path;
};

}

TEST(SetCookieTest, ReadsNameValueDomainAndPath)
{
    // Worked example, first row: from "/a/b/c.html?x=/y" the query is ignored and the default path
    // is the directory "/a/b". "Domain=.Shop.EXAMPLE" loses its leading dot and case. "Domain="
    // after "Domain=a.example" leaves "a.example", while a bare "Path" after "Path=/p" falls back
    // to "/d". A value keeps any later '=' ("x=y"), IPv6 hosts keep their brackets, and an
    // attribute with an empty name is skipped.
    const ParseCase cases[] = {
        { "id=1", "http://www.Shop.example:8080/a/b/c.html?x=/y", "id", "1", "www.shop.example", "/a/b" },
        { " id = a b ; Path=/p", "http://shop.example/", "id", "a b", "shop.example", "/p" },
        { "id=1; Domain=.Shop.EXAMPLE", "http://www.shop.example/x", "id", "1", "shop.example", "/" },
        // The last Domain and the last Path win; an empty one means none.
        { "id=1; Domain=a.example; DOMAIN=b.example; path=/one; PATH=/two", "http://b.example/", "id", "1", "b.example", "/two" },
        { "id=1; Domain=a.example; Domain=", "http://www.a.example/d/e", "id", "1", "a.example", "/d" },
        { "id=1; Domain=.", "http://www.a.example/", "id", "1", "www.a.example", "/" },
        { "id=1; Path=relative", "http://a.example/d/e", "id", "1", "a.example", "/d" },
        { "id=1; Path=/p; Path", "http://a.example/d/e", "id", "1", "a.example", "/d" },
        { "id=", "http://a.example", "id", "", "a.example", "/" },
        { "id=x=y; Secure; HttpOnly; Max-Age=10", "http://a.example/only", "id", "x=y", "a.example", "/" },
        { "id=1", "http://[::1]:8080/a/b", "id", "1", "[::1]", "/a" },
        { "id=1; =Domain=x", "http://a.example/", "id", "1", "a.example", "/" },
    };
    for (const ParseCase& test : cases) {
        std::optional<SetCookie> cookie = SetCookie::parse(test.line, GURL(test.from));
        // ASSERT rather than EXPECT: the lines below dereference cookie, which needs a value.
        ASSERT_TRUE(cookie) << test.line;
        EXPECT_EQ(cookie->name, test.name) << test.line;
        EXPECT_EQ(cookie->value, test.value) << test.line;
        EXPECT_EQ(cookie->domain, test.domain) << test.line;
        EXPECT_EQ(cookie->path, test.path) << test.line;
    }
}

TEST(SetCookieTest, IgnoresLinesWithoutPairOrName)
{
    // A line yields nothing when its first pair has no '=' or a blank name; "id; Path=/x=y" shows
    // that an '=' in a later attribute does not count, and ";id=1" that an empty first pair is not
    // skipped over.
    for (const char* line : { "", "id", "id; Path=/x=y", "=1", " \t=1", ";id=1", " =x; Domain=a.example" })
        EXPECT_FALSE(SetCookie::parse(line, GURL("http://a.example/"))) << line;
}

// Browsers store no cookie for a domain the host does not lie in, or for a
// public suffix other than the host itself; unknown top-level labels, as the
// reserved ".test" and ".example", are suffixes.
TEST(SetCookieTest, IgnoresDomainsTheHostMayNotSet)
{
    struct Case {
        const char* line;
        const char* from;
        const char* domain; // null: ignored
    };
    const Case cases[] = {
        { "id=1; Domain=good.test", "http://www.evil.test/", nullptr },
        { "id=1; Domain=*", "http://www.evil.test/", nullptr },
        { "id=1; Domain=*.evil.test", "http://www.evil.test/", nullptr },
        { "id=1; Domain=.test", "http://www.evil.test/", nullptr },
        { "id=1; Domain=com", "http://shop.com/", nullptr },
        { "id=1; Domain=co.uk", "http://shop.co.uk/", nullptr },
        { "id=1; Domain=github.io", "http://a.github.io/", nullptr },
        { "id=1; domain=..shop.example", "http://www.shop.example/", nullptr },
        { "id=1; Domain=www.shop.example", "http://shop.example/", nullptr },
        { "id=1; Domain=2.3.4", "http://1.2.3.4/", nullptr },
        { "id=1; Domain=evil.test", "http://www.evil.test:8080/", "evil.test" },
        { "id=1; Domain=.Shop.Co.UK", "http://www.shop.co.uk/", "shop.co.uk" },
        { "id=1; Domain=a.github.io", "http://a.github.io/", "a.github.io" },
        { "id=1; Domain=localhost", "http://localhost:81/", "localhost" },
        { "id=1; Domain=test", "http://test/", "test" },
        { "id=1; Domain=1.2.3.4", "http://1.2.3.4/", "1.2.3.4" },
        { "id=1", "http://[::1]/", "[::1]" },
    };
    for (const Case& test : cases) {
        std::optional<SetCookie> cookie = SetCookie::parse(test.line, GURL(test.from));
        // Compares in both directions: a cookie where the row expects none fails, and so does no
        // cookie where one is expected.
        EXPECT_EQ(cookie.has_value(), test.domain != nullptr) << test.line << " from " << test.from;
        // The domain is checked only when both sides have one, so a wrong presence is reported
        // once, by the line above.
        if (cookie && test.domain) {
            EXPECT_EQ(cookie->domain, test.domain) << test.line << " from " << test.from;
        }
    }
}

TEST(SetCookieTest, DomainMatchesItselfAndSubdomainsOfHostNames)
{
    struct Case {
        const char* host;
        const char* domain;
        bool matches;
    };
    // The domain must equal the host or be a suffix of it preceded by a dot: "myshop.example" ends
    // in "shop.example" but fails the dot rule. An empty domain never matches, and an IP address
    // matches only itself.
    const Case cases[] = {
        { "shop.example", "shop.example", true },
        { "www.shop.example", "shop.example", true },
        { "a.b.shop.example", "shop.example", true },
        { "myshop.example", "shop.example", false },
        { "shop.example", "www.shop.example", false },
        { "example", "", false },
        { "1.2.3.4", "2.3.4", false },
        { "1.2.3.4", "1.2.3.4", true },
    };
    for (const Case& test : cases)
        EXPECT_EQ(SetCookie::domainMatches(test.host, test.domain), test.matches) << test.host << " in " << test.domain;
}
