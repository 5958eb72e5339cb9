#pragma once

#include "VezizEvuvo/GContainer.h"
#include "VezizEvuvo/GSmartPointer.h"
#include "VezizEvuvo/GThreads.h"
#include "VezizEvuvo/GURL.h"
#include "record/P3PMatchRecord.h"
#include "platform/BrowserDocument.h"

#include <atomic>
#include <functional>
#include <set>
#include <string>
#include <vector>

// What the page check decides for a page: its own policy and that of its
// embedded content together.
enum PageVerdict { VerdictUnknown = -1, VerdictMatched = 0, VerdictUnMatched = 1, EmbeddedMismatch = 2 };

// One cookie a producer observed, to be judged by the policy covering it.
struct CookieObservation : GPEnabled {
    GString name, value, domain, path;
    GURL setBy; // the response's URL
    bool blocked { false };
    bool pending { true };
    bool fromThisSite { false };
};

// The match store of one browser window: the page's record, the embedded
// items with one record per distinct policy, and the cookie observations.
// The check thread writes it while the user-interface thread reads copies;
// the main lock guards the page URL, the record and both tables, the cookie
// lock the observations. No operation holds both locks.
class P3PMatchInfo {
public:
    struct EmbeddedItem {
        GString type;  // "Frame/IFrame", "Image", "Embed", "Applet", "Object", "StyleSheet"
        GURL policyURL; // empty until found
    };
    // A fetch of the check that got no answer, and why.
    struct Unanswered {
        GString url;
        GString cause;
    };
    struct CookieCounts {
        int thisSite, thisSiteBlocked, otherSites, otherSitesBlocked;
    };
    // Judges one cookie by the policy covering it (through the policy cache
    // and the evaluator, which sit above this store): the mismatch count;
    // -1 when no covering policy can be had (the cookie stays pending); any
    // other negative value (the preference file cannot be read, the
    // evaluation failed) blocks it.
    using CookieJudge = std::function<int(const CookieObservation&)>;

    GMonitor& mainLock() { return m_mainLock; }

    // Clear: the running check stops at its next checkpoint.
    std::atomic<bool> runFlag { true };
    // Resets the store and raises "STOP" when the run flag is clear.
    void checkpoint();
    void reset();
    void clearCookies();
    // Starts the page's evaluation: a fresh main record for `url`. REQUIRES
    // mainLock() held by the caller while it fills the record.
    P3PMatchRecord& beginEvaluation(const GURL& url);
    GURL pageURL();
    GURL mainPolicyURL();
    P3PMatchRecord mainRecord();

    // The first type seen for a URL wins.
    void addEmbeddedItem(const GURL& url, const GString& type);
    std::vector<GURL> embeddedItemURLs();
    void setItemPolicy(const GURL& item, const GURL& policy);
    // Replaces the policy table's record for `policy` with a fresh one for
    // `item`.
    void addPolicyRecord(const GURL& policy, const GURL& item);
    std::vector<GURL> policyURLs();
    // A copy of the policy table's record for `policy`; false when none.
    bool itemRecordForPolicy(const GURL& policy, P3PMatchRecord& record);
    // Stores an evaluated record under its policy URL.
    void setPolicyRecord(const GURL& policy, const P3PMatchRecord& record);
    int itemMatch(const GURL& item);
    GString itemType(const GURL& item);
    GURL itemPolicyURL(const GURL& item);
    bool itemRecord(const GURL& item, P3PMatchRecord& record);
    // Each URL once, with its first cause; in the order they failed.
    void addUnanswered(const GString& url, const GString& cause);
    std::vector<Unanswered> unanswered();

    // A page that a bound cut is never judged to match: what lies past the
    // bound was not checked.
    void setTruncated(DocumentCut cut);
    DocumentCut truncated();

    void addCookieObservation(const GSmartPointer<CookieObservation>& observation);
    // Copies of the observations, in the order they were added.
    std::vector<CookieObservation> cookieObservations();
    void evaluateCookies(const CookieJudge& judge);
    PageVerdict verdict(bool& cookieBlocked);
    CookieCounts cookieCounts();

private:
    GMonitor m_mainLock;
    GURL m_pageURL;                                // guarded by m_mainLock
    P3PMatchRecord m_mainRecord;                   // guarded by m_mainLock
    GMap<GString, EmbeddedItem> m_items;           // guarded by m_mainLock
    GMap<GString, P3PMatchRecord> m_policies;      // guarded by m_mainLock
    DocumentCut m_truncated { DocumentCut::None }; // guarded by m_mainLock
    std::vector<Unanswered> m_unanswered;          // guarded by m_mainLock
    std::set<std::string> m_unansweredURLs;        // guarded by m_mainLock
    GMonitor m_cookieLock;
    std::vector<GSmartPointer<CookieObservation>> m_cookies; // guarded by m_cookieLock
};
