#pragma once

#include "hosts/common/CommandLine.h"

// pellucin report RESULTS.jsonl... [-o FILE]: reads the JSON lines of one
// or more `check` runs and writes the survey's report, one HTML page that
// opens without a network (default report.html), with its charts drawn by
// gnuplot; prints the path written.
int runReportCommand(const CommandLine& line);
