/*
 * Runs each HTTP GET on a worker thread of its own while the caller waits on its stop monitor, so
 * that a stopped check can abort a slow transfer. httpGet builds an HttpJob on its stack and
 * starts runJob on a WorkerThread. waitForWorker then waits, and job.lock settles the race between
 * the worker closing the transfer and the waiter aborting it. The client and cache pointers are
 * set once by setPlatform. Each use checks them for null.
 */
#include "pagecheck/HttpFetch.h"

#include "VezizEvuvo/GException.h"
#include "VezizEvuvo/GThreads.h"
#include "VezizEvuvo/XmlNode.h"
#include "pagecheck/StopMonitorTable.h"
#include "platform/HttpClient.h"
#include "platform/UrlCache.h"

#include <memory>
#include <string>

namespace {

HttpClient* client = nullptr;
UrlCache* urlCache = nullptr;

// What the waiting thread and its worker share for one fetch; lives on the
// waiting thread's stack until the worker has ended.
struct HttpJob {
    std::string url;
    bool headersOnly { false };
    std::unique_ptr<HttpTransfer> transfer;
    HttpResponse response;        // written by the worker before `closed`
    GMonitor* doneMonitor { nullptr };
    GMonitor lock;                // guards `closed` and aborting the transfer
    bool closed { false };
    bool finished { false };      // guarded by doneMonitor
};

// An exception from the transfer becomes failure text, so the waiter always finds a response.
// closed is set before the waiter is signalled.
void runJob(HttpJob& job)
{
    try {
        job.response = job.transfer->perform();
    } catch (const std::exception& exception) {
        job.response = HttpResponse();
        job.response.failure = exception.what();
    }
    {
        GMonitorLock guard(job.lock);
        job.closed = true;
    }
    // doneMonitor is the caller's stop monitor, so finished tells completion apart from a stop
    // broadcast or a timeout.
    if (job.doneMonitor) {
        GMonitorLock guard(*job.doneMonitor);
        job.finished = true;
        job.doneMonitor->broadcast();
    }
}

// Waits for the worker as the calling thread may: on its stop monitor, at
// most the wait limit, or without limit when it has none. True when the
// worker still held its transfer and was stopped.
bool waitForWorker(HttpJob& job, WorkerThread& worker)
{
    if (job.doneMonitor) {
        GMonitorLock guard(*job.doneMonitor);
        if (!job.finished)
            job.doneMonitor->wait(HttpFetch::kWaitLimitMilliseconds);
    } else {
        worker.waitForTermination();
    }
    bool stopped = false;
    {
        GMonitorLock guard(job.lock);
        // While closed is false the worker is still inside perform. Aborting under the lock keeps
        // the abort from overlapping the worker's close.
        if (!job.closed) {
            job.transfer->abort();
            stopped = true;
        }
    }
    // Joined on every path, so the worker never touches job after this function returns.
    worker.waitForTermination();
    return stopped;
}

std::string failureOf(const HttpJob& job)
{
    const HttpResponse& response = job.response;
    if (!response.failure.empty())
        return response.failure;
    // Any status other than 200 is a failure even with a body, e.g. "HTTP status 404".
    if (response.status != 200)
        return "HTTP status " + std::to_string(response.status);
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

std::optional<std::string> readCachedHeaders(const GString& url)
{
    if (!urlCache)
        return std::nullopt;
    return urlCache->storedHeaders(url.toStdString());
}

bool readCachedP3PHeader(const GString& url, GString& header)
{
    if (!urlCache)
        return false;
    std::optional<std::string> headers = urlCache->storedHeaders(url.toStdString());
    if (!headers)
        return false;
    // Only a line that starts exactly "P3P:" is found, so "p3p:" is missed. The value keeps its
    // leading space, and a trailing '\r' when lines end in CRLF.
    size_t marker = headers->find("\nP3P:");
    if (marker == std::string::npos)
        return false;
    size_t start = marker + 5;
    size_t end = headers->find('\n', start);
    if (end == std::string::npos)
        return false;
    header = GString(std::string_view(*headers).substr(start, end - start));
    return true;
}

std::optional<GString> httpGet(const GString& url, GString& p3pHeader, bool headersOnly, GString* failure, bool* answered)
{
    if (answered)
        *answered = false;
    auto fail = [&](const std::string& cause) -> std::optional<GString> {
        if (failure)
            *failure = GString("cannot fetch " + url.toStdString() + ": " + cause);
        return std::nullopt;
    };
    // A cache hit returns no body and sets no failure.
    if (headersOnly && readCachedP3PHeader(url, p3pHeader))
        return std::nullopt;
    if (url.isEmpty() || !(url.view().starts_with("http://") || url.view().starts_with("https://")))
        return fail("not an http or https URL");
    if (!client)
        return fail("no HTTP client");

    HttpJob job;
    job.url = url.toStdString();
    job.headersOnly = headersOnly;
    job.transfer = client->transfer(job.url, !headersOnly, XmlNode::kMaxDocumentSize);
    // Null when the thread has no stop monitor; the wait is then unbounded.
    job.doneMonitor = StopMonitorTable::find();
    WorkerThread worker;
    if (worker.create([&job] { runJob(job); }) < 0)
        return fail("cannot start a thread");
    // Raised only after the worker has been joined.
    if (waitForWorker(job, worker))
        GTHROW("STOP");

    const HttpResponse& response = job.response;
    if (answered)
        *answered = response.answered;
    // Cleared first, so a failed or non-200 response leaves it empty.
    p3pHeader = GString();
    if (response.answered && response.status == 200 && response.p3pHeader)
        p3pHeader = GString(*response.p3pHeader);
    std::string cause = failureOf(job);
    if (!cause.empty())
        return fail(cause);
    if (headersOnly)
        return std::nullopt;
    return GString(response.body);
}

GURL parsePolicyRef(const GString& header, const GURL& base)
{
    std::string_view text = header.view();
    size_t name = text.find("policyref=");
    if (name == std::string_view::npos)
        return GURL();
    // Given `policyref="/w3c/p3p.xml"`, the text between the quotes is resolved against base.
    size_t open = text.find('"', name);
    size_t close = open == std::string_view::npos ? open : text.find('"', open + 1);
    if (close == std::string_view::npos)
        return GURL();
    try {
        return base.resolve(GString(text.substr(open + 1, close - open - 1)));
    } catch (const GException&) {
        return GURL();
    }
}
