/*
 * Ties each browser window's navigation events to form checks and page checks, and keeps one
 * process-wide table of live objects, keyed by the thread that made them. The table's monitor also
 * guards a count of ProcessHold instances, and the process counts as in use while either objects
 * or holds exist. The first constructor or hold to find it unused loads the policy cache index.
 * The last destructor to leave it unused saves the cookie history and the index, and collects
 * failure causes for takeSaveFailures. Per window, beforeNavigate2 resets state and starts a
 * prefetch, documentComplete and downloadComplete start a page check on a worker thread, and
 * stopCheck or the destructor joins that thread.
 */
#include "browser/P3PObject.h"

#include "VezizEvuvo/GException.h"
#include "platform/BrowserDocument.h"
#include "policyref/PolicyCache.h"
#include "settings/CookieHistory.h"
#include "settings/Settings.h"
#include "summary/SummaryPage.h"

#include <algorithm>
#include <map>
#include <thread>
#include <utility>
#include <vector>

namespace {

// State shared by every P3PObject and ProcessHold; a multimap, so several objects made on one
// thread can each be registered.
struct ObjectTable {
    GMonitor lock;
    std::multimap<std::thread::id, P3PObject*> objects; // guarded by lock
    int holds { 0 };                                     // guarded by lock
    std::vector<GString> saveFailures;                   // guarded by lock

    // Holds alone keep the process in use with no window open, so a batch saves once, after its
    // last hold ends.
    bool inUse() const { return !objects.empty() || holds > 0; }
};

ObjectTable& table()
{
    static ObjectTable instance;
    return instance;
}

bool enabled()
{
    GMonitorLock guard(Settings::lock());
    return Settings::the().enabled;
}

// The first window of a process reads what earlier processes learnt.
// REQUIRES the table's lock.
void startUsing()
{
    // Checked before the caller registers or counts itself, so only the step from unused to used
    // loads the index.
    if (!table().inUse())
        PolicyCache::the().loadCacheIndex();
}

// The last window keeps what the process learnt for the next one.
void keepWhatWasLearnt()
{
    // Each save runs on its own, so a failed cookie history save does not skip the index save. A
    // cause already recorded and not yet taken is not added again.
    auto save = [](void (*saving)()) {
        try {
            saving();
        } catch (const GException& exception) {
            // The table lock is taken only to record a failure; the saves themselves run without
            // it.
            GMonitorLock guard(table().lock);
            std::vector<GString>& failures = table().saveFailures;
            if (std::find(failures.begin(), failures.end(), GString(exception.cause())) == failures.end())
                failures.push_back(exception.cause());
        }
    };
    save(saveCookieHistory);
    save([] { PolicyCache::the().saveCacheIndex(); });
}

GURL urlOf(const GString& text)
{
    // Text that does not parse gives an empty GURL, which callers treat as nothing to check.
    return GURL::tryParse(text).value_or(GURL());
}

}

P3PObject::P3PObject(BrowserFrame& browser, StatusView& view, StatusPresenter& presenter, FormWarningPresenter& forms)
    : m_browser(browser)
    , m_forms(forms)
    , m_status(*this, view, presenter)
{
    GMonitorLock guard(table().lock);
    startUsing();
    table().objects.emplace(std::this_thread::get_id(), this);
}

P3PObject::~P3PObject()
{
    bool last = false;
    {
        GMonitorLock guard(table().lock);
        // Searched by value, since several objects may share one thread id; erase invalidates the
        // iterator, hence the break.
        for (auto entry = table().objects.begin(); entry != table().objects.end(); ++entry) {
            if (entry->second == this) {
                table().objects.erase(entry);
                break;
            }
        }
        last = !table().inUse();
    }
    // Joins the check thread before the members it uses (m_store, m_status, m_stopMonitor) are
    // destroyed, and outside the table lock.
    stopCheck();
    if (last)
        keepWhatWasLearnt();
}

// Same start rule as the constructor: a hold made before any window loads the index once for the
// whole batch.
P3PObject::ProcessHold::ProcessHold()
{
    GMonitorLock guard(table().lock);
    startUsing();
    ++table().holds;
}

P3PObject::ProcessHold::~ProcessHold()
{
    bool last = false;
    {
        GMonitorLock guard(table().lock);
        // A hold that outlives every window saves here, in place of the last window's destructor.
        --table().holds;
        last = !table().inUse();
    }
    if (last)
        keepWhatWasLearnt();
}

// Null when the calling thread has no object; with several, the multimap picks which one is
// returned.
P3PObject* P3PObject::objectForThread()
{
    GMonitorLock guard(table().lock);
    auto found = table().objects.find(std::this_thread::get_id());
    return found == table().objects.end() ? nullptr : found->second;
}

