// The commands that fetch, run as a person runs them, against the test web.
#include "tests/TestSupport.h"
#include "tests/TestWeb.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

namespace {

struct CommandRun {
    int status;
    std::string output;
};

const char kReferenceFile[] = "<META><POLICY-REFERENCES><POLICY-REF about=\"/w3c/policy.xml#shop\"><INCLUDE>/*</INCLUDE>"
                              "</POLICY-REF></POLICY-REFERENCES></META>";

std::string quoted(const std::string& word)
{
    std::string result = "'";
    for (char c : word)
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

}

class NetworkCommandsTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::ifstream stream(sourcePath("examples/shop-medium.xml"));
        std::stringstream policy;
        policy << stream.rdbuf();
        shop = web.site("shop.example");
        web.serve(shop + "/w3c/p3p.xml", kReferenceFile);
        web.serve(shop + "/w3c/policy.xml", policy.str());
    }

    // Standard error goes with the output, or into `errors` when given.
    CommandRun pellucin(const std::string& words, std::string* errors = nullptr)
    {
        std::filesystem::create_directories(directory.file("tmp"));
        std::string command = "XDG_CONFIG_HOME=" + quoted(directory.file("config")) + " TMPDIR=" + quoted(directory.file("tmp"))
            + " " PELLUCIN_PROGRAM " " + words + " --data-dir " + quoted(directory.file("data"));
        for (const std::string& entry : web.resolveEntries())
            command += " --resolve " + entry;
        command += errors ? " 2>" + quoted(directory.file("stderr")) : " 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        std::string output;
        char buffer[4096];
        while (size_t count = fread(buffer, 1, sizeof buffer, pipe))
            output.append(buffer, count);
        int status = pclose(pipe);
        if (errors)
            *errors = readWholeFile(directory.file("stderr"));
        return { WIFEXITED(status) ? WEXITSTATUS(status) : -1, output };
    }

    TemporaryDirectory directory;
    TestWeb web;
    std::string shop;
};

TEST_F(NetworkCommandsTest, LookupNamesThePolicyAndItsReferenceFile)
{
    CommandRun run = pellucin("lookup " + shop + "/cart?id=1 --json");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "{\"url\":\"" + shop + "/cart?id=1\",\"method\":\"GET\",\"policy\":\"" + shop
            + "/w3c/policy.xml#shop\",\"reference\":\"" + shop + "/w3c/p3p.xml\"}\n");
    // The next run, which finds the first one's failure in the cache, gives
    // the same answer.
    for (int attempt = 0; attempt < 2; ++attempt) {
        run = pellucin("lookup " + web.site("news.example") + "/ --json");
        EXPECT_EQ(run.status, 0) << "a site without a reference file has no policy: " << run.output;
        EXPECT_NE(run.output.find("\"policy\":\"\",\"reference\":\"\""), std::string::npos) << run.output;
        run = pellucin("lookup http://127.0.0.1:1/");
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.output.find("pellucin: cannot fetch http://127.0.0.1:1/w3c/p3p.xml: Failed to connect"), std::string::npos) << run.output;
    }
}

