#pragma once

#include "VezizEvuvo/GString.h"
#include "VezizEvuvo/GThreads.h"
#include "VezizEvuvo/GURL.h"
#include "browser/StatusWindow.h"
#include "pagecheck/FormCheck.h"
#include "pagecheck/NavigationPrefetch.h"
#include "record/P3PMatchInfo.h"
#include "pagecheck/PageCheck.h"

#include <memory>
#include <vector>

class BrowserFrame;

// The system's anchor in one browser window: receives the browser's
// navigation events and turns them into form checks, page checks and stops,
// on the window's user-interface thread; the page check itself runs on a
// check thread of its own. The first object of a process loads the policy
// cache index, the last one saves it with the cookie history.
class P3PObject {
public:
    // `browser`: the window's top-level browser; `view` and `presenter`:
    // how its status window is drawn and opens what it opens; `forms`: where
    // the form warning is shown.
    P3PObject(BrowserFrame& browser, StatusView& view, StatusPresenter& presenter, FormWarningPresenter& forms);
    ~P3PObject();
    P3PObject(const P3PObject&) = delete;
    P3PObject& operator=(const P3PObject&) = delete;

    // Keeps the process's windows counted as open while it lives, so that a
    // run of windows one after another (a batch) reads and saves what the
    // process learnt once, not at every window.
    class ProcessHold {
    public:
        ProcessHold();
        ~ProcessHold();
        ProcessHold(const ProcessHold&) = delete;
        ProcessHold& operator=(const ProcessHold&) = delete;
    };

    // The browser is about to navigate `navigating` (the top-level browser
    // or a frame) to `url`, a POST when it sends a form's data; true cancels
    // the navigation.
    bool beforeNavigate2(BrowserFrame& navigating, const GString& url, RequestMethod method);
    // A document finished loading; only the top-level browser's starts a
    // check.
    void documentComplete(BrowserFrame& completed, const GString& url);
    // The top-level page has loaded and the host is reading its document
    // before documentComplete: the indicator says Checking from now.
    void documentLoaded();
    void downloadComplete();
    // The window closes: the check is told to stop, the prefetch stopped.
    void onQuit();

    // What a new check does with one still running: stops it, or leaves it
    // to run and starts none (unless it has shown its last state).
    enum class RunningCheck { Stop, Keep };
    // Starts a check of `request` (none: the browser's location).
    void startCheck(const P3PCheckRequest* request, RunningCheck running);
    // Stops the running check and the prefetch and waits for their
    // threads, signalling every 100 ms.
    void stopCheck();
    // True while a check thread runs after waiting up to `milliseconds`.
    bool isChecking(int milliseconds);
    // True while the last navigation's prefetch runs after waiting up to
    // `milliseconds`.
    bool isPrefetching(int milliseconds) { return m_prefetch.isRunning(milliseconds); }
    // How many checks the window has started: each ends with one
    // CheckObserver::checkEnded, which the host counts on its own loop, so
    // that it has waited for them all when it has counted as many.
    int checksStarted() const { return m_checksStarted; }

    P3PMatchInfo& matchInfo() { return m_store; }
    StatusWindow& statusWindow() { return m_status; }
    BrowserFrame& browser() { return m_browser; }
    // The URL of the window's last top-level navigation.
    GURL pendingURL() const { return m_pendingURL; }
    // How the last check found the page's policy (see PageCheck).
    Discovery discovery() const { return m_check ? m_check->discovery : Discovery::None; }
    bool ready() const { return m_ready; }

    // The object of the calling thread, and how many the process has.
    static P3PObject* objectForThread();
    static int objectCount();
    // Why the save of what the process learnt (the cookie history, the cache
    // index), made when the last window closed, failed, since the last call:
    // no window is left to tell it, so the host does. Any thread.
    static std::vector<GString> takeSaveFailures();

private:
    void joinCheckThread();

    BrowserFrame& m_browser;
    FormWarningPresenter& m_forms;
    P3PMatchInfo m_store;
    StatusWindow m_status;
    GMonitor m_stopMonitor;
    std::unique_ptr<WorkerThread> m_checkThread;
    std::unique_ptr<PageCheck> m_check;
    NavigationPrefetch m_prefetch;
    GURL m_pendingURL;
    bool m_ready { false };
    bool m_navigationWasPost { false };
    int m_checksStarted { 0 };
};
