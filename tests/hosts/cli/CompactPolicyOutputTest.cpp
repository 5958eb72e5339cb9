// The compact policy of a page's P3P header, as check and validate print it.
#include "tests/hosts/cli/CommandFixture.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <sstream>
#include <string>

class CompactPolicyOutputTest : public CommandTest { };

// The compact policy of a page's P3P header, checked and compared with the
// full policy that the check found for the page.
TEST_F(CompactPolicyOutputTest, CheckShowsTheCompactPolicy)
{
    const std::string html = "<html><body>page</body></html>";
    std::string news = web.site("news.example");
    // Every token of this CP is expected to agree with the full policy that the reference file
    // assigns to the page.
    web.serve(shop + "/agrees.html", html, 200,
        "policyref=\"/w3c/p3p.xml\", CP=\"CAO DSP COR CUR ADMa DEV CONi OUR DEL STP IND PHY ONL COM NAV DEM\"");
    // The double space between OUR and STP is expected to yield no empty token, and the text
    // output at 370 shows the list single-spaced. Lowercase "cur" is reported as invalid-token.
    // Compared with the full policy, CUR, CONi and DEL are missing, and CON and TST are extra.
    web.serve(shop + "/claims.html", html, 200, "policyref=\"/w3c/p3p.xml\", CP=\"CAO DSP COR cur ADM DEV CON OUR  STP IND PHY ONL COM NAV DEM TST\"");
    web.serve(shop + "/none.html", html);
    // The header name is lowercase and carries no policyref, so the tokens are checked but
    // "agrees" stays null for lack of a full policy.
    web.serve(news + "/", [&](const httplib::Request&, httplib::Response& response) {
        response.set_header("p3p", "CP=\"NOI NID\"");
        response.set_content(html, "text/html");
    });
    // An empty CP has no tokens, so each of the five required categories is reported as
    // missing-required.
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
    // With --jobs 2 the pages may be checked concurrently, yet the loop below expects one output
    // line per page, in argument order.
    CommandRun run = pellucin("check " + pages[0] + " " + pages[1] + " " + pages[2] + " " + pages[3] + " " + pages[4] + " --jobs 2 --json");
    EXPECT_EQ(run.status, 0) << run.output;
    std::istringstream lines(run.output);
    std::string line;
    for (size_t i = 0; i < std::size(pages); ++i) {
        // ASSERT ends the test if the output has fewer lines than pages, instead of comparing
        // against an empty line.
        ASSERT_TRUE(std::getline(lines, line)) << run.output;
        EXPECT_TRUE(line.starts_with("{\"url\":\"" + pages[i] + "\"")) << line;
        EXPECT_TRUE(line.ends_with(expected[i])) << line;
    }

    run = pellucin("check " + pages[1]);
    EXPECT_NE(run.output.find("Compact policy: CP=\"CAO DSP COR cur ADM DEV CON OUR STP IND PHY ONL COM NAV DEM TST\"\n  invalid-token: cur\n"
                              "  Full policy: does not agree\n    missing: CUR CONi DEL\n    extra: CON TST\n"),
        std::string::npos) << run.output;
    // validate prints the same compact-policy block as check, and says when there is no full
    // policy to compare with.
    run = pellucin("validate " + news + "/empty.html");
    EXPECT_NE(run.output.find("\nCompact policy: CP=\"\"\n  missing-required: access\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("  missing-required: categories\n  Full policy: none to compare with\n"), std::string::npos) << run.output;
    run = pellucin("validate " + pages[0] + " --json");
    EXPECT_NE(run.output.find("\"errors\":[],\"agrees\":true,"), std::string::npos) << run.output;
    // A page without a P3P header is reported as having no compact policy at all.
    EXPECT_NE(pellucin("validate " + pages[2]).output.find("\nCompact policy: none\n"), std::string::npos);
}