// The files that a HINT or a P3P header named and that could not be had are
// named with their causes.
TEST_F(NetworkCommandsTest, LookupAndValidateNameTheFilesThatFailed)
{
    std::string ads = web.site("ads.example");
    web.serve(ads + "/w3c/p3p.xml",
        "<META><POLICY-REFERENCES><HINT scope=\"" + ads + "\" path=\"/w3c/hinted.xml\"/>"
        "<POLICY-REF about=\"/w3c/policy.xml#ads\"><INCLUDE>/covered/*</INCLUDE></POLICY-REF></POLICY-REFERENCES></META>",
        200, "policyref=\"/w3c/named.xml\"");
    web.serve(ads + "/w3c/named.xml", "<html><body>not here<br></body></html>");
    std::string errors;
    CommandRun run = pellucin("lookup " + ads + "/other --json", &errors);
    EXPECT_EQ(run.status, 0) << run.output << errors;
    EXPECT_NE(run.output.find("\"policy\":\"\""), std::string::npos) << run.output;
    EXPECT_NE(errors.find("pellucin: warning: cannot fetch " + ads + "/w3c/hinted.xml: HTTP status 404\n"), std::string::npos) << errors;
    EXPECT_NE(errors.find("pellucin: warning: cannot use " + ads + "/w3c/named.xml: it is not an XML document\n"), std::string::npos) << errors;

    web.serve(shop + "/index.html", "<html><body><img src=\"" + ads + "/other\"></body></html>");
    run = pellucin("validate " + shop + "/index.html");
    EXPECT_NE(run.output.find("Documents that could not be had:\n  cannot fetch " + ads + "/w3c/hinted.xml: HTTP status 404\n"
                  "  cannot use " + ads + "/w3c/named.xml: it is not an XML document\n"),
        std::string::npos) << run.output;
}

TEST_F(NetworkCommandsTest, EvaluateFetchesOnceThroughTheCache)
{
    for (int i = 0; i < 2; ++i) {
        CommandRun run = pellucin("evaluate " + shop + "/w3c/policy.xml#shop");
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("Result: Matched"), std::string::npos) << run.output;
    }
    EXPECT_EQ(web.requests(shop + "/w3c/policy.xml"), 1) << "the second run reads the cache";
    CommandRun list = pellucin("cache list");
    EXPECT_NE(list.output.find(shop + "/w3c/policy.xml  "), std::string::npos) << list.output;
    pellucin("cache clear");
    EXPECT_EQ(pellucin("cache list").output, "");
    pellucin("evaluate " + shop + "/w3c/policy.xml#shop");
    EXPECT_EQ(web.requests(shop + "/w3c/policy.xml"), 2);
}

TEST_F(NetworkCommandsTest, LookupAndEvaluateOverHttps)
{
    std::string secure = web.site(TestWeb::kSecureSite);
    web.serve(secure + "/w3c/p3p.xml", kReferenceFile);
    web.serve(secure + "/w3c/policy.xml", readWholeFile(sourcePath("examples/shop-medium.xml")));
    CommandRun run = pellucin("lookup " + secure + "/basket");
    EXPECT_NE(run.output.find("Policy: " + secure + "/w3c/policy.xml#shop"), std::string::npos) << run.output;
    run = pellucin("evaluate " + secure + "/w3c/policy.xml#shop");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Result: Matched"), std::string::npos) << run.output;
}

TEST_F(NetworkCommandsTest, FailedFetchesSaySo)
{
    CommandRun run = pellucin("evaluate " + shop + "/missing.xml --json");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("{\"error\":\"cannot fetch " + shop + "/missing.xml: HTTP status 404\"}"), std::string::npos) << run.output;
    run = pellucin("evaluate " + shop + "/missing.xml");
    EXPECT_NE(run.output.find("it was unavailable at the last try"), std::string::npos) << run.output;
    EXPECT_EQ(web.requests(shop + "/missing.xml"), 1);
}

// A policy from the web names a local file as its schema: nothing local is
// read.
TEST_F(NetworkCommandsTest, AWebPolicyNeverReadsALocalFile)
{
    std::string secret = directory.file("schema.xml");
    writeWholeFile(secret, "<DATASCHEMA><DATA-DEF name=\"x\"><CATEGORIES><online/></CATEGORIES></DATA-DEF></DATASCHEMA>");
    web.serve(shop + "/local.xml",
        "<POLICY name=\"p\"><ENTITY><DATA-GROUP><DATA ref=\"#business.name\">E</DATA></DATA-GROUP></ENTITY><ACCESS><nonident/></ACCESS>"
        "<STATEMENT><PURPOSE><current/></PURPOSE><RECIPIENT><ours/></RECIPIENT><RETENTION><no-retention/></RETENTION>"
        "<DATA-GROUP base=\"file://localhost" + secret + "\"><DATA ref=\"#x\"/></DATA-GROUP></STATEMENT></POLICY>");
    CommandRun run = pellucin("evaluate " + shop + "/local.xml");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("Can not download the the policy url : file://localhost" + secret), std::string::npos) << run.output;
}

