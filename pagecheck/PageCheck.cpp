/*
 * Runs one browser window's page check on its own thread and turns the result into indicator
 * states, tooltips and sounds. runPageCheck registers the stop monitor and scopes the deadline,
 * clock, network and cache. Inside that, checkPage resets the store, reads the page, discovers and
 * evaluates the main policy, checks the embedded items and judges cookies. finish then shows the
 * verdict. discover tries the cache and the well-known location, then the link element, then the
 * header. evaluateWithPolicy copies its record into the store under the main lock. Free functions
 * map states to names, frames and verdict words.
 */
#include "pagecheck/PageCheck.h"

#include "VezizEvuvo/GException.h"
#include "pagecheck/PageCookies.h"
#include "fetch/HttpFetch.h"
#include "fetch/StopMonitorTable.h"
#include "policyref/PolicyCache.h"
#include "policyref/PolicyReferenceFile.h"
#include "settings/Settings.h"
#include "summary/SummaryPage.h"

const char* statusIconName(StatusIcon icon)
{
    switch (icon) {
    case StatusIcon::Matched: return "Matched";
    case StatusIcon::EmbeddedMismatch: return "EmbeddedMismatch";
    case StatusIcon::NoPolicy: return "NoPolicy";
    case StatusIcon::UnMatched: return "UnMatched";
    case StatusIcon::Disabled: return "Disabled";
    case StatusIcon::Idle: return "Idle";
    case StatusIcon::Checking: return "Checking";
    }
    // Reached only for a value outside the enumeration.
    return "";
}

const char* statusIconName(StatusIcon icon, bool cookieVariant)
{
    if (!cookieVariant)
        return statusIconName(icon);
    // Disabled, Idle and Checking have no cookie variant and keep their plain names.
    switch (icon) {
    case StatusIcon::Matched: return "MatchedCookie";
    case StatusIcon::EmbeddedMismatch: return "EmbeddedMismatchCookie";
    case StatusIcon::NoPolicy: return "NoPolicyCookie";
    case StatusIcon::UnMatched: return "UnMatchedCookie";
    default: return statusIconName(icon);
    }
}

const char* verdictWord(StatusIcon icon)
{
    switch (icon) {
    case StatusIcon::Matched: return P3PMatchRecord::matchWord(P3PMatchRecord::Matched);
    case StatusIcon::UnMatched: return P3PMatchRecord::matchWord(P3PMatchRecord::UnMatched);
    case StatusIcon::EmbeddedMismatch: return "embedded-mismatch";
    default: return P3PMatchRecord::matchWord(P3PMatchRecord::Unknown);
    }
}

IndicatorFrame statusIconFrame(StatusIcon icon, bool cookieVariant)
{
    switch (icon) {
    case StatusIcon::Matched: return cookieVariant ? IndicatorFrame::MatchedCookie : IndicatorFrame::Matched;
    case StatusIcon::EmbeddedMismatch: return cookieVariant ? IndicatorFrame::EmbeddedMismatchCookie : IndicatorFrame::EmbeddedMismatch;
    case StatusIcon::NoPolicy: return cookieVariant ? IndicatorFrame::NoPolicyCookie : IndicatorFrame::NoPolicy;
    case StatusIcon::UnMatched: return cookieVariant ? IndicatorFrame::UnMatchedCookie : IndicatorFrame::UnMatched;
    case StatusIcon::Disabled: return IndicatorFrame::Disabled;
    // Idle and Checking both show the Checking frame. Disabled never gets a cookie frame.
    case StatusIcon::Idle:
    case StatusIcon::Checking: break;
    }
    return IndicatorFrame::Checking;
}

const char* methodWord(RequestMethod method)
{
    return method == RequestMethod::Post ? "POST" : "GET";
}

GString tooltipText(const P3PMatchRecord& record)
{
    GString status = buildStatusText(record);
    std::string_view text = status.view();
    std::string line;
    // Adds '\r' before each lone '\n', so "a\nb\r\nc" becomes "a\r\nb\r\nc".
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            line += '\r';
        line += text[i];
    }
    return GString(line);
}

