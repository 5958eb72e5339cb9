// pellucin check of one page.
#include "tests/hosts/cli/CommandFixture.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Adds nothing to CommandTest; it gives the single-page check tests their own suite name.
class CheckCommandTest : public CommandTest { };

// The page, on shop, has a same-site image and an iframe from ads.example with an image of its
// own.
TEST_F(CheckCommandTest, CheckAPageWithItsFramesAndImages)
{
    std::string ads = web.site("ads.example");
    web.serve(shop + "/index.html", "<html><body><img src=\"/img/a.png\"><iframe src=\"" + ads + "/frame.html\"></iframe></body></html>");
    web.serve(ads + "/frame.html", "<html><body><img src=\"/banner.gif\"></body></html>");
    CommandRun run = pellucin("check " + shop + "/index.html --json");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("{\"url\":\"" + shop + "/index.html\",\"location\":\"" + shop + "/index.html\",\"verdict\":\"embedded-mismatch\",\"indicator\":\"EmbeddedMismatch\","),
        std::string::npos) << run.output;
    // The page's own policy matches (0) and lists no mismatches.
    EXPECT_NE(run.output.find("\"policy\":\"" + shop + "/w3c/policy.xml#shop\",\"match\":0,\"mismatches\":[],\"sound\":232"),
        std::string::npos) << run.output;
    // The frame's relative banner path resolves against the frame's site, ads.example, which has
    // no policy here (match -1).
    EXPECT_NE(run.output.find("{\"url\":\"" + ads + "/banner.gif\",\"type\":\"Image\",\"policy\":\"\",\"match\":-1}"),
        std::string::npos) << run.output;
    EXPECT_NE(run.output.find("{\"url\":\"" + shop + "/img/a.png\",\"type\":\"Image\",\"policy\":\"" + shop + "/w3c/policy.xml#shop\",\"match\":0}"),
        std::string::npos) << run.output;

    run = pellucin("check " + shop + "/index.html");
    // The text form lists each indicator in the order the check set it, and ends with the verdict.
    EXPECT_NE(run.output.find("Indicator: NoPolicy\nIndicator: Checking\nIndicator: EmbeddedMismatch\nVerdict: embedded-mismatch\n"), std::string::npos) << run.output;
}

// An item's empty path is "/" before its query, as its request line says, so
// its site's INCLUDE of "/*" covers it.
TEST_F(CheckCommandTest, AnItemWithAnEmptyPathIsCoveredByItsSitesPolicy)
{
    std::string ads = web.site("ads.example");
    std::string item = ads + "/?@" + shop.substr(7) + "/x.png";
    web.serve(shop + "/i.html", "<html><body><img src=\"" + ads + "?@" + shop.substr(7) + "/x.png\"></body></html>");
    web.serve(ads + "/w3c/p3p.xml", kReferenceFile);
    web.serve(ads + "/w3c/policy.xml", readWholeFile(sourcePath("examples/shop-medium.xml")));
    CommandRun run = pellucin("check " + shop + "/i.html --json");
    EXPECT_NE(run.output.find("{\"url\":\"" + item + "\",\"type\":\"Image\",\"policy\":\"" + ads + "/w3c/policy.xml#shop\",\"match\":0}"),
        std::string::npos) << run.output;
}

// A page of 10,000 images against a reference file of 10,000 patterns that
// each item must try: minutes when every item tried every glob; seconds in a
// sanitizer build now (the benchmark measures the optimised one).
TEST_F(CheckCommandTest, CheckAgainstTheLargestReferenceFile)
{
    std::string evil = web.site("evil.example");
    web.serve(evil + "/w3c/p3p.xml", "<META><POLICY-REFERENCES><POLICY-REF about=\"/w3c/policy.xml#shop\">"
            + repeated(9999, [](int i) { return "<INCLUDE>/*x" + std::to_string(i) + "*</INCLUDE>"; })
            + "<INCLUDE>/*</INCLUDE></POLICY-REF></POLICY-REFERENCES></META>");
    web.serve(evil + "/w3c/policy.xml", readWholeFile(sourcePath("examples/shop-medium.xml")));
    serveHtml(web, evil + "/index.html", repeated(10000, [](int i) { return "<img src=\"/img/" + std::to_string(i) + ".png\">"; }));
    auto start = std::chrono::steady_clock::now();
    CommandRun run = pellucin("check " + evil + "/index.html --json");
    // A limit of 30 s, far above the seconds this takes, so a slow build passes but a check that
    // tries every glob for every item does not.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 30.0);
    EXPECT_NE(run.output.find("\"verdict\":\"matched\""), std::string::npos) << run.output.substr(0, 500);
}

