/*
 * Runs each web GET on a worker thread while the calling thread waits on a monitor, ending the
 * transfer when the deadline passes or the thread's check is stopped. It also keeps per-thread
 * deadline, clock and network settings that the scopes set and later restore. httpGet builds an
 * HttpJob on its own stack, starts runJob on a WorkerThread, then waitForWorker blocks until the
 * worker marks the job finished. The job's lock orders the worker's closing of the transfer
 * against the waiter's abort. A header-only request is answered from the URL cache, when the cache
 * holds the headers, before any transfer starts.
 */
#include "fetch/HttpFetch.h"

#include "VezizEvuvo/GException.h"
#include "VezizEvuvo/GThreads.h"
#include "VezizEvuvo/XmlNode.h"
#include "record/P3PMatchInfo.h"
#include "fetch/StopMonitorTable.h"
#include "platform/HttpClient.h"
#include "platform/UrlCache.h"

#include <algorithm>
#include <climits>
#include <ctime>
#include <memory>
#include <string>
#include <strings.h>

namespace {

using HttpFetch::Clock;

// Process-wide settings written by setPlatform and setTimeLimit; a Network scope can override the
// first two for one thread.
HttpClient* client = nullptr;
UrlCache* urlCache = nullptr;
int limitSeconds = HttpFetch::kDefaultTimeLimitSeconds;
// Each scope saves the value it replaces and restores it in its destructor, so scopes nest; an
// empty deadline makes deadline() count from the moment of each call.
thread_local std::optional<Clock::time_point> threadDeadline;
thread_local std::optional<int64_t> threadClock;
thread_local HttpFetch::Network threadNetwork;

HttpClient* threadClient()
{
    // A NetworkScope's client wins, else the platform's; null when neither is set, which httpGet
    // reports as "no HTTP client".
    return threadNetwork.client ? threadNetwork.client : client;
}

// What the waiting thread and its worker share for one fetch; lives on the
// waiting thread's stack until the worker has ended.
struct HttpJob {
    std::string url;
    bool headersOnly { false };
    std::unique_ptr<HttpTransfer> transfer;
    HttpResponse response;        // written by the worker before `closed`
    StopMonitorTable::Entry check; // the check fetched for, if any
    Clock::time_point deadline;
    GMonitor ownMonitor;          // a thread outside a check waits here
    GMonitor* doneMonitor { nullptr };
    GMonitor lock;                // guards `closed` and aborting the transfer
    bool closed { false };
    bool finished { false };      // guarded by doneMonitor
};

void runJob(HttpJob& job)
{
    // An exception from perform becomes a failure response carrying its text, so the waiting
    // thread sees a failure rather than losing the worker.
    try {
        job.response = job.transfer->perform();
    } catch (const std::exception& exception) {
        job.response = HttpResponse();
        job.response.failure = exception.what();
    }
    {
        // closed is set before finished, so a waiter that sees finished also finds the transfer
        // closed and does not abort it.
        GMonitorLock guard(job.lock);
        job.closed = true;
    }
    GMonitorLock guard(*job.doneMonitor);
    // Broadcast, because a check's monitor is shared by all its fetches and every waiter must wake
    // to recheck its own job.
    job.finished = true;
    job.doneMonitor->broadcast();
}

bool stopRequested(const HttpJob& job)
{
    // A thread outside a check has no store and is never stopped.
    return job.check.store && !job.check.store->runFlag;
}

// Waits for the worker until it ends, its check is stopped or the deadline
// passes; ends the transfer in the last two cases. The monitor is shared by
// every fetch of a check, so a wake-up alone says nothing: the run flag,
// cleared before every stop signal, does. True when a stop ended the
// transfer.
bool waitForWorker(HttpJob& job, WorkerThread& worker)
{
    bool stopped = false;
    {
        GMonitorLock guard(*job.doneMonitor);
        // stopped is only assigned while the job is unfinished, so a worker that finished first
        // leaves it false.
        while (!job.finished && !(stopped = stopRequested(job))) {
            // Rounded up so that 0.3 ms left waits 1 ms instead of spinning; left reaches 0 only
            // once the deadline has passed.
            auto left = std::chrono::ceil<std::chrono::milliseconds>(job.deadline - Clock::now()).count();
            if (left <= 0)
                break;
            // Clamped because wait takes an int; a spurious or foreign wake-up just loops to
            // recheck.
            job.doneMonitor->wait(static_cast<int>(std::min<long long>(left, INT_MAX)));
        }
    }
    bool ended = false;
    {
        GMonitorLock guard(job.lock);
        // Aborting under the lock the worker takes to set closed means the abort comes before that
        // mark or not at all.
        if (!job.closed) {
            job.transfer->abort();
            ended = true;
        }
    }
    // Joined before returning because the worker holds a reference to job, which lives on the
    // caller's stack.
    worker.waitForTermination();
    // A stop that came after the transfer closed on its own is not reported; the response is used.
    return stopped && ended;
}

std::string deadlineText()
{
    return "the deadline of " + std::to_string(limitSeconds) + " s";
}

// Why the fetch brought no body; a transfer ended at the deadline, by
// either timer, gives the same cause.
std::string failureOf(const HttpJob& job)
{
    const HttpResponse& response = job.response;
    if (!response.failure.empty())
        return Clock::now() >= job.deadline ? "no answer before " + deadlineText() : response.failure;
    if (response.status != 200)
        return "HTTP status " + std::to_string(response.status);
    // Empty means success; a 404 gives "HTTP status 404".
    return std::string();
}

}

