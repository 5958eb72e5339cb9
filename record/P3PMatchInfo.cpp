/*
 * Keeps one window's match results: the page's main record, embedded items keyed by URL text, and
 * one record per policy URL, all under the main lock, plus cookie observations under a separate
 * cookie lock. The check thread fills these tables and calls checkpoint at its long steps, so
 * clearing the run flag empties the main tables and unwinds the check with "STOP". Readers get
 * copies. verdict combines the main record, the items, the truncation and the policy records into
 * one PageVerdict.
 */
#include "record/P3PMatchInfo.h"

#include "VezizEvuvo/GException.h"

void P3PMatchInfo::checkpoint()
{
    // While the run flag is set this returns at once. Otherwise reset runs before the throw, so a
    // stopped check leaves no partial tables behind.
    if (runFlag)
        return;
    reset();
    GTHROW_KIND(Stop, "STOP");
}

// The page URL and the cookie observations survive a reset; only clearCookies empties the
// observations.
void P3PMatchInfo::reset()
{
    GMonitorLock guard(m_mainLock);
    m_items.removeAll();
    m_policies.removeAll();
    m_mainRecord = P3PMatchRecord();
    m_truncated = DocumentCut::None;
    m_unanswered.clear();
    m_unansweredURLs.clear();
}

void P3PMatchInfo::clearCookies()
{
    GMonitorLock guard(m_cookieLock);
    m_cookies.clear();
}

P3PMatchRecord& P3PMatchInfo::beginEvaluation(const GURL& url)
{
    GMonitorLock guard(m_mainLock);
    m_pageURL = url;
    m_mainRecord = P3PMatchRecord(url);
    // A reference into the store is returned after the guard is released, which is why the caller
    // must hold mainLock() while it fills the record.
    return m_mainRecord;
}

GURL P3PMatchInfo::pageURL()
{
    GMonitorLock guard(m_mainLock);
    return m_pageURL;
}

GURL P3PMatchInfo::mainPolicyURL()
{
    GMonitorLock guard(m_mainLock);
    return m_mainRecord.policyURL;
}

P3PMatchRecord P3PMatchInfo::mainRecord()
{
    GMonitorLock guard(m_mainLock);
    return m_mainRecord;
}

void P3PMatchInfo::addEmbeddedItem(const GURL& url, const GString& type)
{
    // Called before this method takes the lock; when the check is stopping, reset takes the main
    // lock itself.
    checkpoint();
    GMonitorLock guard(m_mainLock);
    GString key = url.text();
    // An item seen before keeps its first type and any policy already set. A new item starts with
    // an empty policy URL, which verdict treats as an embedded mismatch.
    if (!m_items.contains(key))
        m_items[key] = { type, GURL() };
}

namespace {

template<class Map>
std::vector<GURL> urlsOf(const Map& map)
{
    std::vector<GURL> urls;
    for (const auto& entry : map)
        urls.emplace_back(entry.key);
    return urls;
}

}

std::vector<GURL> P3PMatchInfo::embeddedItemURLs()
{
    GMonitorLock guard(m_mainLock);
    return urlsOf(m_items);
}

void P3PMatchInfo::setItemPolicy(const GURL& item, const GURL& policy)
{
    GMonitorLock guard(m_mainLock);
    auto position = m_items.find(item.text());
    // An item that was never added is not created here.
    if (position)
        m_items.valueAt(position).policyURL = policy;
}

void P3PMatchInfo::addPolicyRecord(const GURL& policy, const GURL& item)
{
    GMonitorLock guard(m_mainLock);
    // Overwrites any earlier record for this policy, even an evaluated one. When two items share a
    // policy, the record is rebuilt for whichever item was added last.
    m_policies[policy.text()] = P3PMatchRecord(item);
}

std::vector<GURL> P3PMatchInfo::policyURLs()
{
    GMonitorLock guard(m_mainLock);
    return urlsOf(m_policies);
}

bool P3PMatchInfo::itemRecordForPolicy(const GURL& policy, P3PMatchRecord& record)
{
    GMonitorLock guard(m_mainLock);
    auto found = m_policies.find(policy.text());
    if (!found)
        return false;
    record = m_policies.valueAt(found);
    return true;
}

void P3PMatchInfo::setPolicyRecord(const GURL& policy, const P3PMatchRecord& record)
{
    GMonitorLock guard(m_mainLock);
    m_policies[policy.text()] = record;
}

int P3PMatchInfo::itemMatch(const GURL& item)
{
    P3PMatchRecord record;
    // Gives Unknown both when there is no record and when the record has not been evaluated yet,
    // since a fresh record starts at Unknown.
    return itemRecord(item, record) ? record.match : P3PMatchRecord::Unknown;
}

GString P3PMatchInfo::itemType(const GURL& item)
{
    GMonitorLock guard(m_mainLock);
    auto position = m_items.find(item.text());
    return position ? m_items.valueAt(position).type : GString();
}

