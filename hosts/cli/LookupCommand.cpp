#include "hosts/cli/LookupCommand.h"

#include "VezizEvuvo/GException.h"
#include "hosts/cli/CommandArguments.h"
#include "hosts/cli/Printable.h"
#include "json/Json.h"
#include "policyref/PolicyCache.h"
#include "policyref/PolicyReferenceFile.h"

#include <cstdio>
#include <vector>

int runLookupCommand(const CommandLine& line)
{
    line.requireKnownFlags({ "json" });
    if (line.positional().size() != 1)
        throw UsageError { "lookup takes one URL" };
    GURL url = webURLArgument(line.positional()[0]);
    GString method = line.hasOption("method") ? GString(line.option("method")) : GString("GET");
    PolicyCache& cache = PolicyCache::the();

    GURL wellKnown = wellKnownLocation(url);
    GString failure;
    bool loaded = cache.loadReferenceFile(wellKnown, &failure);
    std::vector<GURL> hinted;
    cache.hintedReferenceFiles(url, hinted);
    GURL reference;
    GURL policy = cache.lookupPolicy(url, method, &reference);
    for (size_t i = 0; i < hinted.size() && policy.isEmpty(); ++i) {
        cache.loadReferenceFile(hinted[i]);
        policy = cache.lookupPolicy(url, method, &reference);
    }
    // A site that answers without a reference file has no policy; a file
    // whose server did not answer leaves the question open. The files that
    // hints and P3P headers named but that could not be had are told too:
    // a site's author wants to know.
    std::vector<PolicyCache::DocumentFailure> failures = cache.failures();
    bool fetched = true;
    for (const PolicyCache::DocumentFailure& other : failures) {
        if (policy.isEmpty() && !other.answered)
            GTHROW(other.message.toStdString());
        fetched = fetched && other.url != wellKnown.text();
    }
    // Had, but refused for what it holds (too many patterns to look through).
    if (!loaded && fetched && !failure.isEmpty())
        GTHROW(failure.toStdString());
    for (const PolicyCache::DocumentFailure& other : failures) {
        if (other.url != wellKnown.text())
            std::fprintf(stderr, "pellucin: warning: %s\n", printable(other.message).c_str());
    }

    if (line.flag("json")) {
        JsonWriter json;
        json.beginObject();
        json.key("url").value(url.text());
        json.key("method").value(method);
        json.key("policy").value(policy.text());
        json.key("reference").value(policy.isEmpty() ? GString() : reference.text());
        json.endObject();
        std::puts(json.text().c_str());
        return 0;
    }
    std::printf("URL: %s\nMethod: %s\n", printable(url.text()).c_str(), printable(method).c_str());
    if (policy.isEmpty()) {
        std::printf("Policy: none\n");
        if (!loaded)
            std::printf("Reference file: none (%s)\n", printable(failure).c_str());
    } else {
        std::printf("Policy: %s\nReference file: %s\n", printable(policy.text()).c_str(), printable(reference.text()).c_str());
    }
    return 0;
}
