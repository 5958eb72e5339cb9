#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What one GET brought back.
struct HttpResponse {
    // A final response arrived (after any redirects); `status` is its code.
    // Also when its body was refused as too large or its headers as too
    // long; not when the transfer stopped, timed out or lost its connection.
    bool answered { false };
    int status { 0 };
    // The value of the first "P3P" header of the final response.
    std::optional<std::string> p3pHeader;
    // The final response's header lines as received (status line first).
    std::string headers;
    // The Set-Cookie values of every response, redirects included, in the
    // order received, each with the URL that answered; at most
    // kMaxSetCookies. Only a browser's own page loads read them.
    struct SetCookieHeader {
        std::string url;
        std::string value;
    };
    static constexpr size_t kMaxSetCookies = 100;
    std::vector<SetCookieHeader> setCookies;
    // The URL of the final response: the URL asked for itself unless a
    // redirect was followed.
    std::string location;
    // The final response's Content-Type as sent; nothing without one.
    std::optional<std::string> contentType;
    std::string body;
    // The body is the start of a longer one (a transfer that keeps the
    // first bytes).
    bool truncated { false };
    // Why there is no usable response or body: the network's error (a
    // timeout among them), "too large", "stopped"; empty when the transfer
    // went through.
    std::string failure;
};

// One GET in progress. perform() runs on one thread; abort() may come from
// any other and makes perform() end within a moment with failure "stopped".
class HttpTransfer {
public:
    virtual ~HttpTransfer() = default;
    virtual HttpResponse perform() = 0;
    virtual void abort() = 0;
};

// The platform's HTTP client: "GET" with HTTP/1.0 and the system's user
// agent, no cookies sent or stored, TLS with normal certificate checks,
// proxies from the usual environment variables, redirects followed (a few,
// http and https only). Bodies are bounded by `maxBody` bytes: a larger
// body, or a larger length announced by a 200 response that is asked for its
// body, ends the transfer with no body, or, with `keepStart`, with its first
// `maxBody` bytes. A body shorter than its announced length is kept as read.
// A transfer also ends, timed out, when it has not connected within a few
// seconds, when it stalls, or when its `timeLimit` has passed.
class HttpClient {
public:
    virtual ~HttpClient() = default;
    // `wantBody` false reads the status and headers only. Any thread.
    virtual std::unique_ptr<HttpTransfer> transfer(const std::string& url, bool wantBody, size_t maxBody,
        std::chrono::milliseconds timeLimit, bool keepStart = false) = 0;
    // An HTTP date as seconds since 1970; nothing when it cannot be read.
    virtual std::optional<int64_t> parseDate(const std::string& text) = 0;
};