void HttpFetch::setPlatform(HttpClient* httpClient, UrlCache* cache)
{
    client = httpClient;
    urlCache = cache;
}

std::optional<int64_t> HttpFetch::parseDate(const GString& text)
{
    return client ? client->parseDate(text.toStdString()) : std::nullopt;
}

void HttpFetch::setTimeLimit(int seconds)
{
    limitSeconds = seconds;
}

HttpFetch::Clock::time_point HttpFetch::deadline()
{
    // Without a scope each call yields a new point, limitSeconds from that call.
    return threadDeadline.value_or(Clock::now() + std::chrono::seconds(limitSeconds));
}

bool HttpFetch::pastDeadline()
{
    return Clock::now() >= deadline();
}

std::chrono::milliseconds HttpFetch::timeLeft()
{
    return std::max(std::chrono::milliseconds(0), std::chrono::ceil<std::chrono::milliseconds>(deadline() - Clock::now()));
}

// Keeps the earlier deadline: with 20 s left in an enclosing scope and a 60 s limit, it stays at
// 20 s.
HttpFetch::DeadlineScope::DeadlineScope()
    : DeadlineScope(std::min(deadline(), Clock::now() + std::chrono::seconds(limitSeconds)))
{
}

HttpFetch::DeadlineScope::DeadlineScope(Clock::time_point at)
    : m_enclosing(threadDeadline)
{
    threadDeadline = at;
}

HttpFetch::DeadlineScope::~DeadlineScope()
{
    threadDeadline = m_enclosing;
}

int64_t HttpFetch::now()
{
    return threadClock.value_or(static_cast<int64_t>(std::time(nullptr)));
}

std::optional<int64_t> HttpFetch::clockSetting()
{
    return threadClock;
}

HttpFetch::ClockScope::ClockScope(std::optional<int64_t> at)
    : m_enclosing(threadClock)
{
    // An empty `at` leaves the enclosing clock in force rather than clearing it.
    if (at)
        threadClock = at;
}

HttpFetch::ClockScope::~ClockScope()
{
    threadClock = m_enclosing;
}

HttpFetch::Network HttpFetch::networkSetting()
{
    return threadNetwork;
}

HttpFetch::NetworkScope::NetworkScope(Network network)
    : m_enclosing(threadNetwork)
{
    threadNetwork = network;
}

HttpFetch::NetworkScope::~NetworkScope()
{
    threadNetwork = m_enclosing;
}

std::optional<std::string> readCachedHeaders(const GString& url)
{
    // Same fallback as threadClient: the scope's cache, else the platform's, else none.
    UrlCache* cache = threadNetwork.urlCache ? threadNetwork.urlCache : urlCache;
    if (!cache)
        return std::nullopt;
    return cache->storedHeaders(url.toStdString());
}

