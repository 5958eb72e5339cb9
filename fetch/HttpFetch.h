#pragma once

#include "VezizEvuvo/GString.h"
#include "VezizEvuvo/GURL.h"

#include <chrono>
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

using Clock = std::chrono::steady_clock;

constexpr const char* kUserAgent = "R3A Zudezo";
// How long a page check, or a command's network work, may take unless the
// host says otherwise.
constexpr int kDefaultTimeLimitSeconds = 60;

// Set by the host at start, before other threads run.
void setTimeLimit(int seconds);
// When the calling thread's fetches must have ended: the deadline of its
// innermost DeadlineScope, else the time limit from now.
Clock::time_point deadline();
bool pastDeadline();
// What is left of deadline(); zero once it has passed.
std::chrono::milliseconds timeLeft();

// Gives the calling thread's fetches a deadline for as long as it lives:
// the one given, or the time limit from now (never later than an enclosing
// scope's), so that a check, or a command, ends in bounded time.
class DeadlineScope {
public:
    DeadlineScope();
    explicit DeadlineScope(Clock::time_point at);
    ~DeadlineScope();
    DeadlineScope(const DeadlineScope&) = delete;
    DeadlineScope& operator=(const DeadlineScope&) = delete;

private:
    std::optional<Clock::time_point> m_enclosing;
};

// The time documents are judged at (an EXPIRY, a max-age), in seconds since
// 1970: now, unless the calling thread runs under a ClockScope, as a check
// of an archived page does at the page's capture date.
int64_t now();
// The calling thread's ClockScope time, for the threads it starts.
std::optional<int64_t> clockSetting();

// Sets the calling thread's clock for as long as it lives; nothing leaves
// the enclosing setting.
class ClockScope {
public:
    explicit ClockScope(std::optional<int64_t> at);
    ~ClockScope();
    ClockScope(const ClockScope&) = delete;
    ClockScope& operator=(const ClockScope&) = delete;

private:
    std::optional<int64_t> m_enclosing;
};

// The platform's client and the browser's URL cache (may be null). Set by
// the host at start, before other threads run.
void setPlatform(HttpClient* client, UrlCache* cache);

// What the calling thread's fetches go through instead of the platform's:
// the network and URL cache of one check (an archived page's own), so that
// checks run at once never see each other's answers.
struct Network {
    HttpClient* client { nullptr };
    UrlCache* urlCache { nullptr };
};
// The calling thread's NetworkScope setting, for the threads it starts.
Network networkSetting();

class NetworkScope {
public:
    explicit NetworkScope(Network network);
    ~NetworkScope();
    NetworkScope(const NetworkScope&) = delete;
    NetworkScope& operator=(const NetworkScope&) = delete;

private:
    Network m_enclosing;
};
// An HTTP date (as in EXPIRY's DATE) in seconds since 1970, by the
// platform's parser; nothing when it cannot be read or there is no client.
std::optional<int64_t> parseDate(const GString& text);

}

// The response headers that the URL cache holds for `url`, as received
// (status line first); nothing when it holds none.
std::optional<std::string> readCachedHeaders(const GString& url);

// True when the URL cache holds the response headers of `url`: its answer is
// final, and no request is made for them. `header` gets the value of the
// first line "P3P:" (the name in any case, as HTTP's header names are), or
// nothing when the response had none.
bool readCachedP3PHeader(const GString& url, GString& header);

// What a GET reads of the response besides its P3P header.
enum class HttpRead { Body, HeadersOnly };

// Fetches `url` (http or https only) with GET and returns the body of a "200"
// response, or nothing; `p3pHeader` gets the response's P3P header. With
// HeadersOnly, the URL cache is asked first and no body is read. When the
// calling thread belongs to a check (StopMonitorTable) whose run flag is
// cleared and its stop monitor signalled before the worker ends, the
// transfer is ended and the text exception "STOP" is raised. At the
// thread's deadline the transfer is ended too, as a failure: no answer is
// no policy, not a stop. `failure`, when given, says why there is no body:
// the URL and the cause in one line. `answered`, when given, tells whether a
// server answered (HttpResponse::answered): a failure then lies in what it
// sent, not in reaching it. A fetch of a check that got no answer (the
// network failed, the deadline passed) is added to its store's unanswered
// list; an HTTP status other than 200 is an answer.
std::optional<GString> httpGet(const GString& url, GString& p3pHeader, HttpRead read, GString* failure = nullptr,
    bool* answered = nullptr);

// A fetch of `url` that waited for another thread's download of it until
// the calling thread's deadline ends as its own download would have: listed
// as unanswered in its check's store. Gives the failure line.
GString failAtDeadline(const GString& url);

// The policy reference of a P3P header value: the text between the first
// pair of double quotes after "policyref=", resolved against `base` as a
// reference found in a document. Empty when there is none. Never raises.
GURL parsePolicyRef(const GString& header, const GURL& base);
