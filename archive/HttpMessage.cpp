/*
 * Parses a stored HTTP response block into its status, header lines and decoded body. parse finds
 * the end of the headers within kMaxHeaderBytes, rejoins the header lines with "\r\n" and reads
 * the status code. decodeBody then undoes a chunked transfer coding with dechunk, and a gzip,
 * x-gzip or deflate content coding with decode, which runs inflateInto. Every stage is bounded and
 * reports through one truncated flag, which stays set once any stage sets it.
 */
#include "archive/HttpMessage.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace {

std::string lower(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), [](unsigned char c) { return std::tolower(c); });
    return result;
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    // A trailing '\r' is trimmed too, so a line split on '\n' loses the CR of its "\r\n" ending.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// The chunks of a chunked body joined; `cut` when it ends before its last
// chunk or passes the bound.
std::string dechunk(std::string_view body, size_t maxBody, bool& cut)
{
    std::string result;
    size_t at = 0;
    for (;;) {
        size_t end = body.find('\n', at);
        if (end == std::string_view::npos)
            break;
        std::string_view sizeText = trim(body.substr(at, end - at));
        // Chunk extensions after ';' are ignored: "1a;name=v" gives a size of 26.
        sizeText = sizeText.substr(0, sizeText.find(';'));
        size_t size = 0;
        size_t digits = 0;
        for (char c : sizeText) {
            int value = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                : std::isxdigit(static_cast<unsigned char>(c)) ? std::tolower(c) - 'a' + 10 : -1;
            // Any non-hex character, or more than 15 hex digits, ends the body as cut; fifteen
            // digits keep size below 2^60, so size * 16 cannot overflow a 64-bit size_t.
            if (value < 0 || ++digits > 15) {
                cut = true;
                return result;
            }
            size = size * 16 + static_cast<size_t>(value);
        }
        // An empty size line ends decoding, and it is marked cut below.
        if (digits == 0)
            break;
        at = end + 1;
        // The zero-size last chunk ends the body whole; any trailer after it is not read.
        if (size == 0)
            return result;
        size_t present = std::min(size, body.size() - at);
        // Past the bound, the chunk is appended only up to maxBody.
        if (result.size() + present > maxBody) {
            cut = true;
            return result.append(body.substr(at, maxBody - result.size()));
        }
        result.append(body.substr(at, present));
        // Fewer bytes than the chunk's size means the record ended mid-chunk.
        if (present < size)
            break;
        at += size;
        // Either "\r\n" or a bare "\n" after the chunk data is skipped.
        if (body.substr(at, 2) == "\r\n")
            at += 2;
        else if (body.substr(at, 1) == "\n")
            at += 1;
    }
    // Reached when the data runs out before the zero-size chunk.
    cut = true;
    return result;
}

// Inflates with the given window bits; false when the data is not of that
// form.
bool inflateInto(std::string_view data, int windowBits, size_t maxBody, std::string& result, bool& cut)
{
    z_stream stream {};
    if (inflateInit2(&stream, windowBits) != Z_OK)
        return false;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    char block[64 * 1024];
    int status = Z_OK;
    // Output comes in 64 KiB blocks. Z_BUF_ERROR with some output made only means the block
    // filled, so inflating goes on; Z_BUF_ERROR with no output means the input ran out.
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(block);
        stream.avail_out = sizeof block;
        status = inflate(&stream, Z_NO_FLUSH);
        size_t made = sizeof block - stream.avail_out;
        // At the bound, the block is appended up to maxBody and decoding stops as cut.
        if (result.size() + made > maxBody) {
            result.append(block, maxBody - result.size());
            cut = true;
            break;
        }
        result.append(block, made);
        if (status == Z_BUF_ERROR && made > 0)
            status = Z_OK;
    }
    // Any output counts as read, so a stream that breaks partway returns what it decoded, marked
    // cut. The result is false only when nothing came out and cut was not already set.
    bool read = status == Z_STREAM_END || cut || !result.empty();
    if (read && status != Z_STREAM_END)
        cut = true;
    inflateEnd(&stream);
    return read;
}

}

std::string HttpMessage::decode(std::string_view coding, std::string_view body, size_t maxBody, bool& cut)
{
    std::string result;
    if (coding == "gzip" || coding == "x-gzip") {
        // 16 + MAX_WBITS accepts only a gzip wrapper.
        if (!inflateInto(body, 16 + MAX_WBITS, maxBody, result, cut))
            cut = true;
        return result;
    }
    // "deflate" is sent both with and without the zlib wrapper.
    if (!inflateInto(body, MAX_WBITS, maxBody, result, cut) && !inflateInto(body, -MAX_WBITS, maxBody, result, cut))
        cut = true;
    return result;
}