bool readCachedP3PHeader(const GString& url, GString& header)
{
    std::optional<std::string> headers = readCachedHeaders(url);
    if (!headers)
        return false;
    // Cleared first, so cached headers without a P3P line still return true with an empty header.
    header = GString();
    std::string_view text(*headers);
    for (size_t start = 0; start < text.size();) {
        // The last line has no newline; min turns npos into the end so it is still read and the
        // loop then stops.
        size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, end - start);
        // The value is whatever follows the colon on that line, as stored.
        if (line.size() >= 4 && strncasecmp(line.data(), "P3P:", 4) == 0) {
            header = GString(line.substr(4));
            break;
        }
        start = end + 1;
    }
    return true;
}

std::optional<GString> httpGet(const GString& url, GString& p3pHeader, HttpRead read, GString* failure, bool* answered)
{
    bool headersOnly = read == HttpRead::HeadersOnly;
    if (answered)
        *answered = false;
    StopMonitorTable::Entry check = StopMonitorTable::find();
    // gotAnswer is true for causes that are not network silence, such as a bad URL or a missing
    // client, so they stay off the unanswered list.
    auto fail = [&](const std::string& cause, bool gotAnswer) -> std::optional<GString> {
        if (failure)
            *failure = GString("cannot fetch " + url.toStdString() + ": " + cause);
        if (!gotAnswer && check.store)
            check.store->addUnanswered(url, GString(cause));
        return std::nullopt;
    };
    // A cache hit sets p3pHeader, starts no transfer and leaves answered false.
    if (headersOnly && readCachedP3PHeader(url, p3pHeader))
        return std::nullopt;
    if (url.isEmpty() || !GURL::isWebText(url.view()))
        return fail("not an http or https URL", true);
    HttpClient* through = threadClient();
    if (!through)
        return fail("no HTTP client", true);
    HttpJob job;
    job.deadline = HttpFetch::deadline();
    auto left = std::chrono::ceil<std::chrono::milliseconds>(job.deadline - Clock::now());
    // Past the deadline no transfer starts, and the fetch counts as unanswered for its check.
    if (left.count() <= 0)
        return fail("not fetched: " + deadlineText() + " had passed", false);
    job.url = url.toStdString();
    job.headersOnly = headersOnly;
    // The client gets the time left as its own limit, and XmlNode's maximum document size as a
    // body limit.
    job.transfer = through->transfer(job.url, !headersOnly, XmlNode::kMaxDocumentSize, left);
    job.check = check;
    // Within a check the wait uses the check's shared monitor, so a stop signal wakes it.
    job.doneMonitor = check.monitor ? check.monitor : &job.ownMonitor;
    WorkerThread worker;
    if (worker.create([&job] { runJob(job); }) < 0)
        return fail("cannot start a thread", true);
    // Raised only after the worker has been joined, so unwinding this frame ends nothing still in
    // use.
    if (waitForWorker(job, worker))
        GTHROW_KIND(Stop, "STOP");

    const HttpResponse& response = job.response;
    if (answered)
        *answered = response.answered;
    // Cleared so a failed or non-200 response never leaves the caller's earlier header in place.
    p3pHeader = GString();
    if (response.answered && response.status == 200 && response.p3pHeader)
        p3pHeader = GString(*response.p3pHeader);
    std::string cause = failureOf(job);
    // A 404 counts as answered, so it is reported but not added to the unanswered list.
    if (!cause.empty())
        return fail(cause, response.answered);
    if (headersOnly)
        return std::nullopt;
    return GString(response.body);
}

GString failAtDeadline(const GString& url)
{
    std::string cause = "no answer before " + deadlineText();
    // Uses the same cause text as failureOf gives for a deadline.
    if (P3PMatchInfo* store = StopMonitorTable::find().store)
        store->addUnanswered(url, GString(cause));
    return GString("cannot fetch " + url.toStdString() + ": " + cause);
}

GURL parsePolicyRef(const GString& header, const GURL& base)
{
    std::string_view text = header.view();
    size_t name = text.find("policyref=");
    if (name == std::string_view::npos)
        return GURL();
    size_t open = text.find('"', name);
    // A missing opening quote also sets close to npos, so one test covers both. For
    // `policyref="/w3c/p3p.xml", CP="X"` the text between the quotes, /w3c/p3p.xml, is resolved
    // against base.
    size_t close = open == std::string_view::npos ? open : text.find('"', open + 1);
    if (close == std::string_view::npos)
        return GURL();
    return base.tryResolve(GString(text.substr(open + 1, close - open - 1))).value_or(GURL());
}