int PageCheck::runPageCheck(const P3PCheckRequest& request, GMonitor& stopMonitor)
{
    // Registered before any fetch, so a stop broadcast reaches network waits. It is removed after
    // the try on every path.
    StopMonitorTable::add(stopMonitor, m_store);
    int result = -1;
    try {
        // Declared inside the try, so a failure in setting up a scope is caught, and every scope
        // is undone before the monitor is removed.
        HttpFetch::DeadlineScope scope(deadline);
        HttpFetch::ClockScope clockScope(clock);
        HttpFetch::NetworkScope networkScope(network);
        PolicyCache::Scope cacheScope(cache);
        result = checkPage(request);
    } catch (...) {
        // checkPage has shown every failure of the check as NoPolicy; this
        // only keeps the thread's own set-up from ending the process.
    }
    StopMonitorTable::remove();
    // Sent once per run, after checkPage's last change to the indicator.
    m_observer.checkEnded();
    return result;
}

void PageCheck::readPage(BrowserFrame& browser)
{
    truncated = EmbeddedContent::collect(browser, embeddedItems);
    linkPolicyRef = EmbeddedContent::findLinkPolicyRef(browser);
}

int PageCheck::checkPage(const P3PCheckRequest& request)
{
    // An empty URL returns 0 and leaves the indicator unchanged.
    if (request.url.isEmpty())
        return 0;
    try {
        // Reset before Checking is shown, so nothing from the previous page enters this verdict.
        m_store.reset();
        m_observer.setIndicator(StatusIcon::Checking, false, "Click here to use Corvane Pellucin");
        // Without a page handed over, the embeddedItems and linkPolicyRef set beforehand are used
        // as they stand.
        if (page)
            readPage(*page);
        m_store.setTruncated(truncated);
        bool cached = false;
        // The return value is the main page's code alone. Embedded items and cookies change only
        // the verdict shown by finish.
        int result = discover(request.url, methodWord(request.method), cached);
        if (!embeddedItems.empty()) {
            for (const EmbeddedItemFound& item : embeddedItems)
                m_store.addEmbeddedItem(item.url, item.type);
            EmbeddedContent::check(m_store);
        }
        m_store.evaluateCookies(PageCookies::judge);
        finish(cached);
        return result;
    } catch (...) {
        // Any exception, a "STOP" among them, ends as NoPolicy. The flag is set first, so readers
        // know nothing more will be shown.
        lastStateShown = true;
        m_observer.setIndicator(StatusIcon::NoPolicy, false, kNoPolicyText);
        return -1;
    }
}

// The page's policy is looked for in a fixed order, the first found
// deciding: the site's loaded reference files and its well-known location,
// then the page's link element, then its P3P header.
int PageCheck::discover(const GURL& url, const GString& method, bool& cached)
{
    PolicyCache& cache = PolicyCache::the();
    GURL reference;
    // reference receives the file that named the policy, which discoveryOf uses to credit the
    // pointer.
    GURL policy = cache.lookupPolicy(url, method, &reference);
    if (policy.isEmpty()) {
        cache.loadReferenceFile(wellKnownLocation(url));
        policy = cache.lookupPolicy(url, method, &reference);
    }
    if (!policy.isEmpty()) {
        // A policy a prefetch brought for this navigation was downloaded
        // for it, as the check would have, not found in the cache.
        cached = cache.isPolicyFresh(policy.withoutFragment()) && !cache.isFetchedAhead(policy);
        discovery = discoveryOf(url, reference);
        return evaluateWithPolicy(url, policy);
    }
    if (!linkPolicyRef.isEmpty()) {
        // discovery is set only when this file gives a policy. Otherwise the header step follows.
        cache.loadReferenceFile(linkPolicyRef);
        policy = cache.lookupPolicy(url, method);
        if (!policy.isEmpty()) {
            discovery = Discovery::LinkElement;
            return evaluateWithPolicy(url, policy);
        }
    }
    // After a POST navigation the header step is skipped and -1 returned.
    if (!navigationWasPost)
        return discoverByHeader(url);
    return -1;
}

