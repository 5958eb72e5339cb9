// How the headless browser loads and reads a page for the check.
#include "tests/hosts/cli/CommandFixture.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <string>

class CliBrowserTest : public CommandTest { };

// Only HTML is scanned for embedded content: by its type, or sniffed as a
// browser sniffs a response without one.
TEST_F(CliBrowserTest, OnlyHtmlIsScannedAsHtml)
{
    std::string image = "<img src=\"" + web.site("ads.example") + "/pixel.gif\">";
    auto typed = [&](const std::string& type, const std::string& body) {
        // The server names a type whatever it is told; an empty one names none.
        return [=](const httplib::Request&, httplib::Response& response) { response.set_content(body, type.c_str()); };
    };
    struct Case {
        const char* type;
        std::string body;
        bool scanned;
    } cases[] = {
        { "text/plain", image, false },
        { "image/png", image, false },
        { "application/json", "<html><body>" + image, false },
        { "Text/HTML ; charset=utf-8", image, true },
        { "application/xhtml+xml", "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body>" + image + "</body></html>", true },
        { "", " \n<!DOCTYPE html><body>" + image, true },
        { "", "<p>" + image, true },
        { "", "text then " + image, false },
    };
    for (const Case& c : cases) {
        web.serve(shop + "/typed", typed(c.type, c.body));
        CommandRun run = pellucin("check " + shop + "/typed --json");
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.output.find("\"embedded\":[]") == std::string::npos, c.scanned) << c.type << " " << c.body << "\n" << run.output;
    }
}

// The URL cache's answer is final: a page served without a P3P header is
// not requested again for its headers.
TEST_F(CliBrowserTest, APageWithoutAHeaderIsRequestedOnce)
{
    std::string news = web.site("news.example");
    web.serve(news + "/plain.html", "<html><body>no policy</body></html>");
    CommandRun run = pellucin("check " + news + "/plain.html --json");
    EXPECT_NE(run.output.find("\"verdict\":\"unknown\""), std::string::npos) << run.output;
    EXPECT_EQ(web.requests(news + "/plain.html"), 1);
}

// A page that redirects is judged where it landed: its site's policy, its
// references resolved against the final URL; a frame likewise.
TEST_F(CliBrowserTest, ARedirectedPageIsJudgedWhereItLanded)
{
    std::string news = web.site("news.example");
    std::string ads = web.site("ads.example");
    auto redirect = [](const std::string& target) {
        return [target](const httplib::Request&, httplib::Response& response) { response.set_redirect(target); };
    };
    web.serve(news + "/", redirect(shop + "/dir/page.html"));
    web.serve(shop + "/dir/page.html", "<html><body><img src=\"img.png\"><iframe src=\"/moved\"></iframe></body></html>");
    web.serve(shop + "/moved", redirect(ads + "/frames/inner.html"));
    web.serve(ads + "/frames/inner.html", "<html><body><img src=\"pixel.gif\"></body></html>");
    CommandRun run = pellucin("check " + news + "/ --json");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(run.output.starts_with("{\"url\":\"" + news + "/\",\"location\":\"" + shop + "/dir/page.html\",\"verdict\":\"embedded-mismatch\""))
        << run.output;
    for (const std::string& text : { "\"policy\":\"" + shop + "/w3c/policy.xml#shop\",\"match\":0",
             "{\"url\":\"" + shop + "/dir/img.png\",\"type\":\"Image\",\"policy\":\"" + shop + "/w3c/policy.xml#shop\",\"match\":0}",
             "{\"url\":\"" + ads + "/frames/inner.html\",\"type\":\"Frame/IFrame\",\"policy\":\"\",\"match\":-1}",
             "{\"url\":\"" + ads + "/frames/pixel.gif\",\"type\":\"Image\",\"policy\":\"\",\"match\":-1}" })
        EXPECT_NE(run.output.find(text), std::string::npos) << text << "\n" << run.output;
    // The navigation's prefetch may have asked the first site; its answer
    // judges nothing here.
    EXPECT_EQ(run.output.find(news + "/w3c/"), std::string::npos) << "the site asked for is not the site judged";

    run = pellucin("check " + shop + "/dir/page.html --json");
    EXPECT_TRUE(run.output.starts_with("{\"url\":\"" + shop + "/dir/page.html\",\"location\":\"" + shop + "/dir/page.html\","))
        << "without a redirect the location is the URL: " << run.output;
}

// An international host name is converted as browsers convert it.
TEST_F(CliBrowserTest, AnInternationalHostName)
{
    std::string ascii = web.site("xn--bcher-kva.test");
    std::string unicode = "http://b\xc3\xbc" "cher.test" + ascii.substr(ascii.rfind(':'));
    web.serve(ascii + "/", "<html><body>B\xc3\xbc" "cher</body></html>");
    CommandRun run = pellucin("check " + unicode + "/ --json");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(run.output.starts_with("{\"url\":\"" + unicode + "/\",\"location\":\"" + unicode + "/\",\"verdict\":\"unknown\"")) << run.output;
    EXPECT_EQ(web.requests(ascii + "/"), 1);
    run = pellucin("check 'http://a\xe2\x80\x8d\xc3\xbc.test:1/'");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find(": the host name is not a valid international domain name"), std::string::npos) << run.output;
}

// Frames that load themselves end in a verdict within the frame bounds; the
// frames past the depth bound are listed, and the page is not judged to match.
TEST_F(CliBrowserTest, HostilePagesAreBounded)
{
    web.serve(shop + "/self.html", "<html><body><iframe src=\"/self.html\"></iframe><iframe src=\"/self.html\"></iframe></body></html>");
    CommandRun run = pellucin("check " + shop + "/self.html --json");
    EXPECT_EQ(run.status, 0) << run.output.substr(0, 500);
    EXPECT_LE(web.requests(shop + "/self.html"), 65) << "frames are bounded";
    EXPECT_NE(run.output.find("\"verdict\":\"embedded-mismatch\""), std::string::npos) << run.output.substr(0, 500);
    EXPECT_NE(run.output.find("\"truncated\":\"depth\""), std::string::npos) << run.output.substr(0, 500);
}

