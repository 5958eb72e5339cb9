// The policy cache as the commands keep, list and clear it.
#include "tests/hosts/cli/CommandFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

class CacheCommandTest : public CommandTest { };

// One entry of the cache index that is no URL, or an expiry past any
// calendar, does not spoil the listing.
TEST_F(CacheCommandTest, CacheListSurvivesOddEntries)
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

// A damaged index is kept aside with a warning, not emptied by the next
// command.
TEST_F(CacheCommandTest, ADamagedIndexIsKeptAsideWithAWarning)
{
    EXPECT_EQ(pellucin("evaluate " + shop + "/w3c/policy.xml#shop").status, 0);
    std::string index = directory.file("data/cache/cacheindex.xml");
    std::string damaged = readWholeFile(index) + "\x1b";
    writeWholeFile(index, damaged);
    CommandRun run = pellucin("cache list");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "pellucin: warning: the policy cache index " + index + " was damaged; it is kept as " + index
            + ".damaged and the cache starts over\n");
    EXPECT_EQ(readWholeFile(index + ".damaged"), damaged);
}

// A cache that cannot be written: clear says why and exits 1, the entries
// stay listed; a download that cannot be kept serves its run and says so.
TEST_F(CacheCommandTest, AReadOnlyCacheSaysWhatItCouldNotDo)
{
    EXPECT_EQ(pellucin("evaluate " + shop + "/w3c/policy.xml#shop").status, 0);
    std::string cache = directory.file("data/cache");
    WriteProtected readOnly(cache);
    if (!readOnly.holds())
        GTEST_SKIP() << "this file system cannot protect " << cache;
    CommandRun run = pellucin("cache clear");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_TRUE(run.output.starts_with("pellucin: cannot clear the policy cache " + cache + ": cannot remove " + cache + "/")) << run.output;
    EXPECT_EQ(run.output.find("empty"), std::string::npos) << run.output;
    run = pellucin("cache list");
    EXPECT_NE(run.output.find(shop + "/w3c/policy.xml  "), std::string::npos) << run.output;

    std::string ads = web.site("ads.example");
    web.serve(ads + "/w3c/p3p.xml", kReferenceFile);
    run = pellucin("lookup " + ads + "/page");
    EXPECT_NE(run.output.find("Policy: " + ads + "/w3c/policy.xml#shop"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("pellucin: warning: cannot keep " + ads + "/w3c/p3p.xml in the policy cache: cannot write " + cache + "/temp"),
        std::string::npos) << run.output;
    EXPECT_NE(run.output.find("; it is used for this run only\n"), std::string::npos) << run.output;
}

// A header naming a file with bytes XML cannot carry leaves an index that
// every later command reads, with that URL percent-encoded.
TEST_F(CacheCommandTest, UnusualBytesInAUrlKeepTheIndexReadable)
{
    web.serve(shop + "/w3c/p3p.xml", kReferenceFile, 200, "policyref=\"/w3c/\xff\xfe\x1brefs.xml\"");
    EXPECT_EQ(pellucin("evaluate " + shop + "/w3c/policy.xml#shop").status, 0);
    CommandRun run = pellucin("lookup " + shop + "/cart");
    EXPECT_EQ(run.status, 0) << run.output;
    for (int i = 0; i < 2; ++i) {
        run = pellucin("cache list");
        EXPECT_EQ(run.status, 0) << run.output;
        for (const std::string& url : { shop + "/w3c/p3p.xml  ", shop + "/w3c/policy.xml  ", shop + "/w3c/%FF%FE%1Brefs.xml  " })
            EXPECT_NE(run.output.find(url), std::string::npos) << url << "\n" << run.output;
    }
    EXPECT_EQ(run.output.find("warning"), std::string::npos) << run.output;
    run = pellucin("lookup " + shop + "/cart");
    EXPECT_NE(run.output.find("Policy: " + shop + "/w3c/policy.xml#shop"), std::string::npos) << run.output;
    EXPECT_EQ(web.requests(shop + "/w3c/p3p.xml"), 1) << "later runs read the cache";
}

// A command that did its work keeps its output and status when the cache
// cannot be kept; one that failed prints only its failure.
TEST_F(CacheCommandTest, ACacheThatCannotBeSavedIsAWarning)
{
    std::filesystem::create_directories(directory.file("data"));
    writeWholeFile(directory.file("data/cache"), "a file where the cache directory belongs");
    std::string errors;
    CommandRun run = pellucin("lookup " + shop + "/cart --json", &errors);
    EXPECT_EQ(run.status, 0) << run.output << errors;
    EXPECT_EQ(run.output, "{\"url\":\"" + shop + "/cart\",\"method\":\"GET\",\"policy\":\"" + shop + "/w3c/policy.xml#shop\",\"reference\":\"" + shop
            + "/w3c/p3p.xml\"}\n");
    EXPECT_NE(errors.find("pellucin: warning: cannot open the lock file " + directory.file("data/cache/cacheindex.lock") + ": Not a directory"),
        std::string::npos) << errors;

    run = pellucin("lookup http://127.0.0.1:1/ --json", &errors);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.output.starts_with("{\"error\":\"cannot fetch http://127.0.0.1:1/w3c/p3p.xml: ")) << run.output;
    EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
}
