#pragma once

#include "hosts/common/CommandLine.h"

#include <string>
#include <vector>

// The --resolve entries for the platform's HTTP client; raises UsageError
// for one that is not HOST:PORT:ADDRESS.
std::vector<std::string> resolveOption(const CommandLine& line);
// The policy cache for the commands that fetch: the cache directory is
// "cache" in a data directory given with --data-dir, else
// $XDG_CACHE_HOME/corvane-pellucin (~/.cache/corvane-pellucin). The index is
// loaded here, as the first browser window would. --timeout SECONDS sets the
// time limit of the command's network work (HttpFetch).
void startNetwork(const CommandLine& line);
// The platform's client.
class HttpClient;
HttpClient& networkClient();
// A URL the user gave that must be http or https; raises UsageError.
class GURL;
GURL webURLArgument(const std::string& text);
// With --prefs FILE, evaluations of this run use that APPEL rule set instead
// of the active level's file. Raises GException for a file that cannot be
// read or is no APPEL rule set.
void useRuleSetOption(const CommandLine& line);
// Keeps what the run learnt for the next, as the last browser window would:
// the cookie history, then the cache index, each merged with what other
// processes saved. With `warn`, what could not be kept is a warning on
// stderr; warnings of the cache and the history are told either way.
// Raises nothing.
void keepLearnt(bool warn);

// pellucin lookup URL [--method M] [--json]: loads the site's well-known
// reference file and the files its hints offer, and prints which policy
// covers URL and which reference file said so.
int runLookupCommand(const CommandLine& line);
// pellucin cache [list | clear].
int runCacheCommand(const CommandLine& line);
