#pragma once

#include "VezizEvuvo/GString.h"
#include "VezizEvuvo/GThreads.h"
#include "VezizEvuvo/GURL.h"
#include "pagecheck/Discovery.h"
#include "pagecheck/EmbeddedContent.h"
#include "fetch/HttpFetch.h"
#include "policyref/PolicyCache.h"
#include "record/P3PMatchInfo.h"
#include "platform/StatusView.h"

#include <atomic>
#include <memory>
#include <vector>

// Each state's name: "Matched", "EmbeddedMismatch", "NoPolicy", "UnMatched",
// "Disabled", "Idle", "Checking".
const char* statusIconName(StatusIcon icon);
// The name of its cookie variant when a cookie was blocked: "MatchedCookie",
// "EmbeddedMismatchCookie", "NoPolicyCookie", "UnMatchedCookie".
const char* statusIconName(StatusIcon icon, bool cookieVariant);
// The verdict a state gives its page: "matched", "unmatched",
// "embedded-mismatch", or "unknown" for every other state.
const char* verdictWord(StatusIcon icon);
// The animation frame of a state.
IndicatorFrame statusIconFrame(StatusIcon icon, bool cookieVariant);

// Where a page check reports: the status window of its browser window.
// Called on the check thread; must post, never wait for the user interface.
class CheckObserver {
public:
    virtual ~CheckObserver() = default;
    // `tooltip` is empty when the state sets none.
    virtual void setIndicator(StatusIcon icon, bool cookieVariant, const GString& tooltip) = 0;
    virtual void playSound(Sound sound) = 0;
    // The check has ended, with its verdict shown or stopped: once per
    // check, after its last indicator change. An observer that nobody waits
    // on ignores it.
    virtual void checkEnded() { }
};

// How a page or a form's target is requested; policy reference files name
// the methods they cover by the words "GET" and "POST".
enum class RequestMethod { Get, Post };
const char* methodWord(RequestMethod method);

struct P3PCheckRequest {
    GURL url;
    RequestMethod method { RequestMethod::Get };
};

// The page check of one browser window: finds the page's policy (policy
// reference files at the well-known location, a link element, the P3P
// header), evaluates it and the policies of the embedded content, and sets
// the indicator. The inputs below are read from the document on the
// user-interface thread before the check runs on its own thread.
class PageCheck {
public:
    PageCheck(P3PMatchInfo& store, CheckObserver& observer) : m_store(store), m_observer(observer) { }

    std::vector<EmbeddedItemFound> embeddedItems;
    // The bound that cut the page as collected, if any.
    DocumentCut truncated { DocumentCut::None };
    GURL linkPolicyRef;
    bool navigationWasPost { false };
    // The page to read on the check's own thread, once it shows Checking:
    // a large page takes a while to read.
    std::shared_ptr<BrowserFrame> page;
    // When the check's fetches must have ended: the deadline of the thread
    // that makes the check, or the time limit from then. What has not
    // answered by then is left without a policy, and listed in the store.
    HttpFetch::Clock::time_point deadline { HttpFetch::deadline() };
    // The clock of the thread that makes the check (HttpFetch::now).
    std::optional<int64_t> clock { HttpFetch::clockSetting() };
    // Its network and policy cache, when they are a check's own.
    HttpFetch::Network network { HttpFetch::networkSetting() };
    PolicyCache* cache { PolicyCache::scoped() };
    // How the page's policy was found; None when it was not. Written by the
    // check.
    Discovery discovery { Discovery::None };
    // Set just before the check shows its last state, any thread may read
    // it: a check still running after that shows nothing more.
    std::atomic<bool> lastStateShown { false };

    // Never raises: a failure ends with NoPolicy and "Valid policy not
    // found". Returns the deciding discovery step's code: the mismatch
    // count, -1 when no policy was had, -2 when the preference file could
    // not be read, -3 when the policy could not be evaluated.
    int checkPage(const P3PCheckRequest& request);
    // Collects the embedded items and the link element of `browser`.
    void readPage(BrowserFrame& browser);
    // Runs checkPage as the check thread does: registered with its stop
    // monitor and the store, so that clearing the run flag and a broadcast
    // on the monitor interrupt a network wait, and with its deadline; then
    // tells the observer that the check has ended.
    int runPageCheck(const P3PCheckRequest& request, GMonitor& stopMonitor);

    int discoverByHeader(const GURL& url);
    // How the page was pointed to `reference`, a reference file that gave
    // its policy.
    Discovery discoveryOf(const GURL& url, const GURL& reference) const;
    int evaluateWithPolicy(const GURL& url, const GURL& policyURL);

private:
    int discover(const GURL& url, const GString& method, bool& cached);
    void finish(bool cached);

    P3PMatchInfo& m_store;
    CheckObserver& m_observer;
};

// The status sentence for a record, with a carriage return before every
// line feed that lacks one, as the tooltip shows it.
GString tooltipText(const P3PMatchRecord& record);
