#include "policyref/SharedDownload.h"

#include "VezizEvuvo/GException.h"
#include "fetch/HttpFetch.h"
#include "fetch/StopMonitorTable.h"
#include "record/P3PMatchInfo.h"

#include <algorithm>
#include <climits>

void SharedDownload::end()
{
    // Under the lock, so that a waiter that has left is never woken through
    // a monitor that may be gone.
    GMonitorLock guard(m_lock);
    m_ended = true;
    for (GMonitor* monitor : m_waiting) {
        GMonitorLock wake(*monitor);
        monitor->broadcast();
    }
}

bool SharedDownload::waitForEnd()
{
    StopMonitorTable::Entry check = StopMonitorTable::find();
    GMonitor own;
    GMonitor& monitor = check.monitor ? *check.monitor : own;
    {
        GMonitorLock guard(m_lock);
        m_waiting.push_back(&monitor);
    }
    bool stopped = false;
    {
        // end() broadcasts under this monitor, so it cannot fall between the
        // look at m_ended and the wait.
        GMonitorLock guard(monitor);
        while (!m_ended && !(stopped = check.store && !check.store->runFlag)) {
            long long left = HttpFetch::timeLeft().count();
            if (left <= 0)
                break;
            monitor.wait(static_cast<int>(std::min<long long>(left, INT_MAX)));
        }
    }
    {
        GMonitorLock guard(m_lock);
        m_waiting.erase(std::find(m_waiting.begin(), m_waiting.end(), &monitor));
    }
    if (stopped && !m_ended)
        GTHROW_KIND(Stop, "STOP");
    return m_ended;
}
