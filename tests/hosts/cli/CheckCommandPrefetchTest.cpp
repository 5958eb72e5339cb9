// pellucin check of a new site on a web where every fetch waits: the site's
// reference file is asked for while the page loads.
#include "tests/hosts/cli/CommandFixture.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>

// Adds nothing to CommandTest; it gives this timing test its own suite name.
class CheckCommandPrefetchTest : public CommandTest { };

TEST_F(CheckCommandPrefetchTest, ANewSitesReferenceFileIsAskedForWhileThePageLoads)
{
    using namespace std::chrono_literals;
    using Clock = std::chrono::steady_clock;
    // Each handler sleeps two round trips, one for the connection and one for the answer, so the
    // three fetches run in sequence only if they wait for each other.
    constexpr auto kRoundTrip = 150ms;
    struct Span {
        Clock::time_point asked, answered;
    };
    std::mutex mutex;
    // The server runs its handlers on threads of its own, so every write and read of spans takes
    // the mutex.
    std::map<std::string, Span> spans;
    // Each fetch opens a connection of its own: a round trip before the
    // request, one for the answer.
    auto delayed = [&](const std::string& path, const std::string& body, const char* type) {
        // path, body and type are captured by value because the handler runs after delayed
        // returns; mutex and spans live until the test ends.
        web.serve(shop + path, [&, path, body, type](const httplib::Request&, httplib::Response& response) {
            Clock::time_point asked = Clock::now();
            std::this_thread::sleep_for(2 * kRoundTrip);
            response.set_content(body, type);
            std::lock_guard<std::mutex> lock(mutex);
            spans[path] = { asked, Clock::now() };
        });
    };
    delayed("/page.html", "<html><body>shop</body></html>", "text/html");
    delayed("/w3c/p3p.xml", kReferenceFile, "text/xml");
    delayed("/w3c/policy.xml", readWholeFile(sourcePath("examples/shop-medium.xml")), "text/xml");
    CommandRun run = pellucin("check " + shop + "/page.html --json");
    EXPECT_NE(run.output.find("\"verdict\":\"matched\""), std::string::npos) << run.output;
    for (const char* path : { "/page.html", "/w3c/p3p.xml", "/w3c/policy.xml" })
        EXPECT_EQ(web.requests(shop + path), 1) << path;
    std::lock_guard<std::mutex> lock(mutex);
    // The reference file was asked for before the page's answer came, so it was fetched in
    // parallel with the page and not after it.
    EXPECT_LT(spans["/w3c/p3p.xml"].asked, spans["/page.html"].answered) << "the reference file comes with the page";
    // The policy request comes within one round trip of the page's answer.
    EXPECT_LT(spans["/w3c/policy.xml"].asked, spans["/page.html"].answered + kRoundTrip) << "and the policy right after it";
    size_t at = run.output.find("\"elapsedMs\":");
    ASSERT_NE(at, std::string::npos) << run.output;
    // 12 is the length of "elapsedMs": so the substring is the number up to the next comma; it is
    // printed only for a reader of the log.
    std::printf("cold check at a round trip of %lld ms: %s ms\n", static_cast<long long>(kRoundTrip.count()),
        run.output.substr(at + 12, run.output.find(',', at) - at - 12).c_str());
}
