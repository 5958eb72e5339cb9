/*
 * Sets up and closes the network side of a CLI run. startNetwork applies --timeout, sets the cache
 * directory and then loads the policy cache index from it. keepLearnt saves the cookie history and
 * then the cache index when the run ends. resolveOption checks the --resolve entries, and
 * networkClient returns the platform's HTTP client.
 */
#include "hosts/cli/NetworkRun.h"

#include "VezizEvuvo/GException.h"
#include "fetch/HttpFetch.h"
#include "globals/Globals.h"
#include "hosts/cli/Printable.h"
#include "hosts/common/DataDirectory.h"
#include "hosts/common/StartSystem.h"
#include "policyref/PolicyCache.h"
#include "settings/CookieHistory.h"

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

void printCacheWarnings()
{
    for (const GString& warning : PolicyCache::the().takeWarnings())
        std::fprintf(stderr, "pellucin: warning: %s\n", printable(warning).c_str());
}

}

HttpClient& networkClient()
{
    return *platform().httpClient;
}

std::vector<std::string> resolveOption(const CommandLine& line)
{
    std::vector<std::string> entries = line.values("resolve");
    for (const std::string& entry : entries) {
        // Counts colons only: an entry with two or more is accepted.
        if (std::count(entry.begin(), entry.end(), ':') < 2)
            throw UsageError { "--resolve takes HOST:PORT:ADDRESS" };
    }
    return entries;
}

void startNetwork(const CommandLine& line)
{
    if (line.hasOption("timeout"))
        HttpFetch::setTimeLimit(timeoutSeconds(line));
    Globals::setCacheDirectory(userCacheDirectory(line.hasOption("data-dir")));
    PolicyCache::the().loadCacheIndex();
    printCacheWarnings();
}

void keepLearnt(bool warn)
{
    // Each save is wrapped on its own, so when the history fails to save, the index is still
    // saved.
    auto save = [warn](const std::function<void()>& saving, const char* lost) {
        try {
            saving();
        } catch (const GException& exception) {
            if (warn)
                std::fprintf(stderr, "pellucin: warning: %s; %s\n", printable(std::string_view(exception.cause())).c_str(), lost);
        }
    };
    save(saveCookieHistory, "the cookie sites it saw are not kept for the next run");
    for (const GString& warning : takeCookieHistoryWarnings())
        std::fprintf(stderr, "pellucin: warning: %s\n", printable(warning).c_str());
    // Downloads that could not be kept are told of whether or not the index
    // could be written.
    save([] { PolicyCache::the().saveCacheIndex(); }, "what was fetched is not kept for the next run");
    // Cache warnings are printed whether or not `warn` is set.
    printCacheWarnings();
}
