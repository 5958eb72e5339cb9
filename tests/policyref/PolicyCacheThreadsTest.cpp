#include "tests/policyref/PolicyCacheFixture.h"

#include "VezizEvuvo/XmlNode.h"

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

// Several check threads load the same reference files and evaluate the same
// policies while another thread keeps clearing the cache: every answer is
// either the right one or none, and nothing breaks.
TEST_F(PolicyCacheTest, ConcurrentLoadsLookupsEvaluationsAndClears)
{
    std::ifstream stream(sourcePath("examples/shop-medium.xml"));
    std::stringstream policy;
    policy << stream.rdbuf();
    std::vector<std::string> sites = { web.site("shop.example"), web.site("news.example"), web.site("ads.example") };
    for (const std::string& site : sites) {
        web.serve(site + "/w3c/p3p.xml",
            "<META><POLICY-REFERENCES><POLICY-REF about=\"/w3c/policy.xml#shop\"><INCLUDE>/*</INCLUDE></POLICY-REF>"
            "</POLICY-REFERENCES></META>");
        web.serve(site + "/w3c/policy.xml", policy.str());
    }

    std::atomic<bool> running { true };
    std::atomic<int> wrong { 0 };
    std::atomic<int> matched { 0 };
    std::vector<std::thread> checkers;
    for (int t = 0; t < 4; ++t) {
        checkers.emplace_back([&, t] {
            for (int i = 0; i < 15; ++i) {
                const std::string& site = sites[static_cast<size_t>(t + i) % sites.size()];
                cache().loadReferenceFile(GURL(GString(site + "/w3c/p3p.xml")));
                GURL found = cache().lookupPolicy(GURL(GString(site + "/page")), "GET");
                if (!found.isEmpty() && found.text() != GString(site + "/w3c/policy.xml#shop"))
                    ++wrong;
                P3PMatchRecord record(GURL(GString(site + "/page")));
                PolicyCache::Evaluation result = cache().evaluatePolicy(GURL(GString(site + "/w3c/policy.xml#shop")), record);
                bool cleared = result == PolicyCache::Evaluation::Unavailable || result == PolicyCache::Evaluation::NoPolicy;
                if (result == PolicyCache::Evaluation::Evaluated && record.mismatches.count() == 0 && record.match == P3PMatchRecord::Matched)
                    ++matched;
                else if (!cleared)
                    ++wrong;
            }
        });
    }
    std::thread clearer([&] {
        while (running) {
            cache().clearCache();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    for (std::thread& checker : checkers)
        checker.join();
    running = false;
    clearer.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(matched, 0);
}
