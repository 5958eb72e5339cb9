#pragma once

#include "VezizEvuvo/GThreads.h"

// Which stop monitor interrupts the network waits of each check thread: a
// fetch waits on its own thread's monitor, so a stop signalled there wakes
// it. One process-wide table under one lock; each thread adds and removes
// only its own entry.
namespace StopMonitorTable {

// Maps the current thread to `monitor` unless it already has an entry.
void add(GMonitor& monitor);
// Forgets the current thread's entry.
void remove();
// The current thread's monitor, or null.
GMonitor* find();

}
