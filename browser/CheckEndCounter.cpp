#include "browser/CheckEndCounter.h"

void CheckEndCounter::add()
{
    GMonitorLock guard(m_lock);
    ++m_ended;
    m_lock.broadcast();
}

int CheckEndCounter::count() const
{
    GMonitorLock guard(m_lock);
    return m_ended;
}

void CheckEndCounter::waitFor(int started)
{
    GMonitorLock guard(m_lock);
    // A check ends by its deadline, so the time-out only bounds one wait.
    while (m_ended < started)
        m_lock.wait(1000);
}
