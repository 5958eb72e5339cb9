#pragma once

#include "hosts/common/CommandLine.h"

// pellucin cache [list | clear].
int runCacheCommand(const CommandLine& line);
