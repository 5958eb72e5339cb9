#pragma once

#include "VezizEvuvo/GContainer.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// For each main site, the other sites whose cookies were seen with it. Held
// in memory for the process, merged into "CookieHistory.xml" in the module
// directory. Guarded by the settings lock. What this process learnt and
// has not saved yet has the order it was learnt in, counting from 1; what
// was read from the file has 0.
using CookieHistoryMap = GMap<GString, GMap<GString, uint64_t>>;

// The file keeps the newest other sites of a main site, this many.
constexpr int kMaxHistoryOtherSites = 200;
// The file is kept below this many bytes, far below what a reader takes
// (XmlNode::kMaxDocumentSize), so it always reads back.
constexpr size_t kMaxHistoryBytes = 1024 * 1024;

// The process's history. REQUIRES the settings lock held.
CookieHistoryMap& cookieHistory();
// Records that `mainSite`'s page saw a cookie of `otherSite`. A main site
// learns at most kMaxHistoryOtherSites between saves beyond what it held,
// so one hostile page cannot fill memory. Takes the settings lock.
void learnCookieSite(const GString& mainSite, const GString& otherSite);
// Merges the file into the history; nothing is removed. Read only where the
// history is shown: saving merges it anyway.
void readCookieHistory();
// When this process learnt anything: merges it into the file (keeping what
// another process saved), holding the lock file "CookieHistory.lock" beside
// it so that processes saving at once keep each other's sites, and writes
// the file within its bounds, the oldest entries going first (a warning
// says how many). The file's order is the age: a main site that learnt a
// site moves to the end, its new sites after its old ones. Raises
// GException when it could not be written; what was learnt is then kept
// for the next save.
void saveCookieHistory();
// What the user should be told since the last call: entries dropped to
// keep the file within its bounds, a file that cannot be read.
std::vector<GString> takeCookieHistoryWarnings();