// A reference file already loaded for the site may have come from this
// page's link element or header, or from an earlier page of the site: the
// page's own pointers name it whatever came first.
Discovery PageCheck::discoveryOf(const GURL& url, const GURL& reference) const
{
    GString header;
    if (!linkPolicyRef.isEmpty() && reference.withoutFragment() == linkPolicyRef.withoutFragment())
        return Discovery::LinkElement;
    // The header is credited only when the reference is not the well-known one and the cached
    // header's policyref names the same file. Otherwise the well-known location is credited.
    if (reference != wellKnownLocation(url) && readCachedP3PHeader(url.text(), header)
        && parsePolicyRef(header, url).withoutFragment() == reference.withoutFragment())
        return Discovery::P3PHeader;
    return Discovery::WellKnownLocation;
}

int PageCheck::discoverByHeader(const GURL& url)
{
    m_store.checkpoint();
    GString header;
    if (!readCachedP3PHeader(url.text(), header) && url.text().find('?') < 0)
        httpGet(url.text(), header, HttpRead::HeadersOnly);
    GURL reference = parsePolicyRef(header, url);
    if (reference.isEmpty())
        return -1;
    PolicyCache::the().loadReferenceFile(reference);
    discovery = Discovery::P3PHeader;
    // An empty policy URL makes evaluateWithPolicy look up a GET policy in the cache, which now
    // holds the header's reference file.
    return evaluateWithPolicy(url, GURL());
}

int PageCheck::evaluateWithPolicy(const GURL& url, const GURL& policyURL)
{
    // The evaluation is begun even when the lookup finds nothing and -1 is returned. The second
    // call, under the lock, gives the slot the record is written into.
    m_store.beginEvaluation(url);
    GURL policy = policyURL.isEmpty() ? PolicyCache::the().lookupPolicy(url, "GET") : policyURL;
    if (policy.isEmpty())
        return -1;
    P3PMatchRecord record(url);
    record.policyURL = policy;
    // Evaluated outside the main lock; only the copy into the store holds it.
    PolicyCache::Evaluation evaluation = PolicyCache::the().evaluatePolicy(policy, record);
    {
        GMonitorLock guard(m_store.mainLock());
        m_store.beginEvaluation(url) = record;
    }
    switch (evaluation) {
    case PolicyCache::Evaluation::Evaluated: return record.mismatches.count();
    case PolicyCache::Evaluation::NoRuleSet: return -2;
    // -3 means a policy was found but could not be evaluated. Unavailable and NoPolicy both give
    // -1.
    case PolicyCache::Evaluation::NotEvaluated: return -3;
    case PolicyCache::Evaluation::Unavailable:
    case PolicyCache::Evaluation::NoPolicy: break;
    }
    return -1;
}

void PageCheck::finish(bool cached)
{
    bool cookieBlocked = false;
    PageVerdict verdict = m_store.verdict(cookieBlocked);
    StatusIcon icon;
    Sound sound;
    int bit;
    switch (verdict) {
    case VerdictMatched: icon = StatusIcon::Matched; sound = Sound::Matched; bit = Settings::PlayMatchedSound; break;
    case VerdictUnMatched: icon = StatusIcon::UnMatched; sound = Sound::UnMatched; bit = Settings::PlayUnMatchedSound; break;
    // An embedded mismatch plays the matched sound, under the matched setting.
    case VerdictEmbeddedMismatch: icon = StatusIcon::EmbeddedMismatch; sound = Sound::Matched; bit = Settings::PlayMatchedSound; break;
    default: icon = StatusIcon::NoPolicy; sound = Sound::Unknown; bit = Settings::PlayUnknownSound; break;
    }
    GString tooltip;
    // A blocked cookie leaves the tooltip empty. Otherwise NoPolicy gets the fixed text and other
    // states get the main record's status text.
    if (!cookieBlocked)
        tooltip = icon == StatusIcon::NoPolicy ? GString(kNoPolicyText) : tooltipText(m_store.mainRecord());
    lastStateShown = true;
    m_observer.setIndicator(icon, cookieBlocked, tooltip);
    int sounds;
    {
        GMonitorLock guard(Settings::lock());
        sounds = Settings::the().soundOptions;
    }
    // A verdict from a cached policy sounds only with PlayWhenCached as well: UnMatched from cache
    // with only PlayUnMatchedSound set stays silent.
    if ((sounds & bit) && (!cached || (sounds & Settings::PlayWhenCached)))
        m_observer.playSound(sound);
}
