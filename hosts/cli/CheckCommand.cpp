#include "hosts/cli/CheckCommand.h"

#include "VezizEvuvo/GException.h"
#include "VezizEvuvo/GOS.h"
#include "VezizEvuvo/GThreads.h"
#include "VezizEvuvo/XmlNode.h"
#include "browser/P3PObject.h"
#include "hosts/cli/CliBrowser.h"
#include "hosts/cli/CompactPolicyOutput.h"
#include "hosts/cli/Interruption.h"
#include "preferences/FormWarningDialog.h"
#include "hosts/common/StartSystem.h"
#include "hosts/cli/CommandArguments.h"
#include "hosts/cli/NetworkRun.h"
#include "hosts/cli/Printable.h"
#include "hosts/cli/ResumeFile.h"
#include "hosts/cli/Shard.h"
#include "hosts/cli/TerminalStatus.h"
#include "fetch/HttpFetch.h"
#include "pagecheck/PageCheck.h"
#include "pagecheck/PageCookies.h"
#include "summary/SummaryPage.h"
#include "survey/CheckLine.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <sstream>
#include <thread>
#include <sys/resource.h>
#include <unistd.h>
#include <optional>

PageCheckOutcome::PageCheckOutcome() = default;
PageCheckOutcome::PageCheckOutcome(PageCheckOutcome&&) = default;
PageCheckOutcome& PageCheckOutcome::operator=(PageCheckOutcome&&) = default;
PageCheckOutcome::~PageCheckOutcome() = default;

namespace {

// Where the page landed: the URL cache holds its response there.
GURL landedURL(const GURL& asked, const std::string& location)
{
    return location.empty() ? asked : GURL::tryParse(GString(location)).value_or(asked);
}

}

CheckLine checkLine(const GURL& url, const PageCheckOutcome& outcome)
{
    std::string location = outcome.browser->locationURL();
    return CheckLine::of({ url, location, landedURL(url, location), outcome.status->last(), outcome.status->sound(), *outcome.store,
        outcome.discovery, outcome.elapsed });
}

namespace {

void printCookies(P3PMatchInfo& store)
{
    std::vector<CookieObservation> cookies = store.cookieObservations();
    if (!cookies.empty())
        std::printf("Cookies:\n");
    for (const CookieObservation& observed : cookies) {
        CheckLine::Cookie cookie = CheckLine::Cookie::of(observed);
        std::printf("  %s  %s%s  %s\n              policy %s: %s, %s\n", printable(cookie.name).c_str(), printable(cookie.domain).c_str(),
            printable(cookie.path).c_str(), cookie.fromThisSite ? "this site" : "other site", cookie.policy.empty() ? "none" : printable(cookie.policy).c_str(),
            cookie.pending ? "pending" : cookie.blocked ? "blocked" : "not blocked", cookie.action.c_str());
    }
}

}

void printText(const TerminalStatus& status, P3PMatchInfo& store)
{
    IndicatorView indicator = status.last();
    P3PMatchRecord record = store.mainRecord();
    std::printf("Verdict: %s\n", verdictWord(indicator.icon));
    std::printf("Tooltip: %s\n", printable(indicator.tooltip).c_str());
    std::printf("Policy: %s\n", record.policyURL.isEmpty() ? "none" : printable(record.policyURL.text()).c_str());
    for (const GString& mismatch : record.mismatches)
        std::printf("  - %s\n", printable(mismatch).c_str());
    std::vector<GURL> items = store.embeddedItemURLs();
    if (!items.empty())
        std::printf("Embedded content:\n");
    for (const GURL& item : items) {
        GURL policy = store.itemPolicyURL(item);
        std::printf("  %-11s %s\n              policy %s: %s\n", store.itemType(item).data(), printable(item.text()).c_str(),
            policy.isEmpty() ? "none" : printable(policy.text()).c_str(), P3PMatchRecord::matchPhrase(store.itemMatch(item)));
    }
    if (const char* cut = documentCutName(store.truncated()))
        std::printf("Truncated: %s (the page passed this bound; what lies beyond was not checked)\n", cut);
    std::vector<P3PMatchInfo::Unanswered> unanswered = store.unanswered();
    if (!unanswered.empty())
        std::printf("Unanswered:\n");
    for (const P3PMatchInfo::Unanswered& fetch : unanswered)
        std::printf("  %s\n              %s\n", printable(fetch.url).c_str(), printable(fetch.cause).c_str());
    printCookies(store);
    if (status.sound())
        std::printf("Sound: %d\n", *status.sound());
    else
        std::printf("Sound: none\n");
}

