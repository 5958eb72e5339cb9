#include "hosts/cli/CommandArguments.h"

#include "VezizEvuvo/GURL.h"
#include "hosts/cli/EvaluateCommand.h"
#include "hosts/cli/Printable.h"
#include "policyref/PolicyCache.h"

#include <cstdlib>

GURL webURLArgument(const std::string& text)
{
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
    PolicyCache::the().setRuleSetOverride(text);
}

int jobsOption(const CommandLine& line, int otherwise)
{
    if (!line.hasOption("jobs"))
        return otherwise;
    std::string text = line.option("jobs");
    char* end = nullptr;
    long jobs = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end || jobs < 1 || jobs > kMaxJobs)
        throw UsageError { "--jobs takes a number from 1 to " + std::to_string(kMaxJobs) };
    return static_cast<int>(jobs);
}
