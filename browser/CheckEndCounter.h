#pragma once

#include "VezizEvuvo/GThreads.h"

// The ends of a window's checks, counted for a thread that waits for them
// on a monitor: the loop of a host that has no main loop.
class CheckEndCounter {
public:
    // A check has ended. Any thread.
    void add();
    int count() const;
    // Waits until `started` checks have ended (P3PObject::checksStarted).
    void waitFor(int started);

private:
    mutable GMonitor m_lock;
    int m_ended { 0 }; // guarded by m_lock
};
