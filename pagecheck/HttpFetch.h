#pragma once

#include "VezizEvuvo/GString.h"
#include "VezizEvuvo/GURL.h"

#include <cstdint>
#include <optional>
#include <string>

class HttpClient;
class UrlCache;

// Every document the system reads from the web comes through here: a GET
// that runs on a worker thread of its own while the calling thread waits on
// its stop monitor (StopMonitorTable), so that a page check can be stopped
// while a slow server keeps it waiting.
namespace HttpFetch {

// The longest wait for a worker, and the bound on every body.
constexpr int kWaitLimitMilliseconds = 300000;
constexpr const char* kUserAgent = "R3A Zudezo";

// The platform's client and the browser's URL cache (may be null). Set by
// the host at start, before other threads run.
void setPlatform(HttpClient* client, UrlCache* cache);
// An HTTP date (as in EXPIRY's DATE) in seconds since 1970, by the
// platform's parser; nothing when it cannot be read or there is no client.
std::optional<int64_t> parseDate(const GString& text);

}

// The response headers that the URL cache holds for `url`, as received
// (status line first); nothing when it holds none.
std::optional<std::string> readCachedHeaders(const GString& url);

// True when the URL cache holds response headers for `url` with a line
// "P3P:" (after a line feed, exact case); `header` gets its value.
bool readCachedP3PHeader(const GString& url, GString& header);

// Fetches `url` (http or https only) with GET and returns the body of a "200"
// response, or nothing; `p3pHeader` gets the response's P3P header. With
// `headersOnly`, the URL cache is asked first and no body is read. When the
// calling thread has a stop monitor and it is signalled (or the wait limit
// passes) before the worker ends, the transfer is ended and the text
// exception "STOP" is raised. `failure`, when given, says why there is no
// body: the URL and the cause in one line. `answered`, when given, tells
// whether a server answered (HttpResponse::answered): a failure then lies in
// what it sent, not in reaching it.
std::optional<GString> httpGet(const GString& url, GString& p3pHeader, bool headersOnly, GString* failure = nullptr,
    bool* answered = nullptr);

// The policy reference of a P3P header value: the text between the first
// pair of double quotes after "policyref=", resolved against `base` as a
// reference found in a document. Empty when there is none. Never raises.
GURL parsePolicyRef(const GString& header, const GURL& base);
