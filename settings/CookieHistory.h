#pragma once

#include "VezizEvuvo/GContainer.h"

// For each main site, the other sites whose cookies were seen with it. Held
// in memory for the process, merged into "CookieHistory.xml" in the module
// directory. Guarded by the settings lock.
using CookieHistoryMap = GMap<GString, GMap<GString, char>>;

// The process's history. REQUIRES the settings lock held.
CookieHistoryMap& cookieHistory();
// Merges the file into the history; nothing is removed.
void readCookieHistory();
// Merges the file again (keeping what another process saved), then writes
// the whole history, holding the lock file "CookieHistory.lock" beside it
// so that processes saving at once keep each other's sites. Raises
// GException when it could not be written.
void saveCookieHistory();
