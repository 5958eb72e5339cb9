#include "fuzz/FuzzTarget.h"
#include "survey/SurveyResults.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return 0;
}

// The input is a file of `check --json` lines, as `report` reads it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    SurveyResults results;
    for (long number = 1; !rest.empty(); ++number) {
        size_t end = std::min(rest.find('\n'), rest.size());
        results.addLine(rest.substr(0, end), "fuzz:" + std::to_string(number));
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    // Every line read is a site, a line kept aside, or a line a later one
    // replaced; a check time is never negative.
    if (results.sites().size() + results.skipped().size() + results.replaced().size() != static_cast<size_t>(results.linesRead()))
        std::abort();
    for (const SurveySite& site : results.sites()) {
        if (site.elapsedMs && *site.elapsedMs < 0)
            std::abort();
    }
    return 0;
}
