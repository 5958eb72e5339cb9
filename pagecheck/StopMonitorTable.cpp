/*
 * Maps each thread id to a monitor pointer in one process-wide map under one lock; add, remove and
 * find touch only the calling thread's entry.
 */
#include "pagecheck/StopMonitorTable.h"

#include <map>
#include <thread>

namespace {

struct Table {
    GMonitor lock;
    std::map<std::thread::id, GMonitor*> monitors; // guarded by lock
};

Table& table()
{
    // Built on first use.
    static Table instance;
    return instance;
}

}

void StopMonitorTable::add(GMonitor& monitor)
{
    GMonitorLock guard(table().lock);
    // try_emplace keeps an existing entry, so a second add does not replace it.
    table().monitors.try_emplace(std::this_thread::get_id(), &monitor);
}

void StopMonitorTable::remove()
{
    GMonitorLock guard(table().lock);
    table().monitors.erase(std::this_thread::get_id());
}

GMonitor* StopMonitorTable::find()
{
    GMonitorLock guard(table().lock);
    auto found = table().monitors.find(std::this_thread::get_id());
    return found == table().monitors.end() ? nullptr : found->second;
}
