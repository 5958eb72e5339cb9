/*
 * Provides the network setup and teardown for the CLI commands, plus the lookup and cache commands
 * themselves. startNetwork must run first: it sets the cache directory that loading the cache
 * index depends on. keepLearnt saves the cookie history and the index at the end of the run.
 * runLookupCommand loads the well-known reference file, then the hinted files until a policy turns
 * up, and reads the cache's failures to decide between reporting no policy and raising an error.
 * runCacheCommand lists the index entries or clears the cache.
 */
#include "hosts/cli/NetworkCommands.h"

#include "VezizEvuvo/GException.h"
#include "globals/Globals.h"
#include "hosts/cli/EvaluateCommand.h"
#include "hosts/common/DataDirectory.h"
#include "json/Json.h"
#include "hosts/cli/Printable.h"
#include "fetch/HttpFetch.h"
#include "hosts/common/StartSystem.h"
#include "policyref/PolicyCache.h"
#include "settings/CookieHistory.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>

namespace {

// Joined onto the site root, so any path on a site leads to the same file, /w3c/p3p.xml at the
// root.
constexpr const char* kWellKnownLocation = "/w3c/p3p.xml";

// Local time; a document may give an expiry past any calendar's years.
std::string dateText(int64_t seconds)
{
    time_t time = static_cast<time_t>(seconds);
    struct tm parts;
    // tm_year counts from 1900, so this caps the year at 9999 and keeps %Y at four digits. When
    // the conversion fails, a positive time is reported as after 9999 and any other as before
    // 1970.
    if (!localtime_r(&time, &parts) || parts.tm_year > 9999 - 1900)
        return seconds > 0 ? "after 9999" : "before 1970";
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

}

GURL webURLArgument(const std::string& text)
{
    std::optional<GURL> url = GURL::tryParse(GString(text));
    // Both a text that does not parse and a URL that is not http or https end in the same usage
    // error.
    if (url && url->isWeb())
        return *url;
    throw UsageError { "'" + printable(text) + "' is not an http or https URL" };
}

namespace {

std::string counted(int count, const char* noun)
{
    // counted(1, "document") gives "1 document"; 0 and 3 give "0 documents" and "3 documents".
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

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
        // Only the colons are counted: any entry with at least two passes, and the rest of the
        // format is left to the HTTP client.
        if (std::count(entry.begin(), entry.end(), ':') < 2)
            throw UsageError { "--resolve takes HOST:PORT:ADDRESS" };
    }
    return entries;
}

void startNetwork(const CommandLine& line)
{
    if (line.hasOption("timeout"))
        HttpFetch::setTimeLimit(timeoutSeconds(line));
    // The cache directory must be set before the index is loaded, and the warnings from loading it
    // are printed straight after.
    Globals::setCacheDirectory(userCacheDirectory(line.hasOption("data-dir")));
    PolicyCache::the().loadCacheIndex();
    printCacheWarnings();
}

void useRuleSetOption(const CommandLine& line)
{
    if (!line.hasOption("prefs"))
        return;
    std::string text;
    readRuleSetFile(line.option("prefs"), text);
    PolicyCache::the().setRuleSetOverride(text);
}

void keepLearnt(bool warn)
{
    // Each save runs on its own, so a failure to save the history still lets the index be saved.
    // Only GException is caught.
    auto save = [warn](const std::function<void()>& saving, const char* lost) {
        try {
            saving();
        } catch (const GException& exception) {
            if (warn)
                std::fprintf(stderr, "pellucin: warning: %s; %s\n", printable(std::string_view(exception.cause())).c_str(), lost);
        }
    };
    save(saveCookieHistory, "the cookie sites it saw are not kept for the next run");
    // History warnings are printed whether or not `warn` is set.
    for (const GString& warning : takeCookieHistoryWarnings())
        std::fprintf(stderr, "pellucin: warning: %s\n", printable(warning).c_str());
    // Downloads that could not be kept are told of whether or not the index
    // could be written.
    save([] { PolicyCache::the().saveCacheIndex(); }, "what was fetched is not kept for the next run");
    printCacheWarnings();
}

int runLookupCommand(const CommandLine& line)
{
    line.requireKnownFlags({ "json" });
    if (line.positional().size() != 1)
        throw UsageError { "lookup takes one URL" };
    GURL url = webURLArgument(line.positional()[0]);
    GString method = line.hasOption("method") ? GString(line.option("method")) : GString("GET");
    PolicyCache& cache = PolicyCache::the();

    GURL wellKnown = url.siteRoot().join(kWellKnownLocation);
    GString failure;
    // When the well-known file is not loaded, `failure` holds the reason.
    bool loaded = cache.loadReferenceFile(wellKnown, &failure);
    std::vector<GURL> hinted;
    cache.hintedReferenceFiles(url, hinted);
    GURL reference;
    GURL policy = cache.lookupPolicy(url, method, &reference);
    // Hinted files are loaded one at a time, in order, and the loop stops at the first one that
    // yields a policy.
    for (size_t i = 0; i < hinted.size() && policy.isEmpty(); ++i) {
        cache.loadReferenceFile(hinted[i]);
        policy = cache.lookupPolicy(url, method, &reference);
    }
    // A site that answers without a reference file has no policy; a file
    // whose server did not answer leaves the question open. The files that
    // hints and P3P headers named but that could not be had are told too:
    // a site's author wants to know.
    std::vector<PolicyCache::DocumentFailure> failures = cache.failures();
    // Stays true only while no failure names the well-known URL, which means that file was
    // downloaded.
    bool fetched = true;
    for (const PolicyCache::DocumentFailure& other : failures) {
        // With no policy, a failure whose server never answered raises an error, so a timeout on
        // the well-known file is an error rather than "Policy: none".
        if (policy.isEmpty() && !other.answered)
            GTHROW(other.message.toStdString());
        fetched = fetched && other.url != wellKnown.text();
    }
    // Had, but refused for what it holds (too many patterns to look through).
    if (!loaded && fetched && !failure.isEmpty())
        GTHROW(failure.toStdString());
    // The well-known file's own failure is left out here: it is already raised above or shown in
    // the output.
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
        // The reference is left empty when no policy was found.
        json.key("reference").value(policy.isEmpty() ? GString() : reference.text());
        json.endObject();
        std::puts(json.text().c_str());
        return 0;
    }
    std::printf("URL: %s\nMethod: %s\n", printable(url.text()).c_str(), printable(method).c_str());
    if (policy.isEmpty()) {
        std::printf("Policy: none\n");
        // The reason is printed only when the well-known file itself failed to load.
        if (!loaded)
            std::printf("Reference file: none (%s)\n", printable(failure).c_str());
    } else {
        std::printf("Policy: %s\nReference file: %s\n", printable(policy.text()).c_str(), printable(reference.text()).c_str());
    }
    return 0;
}

