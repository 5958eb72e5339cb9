#pragma once

#include "hosts/common/CommandLine.h"

#include <string>

class GURL;

// A URL the user gave that must be http or https; raises UsageError.
GURL webURLArgument(const std::string& text);
// With --prefs FILE, evaluations of this run use that APPEL rule set instead
// of the active level's file. Raises GException for a file that cannot be
// read or is no APPEL rule set.
void useRuleSetOption(const CommandLine& line);
// --jobs N: how many pages a batch checks at once; without it, `otherwise`.
// Raises UsageError for anything but digits from 1 to kMaxJobs. A check
// mostly waits for the network: a survey of far sites keeps many waiting.
constexpr int kMaxJobs = 1024;
int jobsOption(const CommandLine& line, int otherwise);
