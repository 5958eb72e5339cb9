#pragma once

#include "hosts/common/CommandLine.h"

// pellucin settings [NAME VALUE]...: the "Select Other Settings" dialog.
int runSettingsCommand(const CommandLine& line);
// pellucin sites [list | add URL | remove URL... | warn-forms on|off]: the
// no-prompt sites and their "List" window.
int runSitesCommand(const CommandLine& line);
// pellucin cookies [mode M | custom ACCEPT CROSS-SITE | site URL CHOICE |
// remove SITE... | history]: the cookie dialogs.
int runCookiesCommand(const CommandLine& line);
