// pellucin submit: the form check before a POST leaves.
#include "tests/hosts/cli/CommandFixture.h"

#include <gtest/gtest.h>

#include <string>

// Adds nothing to CommandTest; shop, web and pellucin() come from that fixture.
class SubmitCommandTest : public CommandTest { };

TEST_F(SubmitCommandTest, SubmitWarnsBeforeAFormGoesToAMismatchingSite)
{
    std::string ads = web.site("ads.example");
    // ads.example's reference covers every path for POST only, so its tracker-mismatch policy
    // applies to the form post below.
    web.serve(ads + "/w3c/p3p.xml", "<META><POLICY-REFERENCES><POLICY-REF about=\"/w3c/policy.xml#ads\"><INCLUDE>/*</INCLUDE>"
                                    "<METHOD>POST</METHOD></POLICY-REF></POLICY-REFERENCES></META>");
    web.serve(ads + "/w3c/policy.xml", readWholeFile(sourcePath("examples/tracker-mismatch.xml")));

    // The shop's policy matches: no warning, result 0 and an empty list of mismatches.
    CommandRun run = pellucin("submit " + shop + "/order --json");
    EXPECT_EQ(run.output, "{\"url\":\"" + shop + "/order\",\"policy\":\"" + shop
            + "/w3c/policy.xml#shop\",\"result\":0,\"warned\":false,\"cancelled\":false,\"mismatches\":[]}\n");

    // --no answers the warning with cancel, so the form is reported cancelled; the warning text
    // names the host the form goes to.
    run = pellucin("submit " + ads + "/signup --no --json");
    EXPECT_NE(run.output.find("Warning: The privacy policy of this form does not match your preferences.\nThis form is sent to ads.example.\n"),
        std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\"warned\":true,\"cancelled\":true,\"mismatches\":[\""), std::string::npos) << run.output;

    // --yes sends after the warning, and --this-site stores news.example, so a later submit to any
    // other path of that site is not prompted.
    run = pellucin("submit " + web.site("news.example") + "/form --yes --this-site");
    EXPECT_NE(run.output.find("Warning: No privacy policy can be found for this form."), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Submission: allowed after the warning"), std::string::npos) << run.output;
    run = pellucin("submit " + web.site("news.example") + "/other --json");
    EXPECT_NE(run.output.find("\"warned\":false"), std::string::npos) << "the site is now a no-prompt site: " << run.output;
}

// A policy that cannot be evaluated is no reason to let a form go without a
// warning; the command says the form may be sent, as it sends nothing.
TEST_F(SubmitCommandTest, SubmitWarnsAboutAnInvalidPolicy)
{
    std::string news = web.site("news.example");
    std::string policy = readWholeFile(sourcePath("examples/shop-medium.xml"));
    size_t access = policy.find("<ACCESS>");
    ASSERT_NE(access, std::string::npos);
    // The erased span runs from <ACCESS> to the end of </ACCESS>, whose 9 characters are added,
    // leaving a policy without a required element.
    policy.erase(access, policy.find("</ACCESS>") + 9 - access);
    web.serve(news + "/w3c/p3p.xml", kReferenceFile);
    web.serve(news + "/w3c/policy.xml", policy);
    // An invalid policy gets the same warning as a missing one, with result -1; --no then cancels.
    CommandRun run = pellucin("submit " + news + "/form --no --json");
    EXPECT_NE(run.output.find("Warning: No privacy policy can be found for this form."), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\"result\":-1,\"warned\":true,\"cancelled\":true"), std::string::npos) << run.output;

    // The shop's matching policy lets the form go without any warning, so no --yes or --no is
    // needed.
    run = pellucin("submit " + shop + "/order");
    EXPECT_NE(run.output.find("Submission: allowed\n"), std::string::npos) << run.output;
}
