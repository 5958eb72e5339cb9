#pragma once

#include "archive/CaptureIndex.h"
#include "platform/HttpClient.h"

// An HTTP client whose network is an archive: a GET of a URL is answered by
// its capture for the calling thread's clock (HttpFetch::now, the page's
// capture date in an archive run), redirects by their captured 3xx records.
// A URL with no capture in reach is not answered: its failure is "not
// archived". Dates are read by the client given.
class ArchiveHttpClient : public HttpClient {
public:
    static constexpr int kMaxRedirects = 5;
    static constexpr const char* kNotArchived = "not archived";

    static constexpr int64_t kDefaultMaxSkew = 365 * 86400;

    ArchiveHttpClient(const CaptureIndex& index, HttpClient& dates);
    // How long after a page's date a capture may answer for it, when none
    // came before; set before any transfer.
    void setMaxSkew(int64_t seconds) { m_maxSkew = seconds; }
    // Makes this the network of one page's check: the page's own capture
    // answers for its URL, and of the index only what was added before
    // `before` (CaptureIndex::added when the page was read) is seen, so a
    // check says the same whenever it runs. Set before any transfer.
    void servePage(CaptureIndex::Capture page, uint64_t before);

    std::unique_ptr<HttpTransfer> transfer(const std::string& url, bool wantBody, size_t maxBody,
        std::chrono::milliseconds timeLimit, bool keepStart) override;
    std::optional<int64_t> parseDate(const std::string& text) override { return m_dates.parseDate(text); }

    // The answer for `url` at `at`, as transfer's would be; `used` gets each
    // capture that made it (redirects first).
    HttpResponse answer(const std::string& url, int64_t at, bool wantBody, size_t maxBody, bool keepStart,
        std::vector<CaptureIndex::Capture>* used = nullptr) const;

    // The captures transfers used since the last call, in the order used.
    std::vector<CaptureIndex::Capture> takeUsed();

private:
    const CaptureIndex& m_index;
    GMonitor m_usedLock;
    std::vector<CaptureIndex::Capture> m_used; // guarded by m_usedLock
    int64_t m_maxSkew { kDefaultMaxSkew };
    CaptureIndex::Capture m_page;
    std::string m_pageKey;
    uint64_t m_before { UINT64_MAX };
    HttpClient& m_dates;
};
