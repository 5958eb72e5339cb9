/*
 * Tests httpGet and its helpers against a local TestWeb server. It covers status, P3P header and
 * body handling, HTTPS certificate checks, reading the P3P header from a URL cache and resolving
 * policyref values. It also covers how fetches end when stopped, at a deadline, or when faced with
 * oversized, endless, redirecting or malformed answers. HttpFetch::setPlatform swaps the client
 * and cache every later call uses, so tests that change it set it back. StoppableFetch runs a
 * fetch on a worker thread registered in StopMonitorTable, so a stop can reach it.
 */
#include "VezizEvuvo/GException.h"
#include "VezizEvuvo/GThreads.h"
#include "fetch/HttpFetch.h"
#include "record/P3PMatchInfo.h"
#include "fetch/StopMonitorTable.h"
#include "platform/UrlCache.h"
#include "tests/TestWeb.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>

namespace {

using Clock = std::chrono::steady_clock;

// Elapsed seconds on the steady clock, used to bound how long a stop, deadline or hostile answer
// takes.
double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// UrlCache whose stored header blocks come from the headers map, keyed by exact URL string; a URL
// not in the map reads as absent.
class StoredHeaders : public UrlCache {
public:
    std::optional<std::string> storedHeaders(const std::string& url) override
    {
        auto found = headers.find(url);
        return found == headers.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    std::map<std::string, std::string> headers;
};

// A fetch on a thread of its own with a stop monitor, as a check thread
// makes it.
struct StoppableFetch {
    explicit StoppableFetch(const std::string& url)
    {
        // The worker registers its monitor and store before fetching, so stop() can reach the
        // wait, and removes them afterwards. The result is "finished" on success, the failure text
        // otherwise, or an exception's cause; the stop test expects "STOP" here.
        thread.create([this, url] {
            StopMonitorTable::add(stopMonitor, store);
            GString header, failure;
            try {
                result = httpGet(GString(url), header, false, &failure) ? "finished" : failure.toStdString();
            } catch (const GException& exception) {
                result = exception.cause();
            }
            StopMonitorTable::remove();
        });
    }
    void stop()
    {
        // The run flag is cleared before the broadcast, and the broadcast happens under the
        // monitor's lock, so a waiter it wakes already sees the stop.
        store.runFlag = false;
        GMonitorLock guard(stopMonitor);
        stopMonitor.broadcast();
    }