int runCacheCommand(const CommandLine& line)
{
    line.requireKnownFlags({});
    const std::vector<std::string>& words = line.positional();
    if (words.size() == 1 && words[0] == "clear") {
        PolicyCache::Cleared cleared = PolicyCache::the().clearCache();
        std::string directory = printable(Globals::cacheDirectory());
        // Reports "already empty" only when neither documents nor other files were removed.
        if (!cleared.documents && !cleared.otherFiles)
            std::printf("The policy cache %s was already empty.\n", directory.c_str());
        else
            std::printf("The policy cache %s is empty: %s and %s removed.\n", directory.c_str(), counted(cleared.documents, "document").c_str(),
                counted(cleared.otherFiles, "other file").c_str());
        return 0;
    }
    // No words at all, or the single word list, means list; anything else is a usage error.
    if (!words.empty() && !(words.size() == 1 && words[0] == "list"))
        throw UsageError { "cache takes list or clear" };
    for (const auto& [url, entry] : PolicyCache::the().entries()) {
        // Shown as unavailable when the entry has no file name.
        GString file = "unavailable";
        try {
            // A malformed URL throws while being parsed, before its file name is looked at, and
            // the catch below then skips that entry.
            GURL document(url);
            if (!entry.fileName.isEmpty())
                file = PolicyCache::the().cachedFileName(document);
        } catch (const GException&) {
            // Another program may have written the index: one bad entry
            // does not hide the others.
            std::fprintf(stderr, "pellucin: warning: the cache index holds an entry for '%s', which is no URL; skipped\n",
                printable(url).c_str());
            continue;
        }
        // Prints three columns: the URL, the expiry in local time, and the cached file.
        std::printf("%s  %s  %s\n", printable(url).c_str(), dateText(entry.expiry).c_str(), file.data());
    }
    return 0;
}
