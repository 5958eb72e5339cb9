#include "pagecheck/NavigationPrefetch.h"

#include "fetch/StopMonitorTable.h"
#include "policyref/PolicyCache.h"
#include "policyref/PolicyReferenceFile.h"

void NavigationPrefetch::start(const GURL& url, RequestMethod method)
{
    stop();
    if (!m_preparation && url.isWeb()) {
        m_preparation = std::make_unique<WorkerThread>();
        m_preparation->create([] { PolicyCache::the().prepareEvaluation(); });
    }
    if (!url.isWeb() || PolicyCache::the().hasReferenceFiles(url))
        return;
    m_store.reset();
    m_store.runFlag = true;
    m_thread = std::make_unique<WorkerThread>();
    m_thread->create([this, url, method, deadline = HttpFetch::deadline(), clock = HttpFetch::clockSetting()] {
        StopMonitorTable::add(m_stopMonitor, m_store);
        try {
            HttpFetch::DeadlineScope deadlineScope(deadline);
            HttpFetch::ClockScope clockScope(clock);
            prefetch(url, method);
        } catch (...) {
            // A stop, or a document that cannot be had: the check fetches
            // what it still needs itself, and meets the failure there.
        }
        StopMonitorTable::remove();
    });
}

void NavigationPrefetch::stop()
{
    if (!m_thread)
        return;
    m_store.runFlag = false;
    // In rounds, as a check is stopped: a signal that fell between two
    // waits is not lost for long.
    while (m_thread->isRunning(100)) {
        GMonitorLock guard(m_stopMonitor);
        m_stopMonitor.broadcast();
    }
    m_thread->waitForTermination();
    m_thread.reset();
}

bool NavigationPrefetch::isRunning(int milliseconds)
{
    return m_thread && m_thread->isRunning(milliseconds);
}

void NavigationPrefetch::prefetch(const GURL& url, RequestMethod method)
{
    PolicyCache& cache = PolicyCache::the();
    GURL reference = wellKnownLocation(url);
    PolicyCache::AheadClaim referenceClaim(cache, reference);
    std::optional<GString> text = referenceClaim.claimed() ? cache.fetchAhead(referenceClaim) : cache.readCachedDocument(reference.text());
    if (!text)
        return;
    GURL policy = cache.policyNamedIn(*text, reference, url, methodWord(method));
    // The policy is claimed before the check may read the reference file,
    // so the check never asks for the policy while it is on its way.
    PolicyCache::AheadClaim policyClaim(cache, policy);
    referenceClaim.release();
    if (policyClaim.claimed())
        cache.fetchAhead(policyClaim);
}
