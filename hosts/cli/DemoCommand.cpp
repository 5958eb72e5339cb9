/*
 * Runs the demo on a loopback demo web, built once on first use. Each of its pages goes through
 * the normal page check, and the results are printed as a table and summarised into HTML files.
 * One form submission follows, and its warning is declined. The demo's documents go to its own
 * cache directory, guarded by a marker file so that a directory the demo did not make is refused.
 * With --serve it only serves the demo web, without end.
 */
#include "hosts/cli/DemoCommand.h"

#include "VezizEvuvo/GException.h"
#include "VezizEvuvo/GOS.h"
#include "globals/Globals.h"
#include "hosts/cli/CheckCommand.h"
#include "hosts/cli/CliBrowser.h"
#include "hosts/common/DataDirectory.h"
#include "hosts/common/DemoWeb.h"
#include "hosts/common/StartSystem.h"
#include "pagecheck/FormCheck.h"
#include "record/P3PMatchInfo.h"
#include "policyref/PolicyCache.h"
#include "preferences/FormWarningDialog.h"
#include "summary/SummaryPage.h"

#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace {

// Answers every form warning with Cancel and keeps the last warning's sentence for printing.
class DeclineWarnings : public FormWarningPresenter {
public:
    int showFormWarning(FormWarningDialog& dialog) override
    {
        sentence = dialog.sentence();
        return dialog.close(FormWarningDialog::Cancel);
    }
    std::string sentence;
};

// Discards indicator and sound updates; the form check still needs an observer.
class NoIndicator : public CheckObserver {
public:
    void setIndicator(StatusIcon, bool, const GString&) override { }
    void playSound(Sound) override { }
};

// "www.shop.example" from "http://www.shop.example:PORT/".
std::string hostOf(const GURL& url)
{
    std::string host = url.hostname().toStdString();
    return host.substr(0, host.find(':'));
}

// Beside the demo's cache directory: the demo made it, so may empty it.
constexpr const char* kCacheMarker = ".pellucin-demo-cache";

// The demo's cache starts empty on every run, in a directory the demo made
// itself; one it did not make (a person's files, perhaps) is refused, never
// emptied.
std::filesystem::path prepareCache(const std::filesystem::path& output)
{
    std::filesystem::path cache = output / "cache";
    std::filesystem::path marker = output / kCacheMarker;
    std::error_code error;
    // symlink_status does not follow links, so a dangling symlink or any other entry named cache
    // also counts as existing; the marker must itself be a regular file, not a link to one.
    bool exists = std::filesystem::symlink_status(cache, error).type() != std::filesystem::file_type::not_found;
    if (exists && !std::filesystem::is_regular_file(std::filesystem::symlink_status(marker, error)))
        GTHROW(cache.string() + " was not made by pellucin demo, which empties its cache on every run: give --output a new directory");
    // A new cache gets its marker first, so a later run accepts it.
    if (!exists)
        GOS::replaceFile(GString(marker.string()), "pellucin demo made the cache directory beside this file and empties it on every run.\n");
    return cache;
}

DemoWeb& demoWeb()
{
    // Function-local static: built on the first call and kept until the process ends, so serving,
    // the checks and the resolve entries all use the same web.
    static DemoWeb web(shippedDataDirectory().toStdString());
    return web;
}

// Serves the demo web until the program is interrupted, for a browser or
// other `pellucin` commands to visit.
int serveDemoWeb()
{
    DemoWeb& web = demoWeb();
    std::printf("Serving the demo web until interrupted. Its start page is %s, its pages:\n", web.startPage().c_str());
    for (const std::vector<DemoWeb::Page>& pages : { web.pages(), web.browsingPages() })
        for (const DemoWeb::Page& page : pages)
            std::printf("  %s  (%s)\n", page.url.c_str(), page.what);
    std::printf("A form that warns posts to %s\n", web.formTarget().c_str());
    std::printf("Visit them with these options:");
    for (const std::string& entry : web.resolveEntries())
        std::printf(" --resolve %s", entry.c_str());
    std::printf("\n");
    std::fflush(stdout);
    // pause returns only after a caught signal; the loop keeps the process serving, so this never
    // returns.
    for (;;)
        pause();
}

}

std::vector<std::string> demoResolveEntries()
{
    return demoWeb().resolveEntries();
}

int runDemoCommand(const CommandLine& line)
{
    line.requireKnownFlags({ "serve" });
    if (!line.positional().empty())
        throw UsageError { "demo takes no words, only --output DIR or --serve" };
    if (line.flag("serve"))
        return serveDemoWeb();
    std::filesystem::path output = line.hasOption("output") ? line.option("output") : "pellucin-demo";
    std::error_code error;
    std::filesystem::create_directories(output / "summaries", error);
    if (error)
        GTHROW("cannot create " + (output / "summaries").string() + ": " + error.message());
    // The documents of this run go to the demo's cache, and PolicyCache is then cleared of
    // anything it held.
    Globals::setCacheDirectory(GString(prepareCache(output).string()));
    PolicyCache::the().clearCache();

    DemoWeb& web = demoWeb();
    const Platform& seams = platform();

    std::printf("%-26s %-18s %-17s %s\n", "page", "verdict", "indicator", "what it shows");
    for (const DemoWeb::Page& page : web.pages()) {
        GURL url { GString(page.url) };
        PageCheckOutcome outcome = checkURL(url, *seams.httpClient, *seams.urlCache, false);
        std::printf("%-26s %-18s %-17s %s\n", hostOf(url).c_str(), verdictOf(outcome), indicatorOf(outcome), page.what);
        P3PMatchRecord record = outcome.store->mainRecord();
        // A summary page is written only for a page whose main record names a policy, in a file
        // named after the page's host.
        if (!record.policyURL.isEmpty())
            GOS::writeUserFile(GString((output / "summaries" / (hostOf(url) + ".html")).string()), buildSummaryPage(record).view());
    }

    P3PMatchInfo store;
    NoIndicator indicator;
    DeclineWarnings answer;
    // The target is checked with an empty match store, the silent observer and the declining
    // presenter, so any warning reaches DeclineWarnings and is cancelled.
    FormCheckResult form = FormCheck::checkFormSubmission(GURL(GString(web.formTarget())), "demo form", store, indicator, answer);
    std::printf("\nA form sent to %s: %s%s\n", hostOf(GURL(GString(web.formTarget()))).c_str(),
        form.warned ? "warned (" : "not warned", form.warned ? (answer.sentence + ") and cancelled").c_str() : "");
    std::printf("\nSummary pages are in %s\n", (output / "summaries").string().c_str());
    return 0;
}
