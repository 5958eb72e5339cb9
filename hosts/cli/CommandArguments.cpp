/*
 * Turns command-line words into checked values, raising UsageError for bad ones.
 */
#include "hosts/cli/CommandArguments.h"

#include "VezizEvuvo/GURL.h"
#include "hosts/cli/EvaluateCommand.h"
#include "hosts/cli/Printable.h"
#include "policyref/PolicyCache.h"

#include <cstdlib>

GURL webURLArgument(const std::string& text)
{
    // A parse failure and a non-web scheme give the same usage error, quoted through printable.
    std::optional<GURL> url = GURL::tryParse(GString(text));
    if (url && url->isWeb())
        return *url;
    throw UsageError { "'" + printable(text) + "' is not an http or https URL" };
}

void useRuleSetOption(const CommandLine& line)
{
    if (!line.hasOption("prefs"))
        return;
    std::string text;
    readRuleSetFile(line.option("prefs"), text);
    // The returned tree is discarded: reading the file checks it, and the override takes its text.
    PolicyCache::the().setRuleSetOverride(text);
}

int jobsOption(const CommandLine& line, int otherwise)
{
    return line.hasOption("jobs") ? numberOption(line, "jobs", 1, kMaxJobs) : otherwise;
}