TEST_F(NetworkCommandsTest, CheckAPageWithItsFramesAndImages)
{
    std::string ads = web.site("ads.example");
    web.serve(shop + "/index.html", "<html><body><img src=\"/img/a.png\"><iframe src=\"" + ads + "/frame.html\"></iframe></body></html>");
    web.serve(ads + "/frame.html", "<html><body><img src=\"/banner.gif\"></body></html>");
    CommandRun run = pellucin("check " + shop + "/index.html --json");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("{\"url\":\"" + shop + "/index.html\",\"verdict\":\"embedded-mismatch\",\"indicator\":\"EmbeddedMismatch\","),
        std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\"policy\":\"" + shop + "/w3c/policy.xml#shop\",\"match\":0,\"mismatches\":[],\"sound\":232"),
        std::string::npos) << run.output;
    EXPECT_NE(run.output.find("{\"url\":\"" + ads + "/banner.gif\",\"type\":\"Image\",\"policy\":\"\",\"match\":-1}"),
        std::string::npos) << run.output;
    EXPECT_NE(run.output.find("{\"url\":\"" + shop + "/img/a.png\",\"type\":\"Image\",\"policy\":\"" + shop + "/w3c/policy.xml#shop\",\"match\":0}"),
        std::string::npos) << run.output;

    run = pellucin("check " + shop + "/index.html");
    EXPECT_NE(run.output.find("Indicator: NoPolicy\nIndicator: Checking\nIndicator: EmbeddedMismatch\nVerdict: embedded-mismatch\n"), std::string::npos) << run.output;
}

// A frame that loads itself and a page of many images still end in a
// verdict, within the frame and item bounds.
TEST_F(NetworkCommandsTest, HostilePagesAreBounded)
{
    web.serve(shop + "/self.html", "<html><body><iframe src=\"/self.html\"></iframe><iframe src=\"/self.html\"></iframe></body></html>");
    std::string images = "<html><body>";
    for (int i = 0; i < 20000; ++i)
        images += "<img src=\"/i" + std::to_string(i) + ".png\">";
    web.serve(shop + "/images.html", images + "</body></html>");
    CommandRun run = pellucin("check " + shop + "/self.html --json");
    EXPECT_EQ(run.status, 0) << run.output.substr(0, 500);
    EXPECT_LE(web.requests(shop + "/self.html"), 65) << "frames are bounded";
    run = pellucin("check " + shop + "/images.html --json");
    EXPECT_EQ(run.status, 0) << run.output.substr(0, 500);
    EXPECT_NE(run.output.find("\"verdict\":\"matched\""), std::string::npos) << run.output.substr(0, 500);
}

TEST_F(NetworkCommandsTest, SubmitWarnsBeforeAFormGoesToAMismatchingSite)
{
    std::string ads = web.site("ads.example");
    web.serve(ads + "/w3c/p3p.xml", "<META><POLICY-REFERENCES><POLICY-REF about=\"/w3c/policy.xml#ads\"><INCLUDE>/*</INCLUDE>"
                                    "<METHOD>POST</METHOD></POLICY-REF></POLICY-REFERENCES></META>");
    web.serve(ads + "/w3c/policy.xml", readWholeFile(sourcePath("examples/tracker-mismatch.xml")));

    CommandRun run = pellucin("submit " + shop + "/order --json");
    EXPECT_EQ(run.output, "{\"url\":\"" + shop + "/order\",\"policy\":\"" + shop
            + "/w3c/policy.xml#shop\",\"result\":0,\"warned\":false,\"cancelled\":false,\"mismatches\":[]}\n");

    run = pellucin("submit " + ads + "/signup --no --json");
    EXPECT_NE(run.output.find("Warning: The privacy policy of this form does not match your preferences."), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\"warned\":true,\"cancelled\":true,\"mismatches\":[\""), std::string::npos) << run.output;

    run = pellucin("submit " + web.site("news.example") + "/form --yes --this-site");
    EXPECT_NE(run.output.find("Warning: No privacy policy can be found for this form."), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Submission: allowed after the warning"), std::string::npos) << run.output;
    run = pellucin("submit " + web.site("news.example") + "/other --json");
    EXPECT_NE(run.output.find("\"warned\":false"), std::string::npos) << "the site is now a no-prompt site: " << run.output;
}

