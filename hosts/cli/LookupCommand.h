#pragma once

#include "hosts/common/CommandLine.h"

// pellucin lookup URL [--method M] [--json]: loads the site's well-known
// reference file and the files its hints offer, and prints which policy
// covers URL and which reference file said so.
int runLookupCommand(const CommandLine& line);
