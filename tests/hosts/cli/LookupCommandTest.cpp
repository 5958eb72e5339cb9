// pellucin lookup: which policy covers a URL, and which file said so.
#include "tests/hosts/cli/CommandFixture.h"

#include <gtest/gtest.h>

#include <string>

// Adds nothing to CommandTest: shop, web, pellucin() and the served reference and policy files
// used below come from that fixture.
class LookupCommandTest : public CommandTest { };

TEST_F(LookupCommandTest, LookupNamesThePolicyAndItsReferenceFile)
{
    // With --json the answer is one JSON object on one line, so the whole output, its final
    // newline included, can be compared exactly.
    CommandRun run = pellucin("lookup " + shop + "/cart?id=1 --json");
    EXPECT_EQ(run.status, 0) << run.output;
    // No method was given, and GET is reported; the policy keeps its #shop fragment, while the
    // reference is the site's well-known /w3c/p3p.xml.
    EXPECT_EQ(run.output, "{\"url\":\"" + shop + "/cart?id=1\",\"method\":\"GET\",\"policy\":\"" + shop
            + "/w3c/policy.xml#shop\",\"reference\":\"" + shop + "/w3c/p3p.xml\"}\n");
    // The next run, which finds the first one's failure in the cache, gives
    // the same answer.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // news.example serves no reference file, yet the lookup still succeeds with status 0,
        // reporting empty policy and reference strings.
        run = pellucin("lookup " + web.site("news.example") + "/ --json");
        EXPECT_EQ(run.status, 0) << "a site without a reference file has no policy: " << run.output;
        EXPECT_NE(run.output.find("\"policy\":\"\",\"reference\":\"\""), std::string::npos) << run.output;
        // Nothing answers on port 1 of the loopback address, so the fetch of the well-known file
        // fails; the command exits with 1 and names the file it tried.
        run = pellucin("lookup http://127.0.0.1:1/");
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.output.find("pellucin: cannot fetch http://127.0.0.1:1/w3c/p3p.xml: Failed to connect"), std::string::npos) << run.output;
    }
}

// The files that a HINT or a P3P header named and that could not be had are
// named with their causes.
TEST_F(LookupCommandTest, LookupAndValidateNameTheFilesThatFailed)
{
    std::string ads = web.site("ads.example");
    web.serve(ads + "/w3c/p3p.xml",
        "<META><POLICY-REFERENCES><HINT scope=\"" + ads + "\" path=\"/w3c/hinted.xml\"/>"
        "<POLICY-REF about=\"/w3c/policy.xml#ads\"><INCLUDE>/covered/*</INCLUDE></POLICY-REF></POLICY-REFERENCES></META>",
        200, "policyref=\"/w3c/named.xml\"");
    // named.xml is fetched successfully but holds HTML, so it is refused as a reference file
    // rather than as a fetch failure.
    web.serve(ads + "/w3c/named.xml", "<html><body>not here<br></body></html>");
    std::string errors;
    CommandRun run = pellucin("lookup " + ads + "/other --json", &errors);
    EXPECT_EQ(run.status, 0) << run.output << errors;
    EXPECT_NE(run.output.find("\"policy\":\"\""), std::string::npos) << run.output;
    EXPECT_NE(errors.find("pellucin: warning: cannot fetch " + ads + "/w3c/hinted.xml: HTTP status 404\n"), std::string::npos) << errors;
    EXPECT_NE(errors.find("pellucin: warning: cannot use " + ads + "/w3c/named.xml: it is not an XML document\n"), std::string::npos) << errors;

    // validate reaches ads.example through the image on the shop's page, and lists the same two
    // failures together, the HINT's file before the header's.
    web.serve(shop + "/index.html", "<html><body><img src=\"" + ads + "/other\"></body></html>");
    run = pellucin("validate " + shop + "/index.html");
    EXPECT_NE(run.output.find("Documents that could not be had:\n  cannot fetch " + ads + "/w3c/hinted.xml: HTTP status 404\n"
                  "  cannot use " + ads + "/w3c/named.xml: it is not an XML document\n"),
        std::string::npos) << run.output;
}

TEST_F(LookupCommandTest, LookupAndEvaluateOverHttps)
{
    // The secure site gets the same reference file and policy as the shop, so lookup and evaluate
    // should give the shop's answers there too.
    std::string secure = web.site(TestWeb::kSecureSite);
    web.serve(secure + "/w3c/p3p.xml", kReferenceFile);
    web.serve(secure + "/w3c/policy.xml", readWholeFile(sourcePath("examples/shop-medium.xml")));
    // Without --json, lookup prints a "Policy:" line instead of a JSON object.
    CommandRun run = pellucin("lookup " + secure + "/basket");
    EXPECT_NE(run.output.find("Policy: " + secure + "/w3c/policy.xml#shop"), std::string::npos) << run.output;
    // evaluate takes the policy URL with its fragment; shop-medium.xml matches the fixture's
    // preferences.
    run = pellucin("evaluate " + secure + "/w3c/policy.xml#shop");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Result: Matched"), std::string::npos) << run.output;
}

// A reference file with more patterns than the bound is refused, by name.
TEST_F(LookupCommandTest, LookupRefusesAPatternBomb)
{
    std::string evil = web.site("evil.example");
    // 10001 INCLUDE patterns, one past the bound of 10000 named in the error; each is numbered, so
    // all of them are distinct.
    std::string refs = "<META><POLICY-REFERENCES><POLICY-REF about=\"#p\">"
        + repeated(10001, [](int i) { return "<INCLUDE>/*x" + std::to_string(i) + "*</INCLUDE>"; }) + "</POLICY-REF></POLICY-REFERENCES></META>";
    web.serve(evil + "/w3c/p3p.xml", refs);
    CommandRun run = pellucin("lookup " + evil + "/a.png");
    // The whole file is refused, not only the extra pattern: the command fails with status 1 and
    // names the file.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("cannot use " + evil + "/w3c/p3p.xml: it has more than 10000 INCLUDE"), std::string::npos) << run.output;
}