TEST_F(NetworkCommandsTest, TheDemoWeb)
{
    CommandRun run = pellucin("demo --output " + quoted(directory.file("demo")));
    EXPECT_EQ(run.status, 0) << run.output;
    for (const char* row : { "www.shop.example           matched            Matched",
             "www.news.example           embedded-mismatch  EmbeddedMismatch",
             "ads.example                unmatched          UnMatched",
             "www.staging.example        unknown            NoPolicy",
             "www.plain.example          unknown            NoPolicy",
             "www.header.example         matched            Matched",
             "www.link.example           matched            Matched",
             "A form sent to ads.example: warned (The privacy policy of this form does not match your preferences.) and cancelled" })
        EXPECT_NE(run.output.find(row), std::string::npos) << row << "\n" << run.output;
    EXPECT_TRUE(std::filesystem::exists(directory.file("demo/summaries/www.shop.example.html")));
    run = pellucin("demo --output " + quoted(directory.file("demo")));
    EXPECT_EQ(run.status, 0) << "the cache the demo made is emptied and used again: " << run.output;
}

TEST_F(NetworkCommandsTest, ABatchOfPagesComesOutInInputOrder)
{
    std::string list;
    for (int i = 0; i < 12; ++i) {
        std::string page = shop + "/page" + std::to_string(i) + ".html";
        web.serve(page, "<html><body><img src=\"/i" + std::to_string(i) + ".png\"></body></html>");
        list += page + "\n";
    }
    list += web.site("news.example") + "/unreachable-page\n";
    writeWholeFile(directory.file("urls.txt"), list);
    CommandRun run = pellucin("check --from " + quoted(directory.file("urls.txt")) + " --jobs 4 --json");
    EXPECT_EQ(run.status, 1) << "one URL could not be checked: " << run.output;
    std::istringstream lines(run.output);
    std::string line;
    for (int i = 0; i < 12; ++i) {
        ASSERT_TRUE(std::getline(lines, line));
        EXPECT_TRUE(line.starts_with("{\"url\":\"" + shop + "/page" + std::to_string(i) + ".html\",\"verdict\":\"matched\"")) << line;
    }
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, "{\"url\":\"" + web.site("news.example") + "/unreachable-page\",\"error\":\"cannot load " + web.site("news.example")
            + "/unreachable-page: HTTP status 404\"}");
    ASSERT_TRUE(std::getline(lines, line)) << "after every line";
    EXPECT_EQ(line, "pellucin: 1 of 13 URLs could not be checked; their lines say why");
    EXPECT_EQ(pellucin("check " + shop + "/page0.html " + shop + "/page1.html").status, 0) << "every URL was checked";
    // Windows that start together may each fetch it once; after that the
    // shared cache answers.
    EXPECT_LE(web.requests(shop + "/w3c/p3p.xml"), 4) << "the windows share one policy cache";
}

