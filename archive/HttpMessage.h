#pragma once

#include <optional>
#include <string>
#include <string_view>

// An HTTP response as an archive stored it: the status line and headers as
// received, and the body with its transfer and content encodings undone
// (chunked; gzip, x-gzip, deflate), never longer than the bound given.
class HttpMessage {
public:
    static constexpr size_t kMaxHeaderBytes = 64 * 1024;

    // Nothing when the block starts with no HTTP status line or its headers
    // do not end within kMaxHeaderBytes.
    static std::optional<HttpMessage> parse(std::string_view block, size_t maxBody);

    int status() const { return m_status; }
    // Status line first, each line ending "\r\n", without the blank line.
    const std::string& headers() const { return m_headers; }
    std::string& body() { return m_body; }
    // The body is the start of a longer one, or of one that could not be
    // decoded to its end.
    bool truncated() const { return m_truncated; }
    // The value of the first header `name` (any case), trimmed.
    std::optional<std::string> header(std::string_view name) const;

    // Undoes a content coding into at most `maxBody` bytes; `cut` tells
    // when the result is not the whole body.
    static std::string decode(std::string_view coding, std::string_view body, size_t maxBody, bool& cut);

private:
    HttpMessage() = default;
    void decodeBody(std::string_view payload, size_t maxBody);

    int m_status { 0 };
    std::string m_headers;
    std::string m_body;
    bool m_truncated { false };
};