// A window without a terminal dialog: a form warning is answered No.
class DeclinedForms : public FormWarningPresenter {
public:
    int showFormWarning(FormWarningDialog& dialog) override { return dialog.close(FormWarningDialog::Cancel); }
};

namespace {

// What the page and its frames set, before the check judges it.
void observeCookies(const std::vector<HttpResponse::SetCookieHeader>& headers, P3PMatchInfo& store, const GURL& page)
{
    for (const HttpResponse::SetCookieHeader& header : headers) {
        if (std::optional<GURL> setBy = GURL::tryParse(GString(header.url)))
            PageCookies::observe(store, header.value, *setBy, page);
    }
}

// A new window, told of the navigation to `url`; raises when it cancels it.
PageCheckOutcome navigatingWindow(const GURL& url, std::unique_ptr<BrowserFrame> browser, bool showTransitions)
{
    PageCheckOutcome outcome;
    outcome.status = std::make_unique<TerminalStatus>(!showTransitions);
    outcome.forms = std::make_unique<DeclinedForms>();
    outcome.browser = std::move(browser);
    outcome.object = std::make_unique<P3PObject>(*outcome.browser, *outcome.status, *outcome.status, *outcome.forms);
    outcome.store = &outcome.object->matchInfo();
    if (outcome.object->beforeNavigate2(*outcome.browser, url.text(), RequestMethod::Get))
        GTHROW("the navigation to " + url.text().toStdString() + " was cancelled");
    return outcome;
}

// The page is shown: its cookies observed, DocumentComplete for where it
// landed, and the check waited for.
void checkLoaded(const GURL& url, PageCheckOutcome& outcome, const std::vector<HttpResponse::SetCookieHeader>& setCookies,
    std::chrono::steady_clock::time_point start)
{
    observeCookies(setCookies, *outcome.store, landedURL(url, outcome.browser->locationURL()));
    outcome.object->documentComplete(*outcome.browser, GString(outcome.browser->locationURL()));
    outcome.status->waitForChecks(*outcome.object);
    outcome.discovery = outcome.object->discovery();
    outcome.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

}

PageCheckOutcome checkURL(const GURL& url, HttpClient& client, LoadedHeaders& headers, bool showTransitions)
{
    // The load and the check share one deadline, as the command's.
    HttpFetch::DeadlineScope deadline;
    auto start = std::chrono::steady_clock::now();
    auto browser = std::make_unique<CliBrowser>(client, headers);
    CliBrowser& loading = *browser;
    PageCheckOutcome outcome = navigatingWindow(url, std::move(browser), showTransitions);
    std::string failure;
    if (!loading.navigate(url.text().toStdString(), failure))
        GTHROW(failure);
    std::vector<HttpResponse::SetCookieHeader> setCookies;
    loading.collectSetCookies(setCookies);
    checkLoaded(url, outcome, setCookies, start);
    return outcome;
}

PageCheckOutcome checkShownPage(const GURL& url, std::unique_ptr<BrowserFrame> page, const std::vector<HttpResponse::SetCookieHeader>& setCookies)
{
    HttpFetch::DeadlineScope deadline;
    auto start = std::chrono::steady_clock::now();
    PageCheckOutcome outcome = navigatingWindow(url, std::move(page), false);
    checkLoaded(url, outcome, setCookies, start);
    return outcome;
}

const char* verdictOf(const PageCheckOutcome& outcome)
{
    return verdictWord(outcome.status->last().icon);
}

const char* indicatorOf(const PageCheckOutcome& outcome)
{
    IndicatorView indicator = outcome.status->last();
    return statusIconName(indicator.icon, indicator.cookieVariant);
}

namespace {

std::string withoutTrailingSpace(std::string text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    return text;
}

// Arguments must be URLs; a line of --from that is none is one URL that
// fails, told in its own line, so the rest of the batch goes on.
std::vector<BatchInput> urlsGiven(const CommandLine& line)
{
    std::vector<BatchInput> urls;
    for (const std::string& argument : line.positional()) {
        urls.push_back({ withoutTrailingSpace(argument), 0 });
        webURLArgument(urls.back().text);
    }
    if (line.hasOption("from")) {
        std::vector<BatchInput> listed = listFileLines(line.option("from"));
        urls.insert(urls.end(), listed.begin(), listed.end());
    }
    if (urls.empty())
        throw UsageError { "check takes a URL, several, or --from FILE" };
    return urls;
}

}

std::vector<BatchInput> listFileLines(const std::string& path)
{
    std::string text = GOS::readFile(GString(path == "-" ? GOS::kStandardInput : path), XmlNode::kMaxDocumentSize);
    std::istringstream lines(text);
    std::vector<BatchInput> listed;
    std::string entry;
    for (long number = 1; std::getline(lines, entry); ++number) {
        entry = withoutTrailingSpace(std::move(entry));
        if (!entry.empty() && entry[0] != '#')
            listed.push_back({ entry, number });
    }
    return listed;
}

namespace {

// The URL a line names; nothing for a line of --from that names none.
std::optional<GURL> batchURL(const BatchInput& input)
{
    std::optional<GURL> url = GURL::tryParse(GString(input.text));
    return url && url->isWeb() ? url : std::nullopt;
}

// This run's part of the URLs, in input order: those of its shard that the
// earlier run did not answer.
std::vector<BatchInput> urlsToCheck(const std::vector<BatchInput>& given, const std::optional<Shard>& shard, const ResumeFile* resumed)
{
    std::vector<BatchInput> urls;
    for (const BatchInput& input : given) {
        std::optional<GURL> url = batchURL(input);
        if ((!shard || shard->holds(input.text)) && !(resumed && url && resumed->answered(url->text().view())))
            urls.push_back(input);
    }
    return urls;
}

struct BatchLine {
    std::string text;
    bool checked;
};

// One line a URL: JSON, or the verdict and policy in words; or why the URL
// could not be checked.
BatchLine failedLine(std::string_view url, const std::string& cause, bool json)
{
    if (!json)
        return { printable(url) + "  error  " + printable(std::string_view(cause)), false };
    return { CheckLine::failed(url, cause).json(), false };
}

BatchLine batchLine(const BatchInput& input, HttpClient& client, LoadedHeaders& headers, bool json)
{
    std::optional<GURL> url = batchURL(input);
    if (!url)
        return failedLine(input.text, "line " + std::to_string(input.line) + ": '" + input.text + "' is not an http or https URL", json);
    try {
        PageCheckOutcome outcome = checkURL(*url, client, headers, false);
        if (json)
            return { checkLine(*url, outcome).json(), true };
        P3PMatchRecord record = outcome.store->mainRecord();
        return { printable(url->text()) + "  " + verdictOf(outcome) + "  " + (record.policyURL.isEmpty() ? "-" : printable(record.policyURL.text())),
            true };
    } catch (const GException& exception) {
        return failedLine(url->text().view(), exception.cause(), json);
    }
}

}

void writeBatchLine(const std::string& text, ResumeFile* output)
{
    if (output) {
        output->append(text);
        return;
    }
    std::puts(text.c_str());
    std::fflush(stdout);
}

namespace {

// A worker's broadcast wakes the printer; the time-out only bounds a wait,
// and so how late a signal is seen.
constexpr int kBatchWaitMilliseconds = 1000;
// What a batch learnt is kept this often, so a run killed outright (kill
// -9, a machine that goes down) loses at most this much.
constexpr auto kKeepInterval = std::chrono::seconds(60);

// SIGTERM or SIGINT (a scheduler ending the job, ^C): what was learnt is
// kept, then the run ends at once with the shell's status for the signal;
// the checks still running are abandoned, their URLs unanswered, so a
// resumed run takes them again.
[[noreturn]] void endInterrupted(int signal, size_t printed, size_t total, bool progress)
{
    if (progress)
        std::fputc('\n', stderr);
    std::fprintf(stderr, "pellucin: stopped by %s after %zu of %zu URLs\n", signal == SIGINT ? "SIGINT" : "SIGTERM", printed, total);
    keepLearnt(true);
    std::fflush(nullptr);
    _exit(128 + signal);
}

// Each URL its own browser window, `jobs` at once, sharing the policy cache
// and the URL cache; lines come out in input order, on stdout or at the end
// of `output`. Gives how many URLs could not be checked.
size_t checkBatch(const std::vector<BatchInput>& urls, int jobs, bool json, ResumeFile* output)
{
    LoadedHeaders& headers = *platform().urlCache;
    P3PObject::ProcessHold hold;
    std::vector<std::optional<BatchLine>> lines(urls.size());
    GMonitor monitor;
    std::atomic<size_t> next { 0 };
    std::vector<std::thread> workers;
    for (int i = 0; i < jobs; ++i) {
        workers.emplace_back([&] {
            for (size_t index; (index = next++) < urls.size();) {
                BatchLine line = batchLine(urls[index], networkClient(), headers, json);
                GMonitorLock lock(monitor);
                lines[index] = line;
                monitor.broadcast();
            }
        });
    }
    bool progress = isatty(2);
    Interruption interruption;
    auto kept = std::chrono::steady_clock::now();
    // REQUIRES the monitor: workers take it only when they hold no other lock.
    auto tend = [&](size_t printed) {
        if (interruption.signal())
            endInterrupted(interruption.signal(), printed, urls.size(), progress);
        if (std::chrono::steady_clock::now() - kept >= kKeepInterval) {
            keepLearnt(true);
            kept = std::chrono::steady_clock::now();
        }
    };
    size_t failed = 0;
    // A line that cannot be written ends the batch: the workers take no
    // other URL, and are waited for before the failure is told.
    std::exception_ptr unwritten;
    for (size_t printed = 0; printed < urls.size() && !unwritten; ++printed) {
        GMonitorLock lock(monitor);
        tend(printed);
        while (!lines[printed].has_value()) {
            monitor.wait(kBatchWaitMilliseconds);
            tend(printed);
        }
        try {
            writeBatchLine(lines[printed]->text, output);
        } catch (const GException&) {
            unwritten = std::current_exception();
            next = urls.size();
        }
        failed += lines[printed]->checked ? 0 : 1;
        if (progress)
            std::fprintf(stderr, "\rchecked %zu of %zu", printed + 1, urls.size());
    }
    if (progress)
        std::fputc('\n', stderr);
    for (std::thread& worker : workers)
        worker.join();
    if (unwritten)
        std::rethrow_exception(unwritten);
    return failed;
}

}

namespace {

constexpr rlim_t kDescriptorsPerJob = 8;

// Each check at once holds a few descriptors (its fetch's connection and
// wake-up pair, the cache's files): a soft limit of 1,024, common, would
// fail a large batch's fetches where the hard limit allows them.
void allowDescriptorsFor(int jobs)
{
    struct rlimit limit {};
    rlim_t wanted = static_cast<rlim_t>(jobs) * kDescriptorsPerJob + 256;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= wanted)
        return;
    limit.rlim_cur = std::min(wanted, limit.rlim_max);
    setrlimit(RLIMIT_NOFILE, &limit);
}

int runBatch(const CommandLine& line, const std::vector<BatchInput>& given, bool json)
{
    if (line.hasOption("summary") || line.hasOption("command") || line.flag("menu"))
        throw UsageError { "--summary, --menu and --command go with one URL" };
    if (line.hasOption("resume") && !json)
        throw UsageError { "--resume carries on the JSON lines of a run: it goes with --json" };
    int jobs = jobsOption(line, std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, kMaxJobs));
    allowDescriptorsFor(jobs);
    std::optional<Shard> shard = shardOption(line);
    std::unique_ptr<ResumeFile> resumed = line.hasOption("resume") ? std::make_unique<ResumeFile>(line.option("resume")) : nullptr;
    std::vector<BatchInput> urls = urlsToCheck(given, shard, resumed.get());
    size_t failed = checkBatch(urls, std::min<int>(jobs, static_cast<int>(urls.size())), json, resumed.get());
    if (failed == 0)
        return 0;
    std::fprintf(stderr, "pellucin: %zu of %zu URLs could not be checked; their lines say why\n", failed, urls.size());
    return 1;
}

}