TEST_F(NetworkCommandsTest, ValidateShowsEveryStepAndEachPolicysMessage)
{
    std::string ads = web.site("ads.example");
    web.serve(shop + "/index.html", "<html><body><img src=\"" + ads + "/pixel.gif\"></body></html>");
    web.serve(ads + "/w3c/p3p.xml", "<META><POLICY-REFERENCES><POLICY-REF about=\"/w3c/broken.xml#b\"><INCLUDE>/*</INCLUDE>"
                                    "</POLICY-REF></POLICY-REFERENCES></META>");
    web.serve(ads + "/w3c/broken.xml", "<POLICY name=\"b\"><ENTITY/></POLICY>");
    CommandRun run = pellucin("validate " + shop + "/index.html");
    EXPECT_EQ(run.status, 0) << run.output;
    for (const std::string& text : { "  " + shop + "/w3c/p3p.xml\n      HTTP status 200",
             "Page policy: " + shop + "/w3c/policy.xml#shop, found through the well-known location",
             "          include " + shop + "/*",
             "  " + shop + "/w3c/policy.xml#shop\n      valid; matches the preferences",
             "  " + ads + "/w3c/broken.xml#b\n      Policy missing required fields",
             std::string("Verdict: embedded-mismatch") })
        EXPECT_NE(run.output.find(text), std::string::npos) << text << "\n" << run.output;
    run = pellucin("validate " + shop + "/index.html --json");
    EXPECT_NE(run.output.find("\"discoveredBy\":\"well-known location\""), std::string::npos) << run.output;
    EXPECT_EQ(pellucin("cache list").output, "") << "validation keeps nothing in the cache";
}

