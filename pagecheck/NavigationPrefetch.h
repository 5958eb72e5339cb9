#pragma once

#include "VezizEvuvo/GThreads.h"
#include "VezizEvuvo/GURL.h"
#include "fetch/HttpFetch.h"
#include "pagecheck/PageCheck.h"
#include "record/P3PMatchInfo.h"

#include <memory>

// Discovery begun with a top-level navigation: while the page loads, the
// well-known reference file of a site the registry knows no file of, and
// the policy it names for the page, are downloaded into the policy cache on
// a thread of their own. The check then takes them there, as if it had
// downloaded them itself, or waits for a download still under way. Nothing
// is registered: a navigation that lands elsewhere leaves only cached
// documents. One a window at a time; the user-interface thread calls. The
// first navigation also prepares the evaluation while the page loads.
class NavigationPrefetch {
public:
    NavigationPrefetch() = default;
    ~NavigationPrefetch() { stop(); }
    NavigationPrefetch(const NavigationPrefetch&) = delete;
    NavigationPrefetch& operator=(const NavigationPrefetch&) = delete;

    // Stops the last prefetch, then starts one for `url` unless the
    // registry knows a reference file of its site. It ends by the calling
    // thread's deadline and judges expiry by its clock.
    void start(const GURL& url, RequestMethod method);
    // Ends the running prefetch within a moment and waits for its thread.
    void stop();
    // True while it runs after waiting up to `milliseconds`.
    bool isRunning(int milliseconds);

private:
    static void prefetch(const GURL& url, RequestMethod method);

    GMonitor m_stopMonitor;
    // Its run flag stops the prefetch; the fetches it lists as unanswered
    // are no check's.
    P3PMatchInfo m_store;
    std::unique_ptr<WorkerThread> m_thread;
    // Prepares the evaluation during this window's first navigation.
    std::unique_ptr<WorkerThread> m_preparation;
};