// A bound that cuts a page (distinct items, frames loaded, bytes read) makes
// the verdict embedded-mismatch and says which bound it was; copies of one
// item count once, and a frame past the bound is still judged by its site.
// ads.example has no policy, so any item of it that is seen mismatches.
TEST_F(CliBrowserTest, BoundsNeverHideContent)
{
    std::string ads = web.site("ads.example");
    serveHtml(web, shop + "/frame.html", "<html><body>a frame</body></html>");
    struct Case {
        const char* name;
        std::string html;
        const char* truncated;
        std::string listed;
    } cases[] = {
        { "copies", repeated(10000, [](int) { return "<img src=\"/a.png\">"; }) + "<img src=\"" + ads + "/x.png\">", "null",
            "{\"url\":\"" + ads + "/x.png\",\"type\":\"Image\"" },
        { "items", repeated(10001, [](int i) { return "<img src=\"/i" + std::to_string(i) + ".png\">"; }), "\"items\"",
            "{\"url\":\"" + shop + "/i9999.png\",\"type\":\"Image\"" },
        { "frames", repeated(64, [](int i) { return "<iframe src=\"/frame.html?" + std::to_string(i) + "\"></iframe>"; })
                + "<iframe src=\"" + ads + "/frame.html\"></iframe>",
            "\"frames\"", "{\"url\":\"" + ads + "/frame.html\",\"type\":\"Frame/IFrame\"" },
        { "bytes", "<img src=\"" + ads + "/x.png\"><p>" + std::string(17 << 20, 'a'), "\"bytes\"",
            "{\"url\":\"" + ads + "/x.png\",\"type\":\"Image\"" },
    };
    for (const Case& c : cases) {
        serveHtml(web, shop + "/" + c.name + ".html", "<html><body>" + c.html);
        CommandRun run = pellucin("check " + shop + "/" + c.name + ".html --json");
        EXPECT_EQ(run.status, 0) << c.name << run.output.substr(0, 500);
        EXPECT_NE(run.output.find("\"verdict\":\"embedded-mismatch\""), std::string::npos) << c.name << run.output.substr(0, 500);
        EXPECT_NE(run.output.find(std::string("\"truncated\":") + c.truncated + ","), std::string::npos) << c.name << run.output.substr(0, 500);
        EXPECT_NE(run.output.find(c.listed), std::string::npos) << c.name;
    }
    EXPECT_EQ(web.requests(shop + "/frame.html"), 64);
    EXPECT_EQ(web.requests(ads + "/frame.html"), 0);
    CommandRun run = pellucin("check " + shop + "/frames.html");
    EXPECT_NE(run.output.find("\nTruncated: frames "), std::string::npos) << run.output;
}

// Thousands of unclosed elements, which make an HTML parser's work grow
// faster than the page, are checked in bounded time: either the page is
// read to its end or the check says it was cut.
TEST_F(CliBrowserTest, DeeplyNestedPagesAreCheckedInBoundedTime)
{
    std::string ads = web.site("ads.example");
    struct Case {
        const char* name;
        std::string html;
    } cases[] = {
        { "divs", repeated(20000, [](int) { return "<div>"; }) },
        { "formatting", repeated(5000, [](int i) { return "<p><b id=" + std::to_string(i) + "></p>"; }) },
    };
    for (const Case& c : cases) {
        serveHtml(web, shop + "/" + c.name + ".html", "<html><body>" + c.html + "<img src=\"" + ads + "/x.png\">");
        auto start = std::chrono::steady_clock::now();
        CommandRun run = pellucin("check " + shop + "/" + c.name + ".html --json");
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 20.0) << c.name;
        EXPECT_EQ(run.status, 0) << c.name << run.output.substr(0, 500);
        EXPECT_NE(run.output.find("\"verdict\":\"embedded-mismatch\""), std::string::npos) << c.name << run.output.substr(0, 500);
        bool read = run.output.find("{\"url\":\"" + ads + "/x.png\"") != std::string::npos && run.output.find("\"truncated\":null,") != std::string::npos;
        EXPECT_TRUE(read || run.output.find("\"truncated\":\"depth\",") != std::string::npos) << c.name << run.output.substr(0, 500);
    }
}

// The host a reference names is the host the fetcher contacts, however the
// reference is written.
TEST_F(CliBrowserTest, ReferencesNameTheHostTheyReach)
{
    std::string evil = web.site("evil.example");
    std::string authority = evil.substr(7);
    web.serve(shop + "/index.html", "<html><body><img src=\"" + evil + "?@" + shop.substr(7) + "/x.png\">"
                                    "<iframe src=\"\\\\" + authority + "\\share\\frame.html\"></iframe></body></html>");
    CommandRun run = pellucin("check " + shop + "/index.html --json");
    EXPECT_EQ(run.status, 0) << run.output;
    for (const std::string& text : { std::string("\"verdict\":\"embedded-mismatch\""),
             "{\"url\":\"" + evil + "/?@" + shop.substr(7) + "/x.png\",\"type\":\"Image\",\"policy\":\"\",\"match\":-1}",
             "{\"url\":\"" + evil + "/share/frame.html\",\"type\":\"Frame/IFrame\",\"policy\":\"\",\"match\":-1}" })
        EXPECT_NE(run.output.find(text), std::string::npos) << text << "\n" << run.output;
    EXPECT_EQ(web.requests(evil + "/share/frame.html"), 1);
}