// A page whose policy matches, with images on hosts that never answer and
// on a closed port: the check ends at its deadline with the page's verdict
// and policy, the images without a policy, and what did not answer.
TEST_F(CheckCommandTest, ACheckEndsAtItsDeadlineWithWhatItHas)
{
    // The stall hosts share the shop server's port; --resolve sends their names to 127.0.0.1.
    std::string port = shop.substr(shop.rfind(':') + 1);
    std::string page = "<html><body><img src=\"/logo.png\">";
    std::string resolve;
    // In the order they failed: the closed port at once, the others together.
    std::vector<std::string> unanswered { "{\"url\":\"http://127.0.0.1:1/w3c/p3p.xml\",\"cause\":\"Failed to connect" };
    for (const char* name : { "stall1.example", "stall2.example", "stall3.example" }) {
        std::string site = "http://" + std::string(name) + ":" + port;
        // Each stall host's reference file waits at web.hold() and never answers before the 2 s
        // deadline.
        web.serve(site + "/w3c/p3p.xml", [&](const httplib::Request&, httplib::Response&) { web.hold(); });
        page += "<img src=\"" + site + "/pixel.gif\">";
        resolve += " --resolve " + std::string(name) + ":" + port + ":127.0.0.1";
        unanswered.push_back("{\"url\":\"" + site + "/w3c/p3p.xml\",\"cause\":\"no answer before the deadline of 2 s\"}");
    }
    web.serve(shop + "/index.html", page + "<img src=\"http://127.0.0.1:1/closed.gif\"></body></html>");

    auto start = std::chrono::steady_clock::now();
    CommandRun run = pellucin("check " + shop + "/index.html --json --timeout 2" + resolve);
    // With a deadline of 2 s, the whole check must end within 6 s despite the three held requests.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("\"verdict\":\"embedded-mismatch\",\"indicator\":\"EmbeddedMismatch\",\"tooltip\":\"Example Shop"),
        std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\"policy\":\"" + shop + "/w3c/policy.xml#shop\",\"match\":0,"), std::string::npos) << run.output;
    size_t list = run.output.find("\"unanswered\":[");
    ASSERT_NE(list, std::string::npos) << run.output;
    // Each entry is looked for from the unanswered list's start, so that same text elsewhere in
    // the output cannot satisfy it.
    for (const std::string& entry : unanswered)
        EXPECT_NE(run.output.find(entry, list), std::string::npos) << entry << "\n" << run.output;

    run = pellucin("check " + shop + "/index.html --timeout 2" + resolve);
    EXPECT_NE(run.output.find("Verdict: embedded-mismatch\n"), std::string::npos) << run.output;
    // The stall host appears under Unanswered with the deadline as cause, and not as a site that
    // failed.
    EXPECT_NE(run.output.find("\n  http://stall1.example:" + port + "/w3c/p3p.xml\n              no answer before the deadline of 2 s\n",
                  run.output.find("Unanswered:\n")),
        std::string::npos) << "not remembered as a failure of the site: " << run.output;

    // A page whose own reference file does not answer has no policy, and says why.
    std::string own = "http://stall1.example:" + port;
    web.serve(own + "/index.html", "<html><body></body></html>");
    run = pellucin("check " + own + "/index.html --json --timeout 2" + resolve);
    EXPECT_NE(run.output.find("\"verdict\":\"unknown\""), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\"unanswered\":[{\"url\":\"" + own + "/w3c/p3p.xml\",\"cause\":\"no answer before the deadline of 2 s\"}"),
        std::string::npos) << run.output;

    // Each value makes lookup exit 2: zero, a negative, trailing letters, empty, and 86401, one
    // past the 86400 seconds of a day.
    for (const char* wrong : { "0", "-1", "2x", "", "86401" })
        EXPECT_EQ(pellucin("lookup " + shop + "/ --timeout '" + wrong + "'").status, 2) << wrong;
}