// The compact policy of a page's P3P header, checked and compared with the
// full policy that the check found for the page.
TEST_F(NetworkCommandsTest, CheckShowsTheCompactPolicy)
{
    const std::string html = "<html><body>page</body></html>";
    std::string news = web.site("news.example");
    web.serve(shop + "/agrees.html", html, 200,
        "policyref=\"/w3c/p3p.xml\", CP=\"CAO DSP COR CUR ADMa DEV CONi OUR DEL STP IND PHY ONL COM NAV DEM\"");
    web.serve(shop + "/claims.html", html, 200, "policyref=\"/w3c/p3p.xml\", CP=\"CAO DSP COR cur ADM DEV CON OUR  STP IND PHY ONL COM NAV DEM TST\"");
    web.serve(shop + "/none.html", html);
    web.serve(news + "/", [&](const httplib::Request&, httplib::Response& response) {
        response.set_header("p3p", "CP=\"NOI NID\"");
        response.set_content(html, "text/html");
    });
    web.serve(news + "/empty.html", html, 200, "CP=\"\"");
    std::string pages[] = { shop + "/agrees.html", shop + "/claims.html", shop + "/none.html", news + "/", news + "/empty.html" };
    const std::string expected[] = {
        "\"cp\":{\"tokens\":[\"CAO\",\"DSP\",\"COR\",\"CUR\",\"ADMa\",\"DEV\",\"CONi\",\"OUR\",\"DEL\",\"STP\",\"IND\",\"PHY\",\"ONL\",\"COM\","
        "\"NAV\",\"DEM\"],\"errors\":[],\"agrees\":true,\"missing\":[],\"extra\":[]}}",
        "\"cp\":{\"tokens\":[\"CAO\",\"DSP\",\"COR\",\"cur\",\"ADM\",\"DEV\",\"CON\",\"OUR\",\"STP\",\"IND\",\"PHY\",\"ONL\",\"COM\",\"NAV\","
        "\"DEM\",\"TST\"],\"errors\":[{\"class\":\"invalid-token\",\"token\":\"cur\"}],\"agrees\":false,\"missing\":[\"CUR\",\"CONi\",\"DEL\"],"
        "\"extra\":[\"CON\",\"TST\"]}}",
        "\"cp\":null}",
        // Without a full policy the header is only checked.
        "\"cp\":{\"tokens\":[\"NOI\",\"NID\"],\"errors\":[],\"agrees\":null,\"missing\":[],\"extra\":[]}}",
        "\"cp\":{\"tokens\":[],\"errors\":[{\"class\":\"missing-required\",\"token\":\"access\"},{\"class\":\"missing-required\",\"token\":"
        "\"purpose\"},{\"class\":\"missing-required\",\"token\":\"recipient\"},{\"class\":\"missing-required\",\"token\":\"retention\"},"
        "{\"class\":\"missing-required\",\"token\":\"categories\"}],\"agrees\":null,\"missing\":[],\"extra\":[]}}",
    };
    CommandRun run = pellucin("check " + pages[0] + " " + pages[1] + " " + pages[2] + " " + pages[3] + " " + pages[4] + " --jobs 2 --json");
    EXPECT_EQ(run.status, 0) << run.output;
    std::istringstream lines(run.output);
    std::string line;
    for (size_t i = 0; i < std::size(pages); ++i) {
        ASSERT_TRUE(std::getline(lines, line)) << run.output;
        EXPECT_TRUE(line.starts_with("{\"url\":\"" + pages[i] + "\"")) << line;
        EXPECT_TRUE(line.ends_with(expected[i])) << line;
    }

    run = pellucin("check " + pages[1]);
    EXPECT_NE(run.output.find("Compact policy: CP=\"CAO DSP COR cur ADM DEV CON OUR STP IND PHY ONL COM NAV DEM TST\"\n  invalid-token: cur\n"
                              "  Full policy: does not agree\n    missing: CUR CONi DEL\n    extra: CON TST\n"),
        std::string::npos) << run.output;
    run = pellucin("validate " + news + "/empty.html");
    EXPECT_NE(run.output.find("\nCompact policy: CP=\"\"\n  missing-required: access\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("  missing-required: categories\n  Full policy: none to compare with\n"), std::string::npos) << run.output;
    run = pellucin("validate " + pages[0] + " --json");
    EXPECT_NE(run.output.find("\"errors\":[],\"agrees\":true,"), std::string::npos) << run.output;
    EXPECT_NE(pellucin("validate " + pages[2]).output.find("\nCompact policy: none\n"), std::string::npos);
}

TEST_F(NetworkCommandsTest, CheckAndSubmitWithARuleSetOfTheirOwn)
{
    writeWholeFile(directory.file("strict.xml"),
        "<appel:RULESET xmlns:appel=\"http://www.w3.org/2001/02/APPELv1\" xmlns:p3p=\"http://www.w3.org/2000/12/P3Pv1\">"
        "<appel:RULE behavior=\"block\" description=\"every policy\"><p3p:POLICY/></appel:RULE></appel:RULESET>");
    web.serve(shop + "/index.html", "<html><body></body></html>");
    CommandRun run = pellucin("check " + shop + "/index.html --json --prefs " + quoted(directory.file("strict.xml")));
    EXPECT_NE(run.output.find("\"verdict\":\"unmatched\""), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\"mismatches\":[\"every policy\"]"), std::string::npos) << run.output;
    run = pellucin("submit " + shop + "/order --no --json --prefs " + quoted(directory.file("strict.xml")));
    EXPECT_NE(run.output.find("\"warned\":true,\"cancelled\":true"), std::string::npos) << run.output;
    run = pellucin("check " + shop + "/index.html --json");
    EXPECT_NE(run.output.find("\"verdict\":\"matched\""), std::string::npos) << "for that run only: " << run.output;

    writeWholeFile(directory.file("policy.xml"), "<POLICY/>");
    run = pellucin("check " + shop + "/index.html --prefs " + quoted(directory.file("policy.xml")));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find(directory.file("policy.xml") + " is not an APPEL rule set"), std::string::npos) << run.output;
}

