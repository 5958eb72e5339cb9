// pellucin demo: the demo web.
#include "tests/hosts/cli/CommandFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

class DemoCommandTest : public CommandTest { };

TEST_F(DemoCommandTest, TheDemoWeb)
{
    // The demo builds its web and cache inside the --output directory.
    CommandRun run = pellucin("demo --output " + quoted(directory.file("demo")));
    EXPECT_EQ(run.status, 0) << run.output;
    // Rows are matched as substrings, so the column padding inside each string is part of what is
    // checked.
    for (const char* row : { "www.shop.example           matched            Matched",
             "www.news.example           embedded-mismatch  EmbeddedMismatch ",
             "ads.example                unmatched          UnMatchedCookie   a cookie whose policy does not match",
             "ads.example                unmatched          UnMatched",
             "www.staging.example        unknown            NoPolicy",
             "www.plain.example          unknown            NoPolicy",
             "www.header.example         matched            Matched",
             "www.link.example           matched            Matched",
             "A form sent to ads.example: warned (The privacy policy of this form does not match your preferences.) and cancelled" })
        EXPECT_NE(run.output.find(row), std::string::npos) << row << "\n" << run.output;
    // A summary page is written for each demo site under summaries/.
    EXPECT_TRUE(std::filesystem::exists(directory.file("demo/summaries/www.shop.example.html")));
    // A second run into the same directory must succeed, emptying and reusing the cache the first
    // run made.
    run = pellucin("demo --output " + quoted(directory.file("demo")));
    EXPECT_EQ(run.status, 0) << "the cache the demo made is emptied and used again: " << run.output;
}

// The demo empties a cache directory only when it made it.
TEST_F(DemoCommandTest, TheDemoKeepsACacheItDidNotMake)
{
    // A cache directory holding a file the demo did not write.
    std::filesystem::create_directories(directory.file("mine/cache"));
    writeWholeFile(directory.file("mine/cache/notes.txt"), "kept");
    CommandRun run = pellucin("demo --output " + quoted(directory.file("mine")));
    // The demo refuses with status 1 and this exact message, and the foreign file is left
    // untouched.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "pellucin: " + directory.file("mine/cache") + " was not made by pellucin demo, which empties its cache on "
                          "every run: give --output a new directory\n");
    EXPECT_EQ(readWholeFile(directory.file("mine/cache/notes.txt")), "kept");
}
