// pellucin evaluate of a policy on the web, through the cache.
#include "tests/hosts/cli/CommandFixture.h"

#include <gtest/gtest.h>

#include <string>

class EvaluateCommandTest : public CommandTest { };

TEST_F(EvaluateCommandTest, EvaluateFetchesOnceThroughTheCache)
{
    // Both runs use the same data directory, so the second finds the policy already cached.
    for (int i = 0; i < 2; ++i) {
        CommandRun run = pellucin("evaluate " + shop + "/w3c/policy.xml#shop");
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("Result: Matched"), std::string::npos) << run.output;
    }
    // The request count on the test web shows whether the second run fetched again.
    EXPECT_EQ(web.requests(shop + "/w3c/policy.xml"), 1) << "the second run reads the cache";
    CommandRun list = pellucin("cache list");
    EXPECT_NE(list.output.find(shop + "/w3c/policy.xml  "), std::string::npos) << list.output;
    // After cache clear the list is empty, and the next evaluate must fetch again, raising the
    // count to 2.
    pellucin("cache clear");
    EXPECT_EQ(pellucin("cache list").output, "");
    pellucin("evaluate " + shop + "/w3c/policy.xml#shop");
    EXPECT_EQ(web.requests(shop + "/w3c/policy.xml"), 2);
}

TEST_F(EvaluateCommandTest, FailedFetchesSaySo)
{
    // A 404 is reported as a JSON error object with exit status 1.
    CommandRun run = pellucin("evaluate " + shop + "/missing.xml --json");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("{\"error\":\"cannot fetch " + shop + "/missing.xml: HTTP status 404\"}"), std::string::npos) << run.output;
    // The failure itself is cached: the second run reports the policy as unavailable at the last
    // try, and the request count stays at 1.
    run = pellucin("evaluate " + shop + "/missing.xml");
    EXPECT_NE(run.output.find("it was unavailable at the last try"), std::string::npos) << run.output;
    EXPECT_EQ(web.requests(shop + "/missing.xml"), 1);
}

// A policy from the web names a local file as its schema: nothing local is
// read.
TEST_F(EvaluateCommandTest, AWebPolicyNeverReadsALocalFile)
{
    std::string secret = directory.file("schema.xml");
    writeWholeFile(secret, "<DATASCHEMA><DATA-DEF name=\"x\"><CATEGORIES><online/></CATEGORIES></DATA-DEF></DATASCHEMA>");
    web.serve(shop + "/local.xml",
        "<POLICY name=\"p\"><ENTITY><DATA-GROUP><DATA ref=\"#business.name\">E</DATA></DATA-GROUP></ENTITY><ACCESS><nonident/></ACCESS>"
        "<STATEMENT><PURPOSE><current/></PURPOSE><RECIPIENT><ours/></RECIPIENT><RETENTION><no-retention/></RETENTION>"
        "<DATA-GROUP base=\"file://localhost" + secret + "\"><DATA ref=\"#x\"/></DATA-GROUP></STATEMENT></POLICY>");
    // The run is expected to fail with status 1 instead of reading the schema from the local file.
    CommandRun run = pellucin("evaluate " + shop + "/local.xml");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("Can not download the the policy url : file://localhost" + secret), std::string::npos) << run.output;
}
