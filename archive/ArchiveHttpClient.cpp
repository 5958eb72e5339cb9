/*
 * Answers HTTP transfers from archived captures instead of the network. transfer asks answer for
 * the response at the calling thread's clock, appends the captures it used under m_usedLock, and
 * wraps the finished response in a transfer whose perform only hands it back; takeUsed drains that
 * list. answer looks up each URL's capture, with the page set by servePage taking precedence for
 * its own key. It follows captured 3xx redirects, gathers Set-Cookie values from every hop, then
 * copies the final capture's status, headers and a body bounded by maxBody.
 */
#include "archive/ArchiveHttpClient.h"

#include "VezizEvuvo/GURL.h"
#include "fetch/HttpFetch.h"

#include <strings.h>
#include <utility>

namespace {

// The value of each header `name` in the lines, in order.
std::vector<std::string> headerValues(const std::string& headers, std::string_view name)
{
    std::vector<std::string> values;
    for (size_t start = 0; start < headers.size();) {
        // The last line may lack a CRLF; find then gives npos, and min clamps it to the text's
        // size, so that line is still read.
        size_t end = std::min(headers.find("\r\n", start), headers.size());
        std::string_view line = std::string_view(headers).substr(start, end - start);
        // The name must be followed at once by a colon, in any case: for "Location", "location:
        // /a" matches, but "Location : /a" and "Locations: /a" do not.
        if (line.size() > name.size() && line[name.size()] == ':' && strncasecmp(line.data(), name.data(), name.size()) == 0) {
            std::string_view value = line.substr(name.size() + 1);
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
                value.remove_prefix(1);
            values.emplace_back(value);
        }
        start = end + 2;
    }
    return values;
}

// The answer is made when the transfer is made, on the thread whose clock
// it follows; perform only hands it over.
class ArchiveTransfer : public HttpTransfer {
public:
    explicit ArchiveTransfer(HttpResponse response) : m_response(std::move(response)) { }
    HttpResponse perform() override { return std::move(m_response); }
    void abort() override { }

private:
    HttpResponse m_response;
};

}

ArchiveHttpClient::ArchiveHttpClient(const CaptureIndex& index, HttpClient& dates)
    : m_index(index), m_dates(dates)
{
}

void ArchiveHttpClient::servePage(CaptureIndex::Capture page, uint64_t before)
{
    // The key is taken before page is moved into m_page; answer compares each requested URL's key
    // with it.
    m_pageKey = CaptureIndex::key(page->uri);
    m_page = std::move(page);
    m_before = before;
}

std::unique_ptr<HttpTransfer> ArchiveHttpClient::transfer(const std::string& url, bool wantBody, size_t maxBody,
    std::chrono::milliseconds, bool keepStart)
{
    std::vector<CaptureIndex::Capture> used;
    // The time limit is not used, because the answer is built at once from the index. It is built
    // before taking the lock, so transfers on several threads hold the lock only to append.
    HttpResponse response = answer(url, HttpFetch::now(), wantBody, maxBody, keepStart, &used);
    GMonitorLock guard(m_usedLock);
    m_used.insert(m_used.end(), used.begin(), used.end());
    return std::make_unique<ArchiveTransfer>(std::move(response));
}

std::vector<CaptureIndex::Capture> ArchiveHttpClient::takeUsed()
{
    GMonitorLock guard(m_usedLock);
    return std::exchange(m_used, {});
}

HttpResponse ArchiveHttpClient::answer(const std::string& url, int64_t at, bool wantBody, size_t maxBody, bool keepStart,
    std::vector<CaptureIndex::Capture>* used) const
{
    HttpResponse response;
    std::string current = url;
    // hops counts redirects followed: with kMaxRedirects 5, hops 0 to 4 may each follow one, and a
    // redirect met at hops 5 ends with "too many redirects".
    for (int hops = 0;; hops++) {
        // The servePage capture answers for any URL with its key, whatever the date; other URLs go
        // to the index, bounded by at, m_maxSkew and m_before.
        CaptureIndex::Capture capture = m_page && CaptureIndex::key(current) == m_pageKey ? m_page : m_index.find(current, at, m_maxSkew, m_before);
        if (!capture) {
            response.answered = false;
            response.failure = kNotArchived;
            return response;
        }
        if (used)
            used->push_back(capture);
        for (const std::string& value : headerValues(capture->headers, "Set-Cookie"))
            if (response.setCookies.size() < HttpResponse::kMaxSetCookies)
                response.setCookies.push_back({ current, value });
        std::vector<std::string> location = headerValues(capture->headers, "Location");
        std::optional<GURL> next;
        if (capture->status >= 300 && capture->status < 400 && !location.empty())
            next = GURL(GString(current)).tryResolve(GString(location.front()));
        // A 3xx with no Location, or one that fails to resolve or is not a web URL, is returned as
        // the final answer with its own status.
        if (next && next->isWeb()) {
            if (hops == kMaxRedirects) {
                response.failure = "too many redirects";
                return response;
            }
            current = next->text().toStdString();
            continue;
        }
        response.answered = true;
        response.status = capture->status;
        response.headers = capture->headers;
        if (std::vector<std::string> p3p = headerValues(capture->headers, "P3P"); !p3p.empty())
            response.p3pHeader = p3p.front();
        if (!capture->contentType.empty())
            response.contentType = capture->contentType;
        response.location = current;
        if (!wantBody || capture->status != 200)
            return response;
        // With keepStart, the first maxBody bytes are returned, marked truncated, with no failure.
        // Without it, the body is empty and failure is "too large", though answered stays true.
        if (capture->body.size() > maxBody) {
            response.truncated = keepStart;
            response.failure = keepStart ? std::string() : "too large";
            response.body = keepStart ? capture->body.substr(0, maxBody) : std::string();
            return response;
        }
        response.body = capture->body;
        // A capture already cut when archived counts as truncated only for callers that accept
        // partial bodies.
        response.truncated = keepStart && !capture->truncated.empty();
        return response;
    }
}
