/*
 * Checks CaptureIndex, which stores archived HTTP records under a normalised URL and date, and for
 * a fetch at a given time returns the nearest capture at or before it, else the nearest after
 * within a skew. Also checks ArchiveHttpClient, which answers HttpClient transfers from that index
 * at the time HttpFetch::ClockScope sets for the calling thread. It follows captured redirects,
 * collects Set-Cookie headers per hop, and limits body size by truncating or failing. NoDates
 * makes no transfers and parses no dates, so answers come only from the index.
 */
#include "archive/ArchiveHttpClient.h"
#include "fetch/HttpFetch.h"

#include <gtest/gtest.h>

namespace {

// Dates and skews are counted in seconds; kDay is one day of them.
constexpr int64_t kDay = 86400;
constexpr int64_t k2006 = 1136073600;

class NoDates : public HttpClient {
public:
    std::unique_ptr<HttpTransfer> transfer(const std::string&, bool, size_t, std::chrono::milliseconds, bool) override { return nullptr; }
    std::optional<int64_t> parseDate(const std::string&) override { return std::nullopt; }
};

// Prefixes the headers with a status line built from status, e.g. 301 gives "HTTP/1.1 301 X\r\n".
ArchiveRecord capture(const std::string& uri, int64_t date, int status, const std::string& headers, const std::string& body)
{
    ArchiveRecord record;
    record.uri = uri;
    record.date = date;
    record.status = status;
    record.headers = "HTTP/1.1 " + std::to_string(status) + " X\r\n" + headers;
    record.body = body;
    return record;
}

}

// Each fetch is answered by the capture of its date: the nearest before,
// else the nearest after within the skew; never one of another date.
TEST(CaptureIndexTest, NearestBeforeElseAfterWithinTheSkew)
{
    CaptureIndex index;
    // The key lowercases the host and drops the fragment, so the first two records share a URL. A
    // third at an existing date is refused and the first one kept, and a "dns:" record is not
    // indexed, leaving size 2.
    EXPECT_TRUE(index.add(capture("http://A.example/w3c/p3p.xml#x", k2006, 200, "", "2006")));
    EXPECT_TRUE(index.add(capture("http://a.example/w3c/p3p.xml", k2006 + 100 * kDay, 200, "", "later")));
    EXPECT_FALSE(index.add(capture("http://a.example/w3c/p3p.xml", k2006, 200, "", "again"))) << "the first read of a second wins";
    EXPECT_FALSE(index.add(capture("dns:a.example", k2006, 200, "", "")));
    EXPECT_EQ(index.size(), 2u);
    // Worked example: host lowercased, port kept, an empty path becomes "/", query kept, fragment
    // dropped.
    EXPECT_EQ(CaptureIndex::key("http://A.Example:80?q#f"), "http://a.example:80/?q");
    struct Case {
        int64_t at;
        int64_t skew;
        const char* body; // null: none in reach
    } cases[] = {
        { k2006, 0, "2006" },
        { k2006 + 99 * kDay, 0, "2006" },
        { k2006 + 100 * kDay, 0, "later" },
        { k2006 + 5000 * kDay, 0, "later" },
        { k2006 - 10 * kDay, 365 * kDay, "2006" },
        { k2006 - 10 * kDay, 9 * kDay, nullptr },
    };
    for (const Case& each : cases) {
        CaptureIndex::Capture found = index.find("http://a.example/w3c/p3p.xml", each.at, each.skew);
        if (each.body)
            ASSERT_TRUE(found && found->body == each.body) << each.at;
        else
            EXPECT_FALSE(found) << each.at;
    }
}

// The network is the index, at the calling thread's clock: redirects are
// captured 3xx records, a captured 404 is an answer, a URL with no capture
// is not answered.
TEST(ArchiveHttpClientTest, AnswersFromTheCapturesAtTheThreadsClock)
{
    CaptureIndex index;
    // The 301 capture redirects by a relative Location, which the client resolves against its URL.
    index.add(capture("http://a.example/", k2006, 301, "Location: /home\r\nSet-Cookie: a=1\r\n", ""));
    index.add(capture("http://a.example/home", k2006, 200, "Content-Type: text/html\r\nP3P: CP=\"NOI\"\r\nSet-Cookie: b=2\r\n", "<html>2006</html>"));
    index.add(capture("http://a.example/home", k2006 + 400 * kDay, 200, "Content-Type: text/html\r\n", "<html>2007</html>"));
    index.add(capture("http://a.example/w3c/p3p.xml", k2006, 404, "", "not found"));
    NoDates dates;
    ArchiveHttpClient client(index, dates);
    // While clock lives, this thread's fetches are answered as at k2006 plus one day, which picks
    // the first "/home" capture.
    HttpFetch::ClockScope clock(k2006 + kDay);

    HttpResponse page = client.transfer("http://a.example/", true, 1000, std::chrono::milliseconds(1), true)->perform();
    EXPECT_TRUE(page.answered);
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.body, "<html>2006</html>");
    // The response describes the final hop, while setCookies gathers both hops in order, each with
    // the URL it came from.
    EXPECT_EQ(page.location, "http://a.example/home");
    EXPECT_EQ(page.p3pHeader.value_or(""), "CP=\"NOI\"");
    ASSERT_EQ(page.setCookies.size(), 2u);
    EXPECT_EQ(page.setCookies[0].url, "http://a.example/");
    EXPECT_EQ(page.setCookies[1].value, "b=2");

    // At a limit of 6 bytes, a true last argument cuts the body and marks it truncated; false
    // fails with "too large". At +500 days the later capture answers.
    HttpResponse cut = client.answer("http://a.example/home", k2006 + 500 * kDay, true, 6, true);
    EXPECT_EQ(cut.body, "<html>");
    EXPECT_TRUE(cut.truncated);
    EXPECT_EQ(client.answer("http://a.example/home", k2006, true, 6, false).failure, "too large");

    // A captured 404 is a real answer, but its captured body is not passed on.
    HttpResponse missing = client.transfer("http://a.example/w3c/p3p.xml", true, 1000, std::chrono::milliseconds(1), false)->perform();
    EXPECT_TRUE(missing.answered);
    EXPECT_EQ(missing.status, 404);
    EXPECT_TRUE(missing.body.empty());

    // A URL with no capture is left unanswered with kNotArchived as the failure.
    HttpResponse none = client.transfer("http://b.example/w3c/p3p.xml", true, 1000, std::chrono::milliseconds(1), false)->perform();
    EXPECT_FALSE(none.answered);
    EXPECT_EQ(none.failure, ArchiveHttpClient::kNotArchived);
    EXPECT_FALSE(client.answer("http://a.example/", k2006 - 400 * kDay, true, 1000, false).answered) << "past the skew";
}