std::optional<HttpMessage> HttpMessage::parse(std::string_view block, size_t maxBody)
{
    if (block.substr(0, 5) != "HTTP/")
        return std::nullopt;
    // Headers end within the bound: the body is never searched.
    std::string_view scope = block.substr(0, kMaxHeaderBytes + 3);
    size_t end = scope.find("\n\r\n");
    // A bare "\n\n" counts only before the first "\n\r\n", and headerEnd points past whichever
    // blank line comes first. For "HTTP/1.1 200 OK\r\n\r\nbody", "\n\r\n" is at 16, so the body
    // starts at 19.
    size_t bareEnd = (end == std::string_view::npos ? scope : scope.substr(0, end + 1)).find("\n\n");
    size_t headerEnd = std::min(end == std::string_view::npos ? end : end + 3, bareEnd == std::string_view::npos ? bareEnd : bareEnd + 2);
    // A block with no blank line is taken as all headers with an empty body, if it fits the bound.
    if (headerEnd == std::string_view::npos) {
        if (block.size() > kMaxHeaderBytes)
            return std::nullopt;
        headerEnd = block.size();
    }
    if (headerEnd > kMaxHeaderBytes)
        return std::nullopt;
    HttpMessage message;
    std::string_view head = block.substr(0, headerEnd);
    for (size_t at = 0; at < head.size();) {
        size_t lineEnd = std::min(head.find('\n', at), head.size());
        std::string_view line = trim(head.substr(at, lineEnd - at));
        at = lineEnd + 1;
        // Header lines stop at the first empty line.
        if (line.empty())
            break;
        message.m_headers.append(line).append("\r\n");
    }
    size_t space = message.m_headers.find(' ');
    // The status is the number after the first space, so "HTTP/1.1 404 Not Found" gives 404; a
    // missing code, or one outside 100 to 999, rejects the block.
    message.m_status = space == std::string::npos ? 0 : std::atoi(message.m_headers.c_str() + space + 1);
    if (message.m_status < 100 || message.m_status > 999)
        return std::nullopt;
    message.decodeBody(block.substr(headerEnd), maxBody);
    return message;
}

void HttpMessage::decodeBody(std::string_view payload, size_t maxBody)
{
    std::string transfer = lower(header("Transfer-Encoding").value_or(""));
    std::string coding = lower(header("Content-Encoding").value_or(""));
    // Only a single coding is undone, and it must be exactly one of these three after lowercasing;
    // anything else, such as "gzip, deflate", is kept as raw bytes under the bound.
    bool codedContent = coding == "gzip" || coding == "x-gzip" || coding == "deflate";
    // Still compressed, a body may be longer than the bound once decoded;
    // its coded form is bounded by the record's own bound.
    size_t stage = codedContent ? std::max(maxBody, payload.size()) : maxBody;
    std::string dechunked;
    // This is a substring test, so "gzip, chunked" counts as chunked.
    if (transfer.find("chunked") != std::string::npos) {
        // With maxBody at 1 MB and a 3 MB chunked gzip payload, dechunk may keep all 3 MB, and
        // decode then cuts the inflated body at 1 MB.
        dechunked = dechunk(payload, stage, m_truncated);
        payload = dechunked;
    }
    if (codedContent)
        m_body = decode(coding, payload, maxBody, m_truncated);
    else if (payload.size() > maxBody) {
        m_body.assign(payload.substr(0, maxBody));
        m_truncated = true;
    } else
        m_body.assign(payload);
}

std::optional<std::string> HttpMessage::header(std::string_view name) const
{
    std::string wanted = lower(name) + ":";
    // The search starts at the first "\r\n", so the status line is never matched; the loop stops
    // at the final "\r\n".
    size_t at = m_headers.find("\r\n");
    while (at != std::string::npos && at + 2 < m_headers.size()) {
        size_t start = at + 2;
        size_t end = m_headers.find("\r\n", start);
        std::string_view line = std::string_view(m_headers).substr(start, end - start);
        // Matching is on the lowercase "name:" prefix: header("content-type") finds "Content-Type:
        // text/html" and returns "text/html".
        if (line.size() >= wanted.size() && lower(line.substr(0, wanted.size())) == wanted)
            return std::string(trim(line.substr(wanted.size())));
        at = end;
    }
    return std::nullopt;
}
