#pragma once

#include "hosts/cli/CommandLine.h"

// pellucin check URL [--json] [--summary FILE]: the browser's
// navigation to URL: the page and its frames are loaded, their embedded
// content collected, and the page check run as on a check thread; prints the
// indicator's changes, the verdict, the policy, the reasons and the embedded
// items with their results.
int runCheckCommand(const CommandLine& line);
