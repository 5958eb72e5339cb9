#pragma once

#include "VezizEvuvo/GThreads.h"

#include <atomic>
#include <vector>

// The end of a download that other threads wait for: a navigation's
// prefetch, which the page's check joins rather than asking the server a
// second time. Each waiter waits on its own check's stop monitor, so a stop
// or its deadline ends the wait as they end a download of its own. Any
// thread may call any operation.
class SharedDownload {
public:
    SharedDownload() = default;
    SharedDownload(const SharedDownload&) = delete;
    SharedDownload& operator=(const SharedDownload&) = delete;

    // Wakes every waiter; later waits return at once. Called once, by the
    // downloading thread, after the outcome is in place.
    void end();
    bool hasEnded() const { return m_ended; }
    // Waits until end(): true. False when the calling thread's deadline
    // passes first; raises "STOP" (kind Stop) when its check is stopped.
    bool waitForEnd();

private:
    // Taken before a waiter's monitor, never while one is held.
    GMonitor m_lock;
    std::atomic<bool> m_ended { false };
    std::vector<GMonitor*> m_waiting; // guarded by m_lock
};
