/*
 * Keeps one process-wide map from thread id to that thread's check entry, guarded by one monitor
 * and created on first use. Every call reads or changes only the calling thread's key.
 */
#include "fetch/StopMonitorTable.h"

#include <map>
#include <thread>

namespace {

struct Table {
    GMonitor lock;
    std::map<std::thread::id, StopMonitorTable::Entry> entries; // guarded by lock
};

Table& table()
{
    static Table instance;
    return instance;
}

}

void StopMonitorTable::add(GMonitor& monitor, P3PMatchInfo& store)
{
    GMonitorLock guard(table().lock);
    // try_emplace keeps an existing entry, so a second add before remove changes nothing.
    table().entries.try_emplace(std::this_thread::get_id(), Entry { &monitor, &store });
}

void StopMonitorTable::remove()
{
    GMonitorLock guard(table().lock);
    table().entries.erase(std::this_thread::get_id());
}

StopMonitorTable::Entry StopMonitorTable::find()
{
    GMonitorLock guard(table().lock);
    auto found = table().entries.find(std::this_thread::get_id());
    return found == table().entries.end() ? Entry() : found->second;
}
