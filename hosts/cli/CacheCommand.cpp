/*
 * Runs the cache command: "clear" empties the policy cache and reports how many documents and
 * other files went, while "list" or no word prints each index entry's URL, its expiry in local
 * time and its cached file. Index entries whose URL fails to parse are warned about and skipped.
 */
#include "hosts/cli/CacheCommand.h"

#include "VezizEvuvo/GException.h"
#include "globals/Globals.h"
#include "hosts/cli/Printable.h"
#include "policyref/PolicyCache.h"

#include <cstdio>
#include <ctime>
#include <string>

namespace {

// Local time; a document may give an expiry past any calendar's years.
std::string dateText(int64_t seconds)
{
    time_t time = static_cast<time_t>(seconds);
    struct tm parts;
    // tm_year counts from 1900, so this caps the year at four digits; when the conversion fails or
    // passes that cap, the sign of the seconds picks the text.
    if (!localtime_r(&time, &parts) || parts.tm_year > 9999 - 1900)
        return seconds > 0 ? "after 9999" : "before 1970";
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

// For example, counted(1, "document") gives "1 document" and counted(2, "document") gives "2
// documents".
std::string counted(int count, const char* noun)
{
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

}

int runCacheCommand(const CommandLine& line)
{
    // No flags are accepted.
    line.requireKnownFlags({});
    const std::vector<std::string>& words = line.positional();
    if (words.size() == 1 && words[0] == "clear") {
        PolicyCache::Cleared cleared = PolicyCache::the().clearCache();
        std::string directory = printable(Globals::cacheDirectory());
        if (!cleared.documents && !cleared.otherFiles)
            std::printf("The policy cache %s was already empty.\n", directory.c_str());
        else
            std::printf("The policy cache %s is empty: %s and %s removed.\n", directory.c_str(), counted(cleared.documents, "document").c_str(),
                counted(cleared.otherFiles, "other file").c_str());
        return 0;
    }
    // Any word but "list", or more than one word, is a usage error.
    if (!words.empty() && !(words.size() == 1 && words[0] == "list"))
        throw UsageError { "cache takes list or clear" };
    for (const auto& [url, entry] : PolicyCache::the().entries()) {
        // This stays "unavailable" when the entry records no file name.
        GString file = "unavailable";
        try {
            // Parsing the URL first lets a bad entry throw before the cache is asked for its file
            // name.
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
        std::printf("%s  %s  %s\n", printable(url).c_str(), dateText(entry.expiry).c_str(), file.data());
    }
    return 0;
}