// A survey's lines say how each page's policy was found, as validate words
// it, and how long each check took.
TEST_F(CheckCommandTest, CheckLinesTellHowThePolicyWasFoundAndTheTime)
{
    // Three sites find their reference file by different routes: shop at its well-known location,
    // news.example by a link element and ads.example by a P3P header. slow.example serves only a
    // page that takes 400 ms.
    std::string linked = web.site("news.example");
    std::string headed = web.site("ads.example");
    std::string plain = web.site("slow.example");
    std::string policy = readWholeFile(sourcePath("examples/shop-medium.xml"));
    web.serve(shop + "/page.html", "<html><body>shop</body></html>");
    web.serve(linked + "/", "<html><head><link rel=\"P3Pv1\" href=\"/refs/p3p.xml\"></head><body>linked</body></html>");
    web.serve(linked + "/refs/p3p.xml", kReferenceFile);
    web.serve(linked + "/w3c/policy.xml", policy);
    web.serve(headed + "/", "<html><body>headed</body></html>", 200, "policyref=\"/refs/p3p.xml\"");
    web.serve(headed + "/refs/p3p.xml", kReferenceFile);
    web.serve(headed + "/w3c/policy.xml", policy);
    web.serve(plain + "/", [](const httplib::Request&, httplib::Response& response) {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        response.set_content("<html><body>slow</body></html>", "text/html");
    });
    struct Case {
        std::string url;
        const char* discoveredBy;
        long atLeastMs;
    } cases[] = {
        { shop + "/page.html", "well-known location", 0 },
        { linked + "/", "link element", 0 },
        { headed + "/", "P3P header", 0 },
        { plain + "/", "", 400 },
    };
    // Two jobs over four URLs; the lines must still come back in argument order, as the loop below
    // reads them.
    CommandRun run = pellucin("check " + cases[0].url + " " + cases[1].url + " " + cases[2].url + " " + cases[3].url + " --jobs 2 --json");
    EXPECT_EQ(run.status, 0) << run.output;
    std::istringstream lines(run.output);
    std::string line;
    for (const Case& c : cases) {
        ASSERT_TRUE(std::getline(lines, line)) << run.output;
        // slow.example has no reference file served here, so its discoveredBy is empty.
        EXPECT_NE(line.find(std::string("\"discoveredBy\":\"") + c.discoveredBy + "\",\"elapsedMs\":"), std::string::npos) << line;
        size_t at = line.find("\"elapsedMs\":");
        ASSERT_NE(at, std::string::npos) << line;
        // stol reads the digits after the key and stops at the comma that follows.
        long elapsed = std::stol(line.substr(at + 12));
        EXPECT_GE(elapsed, c.atLeastMs) << line;
        EXPECT_LT(elapsed, 60000) << line;
    }
}

// A byte that is not UTF-8 in a URL a site names comes out of the JSON as
// U+FFFD, so that every JSON parser takes the line.
TEST_F(CheckCommandTest, JsonIsValidUtf8)
{
    // The header names a reference file whose path holds the byte 0xff, which is not UTF-8.
    web.serve(shop + "/odd.html", "<html><body>odd</body></html>", 200, "policyref=\"/w3c/\xff.xml\"");
    web.serve(shop + "/w3c/\xff.xml", "<META><POLICY-REFERENCES><POLICY-REF about=\"#odd\"><INCLUDE>/*</INCLUDE></POLICY-REF>"
                                      "</POLICY-REFERENCES></META>");
    // shop's well-known reference file lists no policies, so #odd can only come from the file the
    // header names.
    web.serve(shop + "/w3c/p3p.xml", "<META><POLICY-REFERENCES></POLICY-REFERENCES></META>");
    for (const char* command : { "check", "validate" }) {
        CommandRun run = pellucin(std::string(command) + " " + shop + "/odd.html --json");
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.output.find('\xff'), std::string::npos) << command << ": " << run.output;
        // EF BF BD is U+FFFD in UTF-8; both check and validate must put it in place of 0xff.
        EXPECT_NE(run.output.find("\"" + shop + "/w3c/\xef\xbf\xbd.xml#odd\""), std::string::npos) << command << ": " << run.output;
    }
}
