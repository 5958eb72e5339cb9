/*
 * Tests CurlHttpClient against LatencyWeb, a local server with an adjustable round-trip delay that
 * counts connections and answers. Two host names resolve to it, so reuse of a connection per host
 * can be observed.
 */
#include "bench/LatencyWeb.h"
#include "fetch/HttpFetch.h"
#include "platform/linux/CurlHttpClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Answers every path with a document naming that path, so each body shows which request it
// answers.
LatencyWeb::Answer echo(const std::string& path)
{
    return { 200, "text/xml", "<doc path=\"" + path + "\"/>", "" };
}

class CurlHttpClientTest : public testing::Test {
protected:
    HttpResponse get(const std::string& host, const std::string& path)
    {
        return client.transfer("http://" + host + ":" + std::to_string(web.port()) + path, true, 1 << 20, 10s)->perform();
    }

    // Declared before the client, so the server's port exists when the client's resolve entries
    // are built.
    LatencyWeb web { 20ms, echo };
    CurlHttpClient client { HttpFetch::kUserAgent,
        { "near.example:" + std::to_string(web.port()) + ":127.0.0.1", "other.example:" + std::to_string(web.port()) + ":127.0.0.1" } };
};

}

// Each new connection costs a round trip: the documents of a host come one
// after the other on the connection the first opened, whoever asks between.
TEST_F(CurlHttpClientTest, TheNextDocumentOfAHostComesOnTheSameConnection)
{
    struct Case {
        const char* host;
        const char* path;
        size_t connections;
    } cases[] = {
        { "near.example", "/w3c/p3p.xml", 1 },
        { "near.example", "/w3c/policy.xml", 1 },
        { "other.example", "/w3c/p3p.xml", 2 },
        { "near.example", "/page.html", 2 },
        { "other.example", "/w3c/policy.xml", 2 },
    };
    // The count goes 1, 1, 2, 2, 2: other.example opens the second connection, and near.example's
    // later request goes back to its first.
    for (const Case& c : cases) {
        HttpResponse response = get(c.host, c.path);
        EXPECT_TRUE(response.answered) << c.host << c.path << ": " << response.failure;
        EXPECT_EQ(response.body, std::string("<doc path=\"") + c.path + "\"/>");
        EXPECT_EQ(web.connections(), c.connections) << c.host << c.path;
    }
    EXPECT_EQ(web.answers(), std::size(cases));
}

// An abort still ends a wait at once when the transfer waits on a kept
// connection, and that connection, cut mid-answer, is not used again.
TEST_F(CurlHttpClientTest, AnAbortEndsAWaitOnAKeptConnection)
{
    ASSERT_TRUE(get("near.example", "/first").answered);
    // From here every answer takes 10 s, far longer than the 200 ms before the abort.
    web.setRoundTrip(10s);
    std::unique_ptr<HttpTransfer> transfer = client.transfer("http://near.example:" + std::to_string(web.port()) + "/slow", true, 1 << 20, 30s);
    std::thread stopper([&] {
        std::this_thread::sleep_for(200ms);
        // Abort is called from another thread while perform waits on this one.
        transfer->abort();
    });
    auto start = std::chrono::steady_clock::now();
    HttpResponse stopped = transfer->perform();
    stopper.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_EQ(stopped.failure, "stopped");
    // Still one connection: the slow request went on the one kept from /first.
    EXPECT_EQ(web.connections(), 1u) << "the slow request went on the kept connection";

    web.setRoundTrip(20ms);
    HttpResponse next = get("near.example", "/next");
    EXPECT_TRUE(next.answered) << next.failure;
    EXPECT_EQ(next.body, "<doc path=\"/next\"/>");
    // A second connection: the connection cut by the abort is not used again.
    EXPECT_EQ(web.connections(), 2u);
}