TEST_F(NetworkCommandsTest, TheIndicatorsMenuAndCommands)
{
    std::string bare = web.site("news.example");
    web.serve(bare + "/", "<html><body>no policy</body></html>");
    web.serve(shop + "/", "<html><body>a shop</body></html>");
    CommandRun run = pellucin("check " + bare + "/ --menu");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("    Policy &Summary...  (greyed)\n    Full &Policy...  (greyed)\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("  Return Pellucin to Title Bar  (greyed)\n  &Disable Pellucin\n"), std::string::npos) << run.output;

    run = pellucin("check " + bare + "/ --command 'Full Policy'");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("pellucin: 'Full Policy' is greyed in the indicator's menu now\n"), std::string::npos) << run.output;
    EXPECT_EQ(pellucin("check " + bare + "/ --command 'Fly Away'").status, 2);
    // A command that could not do its work fails in one line.
    run = pellucin("check " + shop + "/ --command 'Clear Cache' --command 'View P3P Source'");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("pellucin: File Download problem" + shop + "/w3c/policy.xml#shop: File Could not be downloaded\n"), std::string::npos)
        << run.output;

    run = pellucin("check " + shop + "/ --command 'Policy Summary' --command 'Disable Pellucin'");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Command: Disable Pellucin\nIndicator: Disabled\n"), std::string::npos) << run.output;
    size_t at = run.output.find("Policy summary: ");
    ASSERT_NE(at, std::string::npos) << run.output;
    std::string summary = run.output.substr(at + 16, run.output.find('\n', at) - at - 16);
    EXPECT_NE(readWholeFile(summary).find("Example Shop"), std::string::npos);
    std::filesystem::remove(summary);

    run = pellucin("check " + shop + "/ --menu");
    EXPECT_NE(run.output.find("Indicator: Disabled\n"), std::string::npos) << "disabling was stored: " << run.output;
    EXPECT_NE(run.output.find("  &Enable Pellucin\n"), std::string::npos) << run.output;
    run = pellucin("check " + shop + "/ --command 'Enable Pellucin'");
    EXPECT_NE(run.output.find("Command: Enable Pellucin\nIndicator: NoPolicy\nIndicator: Checking\nIndicator: Matched\n"), std::string::npos)
        << run.output;
}

// A byte that is not UTF-8 in a URL a site names comes out of the JSON as
// U+FFFD, so that every JSON parser takes the line.
TEST_F(NetworkCommandsTest, JsonIsValidUtf8)
{
    web.serve(shop + "/odd.html", "<html><body>odd</body></html>", 200, "policyref=\"/w3c/\xff.xml\"");
    web.serve(shop + "/w3c/\xff.xml", "<META><POLICY-REFERENCES><POLICY-REF about=\"#odd\"><INCLUDE>/*</INCLUDE></POLICY-REF>"
                                      "</POLICY-REFERENCES></META>");
    web.serve(shop + "/w3c/p3p.xml", "<META><POLICY-REFERENCES></POLICY-REFERENCES></META>");
    for (const char* command : { "check", "validate" }) {
        CommandRun run = pellucin(std::string(command) + " " + shop + "/odd.html --json");
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.output.find('\xff'), std::string::npos) << command << ": " << run.output;
        EXPECT_NE(run.output.find("\"" + shop + "/w3c/\xef\xbf\xbd.xml#odd\""), std::string::npos) << command << ": " << run.output;
    }
}

// A command that did its work keeps its output and status when the cache
// cannot be kept; one that failed prints only its failure.
TEST_F(NetworkCommandsTest, ACacheThatCannotBeSavedIsAWarning)
{
    std::filesystem::create_directories(directory.file("data"));
    writeWholeFile(directory.file("data/cache"), "a file where the cache directory belongs");
    std::string errors;
    CommandRun run = pellucin("lookup " + shop + "/cart --json", &errors);
    EXPECT_EQ(run.status, 0) << run.output << errors;
    EXPECT_EQ(run.output, "{\"url\":\"" + shop + "/cart\",\"method\":\"GET\",\"policy\":\"" + shop + "/w3c/policy.xml#shop\",\"reference\":\"" + shop
            + "/w3c/p3p.xml\"}\n");
    EXPECT_TRUE(errors.starts_with("pellucin: warning: cannot write " + directory.file("data/cache/cacheindex.xml") + ": ")) << errors;

    run = pellucin("lookup http://127.0.0.1:1/ --json", &errors);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.output.starts_with("{\"error\":\"cannot fetch http://127.0.0.1:1/w3c/p3p.xml: ")) << run.output;
    EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
}