    // All members are built before the constructor body starts the thread. They are destroyed in
    // reverse order, so the thread goes before the monitor and store it uses. result is read only
    // after waitForTermination.
    P3PMatchInfo store;
    GMonitor stopMonitor;
    WorkerThread thread;
    std::string result;
};

}

TEST(HttpFetch, StatusHeaderAndBody)
{
    TestWeb web;
    std::string shop = web.site("shop.example");
    // The fourth argument is the P3P header value served with the response; httpGet hands back
    // exactly that value in header.
    web.serve(shop + "/w3c/p3p.xml", "<META/>", 200, "policyref=\"/w3c/p3p.xml\", CP=\"NOI\"");
    web.serve(shop + "/gone", "<META/>", 404, "policyref=\"/w3c/p3p.xml\"");
    web.serve(shop + "/", "root");
    web.serve(shop + "/a/b", "two segments");

    GString header, failure;
    std::optional<GString> body = httpGet(GString(shop + "/w3c/p3p.xml"), header, false);
    ASSERT_TRUE(body);
    EXPECT_EQ(*body, GString("<META/>"));
    EXPECT_EQ(header, GString("policyref=\"/w3c/p3p.xml\", CP=\"NOI\""));
    // Requests go out as HTTP/1.0 with a fixed user agent.
    EXPECT_EQ(web.lastUserAgent(), "R3A Zudezo");
    EXPECT_EQ(web.lastVersion(), "HTTP/1.0");

    // A 404 is a failure even when it carries a P3P header and a body. header is cleared, and
    // failure names the URL and status.
    EXPECT_FALSE(httpGet(GString(shop + "/gone"), header, false, &failure));
    EXPECT_EQ(header, GString()) << "no header from a 404";
    EXPECT_EQ(failure, GString("cannot fetch " + shop + "/gone: HTTP status 404"));

    EXPECT_EQ(*httpGet(GString(shop), header, false), GString("root")) << "a URL without a path asks for the root";
    EXPECT_EQ(*httpGet(GString(shop + "/a/b"), header, false), GString("two segments"));

    // With headersOnly no body is returned, yet the header is still filled.
    EXPECT_FALSE(httpGet(GString(shop + "/w3c/p3p.xml"), header, true)) << "headers only: no body";
    EXPECT_EQ(header, GString("policyref=\"/w3c/p3p.xml\", CP=\"NOI\""));
    EXPECT_FALSE(httpGet(GString("ftp://shop.example/x"), header, false, &failure));
    EXPECT_EQ(failure, GString("cannot fetch ftp://shop.example/x: not an http or https URL"));
}

TEST(HttpFetch, HttpsWithCertificateChecks)
{
    TestWeb web;
    std::string secure = web.site(TestWeb::kSecureSite) + "/w3c/p3p.xml";
    web.serve(secure, "<META/>", 200, "policyref=\"/w3c/p3p.xml\"");
    GString header, failure;
    std::optional<GString> body = httpGet(GString(secure), header, false, &failure);
    ASSERT_TRUE(body) << failure.data();
    EXPECT_EQ(*body, GString("<META/>"));

    // Without the test authority the server's certificate is refused.
    std::string trusted = getenv("CURL_CA_BUNDLE");
    unsetenv("CURL_CA_BUNDLE");
    CurlHttpClient strict(HttpFetch::kUserAgent, web.resolveEntries());
    setenv("CURL_CA_BUNDLE", trusted.c_str(), 1);
    // setPlatform affects every later httpGet, so the TestWeb client is put back before the test
    // ends.
    HttpFetch::setPlatform(&strict, nullptr);
    EXPECT_FALSE(httpGet(GString(secure), header, false, &failure));
    EXPECT_NE(failure.find("certificate"), -1) << failure.data();
    HttpFetch::setPlatform(&web.client(), nullptr);
}

TEST(HttpFetch, CachedHeaderForms)
{
    StoredHeaders cache;
    HttpFetch::setPlatform(nullptr, &cache);
    // Header blocks in several forms: with a status line, without one, a lower-case name, no final
    // line end, and no P3P line at all.
    cache.headers["http://a/"] = "HTTP/1.1 200 OK\r\nP3P: policyref=\"/p.xml\"\r\nServer: x\r\n";
    cache.headers["http://first/"] = "P3P: policyref=\"/p.xml\"\r\n";
    cache.headers["http://lower/"] = "HTTP/1.1 200 OK\r\np3p: policyref=\"/p.xml\"\r\n";
    cache.headers["http://unended/"] = "HTTP/1.1 200 OK\r\nP3P: policyref=\"/p.xml\"";
    cache.headers["http://without/"] = "HTTP/1.1 200 OK\r\nServer: x\r\n";
    struct Case {
        const char* url;
        bool held;
        const char* header;
    } cases[] = {
        { "http://a/", true, " policyref=\"/p.xml\"\r" }, // leading blank and carriage return kept
        { "http://first/", true, " policyref=\"/p.xml\"\r" }, // a host that stores no status line
        { "http://lower/", true, " policyref=\"/p.xml\"\r" },
        { "http://unended/", true, " policyref=\"/p.xml\"" },
        { "http://without/", true, "" },
        { "http://none/", false, "" },
    };
    // For any cached URL, readCachedP3PHeader returns true. It fills header with the text after
    // the P3P name up to the newline, keeping the leading blank and carriage return, or leaves it
    // empty when there is no P3P line. For an uncached URL it returns false and leaves "left over"
    // untouched.
    for (const Case& c : cases) {
        GString header = "left over";
        EXPECT_EQ(readCachedP3PHeader(c.url, header), c.held) << c.url;
        EXPECT_EQ(header, GString(c.held ? c.header : "left over")) << c.url;
    }
    // Clears both so later tests do not read this test's cache.
    HttpFetch::setPlatform(nullptr, nullptr);
}

TEST(HttpFetch, PolicyRefForms)
{
    GURL page("http://www.shop.example/dir/page.html?q=1");
    struct Case {
        const char* header;
        const char* reference;
    } cases[] = {
        { "policyref=\"/w3c/p3p.xml\"", "http://www.shop.example/w3c/p3p.xml" },
        { "CP=\"NOI DSP\", policyref=\"prf.xml\"", "http://www.shop.example/dir/prf.xml" },
        { "policyref=\"../other/p.xml\"", "http://www.shop.example/other/p.xml" },
        { "policyref=\"//cdn.example/p.xml\"", "http://cdn.example/p.xml" },
        { "policyref=\"/first.xml\" policyref=\"/second.xml\"", "http://www.shop.example/first.xml" },
        { "policyref=/w3c/p3p.xml", "" },
        { "policyref=\"/unclosed", "" },
        { "PolicyRef=\"/w3c/p3p.xml\"", "" },
        { "", "" },
    };
    // Only a quoted, lower-case policyref counts, and the first one wins. "prf.xml" against
    // /dir/page.html resolves to /dir/prf.xml, and the query plays no part. Unquoted, unclosed,
    // differently cased or empty values give an empty URL.
    for (const Case& c : cases)
        EXPECT_EQ(parsePolicyRef(c.header, page).text(), GString(c.reference)) << c.header;
}

TEST(HttpFetch, StopEndsAWaitForASilentServer)
{
    TestWeb web;
    std::string slow = web.site("slow.example") + "/never";
    // The handler holds the connection without answering, so the fetch can end only through stop.
    web.serve(slow, [&](const httplib::Request&, httplib::Response&) { web.hold(); });
    auto start = Clock::now();
    StoppableFetch fetch(slow);
    // Waits up to 10 s until the server has the request, so stop reaches a fetch that is already
    // waiting rather than one not yet sent.
    while (web.requests(slow) == 0 && secondsSince(start) < 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    fetch.stop();
    fetch.thread.waitForTermination();
    EXPECT_EQ(fetch.result, "STOP");
    EXPECT_LT(secondsSince(start), 5.0);
}

// At its deadline a fetch ends as a failure that says so, never as a stop,
// whether its thread fetches for a check or not; a check lists it.
TEST(HttpFetch, TheDeadlineEndsAFetchAsAFailure)
{
    TestWeb web;
    std::string slow = web.site("slow.example") + "/never";
    web.serve(slow, [&](const httplib::Request&, httplib::Response&) { web.hold(); });
    // A one-second limit for every fetch in this test, restored to the default once the thread has
    // ended.
    HttpFetch::setTimeLimit(1);
    auto start = Clock::now();
    StoppableFetch inCheck(slow);
    GString header, outside, late;
    {
        // Both outside calls share one deadline scope. The first waits out the second and fails.
        // The second starts after the deadline and is refused with its own message, without
        // fetching.
        HttpFetch::DeadlineScope deadline;
        EXPECT_FALSE(httpGet(GString(slow), header, false, &outside));
        EXPECT_FALSE(httpGet(GString(slow), header, false, &late));
    }
    inCheck.thread.waitForTermination();
    double seconds = secondsSince(start);
    HttpFetch::setTimeLimit(HttpFetch::kDefaultTimeLimitSeconds);

    std::string cause = "cannot fetch " + slow + ": no answer before the deadline of 1 s";
    EXPECT_EQ(inCheck.result, cause);
    EXPECT_EQ(outside, GString(cause));
    EXPECT_EQ(late, GString("cannot fetch " + slow + ": not fetched: the deadline of 1 s had passed"));
    // Under 3 s bounds the whole test, with each waiting fetch held near the one-second limit.
    EXPECT_LT(seconds, 3.0);
    // The check thread's store lists the fetch that got no answer, with its URL and cause; the
    // outside calls are not counted here.
    std::vector<P3PMatchInfo::Unanswered> unanswered = inCheck.store.unanswered();
    EXPECT_EQ(unanswered.size(), 1u);
    for (const P3PMatchInfo::Unanswered& fetch : unanswered)
        EXPECT_EQ(fetch.url.toStdString() + " " + fetch.cause.toStdString(), slow + " no answer before the deadline of 1 s");
}

TEST(HttpFetch, AWorkerThatEndsFirstIsNotWaitedFor)
{
    TestWeb web;
    std::string shop = web.site("shop.example") + "/fast";
    web.serve(shop, "fast");
    auto start = Clock::now();
    // Twenty fast fetches in a row. The 10 s bound shows no fetch waited on its worker beyond the
    // fetch itself.
    for (int i = 0; i < 20; ++i) {
        StoppableFetch fetch(shop);
        fetch.thread.waitForTermination();
        EXPECT_EQ(fetch.result, "finished");
    }
    EXPECT_LT(secondsSince(start), 10.0) << "no fetch waited out the wait limit";
}

// Every hostile answer ends in bounded time with a cause and no body.
TEST(HttpFetch, HostileServers)
{
    TestWeb web;
    std::string evil = web.site("evil.example");
    web.serve(evil + "/endless", [](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("text/xml", [](size_t, httplib::DataSink& sink) {
            // Static, so the 64 KiB block is built once and outlives every call; the provider
            // always returns the write result and never ends.
            static const std::string block(65536, 'x');
            return sink.write(block.data(), block.size());
        });
    });
    web.serve(evil + "/huge", [](const httplib::Request&, httplib::Response& response) {
        // Announces a length far above 16 MiB while sending seven bytes, so only the announced
        // length can trip the bound.
        response.set_header("Content-Length", "99999999999");
        response.set_content("<META/>", "text/xml");
    });
    // Redirects to itself, so only the redirect limit ends it.
    web.serve(evil + "/loop", [&](const httplib::Request&, httplib::Response& response) { response.set_redirect(evil + "/loop"); });
    std::string large(40000, ' ');
    // 40013 bytes in total: 6 for the opening tag, 40000 blanks and 7 for the closing tag.
    large = "<META>" + large + "</META>";
    web.serve(evil + "/unannounced", [&](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("text/xml", [&](size_t offset, httplib::DataSink& sink) {
            // Sends the next piece of at most 1000 bytes from the given offset, then done() once
            // the offset reaches the end; no Content-Length is announced.
            if (offset < large.size())
                sink.write(large.data() + offset, std::min<size_t>(1000, large.size() - offset));
            else
                sink.done();
            return true;
        });
    });
    web.serve(evil + "/moved", [&](const httplib::Request&, httplib::Response& response) { response.set_redirect(evil + "/unannounced"); });

    struct Case {
        const char* path;
        const char* failure;
    } cases[] = {
        { "/endless", "the document is larger than 16 MiB" },
        { "/huge", "the document is larger than 16 MiB" },
        { "/loop", "Maximum (5) redirects followed" },
    };
    for (const Case& c : cases) {
        auto start = Clock::now();
        GString header, failure;
        EXPECT_FALSE(httpGet(GString(evil + c.path), header, false, &failure)) << c.path;
        EXPECT_EQ(failure, GString("cannot fetch " + evil + c.path + ": " + c.failure));
        // Each hostile case must end within 20 s.
        EXPECT_LT(secondsSince(start), 20.0) << c.path;
    }
    GString header;
    // The length is compared with the full size, so a body cut off at any chunk boundary fails.
    EXPECT_EQ(httpGet(GString(evil + "/unannounced"), header, false)->length(), static_cast<int>(large.size()))
        << "a body without Content-Length is read to its end";
    EXPECT_EQ(httpGet(GString(evil + "/moved"), header, false)->length(), static_cast<int>(large.size())) << "redirects are followed";
}

// What a server sent decides the outcome and its message, not a bound that
// has no part in it.
TEST(HttpFetch, MessagesNameTheCause)
{
    TestWeb web;
    std::string evil = web.site("evil.example");
    web.serve(evil + "/long-header", [](const httplib::Request&, httplib::Response& response) {
        // A single 5 MiB header line: the failure must name the line limit, not the document size.
        response.set_header("X-Filler", std::string(5 * 1024 * 1024, 'a'));
        response.set_content("<META/>", "text/xml");
    });
    web.serve(evil + "/missing", [](const httplib::Request&, httplib::Response& response) {
        response.status = 404;
        // A 404 that also announces an oversized length must be reported by its status.
        response.set_header("Content-Length", "99999999999");
        response.set_content("gone", "text/html");
    });
    web.serve(evil + "/large-page", [](const httplib::Request&, httplib::Response& response) {
        // With headersOnly, the oversized length plays no part: the P3P header comes back with no
        // failure.
        response.set_header("Content-Length", "99999999999");
        response.set_header("P3P", "policyref=\"/w3c/p3p.xml\"");
        response.set_content("<html></html>", "text/html");
    });
    web.serve(evil + "/short", [](const httplib::Request&, httplib::Response& response) {
        // Announces 100 bytes but sends seven and then stops. The expectations accept those seven
        // bytes as the body, with no failure.
        response.set_content_provider(100, "text/xml", [](size_t offset, size_t, httplib::DataSink& sink) {
            if (offset == 0)
                sink.write("<META/>", 7);
            return false;
        });
    });
    // A 10 MiB path, over what curl accepts; the expected message gives the URL's full length.
    std::string longURL = evil + "/" + std::string(10 * 1024 * 1024, 'a');

    struct Case {
        std::string url;
        bool headersOnly;
        std::optional<std::string> body;
        std::string p3pHeader;
        std::string failure;
    } cases[] = {
        { evil + "/long-header", false, std::nullopt, "", "a header line of the response is longer than 100 KiB" },
        { evil + "/missing", false, std::nullopt, "", "HTTP status 404" },
        { evil + "/large-page", true, std::nullopt, "policyref=\"/w3c/p3p.xml\"", "" },
        { evil + "/short", false, "<META/>", "", "" },
        { longURL, false, std::nullopt, "", "the URL is longer than curl accepts (" + std::to_string(longURL.size()) + " bytes)" },
    };
    for (const Case& c : cases) {
        // Only the first 60 characters label a case, so the 10 MiB URL does not flood the output.
        std::string name = c.url.substr(0, 60);
        GString header, failure;
        std::optional<GString> body = httpGet(GString(c.url), header, c.headersOnly, &failure);
        EXPECT_EQ(body ? std::optional<std::string>(body->toStdString()) : std::nullopt, c.body) << name;
        EXPECT_EQ(header, GString(c.p3pHeader)) << name;
        // An empty expected failure means failure must stay empty.
        EXPECT_EQ(failure, GString(c.failure.empty() ? "" : "cannot fetch " + c.url + ": " + c.failure)) << name;
    }
}
