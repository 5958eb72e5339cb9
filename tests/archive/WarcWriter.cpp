/*
 * Builds archive bytes for the tests as strings: WARC records and HTTP blocks, gzip and zlib
 * streams made through zlib, and ARC v1 lines.
 */
#include "tests/archive/WarcWriter.h"

#include <zlib.h>

#include <stdexcept>

namespace WarcWriter {

std::string record(const Fields& fields, const std::string& block, const std::string& version)
{
    std::string text = version + "\r\n";
    bool length = false;
    for (const auto& [name, value] : fields) {
        text += name + ": " + value + "\r\n";
        // Notes whether a Content-Length was given, so a case can state a false one.
        length = length || name == "Content-Length";
    }
    if (!length)
        text += "Content-Length: " + std::to_string(block.size()) + "\r\n";
    return text + "\r\n" + block + "\r\n\r\n";
}

std::string response(const std::string& uri, const std::string& date, const std::string& http, const Fields& more)
{
    // more is appended after these, so extra fields follow Content-Type.
    Fields fields { { "WARC-Type", "response" }, { "WARC-Target-URI", uri }, { "WARC-Date", date },
        { "Content-Type", "application/http; msgtype=response" } };
    fields.insert(fields.end(), more.begin(), more.end());
    return record(fields, http);
}

std::string http(int status, const std::string& headers, const std::string& body)
{
    // Each header in headers must end with its own "\r\n"; the empty line added here closes them,
    // and the reason phrase is always "X".
    return "HTTP/1.1 " + std::to_string(status) + " X\r\n" + headers + "\r\n" + body;
}

static std::string compress(const std::string& bytes, int level, int windowBits)
{
    z_stream stream {};
    if (deflateInit2(&stream, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // deflateBound plus slack leaves room for the whole output, so one deflate call with Z_FINISH
    // can end the stream; the string is then trimmed to the bytes produced.
    std::string out(deflateBound(&stream, bytes.size()) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(out.size() - stream.avail_out);
    deflateEnd(&stream);
    return out;
}

std::string gzip(const std::string& bytes, int level)
{
    // A windowBits of 16 + MAX_WBITS asks zlib for a gzip header and trailer.
    return compress(bytes, level, 16 + MAX_WBITS);
}

std::string deflate(const std::string& bytes, bool raw)
{
    // A negative windowBits gives a raw stream, MAX_WBITS a zlib-wrapped one.
    return compress(bytes, 6, raw ? -MAX_WBITS : MAX_WBITS);
}

std::string arcHeader(const std::string& date)
{
    std::string body = "1 0 Test\nURL IP-address Archive-date Content-type Archive-length\n";
    // The length field counts the version block's body only, not the newline after it.
    return "filedesc://test.arc 0.0.0.0 " + date + " text/plain " + std::to_string(body.size()) + "\n" + body + "\n";
}

std::string arcRecord(const std::string& uri, const std::string& date, const std::string& contentType, const std::string& block)
{
    // The size field is the block's length; the newline after the block is not counted.
    return uri + " 192.0.2.1 " + date + " " + contentType + " " + std::to_string(block.size()) + "\n" + block + "\n";
}

}