// A policy that cannot be evaluated is no reason to let a form go without a
// warning; the command says the form may be sent, as it sends nothing.
TEST_F(NetworkCommandsTest, SubmitWarnsAboutAnInvalidPolicy)
{
    std::string news = web.site("news.example");
    std::string policy = readWholeFile(sourcePath("examples/shop-medium.xml"));
    size_t access = policy.find("<ACCESS>");
    ASSERT_NE(access, std::string::npos);
    policy.erase(access, policy.find("</ACCESS>") + 9 - access);
    web.serve(news + "/w3c/p3p.xml", kReferenceFile);
    web.serve(news + "/w3c/policy.xml", policy);
    CommandRun run = pellucin("submit " + news + "/form --no --json");
    EXPECT_NE(run.output.find("Warning: No privacy policy can be found for this form."), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\"result\":-1,\"warned\":true,\"cancelled\":true"), std::string::npos) << run.output;

    run = pellucin("submit " + shop + "/order");
    EXPECT_NE(run.output.find("Submission: allowed\n"), std::string::npos) << run.output;
}

// Validation fetches each document once and leaves no directory behind.
TEST_F(NetworkCommandsTest, ValidateFetchesOnceAndCleansUp)
{
    web.serve(shop + "/index.html", "<html><body></body></html>");
    CommandRun run = pellucin("validate " + shop + "/index.html");
    EXPECT_NE(run.output.find("valid; matches the preferences"), std::string::npos) << run.output;
    EXPECT_EQ(web.requests(shop + "/w3c/policy.xml"), 1);
    EXPECT_TRUE(std::filesystem::is_empty(directory.file("tmp"))) << "no temporary cache is left";
}

// The demo empties a cache directory only when it made it.
TEST_F(NetworkCommandsTest, TheDemoKeepsACacheItDidNotMake)
{
    std::filesystem::create_directories(directory.file("mine/cache"));
    writeWholeFile(directory.file("mine/cache/notes.txt"), "kept");
    CommandRun run = pellucin("demo --output " + quoted(directory.file("mine")));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "pellucin: " + directory.file("mine/cache") + " was not made by pellucin demo, which empties its cache on "
                          "every run: give --output a new directory\n");
    EXPECT_EQ(readWholeFile(directory.file("mine/cache/notes.txt")), "kept");
}

// One entry of the cache index that is no URL, or an expiry past any
// calendar, does not spoil the listing.
TEST_F(NetworkCommandsTest, CacheListSurvivesOddEntries)
{
    std::filesystem::create_directories(directory.file("data/cache"));
    writeWholeFile(directory.file("data/cache/cacheindex.xml"),
        "<POLICY-CACHE>"
        "<CACHE-ENTRY FILENAME=\"\" EXPIRY=\"9223372036854775807\" URL=\"http://far.example/p3p.xml\"/>"
        "<CACHE-ENTRY FILENAME=\"\" EXPIRY=\"9223372036854775807\" URL=\"no-scheme\"/>"
        "<CACHE-ENTRY FILENAME=\"\" EXPIRY=\"4102488000\" URL=\"http://near.example/p3p.xml\"/>"
        "</POLICY-CACHE>");
    std::string errors;
    CommandRun run = pellucin("cache list", &errors);
    EXPECT_EQ(run.status, 0) << run.output << errors;
    EXPECT_NE(run.output.find("http://far.example/p3p.xml  after 9999  unavailable\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("http://near.example/p3p.xml  2100-01-0"), std::string::npos) << run.output;
    EXPECT_EQ(errors, "pellucin: warning: the cache index holds an entry for 'no-scheme', which is no URL; skipped\n");
}