int runCheckCommand(const CommandLine& line)
{
    line.requireKnownFlags({ "json", "menu" });
    useRuleSetOption(line);
    std::vector<BatchInput> urls = urlsGiven(line);
    bool json = line.flag("json");
    if (urls.size() > 1 || line.hasOption("from") || line.hasOption("shard") || line.hasOption("resume"))
        return runBatch(line, urls, json);
    if (json && (line.flag("menu") || line.hasOption("command")))
        throw UsageError { "--menu and --command print words, not JSON" };
    GURL url = webURLArgument(urls[0].text);
    PageCheckOutcome outcome = checkURL(url, networkClient(), *platform().urlCache, !json);
    if (line.hasOption("summary"))
        GOS::writeUserFile(GString(line.option("summary")), buildSummaryPage(outcome.store->mainRecord()).view());
    if (json)
        std::puts(checkLine(url, outcome).json().c_str());
    else {
        printText(*outcome.status, *outcome.store);
        printCompactPolicy(CompactPolicyCheck::ofPage(landedURL(url, outcome.browser->locationURL()), outcome.store->mainRecord().policyURL));
    }
    StatusWindow& window = outcome.object->statusWindow();
    if (line.flag("menu"))
        printStatusMenu(window);
    for (const std::string& command : line.values("command")) {
        std::printf("Command: %s\n", printable(command).c_str());
        runStatusCommand(window, *outcome.status, command);
        std::fflush(stdout);
        outcome.status->waitForChecks(*outcome.object);
    }
    return 0;
}
