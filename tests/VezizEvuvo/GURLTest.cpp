#include "VezizEvuvo/GException.h"
#include "VezizEvuvo/GURL.h"
#include "fuzz/UrlAgreement.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <unistd.h>

namespace {

std::string raisedMessage(const char* text)
{
    try {
        GURL url(text);
    } catch (const GException& exception) {
        return exception.cause();
    }
    return "(no exception)";
}

}

TEST(GURL, Canonicalisation)
{
    struct Case {
        const char* text;
        const char* canonical;
    } cases[] = {
        { "http://host/a/./b//c/../d", "http://host/a/b/d" },
        { "http://user:secret@host/x", "http://host/x" },
        { "http://host\\dir\\page.html", "http://host/dir/page.html" },
        { "http://Host:8080/A", "http://Host:8080/A" },
        { "http://host/a/b/../../c", "http://host/c" },
        { "http://host/a///b////c", "http://host/a/b/c" },
        { "http://host/a/b?x=/../y//z", "http://host/a/b?x=/../y//z" },
        { "http://host//w3c/p3p.xml", "http://host/w3c/p3p.xml" },
        // The path a request for an empty path carries, as in its request line.
        { "http://host?@other/x.png", "http://host/?@other/x.png" },
        { "http://host:81#f/x", "http://host:81/#f/x" },
        { "http://user@host:81?q", "http://host:81/?q" },
        { "http://host", "http://host" },
        { "http://host/?q", "http://host/?q" },
        { "\\\\server\\share\\f", "//server/share/f" },
        { "about:blank", "about:blank" },
        { "", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(GURL(c.text).text(), GString(c.canonical)) << c.text;
}

TEST(GURL, CanonicalisationErrors)
{
    EXPECT_EQ(raisedMessage("www.example.com/x"), "URL 'www.example.com/x' does not contain a protocol prefix.");
    EXPECT_EQ(raisedMessage("http://host/../x"), "Illegal URL");
    EXPECT_EQ(raisedMessage("http://host/a/../../x"), "Illegal URL");
}

TEST(GURL, Parts)
{
    GURL url("http://www.example.com:81/a/b.html?q=1&r;s=2#frag");
    EXPECT_EQ(url.protocol(), GString("http"));
    EXPECT_EQ(url.hostname(), GString("www.example.com:81"));
    EXPECT_EQ(url.siteRoot().text(), GString("http://www.example.com:81"));
    EXPECT_EQ(url.directory().text(), GString("http://www.example.com:81/a"));
    EXPECT_EQ(GURL("\\\\server\\x").protocol(), GString("file"));
    EXPECT_EQ(GURL("http://host").directory().text(), GString("http://host"));

    ASSERT_EQ(url.argumentCount(), 3);
    EXPECT_EQ(url.argumentName(0), GString("q"));
    EXPECT_EQ(url.argumentValue(0), GString("1"));
    EXPECT_EQ(url.argumentName(1), GString("r"));
    EXPECT_EQ(url.argumentValue(1), GString());
    EXPECT_EQ(url.argumentValue(2), GString("2#frag"));

    GString base, fragment;
    GURL::splitFragment("http://h/p.xml#one#two", base, fragment);
    EXPECT_EQ(base, GString("http://h/p.xml"));
    EXPECT_EQ(fragment, GString("one#two"));
    GURL::splitFragment("http://h/p.xml", base, fragment);
    EXPECT_EQ(base, GString("http://h/p.xml"));
    EXPECT_EQ(fragment, GString());
}

TEST(GURL, Join)
{
    GURL page("http://host/a/b.html");
    EXPECT_EQ(page.directory().join("x.html").text(), GString("http://host/a/x.html"));
    EXPECT_EQ(page.siteRoot().join("x.html").text(), GString("http://host/x.html"));
    EXPECT_EQ(page.siteRoot().join("/w3c/p3p.xml").text(), GString("http://host/w3c/p3p.xml"));
    EXPECT_EQ(page.join("https://other/p.xml").text(), GString("https://other/p.xml"));
    // The whole path part is the base: right for a site root or a directory only.
    EXPECT_EQ(page.join("/w3c/p3p.xml").text(), GString("http://host/a/b.html/w3c/p3p.xml"));
}

TEST(GURL, ResolveFollowsTheStandardExamples)
{
    GURL base("http://a/b/c/d;p?q");
    struct Case {
        const char* reference;
        const char* target;
    } cases[] = {
        { "g:h", "g:h" }, { "g", "http://a/b/c/g" }, { "./g", "http://a/b/c/g" }, { "g/", "http://a/b/c/g/" },
        { "/g", "http://a/g" }, { "//g", "http://g" }, { "?y", "http://a/b/c/d;p?y" }, { "g?y", "http://a/b/c/g?y" },
        { "#s", "http://a/b/c/d;p?q#s" }, { "g#s", "http://a/b/c/g#s" }, { "g?y#s", "http://a/b/c/g?y#s" },
        { ";x", "http://a/b/c/;x" }, { "g;x", "http://a/b/c/g;x" }, { "g;x?y#s", "http://a/b/c/g;x?y#s" },
        { "", "http://a/b/c/d;p?q" }, { ".", "http://a/b/c/" }, { "./", "http://a/b/c/" }, { "..", "http://a/b/" },
        { "../", "http://a/b/" }, { "../g", "http://a/b/g" }, { "../..", "http://a/" }, { "../../", "http://a/" },
        { "../../g", "http://a/g" },
        // Abnormal examples.
        { "../../../g", "http://a/g" }, { "../../../../g", "http://a/g" }, { "/./g", "http://a/g" },
        { "/../g", "http://a/g" }, { "g.", "http://a/b/c/g." }, { ".g", "http://a/b/c/.g" }, { "g..", "http://a/b/c/g.." },
        { "..g", "http://a/b/c/..g" }, { "./../g", "http://a/b/g" }, { "./g/.", "http://a/b/c/g/" },
        { "g/./h", "http://a/b/c/g/h" }, { "g/../h", "http://a/b/c/h" }, { "g;x=1/./y", "http://a/b/c/g;x=1/y" },
        { "g;x=1/../y", "http://a/b/c/y" }, { "g?y/./x", "http://a/b/c/g?y/./x" }, { "g?y/../x", "http://a/b/c/g?y/../x" },
        { "g#s/./x", "http://a/b/c/g#s/./x" }, { "g#s/../x", "http://a/b/c/g#s/../x" },
        // Browsers read the page's own scheme written out as no scheme.
        { "http:g", "http://a/b/c/g" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(base.resolve(c.reference).text(), GString(c.target)) << c.reference;

    EXPECT_EQ(GURL("http://site/page.html").resolve("/w3c/p3p.xml").text(), GString("http://site/w3c/p3p.xml"));
    EXPECT_EQ(GURL("http://site").resolve("p.xml").text(), GString("http://site/p.xml"));
}

// The host the system judges is the host the fetcher contacts.
TEST(GURL, ReadsTheAuthorityAsTheFetcherDoes)
{
    struct Case {
        const char* text;
        const char* hostname;
    } cases[] = {
        { "http://evil.test:80?@good.test:80/x.png", "evil.test:80" },
        { "http://evil.test#@good.test/x", "evil.test" },
        { "http://evil.test\\@good.test/x", "evil.test" },
        { "http:\\\\evil.test\\x", "evil.test" },
        { "http://user:secret@good.test:81/x", "good.test:81" },
        { "http://a@b@good.test/x", "good.test" },
        { "http://@good.test/", "good.test" },
        { "http:/one.slash/x", "one.slash" },
        { "http:///three.slashes/x", "three.slashes" },
        { "HTTP://Good.Test/", "Good.Test" },
        { "http://good.test:/", "good.test:" },
        { "http://good.test:0080/", "good.test:0080" },
        { "https://[::1]:8443/x", "[::1]:8443" },
        { "http://[0:0::1]/", "[0:0::1]" },
        { "http://%65vil.test/", "evil.test" },
        { "http://b%C3%BCcher.test/", "b\xc3\xbc" "cher.test" },
        { "http://0x7f.1/", "127.0.0.1" },
        { "http://2130706433/", "127.0.0.1" },
        { "http://010.0.0.1/", "8.0.0.1" },
        { "http://1.2.3/", "1.2.0.3" },
        { "http://1.2.3.4/", "1.2.3.4" },
        { "http://x1.2.3.4y/", "x1.2.3.4y" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GURL(c.text).hostname(), GString(c.hostname)) << c.text;
        EXPECT_EQ(curlDisagreement(c.text), "") << c.text;
    }
    EXPECT_EQ(GURL("HTTP://Good.Test/X").text(), GString("http://Good.Test/X"));
    EXPECT_EQ(GURL("http://evil.test:80?@good.test:80/x.png").siteRoot().text(), GString("http://evil.test:80"));

    // Hosts that decode into delimiters, and numbers that browsers and the
    // fetcher read as different addresses (or one as a name), are refused.
    for (const char* text : { "http://evil.test%2f.good.test/", "http://h%3a80/", "http://h%40x/", "http://h%zz/", "http://h%2541/",
             "http://08/", "http://1.2.3.256/", "http://0x/", "http://1.2.3.4./", "http://1.2.3.4.5/", "http://4294967296/" })
        EXPECT_EQ(raisedMessage(text), "Illegal URL") << text;
}

// References in pages resolve as browsers resolve them.
TEST(GURL, ResolvesReferencesAsBrowsersDo)
{
    GURL page("http://localframes.test/dir/page.html");
    struct Case {
        const char* reference;
        const char* target;
    } cases[] = {
        { "\\\\server\\share\\x", "http://server/share/x" },
        { "/\\evil.test/x", "http://evil.test/x" },
        { "///evil.test/x", "http://evil.test/x" },
        { "\\x.png", "http://localframes.test/x.png" },
        { "sub\\x.png", "http://localframes.test/dir/sub/x.png" },
        { "  http://other.test/x \n", "http://other.test/x" },
        { "ht\ntp://other.test/x\t.png", "http://other.test/x.png" },
        { "HTTP:x.png", "http://localframes.test/dir/x.png" },
        { "https:other.test/x", "https://other.test/x" },
        { "//user@evil.test?@good.test/x", "http://evil.test/?@good.test/x" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(page.resolve(c.reference).text(), GString(c.target)) << c.reference;
}

TEST(GURL, SiteDomain)
{
    struct Case {
        const char* host;
        const char* domain;
    } cases[] = {
        { "w.d.com", "d.com" }, { "a.b.d.co.uk", "d.co.uk" }, { "w.d.uk", "w.d.uk" }, { "d.com", "d.com" },
        { "localhost", "localhost" }, { "a.b.c.d.org", "d.org" }, { "x.y.z.de", "y.z.de" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(GURL(GString("http://") + c.host + "/p").siteDomain(), GString(c.domain)) << c.host;
}

TEST(GURL, FileURLs)
{
    EXPECT_EQ(GURL::fileNameToURL(GString()), GString("about:blank"));
    EXPECT_EQ(GURL::fileNameToURL("/tmp/a b/p3p#1.xml"), GString("file://localhost/tmp/a%20b/p3p%231.xml"));
    EXPECT_EQ(GURL::urlToFileName("file://localhost/tmp/a%20b/x.xml"), GString("/tmp/a b/x.xml"));
    EXPECT_EQ(GURL::urlToFileName("file:///tmp/x.xml"), GString("/tmp/x.xml"));
    EXPECT_EQ(GURL::urlToFileName("http://host/x"), GString());
    // "file:/..." and "file://localhost/..." are rewritten to the one form;
    // "file:///..." stays as written.
    EXPECT_EQ(GURL("file:/tmp/a%20b/x.xml").text(), GString("file://localhost/tmp/a%20b/x.xml"));
    EXPECT_EQ(GURL("file://localhost/tmp/./x.xml").text(), GString("file://localhost/tmp/x.xml"));
    EXPECT_EQ(GURL("file:///tmp/x.xml").text(), GString("file:///tmp/x.xml"));
}

TEST(GURL, CopiesAreIndependent)
{
    GURL first("http://one/a");
    GURL second = first;
    second = GString("http://two/b");
    EXPECT_EQ(first.text(), GString("http://one/a"));
    EXPECT_EQ(second.hostname(), GString("two"));
}

TEST(GURL, ReadsWithoutRaising)
{
    struct Case {
        const char* text;
        const char* parsed; // nullptr: no URL
        bool web;
        const char* withoutFragment;
    } cases[] = {
        { "HTTP://Host/a#part", "http://Host/a#part", true, "http://Host/a" },
        { "https://host/a?x=#b#c", "https://host/a?x=#b#c", true, "https://host/a?x=" },
        { "ftp://host/x", "ftp://host/x", false, "ftp://host/x" },
        { "file://localhost/tmp/p.xml#p1", "file://localhost/tmp/p.xml#p1", false, "file://localhost/tmp/p.xml" },
        { "httpx://host/", "httpx://host/", false, "httpx://host/" },
        { "", "", false, "" },
        { "www.example.com/x", nullptr, false, nullptr },
        { "http://host/../x", nullptr, false, nullptr },
    };
    for (const Case& c : cases) {
        std::optional<GURL> url = GURL::tryParse(c.text);
        ASSERT_EQ(url.has_value(), c.parsed != nullptr) << c.text;
        if (!url)
            continue;
        EXPECT_EQ(url->text(), GString(c.parsed)) << c.text;
        EXPECT_EQ(url->isWeb(), c.web) << c.text;
        EXPECT_EQ(url->withoutFragment(), GString(c.withoutFragment)) << c.text;
    }
}

TEST(GURL, ResolvesWithoutRaising)
{
    GURL page("http://host/dir/page.html");
    EXPECT_EQ(page.tryResolve("x.png").value_or(GURL()).text(), GString("http://host/dir/x.png"));
    EXPECT_EQ(page.tryResolve("../../../x").value_or(GURL()).text(), GString("http://host/x"));
    // Without a base a relative reference is no URL.
    EXPECT_EQ(GURL().tryResolve("x.png"), std::nullopt);
    EXPECT_EQ(GURL().tryResolve("http://host/x").value_or(GURL()).text(), GString("http://host/x"));
}

TEST(GURL, WebTextIsReadAsWritten)
{
    struct Case {
        const char* text;
        bool web;
    } cases[] = {
        { "http://host/", true },
        { "https://host/", true },
        { "HTTP://host/", false },
        { "http:host", false },
        { "https:/host", false },
        { "ftp://host/", false },
        { "", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(GURL::isWebText(c.text), c.web) << c.text;
}
