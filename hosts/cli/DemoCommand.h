#pragma once

#include "hosts/common/CommandLine.h"

#include <string>
#include <vector>

// pellucin demo [--output DIR]: serves the built-in demo web on loopback,
// checks its pages one by one, sends its warning form (answered No), prints
// a table of the verdicts and writes each page's summary into DIR
// (default "pellucin-demo"), whose "cache" keeps the demo's documents apart
// from the user's cache.
int runDemoCommand(const CommandLine& line);

// curl's HOST:PORT:ADDRESS entries that reach the demo web, which is served
// on loopback from the first call until the process ends.
std::vector<std::string> demoResolveEntries();
