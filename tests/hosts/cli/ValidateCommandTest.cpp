// pellucin validate: every step of finding and reading a page's policy.
#include "tests/hosts/cli/CommandFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

// Adds nothing to CommandTest; shop, web, directory and pellucin() come from that fixture.
class ValidateCommandTest : public CommandTest { };

TEST_F(ValidateCommandTest, ValidateShowsEveryStepAndEachPolicysMessage)
{
    std::string ads = web.site("ads.example");
    // The shop page embeds an image from ads.example, whose only policy holds an empty ENTITY and
    // so lacks required fields.
    web.serve(shop + "/index.html", "<html><body><img src=\"" + ads + "/pixel.gif\"></body></html>");
    web.serve(ads + "/w3c/p3p.xml", "<META><POLICY-REFERENCES><POLICY-REF about=\"/w3c/broken.xml#b\"><INCLUDE>/*</INCLUDE>"
                                    "</POLICY-REF></POLICY-REFERENCES></META>");
    web.serve(ads + "/w3c/broken.xml", "<POLICY name=\"b\"><ENTITY/></POLICY>");
    CommandRun run = pellucin("validate " + shop + "/index.html");
    EXPECT_EQ(run.status, 0) << run.output;
    // Each text may appear anywhere in the output, but its indentation and line breaks must match
    // exactly; the verdict says the page matches while an embedded resource does not.
    for (const std::string& text : { "  " + shop + "/w3c/p3p.xml\n      HTTP status 200",
             "Page policy: " + shop + "/w3c/policy.xml#shop, found through the well-known location",
             "          include " + shop + "/*",
             "  " + shop + "/w3c/policy.xml#shop\n      valid; matches the preferences",
             "  " + ads + "/w3c/broken.xml#b\n      Policy missing required fields",
             std::string("Verdict: embedded-mismatch") })
        EXPECT_NE(run.output.find(text), std::string::npos) << text << "\n" << run.output;
    run = pellucin("validate " + shop + "/index.html --json");
    // The JSON form reports how the page policy was found, under discoveredBy.
    EXPECT_NE(run.output.find("\"discoveredBy\":\"well-known location\""), std::string::npos) << run.output;
    EXPECT_EQ(pellucin("cache list").output, "") << "validation keeps nothing in the cache";
}

// Validation fetches each document once and leaves no directory behind.
TEST_F(ValidateCommandTest, ValidateFetchesOnceAndCleansUp)
{
    // A page with nothing embedded leaves only the shop's own reference file and policy to fetch.
    web.serve(shop + "/index.html", "<html><body></body></html>");
    CommandRun run = pellucin("validate " + shop + "/index.html");
    EXPECT_NE(run.output.find("valid; matches the preferences"), std::string::npos) << run.output;
    // The server counts every request, so a second fetch of the policy during validation would
    // show here as 2.
    EXPECT_EQ(web.requests(shop + "/w3c/policy.xml"), 1);
    // is_empty requires the tmp directory to exist, and then that nothing remains in it after the
    // run.
    EXPECT_TRUE(std::filesystem::is_empty(directory.file("tmp"))) << "no temporary cache is left";
}
