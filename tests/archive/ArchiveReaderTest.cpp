/*
 * Feeds whole archive files through ArchiveReader in tiny reads and checks every record it yields,
 * its damage reports and its counts against a table of hand-built cases. readAll wraps a string as
 * the reader's raw source, collects each record as a Capture and each damage offset, and takes the
 * counts once the reader returns nothing more. cases() builds WARC, ARC and gzip inputs with the
 * WarcWriter helpers, some damaged on purpose, and pairs each with what it must read as. A second
 * test writes a record read this way through ArchiveWriter and reads the output back.
 */
#include "archive/ArchiveReader.h"
#include "archive/ArchiveWriter.h"
#include "tests/archive/WarcWriter.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace WarcWriter;

namespace {

// readAll requires every record's date to come out as kSeconds, so each input uses this date or an
// ARC stamp for the same second.
constexpr const char* kDate = "2006-03-01T12:00:00Z";
constexpr int64_t kSeconds = 1141214400; // kDate
const std::string kPage = "<html><body>captured</body></html>";

// One record as the test sees it: offset is where the reader says the record starts, and truncated
// is the WARC-Truncated reason, empty when the body is whole.
struct Capture {
    std::string uri;
    int status;
    std::string body;
    std::string truncated;
    uint64_t offset;
};

// Everything readAll collects from one file, compared field by field with a Case.
struct Read {
    std::vector<Capture> captures;
    std::vector<uint64_t> damagedAt;
    ArchiveReader::Counts counts;
};

Read readAll(const std::string& file)
{
    // Files under 100000 bytes are read 7 bytes at a time; larger ones are read in 65536-byte
    // pieces.
    size_t block = file.size() < 100000 ? 7 : 65536;
    size_t at = 0;
    // Small reads, so that records and members cross every buffer edge.
    ArchiveInput::RawRead source = [&](char* buffer, size_t size) {
        // Hands out no more than the size asked, the block size and what is left, so once at
        // reaches the end every further call returns 0.
        size_t count = std::min({ size, block, file.size() - at });
        std::memcpy(buffer, file.data() + at, count);
        at += count;
        return count;
    };
    // The table lets a revisit record take the body of an earlier record of the same read, as the
    // revisit cases expect; it and the lambda's captures live only for this call, as does the
    // reader.
    RevisitTable revisits;
    ArchiveReader reader(source, &revisits);
    Read read;
    // Only the offset of each damage report is kept; the message is dropped.
    reader.onDamage([&](uint64_t offset, const std::string&) { read.damagedAt.push_back(offset); });
    // Records the reader passes over never reach this loop and show only in the counts.
    while (std::optional<ArchiveRecord> record = reader.next()) {
        EXPECT_EQ(record->date, kSeconds) << record->uri;
        read.captures.push_back({ record->uri, record->status, record->body, record->truncated, record->offset });
    }
    read.counts = reader.counts();
    return read;
}

// A 200 text/html response whose body is kPage; more adds WARC fields after the standard ones.
std::string page(const std::string& uri, const Fields& more = {})
{
    return response(uri, kDate, http(200, "Content-Type: text/html\r\n", kPage), more);
}

// A revisit record whose block carries HTTP headers and no body, so any body it reads back with
// must come from the record it points at through WARC-Refers-To or WARC-Payload-Digest given in
// more.
std::string revisit(const std::string& uri, const std::string& profile, const Fields& more)
{
    Fields fields { { "WARC-Type", "revisit" }, { "WARC-Target-URI", uri }, { "WARC-Date", kDate }, { "WARC-Profile", profile } };
    fields.insert(fields.end(), more.begin(), more.end());
    return record(fields, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n");
}

// `body` in chunks of `size` bytes.
std::string chunked(const std::string& body, size_t size)
{
    std::string result;
    for (size_t at = 0; at < body.size(); at += size) {
        char length[20];
        // Each chunk's size is written in hex: a 20-byte body with size 16 gives "10\r\n", 16
        // bytes, "\r\n", "4\r\n", the last 4 bytes, "\r\n", then the closing "0\r\n\r\n". The
        // 20-char buffer holds any size_t in hex plus CRLF and the terminator.
        std::snprintf(length, sizeof length, "%zx\r\n", std::min(size, body.size() - at));
        result += length + body.substr(at, size) + "\r\n";
    }
    // An empty body yields only the last-chunk line.
    return result + "0\r\n\r\n";
}

const std::string kDigestProfile = "http://netpreserve.org/warc/1.0/revisit/identical-payload-digest";
// Fields of the original that revisit cases point back to, by record ID or by payload digest; in
// "revisit by digest and URI" the revisit of other.example shares the digest but not the URI and
// yields no capture.
const Fields kOriginal { { "WARC-Record-ID", "<urn:uuid:1>" }, { "WARC-Payload-Digest", "sha1:ABC" } };

// One expected outcome: the captures in order, the offsets of the damage reports, and the counts.
struct Case {
    const char* name;
    std::string file;
    std::vector<Capture> captures;
    std::vector<uint64_t> damagedAt;
    ArchiveReader::Counts counts;
};

std::vector<Case> cases()
{
    std::string first = page("http://a.example/");
    std::string member1 = gzip(first);
    std::string member2 = gzip(page("http://b.example/"));
    std::string badMember = member2;
    // Flipping two bytes in the middle of the compressed data damages this member alone; its case
    // expects one damage report at the member's start and reading to go on with the next member.
    badMember[badMember.size() / 2] ^= 0x55;
    badMember[badMember.size() / 2 + 1] ^= 0x55;
    // Content-Length is given here, so record() adds no true one: the reader takes 20 bytes of a
    // longer block, reports damage at 0 and must still find the record that follows.
    std::string shortLength = record({ { "WARC-Type", "response" }, { "WARC-Target-URI", "http://a.example/" }, { "WARC-Date", kDate },
                                         { "Content-Length", "20" } },
        http(200, "", kPage));
    // A Content-Length that does not parse as a number; the case expects damage at 0 and the next
    // record read normally.
    std::string badLength = record({ { "WARC-Type", "response" }, { "WARC-Date", kDate }, { "Content-Length", "12x" } }, kPage);
    // Longer than the reader's body bound by 100 bytes; its case expects the body cut to kMaxBody
    // and marked truncated with "bytes".
    std::string big(ArchiveReader::kMaxBody + 100, 'x');
    // An ARC v1 file: the version block and the dns record yield no captures and are the two
    // records passed over, and the last record's 12-digit stamp must still read as kSeconds; each
    // capture's offset is where its URL line starts.
    std::string arc = arcHeader("20060301120000") + arcRecord("http://a.example/", "20060301120000", "text/html", http(200, "", kPage))
        + arcRecord("dns:a.example", "20060301120000", "text/dns", "192.0.2.1\n")
        + arcRecord("http://b.example/x", "200603011200", "text/html", http(404, "", "gone"));
    // A deflate-coded body inside a zlib wrapper; the second response of its case uses a raw
    // stream, and the reader must decode both.
    std::string wrapped = response("http://a.example/", kDate, http(200, "Content-Encoding: deflate\r\n", deflate(kPage, false)));
    std::string original = page("http://a.example/", kOriginal);
    std::string metadata = record({ { "WARC-Type", "metadata" }, { "WARC-Date", kDate } }, "a: b\r\n");
    std::string unknown = record({ { "WARC-Type", "conversion-of-sorts" }, { "WARC-Date", kDate } }, "?");
    std::string warcinfo = record({ { "WARC-Type", "warcinfo" }, { "WARC-Date", kDate } }, "software: test\r\n");
    std::string request = record({ { "WARC-Type", "request" }, { "WARC-Target-URI", "http://a.example/" }, { "WARC-Date", kDate } },
        "GET / HTTP/1.1\r\n\r\n");

    // Each Case lists captures as uri, status, body, truncated reason and offset, then damage
    // offsets, then the counts. Across gzip members an offset is the sum of the compressed members
    // before it, as in "gzip members"; inside one gzip stream it counts decoded bytes, so in "one
    // gzip stream" the second record sits at first.size(). The "chunked" case's chunk sizes are
    // 0x5 and 0x1d, 5 + 29 = 34 bytes, kPage's length, with an extension after the second size.
    return {
        { "plain", first, { { "http://a.example/", 200, kPage, "", 0 } }, {}, { 1, 0, 0, 0, 0 } },
        { "angle brackets, WARC/1.1", record({ { "WARC-Type", "response" }, { "WARC-Target-URI", "<http://a.example/p?q=1>" }, { "WARC-Date", "2006-03-01T12:00:00.123456Z" } },
                                                http(200, "", kPage), "WARC/1.1"),
            { { "http://a.example/p?q=1", 200, kPage, "", 0 } }, {}, { 1, 0, 0, 0, 0 } },
        { "chunked", response("http://a.example/", kDate,
                         http(200, "Transfer-Encoding: chunked\r\n", "5\r\n<html\r\n1d;ext=1\r\n><body>captured</body></html>\r\n0\r\n\r\n")),
            { { "http://a.example/", 200, kPage, "", 0 } }, {}, { 1, 0, 0, 0, 0 } },
        { "gzip content", response("http://a.example/", kDate, http(200, "Content-Encoding: gzip\r\n", gzip(kPage))),
            { { "http://a.example/", 200, kPage, "", 0 } }, {}, { 1, 0, 0, 0, 0 } },
        { "chunked gzip content", response("http://a.example/", kDate, http(200, "Content-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n",
                                                                          chunked(gzip(kPage), 16))),
            { { "http://a.example/", 200, kPage, "", 0 } }, {}, { 1, 0, 0, 0, 0 } },
        { "deflate content, wrapped and raw", wrapped + response("http://b.example/", kDate, http(200, "Content-Encoding: deflate\r\n", deflate(kPage, true))),
            { { "http://a.example/", 200, kPage, "", 0 }, { "http://b.example/", 200, kPage, "", wrapped.size() } }, {}, { 2, 0, 0, 0, 0 } },
        { "WARC-Truncated", page("http://a.example/", { { "WARC-Truncated", "length" } }),
            { { "http://a.example/", 200, kPage, "length", 0 } }, {}, { 1, 0, 0, 0, 0 } },
        { "a body past the bound", response("http://a.example/", kDate, http(200, "", big)),
            { { "http://a.example/", 200, big.substr(0, ArchiveReader::kMaxBody), "bytes", 0 } }, {}, { 1, 0, 0, 0, 0 } },
        { "revisit by WARC-Refers-To", original + revisit("http://c.example/", kDigestProfile, { { "WARC-Refers-To", "<urn:uuid:1>" } }),
            { { "http://a.example/", 200, kPage, "", 0 }, { "http://c.example/", 200, kPage, "", original.size() } }, {}, { 2, 0, 0, 0, 0 } },
        { "revisit by digest and URI", original
                                          + revisit("http://a.example/", "http://netpreserve.org/warc/1.1/revisit/identical-payload-digest", { { "WARC-Payload-Digest", "sha1:ABC" } })
                                          + revisit("http://other.example/", kDigestProfile, { { "WARC-Payload-Digest", "sha1:ABC" } }),
            { { "http://a.example/", 200, kPage, "", 0 }, { "http://a.example/", 200, kPage, "", original.size() } }, {}, { 2, 0, 0, 1, 0 } },
        { "revisit of another profile", original
                                           + revisit("http://a.example/", "http://netpreserve.org/warc/1.0/revisit/server-not-modified", { { "WARC-Refers-To", "<urn:uuid:1>" } }),
            { { "http://a.example/", 200, kPage, "", 0 } }, {}, { 1, 0, 1, 0, 0 } },
        { "records passed over", warcinfo + request + metadata
                                    + unknown + first,
            { { "http://a.example/", 200, kPage, "", warcinfo.size() + request.size() + metadata.size() + unknown.size() } }, {}, { 1, 4, 0, 0, 0 } },
        { "a length too short", shortLength + first,
            { { "http://a.example/", 200, kPage, "", shortLength.size() } }, { 0 }, { 1, 0, 0, 0, 1 } },
        { "a length that is no number", badLength + first,
            { { "http://a.example/", 200, kPage, "", badLength.size() } }, { 0 }, { 1, 0, 0, 0, 1 } },
        { "the file ends inside a record", first + first.substr(0, first.size() - 10),
            { { "http://a.example/", 200, kPage, "", 0 } }, { first.size() }, { 1, 0, 0, 0, 1 } },
        { "gzip members", member1 + member2 + member1,
            { { "http://a.example/", 200, kPage, "", 0 }, { "http://b.example/", 200, kPage, "", member1.size() },
                { "http://a.example/", 200, kPage, "", member1.size() + member2.size() } },
            {}, { 3, 0, 0, 0, 0 } },
        { "a bad gzip member", member1 + badMember + member1,
            { { "http://a.example/", 200, kPage, "", 0 }, { "http://a.example/", 200, kPage, "", member1.size() + badMember.size() } },
            { member1.size() }, { 2, 0, 0, 0, 1 } },
        { "one gzip stream", gzip(first + first),
            { { "http://a.example/", 200, kPage, "", 0 }, { "http://a.example/", 200, kPage, "", first.size() } }, {}, { 2, 0, 0, 0, 0 } },
        { "ARC v1", arc, { { "http://a.example/", 200, kPage, "", arc.find("http://a") }, { "http://b.example/x", 404, "gone", "", arc.find("http://b") } },
            {}, { 2, 2, 0, 0, 0 } },
        { "ARC v1 in gzip members", gzip(arcHeader("20060301120000")) + gzip(arcRecord("http://a.example/", "20060301120000", "text/html", http(200, "", kPage))),
            { { "http://a.example/", 200, kPage, "", gzip(arcHeader("20060301120000")).size() } }, {}, { 1, 1, 0, 0, 0 } },
        { "garbage", std::string("\x1f\x8b\x08 not gzip at all", 20), {}, { 0 }, { 0, 0, 0, 0, 1 } },
    };
}

}

// SCOPED_TRACE puts the case's name into every failure reported inside this loop body.
TEST(ArchiveReaderTest, ReadsEachRecordCaseAsSaid)
{
    for (const Case& each : cases()) {
        SCOPED_TRACE(each.name);
        Read read = readAll(each.file);
        // ASSERT_EQ returns from the whole test, so a wrong number of captures here skips every
        // later case.
        ASSERT_EQ(read.captures.size(), each.captures.size());
        for (size_t i = 0; i < each.captures.size(); i++) {
            EXPECT_EQ(read.captures[i].uri, each.captures[i].uri);
            EXPECT_EQ(read.captures[i].status, each.captures[i].status);
            // Compared with EXPECT_TRUE so a failure prints only the first 80 bytes instead of
            // both bodies, one of which is longer than kMaxBody.
            EXPECT_TRUE(read.captures[i].body == each.captures[i].body) << read.captures[i].body.substr(0, 80);
            EXPECT_EQ(read.captures[i].truncated, each.captures[i].truncated);
            EXPECT_EQ(read.captures[i].offset, each.captures[i].offset);
        }
        // Damage offsets must match in number and in order.
        EXPECT_EQ(read.damagedAt, each.damagedAt);
        EXPECT_EQ(read.counts.captures, each.counts.captures);
        EXPECT_EQ(read.counts.passedOver, each.counts.passedOver);
        EXPECT_EQ(read.counts.unknownRevisits, each.counts.unknownRevisits);
        EXPECT_EQ(read.counts.unresolvedRevisits, each.counts.unresolvedRevisits);
        EXPECT_EQ(read.counts.damaged, each.counts.damaged);
    }
}

// What extract writes reads back as it was read: a coded, chunked body
// decoded once, the headers that no longer apply gone.
TEST(ArchiveWriterTest, ARecordWrittenReadsBackTheSame)
{
    // The source record is gzip-coded, sent in 9-byte chunks, and carries an extra P3P header and
    // a WARC-Truncated field.
    Read first = readAll(response("http://a.example/w3c/p3p.xml", kDate,
        http(200, "Content-Encoding: gzip\r\nTransfer-Encoding: chunked\r\nP3P: CP=\"NOI\"\r\n", chunked(gzip(kPage), 9)),
        { { "WARC-Truncated", "length" } }));
    ASSERT_EQ(first.captures.size(), 1u);
    ArchiveRecord record;
    record.uri = first.captures[0].uri;
    record.date = kSeconds;
    record.status = 200;
    // These headers still name the gzip and chunked codings although body holds the decoded bytes;
    // the last checks expect the writer to drop both.
    record.headers = "HTTP/1.1 200 X\r\nContent-Encoding: gzip\r\nTransfer-Encoding: chunked\r\nP3P: CP=\"NOI\"\r\n";
    record.body = first.captures[0].body;
    record.truncated = first.captures[0].truncated;
    record.recordId = "<urn:uuid:2>";
    std::string written;
    // The writer hands its output to this sink, which appends it all to written.
    ArchiveWriter writer([&](std::string_view bytes) { written += bytes; });
    writer.write(record);
    writer.write(record);
    Read again = readAll(written);
    ASSERT_EQ(again.captures.size(), 2u);
    // Two writes of one record read back with the second at half the output, so both copies are
    // the same length.
    EXPECT_EQ(again.captures[1].offset, written.size() / 2);
    for (const Capture& capture : again.captures) {
        EXPECT_EQ(capture.uri, "http://a.example/w3c/p3p.xml");
        EXPECT_EQ(capture.body, kPage);
        EXPECT_EQ(capture.truncated, "length");
    }
    // Neither Content-Encoding nor Transfer-Encoding survives: "Encoding" appears nowhere in the
    // written record.
    EXPECT_EQ(ArchiveWriter::warcRecord(record).find("Encoding"), std::string::npos);
    // The kept P3P header is followed directly by a Content-Length of 34, kPage's size, the blank
    // line and the decoded body.
    EXPECT_NE(ArchiveWriter::warcRecord(record).find("P3P: CP=\"NOI\"\r\nContent-Length: 34\r\n\r\n<html>"), std::string::npos);
}
