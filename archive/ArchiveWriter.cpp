/*
 * Turns ArchiveRecords into WARC/1.0 records and hands each one, gzip-compressed as a separate
 * member, to the write callback. warcRecord assembles the WARC header fields and the block.
 * keptHeaders rewrites a response's headers to match its decoded body. gzipMember compresses the
 * finished text in a single deflate call. A record with no recordId gets a fresh random ID on
 * every call, so writing it twice gives two different IDs.
 */
#include "archive/ArchiveWriter.h"

#include "VezizEvuvo/GException.h"

#include <zlib.h>

#include <cstdio>
#include <ctime>
#include <random>
#include <strings.h>

namespace {

std::string newRecordId()
{
    std::random_device random;
    char text[64];
    // The fixed 4 and the bit OR'd in with 0x8000 set the version and variant fields of a random
    // UUID; every other hex digit is random.
    std::snprintf(text, sizeof text, "<urn:uuid:%08x-%04x-4%03x-%04x-%04x%08x>", random(), random() & 0xffff, random() & 0xfff,
        (random() & 0x3fff) | 0x8000, random() & 0xffff, random());
    return text;
}

// The header lines without those the decoded body no longer agrees with.
std::string keptHeaders(const std::string& headers, size_t bodyLength)
{
    std::string kept;
    for (size_t start = 0; start < headers.size();) {
        // A last line with no "\r\n" runs to the end of the text and is still kept, with "\r\n"
        // added.
        size_t end = std::min(headers.find("\r\n", start), headers.size());
        std::string_view line = std::string_view(headers).substr(start, end - start);
        start = end + 2;
        bool stale = false;
        // Names match by case-insensitive prefix, so the status line and every other header pass
        // through unchanged.
        for (const char* name : { "Transfer-Encoding:", "Content-Encoding:", "Content-Length:" })
            stale = stale || strncasecmp(line.data(), name, std::string_view(name).size()) == 0;
        if (!stale)
            kept.append(line).append("\r\n");
    }
    // The new length is the decoded body's: a 1234-byte body gives "Content-Length: 1234", even
    // when the headers were empty.
    return kept + "Content-Length: " + std::to_string(bodyLength) + "\r\n";
}

std::string gzipMember(const std::string& bytes)
{
    z_stream stream {};
    // 16 + MAX_WBITS asks zlib for a gzip wrapper rather than a zlib one.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        GTHROW("cannot compress a record");
    // The deflateBound size plus slack lets one Z_FINISH call finish the stream; any result other
    // than Z_STREAM_END raises GException after the stream is freed.
    std::string out(deflateBound(&stream, bytes.size()) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    int result = deflate(&stream, Z_FINISH);
    out.resize(out.size() - stream.avail_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        GTHROW("cannot compress a record");
    return out;
}

}

std::string ArchiveWriter::isoDate(int64_t seconds)
{
    std::time_t time = static_cast<std::time_t>(seconds);
    std::tm parts {};
    gmtime_r(&time, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

std::string ArchiveWriter::warcRecord(const ArchiveRecord& record)
{
    bool resource = record.kind == ArchiveRecord::Kind::Resource;
    // A resource's block is its body alone; a response's block is the rewritten headers, a blank
    // line and the body.
    std::string block = resource ? record.body : keptHeaders(record.headers, record.body.size()) + "\r\n" + record.body;
    std::string fields = std::string("WARC/1.0\r\nWARC-Type: ") + (resource ? "resource" : "response") + "\r\n";
    fields += "WARC-Record-ID: " + (record.recordId.empty() ? newRecordId() : record.recordId) + "\r\n";
    fields += "WARC-Target-URI: " + record.uri + "\r\n";
    fields += "WARC-Date: " + isoDate(record.date) + "\r\n";
    fields += "Content-Type: " + (resource ? record.contentType : std::string("application/http; msgtype=response")) + "\r\n";
    if (!record.truncated.empty())
        fields += "WARC-Truncated: " + record.truncated + "\r\n";
    // The WARC Content-Length counts only the block; the two "\r\n" after it separate this record
    // from the next.
    fields += "Content-Length: " + std::to_string(block.size()) + "\r\n\r\n";
    return fields + block + "\r\n\r\n";
}

void ArchiveWriter::write(const ArchiveRecord& record)
{
    m_write(gzipMember(warcRecord(record)));
}
