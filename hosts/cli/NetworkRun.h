#pragma once

#include "hosts/common/CommandLine.h"

#include <string>
#include <vector>

class HttpClient;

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
HttpClient& networkClient();
// Keeps what the run learnt for the next, as the last browser window would:
// the cookie history, then the cache index, each merged with what other
// processes saved. With `warn`, what could not be kept is a warning on
// stderr; warnings of the cache and the history are told either way.
// Raises nothing.
void keepLearnt(bool warn);
