#pragma once

#include "hosts/common/CommandLine.h"

// pellucin demo [--output DIR]: serves the built-in demo web on loopback,
// checks its pages one by one, sends its warning form (answered No), prints
// a table of the verdicts and writes each page's summary into DIR
// (default "pellucin-demo"), whose "cache" keeps the demo's documents apart
// from the user's cache.
int runDemoCommand(const CommandLine& line);
