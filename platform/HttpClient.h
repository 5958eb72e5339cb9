#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// What one GET brought back.
struct HttpResponse {
    // A final response arrived (after any redirects); `status` is its code.
    bool answered { false };
    int status { 0 };
    // The value of the first "P3P" header of the final response.
    std::optional<std::string> p3pHeader;
    // The final response's header lines as received (status line first).
    std::string headers;
    std::string body;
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
// announced or actual body ends the transfer with no body. A transfer
// also ends, timed out, when it has not connected within a few seconds,
// when it stalls, or when its `timeLimit` has passed.
class HttpClient {
public:
    virtual ~HttpClient() = default;
    // `wantBody` false reads the status and headers only. Any thread.
    virtual std::unique_ptr<HttpTransfer> transfer(const std::string& url, bool wantBody, size_t maxBody,
        std::chrono::milliseconds timeLimit) = 0;
    // An HTTP date as seconds since 1970; nothing when it cannot be read.
    virtual std::optional<int64_t> parseDate(const std::string& text) = 0;
};