GURL P3PMatchInfo::itemPolicyURL(const GURL& item)
{
    GMonitorLock guard(m_mainLock);
    auto position = m_items.find(item.text());
    if (!position)
        return GURL();
    const GURL& policy = m_items.valueAt(position).policyURL;
    // A policy URL that is set on the item but has no record in the policy table yet is reported
    // as empty.
    return m_policies.contains(policy.text()) ? policy : GURL();
}

bool P3PMatchInfo::itemRecord(const GURL& item, P3PMatchRecord& record)
{
    GMonitorLock guard(m_mainLock);
    auto position = m_items.find(item.text());
    if (!position || m_items.valueAt(position).policyURL.isEmpty())
        return false;
    return itemRecordForPolicy(m_items.valueAt(position).policyURL, record);
}

void P3PMatchInfo::setTruncated(DocumentCut cut)
{
    GMonitorLock guard(m_mainLock);
    m_truncated = cut;
}

DocumentCut P3PMatchInfo::truncated()
{
    GMonitorLock guard(m_mainLock);
    return m_truncated;
}

void P3PMatchInfo::addCookieObservation(const GSmartPointer<CookieObservation>& observation)
{
    GMonitorLock guard(m_cookieLock);
    m_cookies.push_back(observation);
}

std::vector<CookieObservation> P3PMatchInfo::cookieObservations()
{
    GMonitorLock guard(m_cookieLock);
    std::vector<CookieObservation> copies;
    for (const GSmartPointer<CookieObservation>& cookie : m_cookies)
        copies.push_back(*cookie);
    return copies;
}

void P3PMatchInfo::evaluateCookies(const CookieJudge& judge)
{
    // Only the pointer list is copied under the cookie lock, so the judge runs without holding it.
    // Observations added meanwhile wait for the next call. The observations themselves are shared,
    // so the flags written here are the ones verdict and cookieCounts read.
    std::vector<GSmartPointer<CookieObservation>> cookies;
    {
        GMonitorLock guard(m_cookieLock);
        cookies = m_cookies;
    }
    for (const GSmartPointer<CookieObservation>& cookie : cookies) {
        checkpoint();
        if (!cookie->pending)
            continue;
        int result = judge(*cookie);
        // A result of -1 leaves the cookie pending for a later call. 0 unblocks it. Any other
        // value blocks it, for example 3 mismatches or -2.
        if (result == -1)
            continue;
        cookie->blocked = result != 0;
        cookie->pending = false;
    }
}

void P3PMatchInfo::addUnanswered(const GString& url, const GString& cause)
{
    GMonitorLock guard(m_mainLock);
    // A repeated URL fails the set insert, so only its first cause is kept, in first-failure
    // order.
    if (m_unansweredURLs.insert(url.toStdString()).second)
        m_unanswered.push_back({ url, cause });
}

std::vector<P3PMatchInfo::Unanswered> P3PMatchInfo::unanswered()
{
    GMonitorLock guard(m_mainLock);
    return m_unanswered;
}

PageVerdict P3PMatchInfo::verdict(bool& cookieBlocked)
{
    // The cookie flag is gathered and its lock released before the main lock is taken. A test
    // page, or a main match other than Matched or UnMatched, gives Unknown, and an unmatched page
    // gives UnMatched whatever it embeds. For a matched page, one item without a policy, a cut, or
    // one policy record still at Unknown gives EmbeddedMismatch.
    checkpoint();
    cookieBlocked = false;
    {
        GMonitorLock guard(m_cookieLock);
        for (const GSmartPointer<CookieObservation>& cookie : m_cookies)
            cookieBlocked |= cookie->blocked;
    }
    GMonitorLock guard(m_mainLock);
    if (m_mainRecord.isTest)
        return VerdictUnknown;
    bool noPolicyItem = false;
    for (const auto& item : m_items)
        noPolicyItem |= item.value.policyURL.isEmpty();
    if (m_mainRecord.match == P3PMatchRecord::UnMatched)
        return VerdictUnMatched;
    if (m_mainRecord.match != P3PMatchRecord::Matched)
        return VerdictUnknown;
    if (noPolicyItem || m_truncated != DocumentCut::None)
        return EmbeddedMismatch;
    for (const auto& record : m_policies) {
        if (record.value.match != P3PMatchRecord::Matched)
            return EmbeddedMismatch;
    }
    return VerdictMatched;
}

P3PMatchInfo::CookieCounts P3PMatchInfo::cookieCounts()
{
    GMonitorLock guard(m_cookieLock);
    CookieCounts counts {};
    for (const GSmartPointer<CookieObservation>& cookie : m_cookies) {
        (cookie->fromThisSite ? counts.thisSite : counts.otherSites)++;
        if (cookie->blocked)
            (cookie->fromThisSite ? counts.thisSiteBlocked : counts.otherSitesBlocked)++;
    }
    return counts;
}
