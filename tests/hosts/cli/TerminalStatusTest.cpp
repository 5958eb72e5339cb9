// The status window of a headless window: its menu and commands.
#include "tests/hosts/cli/CommandFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

// Adds nothing to CommandTest; shop, web and pellucin() come from that fixture.
class TerminalStatusTest : public CommandTest { };

TEST_F(TerminalStatusTest, TheIndicatorsMenuAndCommands)
{
    // news.example gets a page but no reference file, so its indicator has no policy and both
    // policy items are greyed.
    std::string bare = web.site("news.example");
    web.serve(bare + "/", "<html><body>no policy</body></html>");
    web.serve(shop + "/", "<html><body>a shop</body></html>");
    // --menu prints the indicator's menu with each access key marked by &, and greyed items
    // tagged.
    CommandRun run = pellucin("check " + bare + "/ --menu");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("    Policy &Summary...  (greyed)\n    Full &Policy...  (greyed)\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("  Return Pellucin to Title Bar  (greyed)\n  ----\n  &Disable Pellucin\n"), std::string::npos) << run.output;

    // A greyed command fails with status 1, while an unknown command name fails with status 2.
    run = pellucin("check " + bare + "/ --command 'Full Policy'");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("pellucin: 'Full Policy' is greyed in the indicator's menu now\n"), std::string::npos) << run.output;
    EXPECT_EQ(pellucin("check " + bare + "/ --command 'Fly Away'").status, 2);
    // A command that could not do its work fails in one line.
    run = pellucin("check " + shop + "/ --command 'Clear Cache' --command 'View P3P Source'");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("pellucin: File Download problem" + shop + "/w3c/policy.xml#shop: File Could not be downloaded\n"), std::string::npos)
        << run.output;

    // Commands run in the order given; Policy Summary writes the summary to a file whose path
    // follows "Policy summary: " in the output.
    run = pellucin("check " + shop + "/ --command 'Policy Summary' --command 'Disable Pellucin'");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Command: Disable Pellucin\nIndicator: Disabled\n"), std::string::npos) << run.output;
    size_t at = run.output.find("Policy summary: ");
    ASSERT_NE(at, std::string::npos) << run.output;
    // 16 is the length of "Policy summary: ", so the path runs from just after it to the end of
    // that line.
    std::string summary = run.output.substr(at + 16, run.output.find('\n', at) - at - 16);
    EXPECT_NE(readWholeFile(summary).find("Example Shop"), std::string::npos);
    // The summary file is removed so that nothing of this run is left behind.
    std::filesystem::remove(summary);

    // A new process still shows Disabled, so the Disable command was stored in the settings.
    run = pellucin("check " + shop + "/ --menu");
    EXPECT_NE(run.output.find("Indicator: Disabled\n"), std::string::npos) << "disabling was stored: " << run.output;
    EXPECT_NE(run.output.find("  &Enable Pellucin\n"), std::string::npos) << run.output;
    run = pellucin("check " + shop + "/ --command 'Enable Pellucin'");
    // Enabling runs a fresh check, which the indicator follows from NoPolicy through Checking to
    // Matched.
    EXPECT_NE(run.output.find("Command: Enable Pellucin\nIndicator: NoPolicy\nIndicator: Checking\nIndicator: Matched\n"), std::string::npos)
        << run.output;
}
