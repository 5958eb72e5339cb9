#pragma once

#include "VezizEvuvo/GThreads.h"

class P3PMatchInfo;

// Which check each thread fetches for: the stop monitor that interrupts its
// network waits, and the check's match store, whose run flag says whether
// a signal on that monitor is a stop (the threads of one check share the
// monitor, and each fetch's end is signalled there too) and which keeps
// the fetches that went unanswered. One process-wide table under one lock;
// each thread adds and removes only its own entry.
namespace StopMonitorTable {

struct Entry {
    GMonitor* monitor { nullptr };
    P3PMatchInfo* store { nullptr };
};

// Maps the current thread to the check unless it already has an entry.
void add(GMonitor& monitor, P3PMatchInfo& store);
// Forgets the current thread's entry.
void remove();
// The current thread's entry; null members when it has none.
Entry find();

}
