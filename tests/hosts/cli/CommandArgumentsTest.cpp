// The arguments several commands share.
#include "tests/hosts/cli/CommandFixture.h"

#include <gtest/gtest.h>

#include <string>

class CommandArgumentsTest : public CommandTest { };

TEST_F(CommandArgumentsTest, CheckAndSubmitWithARuleSetOfTheirOwn)
{
    // One block rule whose description, "every policy", is the text the check is expected to
    // report in its mismatches list when judging the shop policy.
    writeWholeFile(directory.file("strict.xml"),
        "<appel:RULESET xmlns:appel=\"http://www.w3.org/2001/02/APPELv1\" xmlns:p3p=\"http://www.w3.org/2000/12/P3Pv1\">"
        "<appel:RULE behavior=\"block\" description=\"every policy\"><p3p:POLICY/></appel:RULE></appel:RULESET>");
    web.serve(shop + "/index.html", "<html><body></body></html>");
    CommandRun run = pellucin("check " + shop + "/index.html --json --prefs " + quoted(directory.file("strict.xml")));
    EXPECT_NE(run.output.find("\"verdict\":\"unmatched\""), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\"mismatches\":[\"every policy\"]"), std::string::npos) << run.output;
    // The same rule set also governs a form submission: the run is expected to warn, and with --no
    // to end cancelled.
    run = pellucin("submit " + shop + "/order --no --json --prefs " + quoted(directory.file("strict.xml")));
    EXPECT_NE(run.output.find("\"warned\":true,\"cancelled\":true"), std::string::npos) << run.output;
    // Without --prefs the same page is expected to match, so a rule set given to an earlier run
    // must not persist in the data directory.
    run = pellucin("check " + shop + "/index.html --json");
    EXPECT_NE(run.output.find("\"verdict\":\"matched\""), std::string::npos) << "for that run only: " << run.output;

    // A bare POLICY document is well-formed XML but not an APPEL rule set; the run is expected to
    // fail with status 1 and name the file.
    writeWholeFile(directory.file("policy.xml"), "<POLICY/>");
    run = pellucin("check " + shop + "/index.html --prefs " + quoted(directory.file("policy.xml")));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find(directory.file("policy.xml") + " is not an APPEL rule set"), std::string::npos) << run.output;
}

// Every batch takes --jobs alike: one bound, one message.
TEST_F(CommandArgumentsTest, JobsTakeOneBoundInEveryBatch)
{
    for (const std::string& command : { "check " + shop + "/a.html " + shop + "/b.html", std::string("archive ") + quoted(directory.file("none.warc")) }) {
        // The quotes are shell quoting, so the program receives " 4" and an empty word. 0 and 1025
        // lie just outside the range; the others are not plain decimal numbers.
        for (const char* jobs : { "0", "1025", "4x", "-1", "' 4'", "''", "0x10" }) {
            CommandRun run = pellucin(command + " --jobs " + jobs);
            // The archive file does not exist, so the bound must be checked before the file is
            // opened, for the same status 2 and message.
            EXPECT_EQ(run.status, 2) << command << " --jobs " << jobs;
            EXPECT_NE(run.output.find("--jobs takes a number from 1 to 1024"), std::string::npos) << command << " --jobs " << jobs << ": " << run.output;
        }
    }
}