std::vector<GString> P3PObject::takeSaveFailures()
{
    GMonitorLock guard(table().lock);
    // Leaves an empty list behind, so each failure is handed out once.
    return std::exchange(table().saveFailures, {});
}

int P3PObject::objectCount()
{
    GMonitorLock guard(table().lock);
    return static_cast<int>(table().objects.size());
}

bool P3PObject::beforeNavigate2(BrowserFrame& navigating, const GString& url, RequestMethod method)
{
    // Created even while the system is off, so the Disabled indicator can show.
    m_status.ensure();
    if (!enabled()) {
        // Off: the navigation proceeds unchecked, and m_ready false keeps downloadComplete idle
        // until the next documentComplete.
        m_ready = false;
        return false;
    }
    GURL target = urlOf(url);
    FormCheckResult form;
    if (!target.isEmpty())
        form = FormCheck::checkFormSubmission(target, method, m_store, m_status, m_forms);
    // A cancelled navigation returns true and keeps the current page's state; a frame's navigation
    // returns false with nothing reset.
    if (form.cancelled || &navigating != &m_browser)
        return form.cancelled;
    m_pendingURL = target;
    m_ready = false;
    m_store.runFlag = false;
    m_store.clearCookies();
    m_status.setIndicator(StatusIcon::NoPolicy, false, kNoPolicyText);
    // Handed to the next PageCheck in startCheck.
    m_navigationWasPost = method == RequestMethod::Post;
    m_prefetch.start(target, method);
    return false;
}

void P3PObject::documentComplete(BrowserFrame& completed, const GString& url)
{
    // Only the top-level document makes the window ready.
    if (&completed != &m_browser)
        return;
    m_ready = true;
    if (!enabled())
        return;
    P3PCheckRequest request { urlOf(url) };
    startCheck(&request, RunningCheck::Stop);
}

void P3PObject::documentLoaded()
{
    if (enabled() && m_pendingURL.isWeb())
        m_status.setIndicator(StatusIcon::Checking, false, StatusWindow::kClickHere);
}

void P3PObject::downloadComplete()
{
    if (enabled() && m_ready)
        startCheck(nullptr, RunningCheck::Stop);
}

void P3PObject::onQuit()
{
    m_prefetch.stop();
    m_store.runFlag = false;
    if (m_checkThread && m_checkThread->isRunning(100)) {
        GMonitorLock guard(m_stopMonitor);
        m_stopMonitor.broadcast();
    }
}

bool P3PObject::isChecking(int milliseconds)
{
    return m_checkThread && m_checkThread->isRunning(milliseconds);
}

void P3PObject::startCheck(const P3PCheckRequest* given, RunningCheck running)
{
    if (!m_ready)
        return;
    // A check that has shown its last state may have shown it while the
    // system was off, or before the state this start follows: it is not kept.
    if (running == RunningCheck::Keep && isChecking(1) && !m_check->lastStateShown)
        return;
    // Copied, because the thread's lambda holds the request after the caller's copy is gone
    // (documentComplete passes a local).
    P3PCheckRequest request = given ? *given : P3PCheckRequest { urlOf(GString(m_browser.locationURL())) };
    m_store.runFlag = false;
    if (request.url.isEmpty() || !request.url.isWeb()) {
        m_status.setIndicator(StatusIcon::Idle, false, GString());
        return;
    }
    m_status.show();
    // The old thread runs on the old PageCheck, so it is joined before m_check is replaced.
    joinCheckThread();
    m_store.runFlag = true;
    m_check = std::make_unique<PageCheck>(m_store, m_status);
    m_check->navigationWasPost = m_navigationWasPost;
    // Without a still copy, the page is read here, on this thread, before the check thread starts.
    m_check->page = m_browser.stillCopy();
    if (!m_check->page)
        m_check->readPage(m_browser);
    m_checkThread = std::make_unique<WorkerThread>();
    PageCheck* check = m_check.get();
    // A negative result from create leaves the count unchanged, so checksStarted counts only
    // threads that started.
    if (m_checkThread->create([this, check, request] { check->runPageCheck(request, m_stopMonitor); }) >= 0)
        ++m_checksStarted;
}

void P3PObject::stopCheck()
{
    m_store.runFlag = false;
    m_prefetch.stop();
    joinCheckThread();
}

// Waits for the check thread in rounds of 100 ms, waking a network wait at
// each round, so a signal that fell between two waits is not lost for long.
void P3PObject::joinCheckThread()
{
    if (!m_checkThread)
        return;
    while (m_checkThread->isRunning(100)) {
        GMonitorLock guard(m_stopMonitor);
        m_stopMonitor.broadcast();
    }
    // The thread object is reset before the PageCheck it ran on.
    m_checkThread->waitForTermination();
    m_checkThread.reset();
    m_check.reset();
}
