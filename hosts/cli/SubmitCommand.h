#pragma once

#include "hosts/common/CommandLine.h"

// pellucin submit URL [--yes | --no] [--this-site] [--any-site] [--json]: a
// form POST to URL as the browser would send it: the form submission check
// and, when it warns, the form warning answered on the terminal (or by
// --yes to continue, --no to cancel; without a terminal the default, No).
int runSubmitCommand(const CommandLine& line);
