/*
 * Entry point of the pellucin command-line tool. run picks a Command from kCommands by its first
 * argument, parses the rest with that command's value options plus the common ones, and starts
 * only the parts of the system the command's Need bits ask for before calling it. Commands that
 * fetch get one deadline for their whole run unless they set DeadlinePerPage. Those that also keep
 * the cache save what they learnt afterwards, whether they failed or not. main turns every
 * exception into one message and an exit status: 2 for a UsageError, 1 otherwise, and under --json
 * a JSON error object as well.
 */
#include "VezizEvuvo/GException.h"
#include "browser/StatusWindow.h"
#include "hosts/cli/ArchiveCommand.h"
#include "hosts/cli/CheckCommand.h"
#include "hosts/common/CommandLine.h"
#include "hosts/cli/DemoCommand.h"
#include "hosts/cli/EvaluateCommand.h"
#include "json/Json.h"
#include "hosts/common/StartSystem.h"
#include "hosts/cli/CacheCommand.h"
#include "hosts/cli/LookupCommand.h"
#include "hosts/cli/NetworkRun.h"
#include "hosts/cli/PrefsCommand.h"
#include "hosts/cli/ReportCommand.h"
#include "hosts/cli/SubmitCommand.h"
#include "hosts/cli/Printable.h"
#include "hosts/cli/SettingsCommands.h"
#include "hosts/cli/ValidateCommand.h"
#include "fetch/HttpFetch.h"
#include "platform/linux/SessionBusBroadcaster.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <string>

namespace {

// Exit status for a UsageError; any other failure gives 1.
constexpr int kUsageError = 2;

// What a command needs of the system before it runs. Each command loads
// what it shows or changes, so that a listing does not fill a fresh data
// directory with files it never reads.
enum Need : unsigned {
    // The HTTP client, the policy cache in the user's cache directory, and
    // one deadline for the command's network work.
    Fetches = 1 << 0,
    // Instead of the command's deadline, one for each page it checks.
    DeadlinePerPage = 1 << 1,
    // What was fetched is kept for the next run; validation fetches into an
    // empty cache of its own, and the cache command works on the directory
    // itself.
    KeepsCache = 1 << 2,
    // Every fetch recorded, to be shown.
    RecordsFetches = 1 << 3,
    // The demo web served on loopback, the client pointed at it.
    ServesDemoWeb = 1 << 4,
    // The lists read besides the settings.
    PrivacyLevel = 1 << 5,
    // Makes startUp load the no-prompt list; in the table, sites and submit ask for it.
    NoPromptSites = 1 << 6,
    // Makes startUp load the cookie settings; in the table, check, archive, demo and cookies ask
    // for it.
    Cookies = 1 << 7,
    // The network of the checks is the archive (archiveLayer), their cache
    // one of their own; the platform's client only reads dates.
    ReadsArchives = 1 << 8,
};

// Whether the command line changes stored settings or lists, rather than
// showing them: such a command holds the update lock until the process ends.
bool neverChanges(const CommandLine&)
{
    // The update lock is never held for a command given this.
    return false;
}

bool runsStatusCommand(const CommandLine& line)
{
    // check holds the update lock only when --command is given.
    return line.hasOption("command");
}

bool addsNoPromptSite(const CommandLine& line)
{
    // submit holds the update lock only when a box flag may add a site to the list.
    return line.flag("this-site") || line.flag("any-site");
}

// Shared by prefs, settings, sites and cookies. No words, or a first word of list, history or
// show, only reads. For settings, any NAME such as animation counts as a change.
bool changesByAction(const CommandLine& line)
{
    if (line.positional().empty())
        return false;
    const std::string& action = line.positional()[0];
    return action != "list" && action != "history" && action != "show";
}

// One row of the command table. usage prints help in table order, run gets the parsed line, needs
// is an OR of Need bits, and changesSettings decides whether the update lock is held.
struct Command {
    const char* name;
    const char* help;
    int (*run)(const CommandLine& line);
    // Options that take a value, besides the common ones.
    std::set<std::string> valueOptions;
    unsigned needs;
    bool (*changesSettings)(const CommandLine& line);

    // True when the given bit is among needs.
    bool has(Need need) const { return (needs & need) != 0; }
};

// The order here is the order of the usage text, and findCommand takes the first row whose name
// matches.
const Command kCommands[] = {
    { "check", "  check URL [--json] [--summary FILE] [--prefs FILE] [--menu] [--command NAME]...\n"
               "  check URL... | check --from FILE [--jobs N]\n"
               "              load the page (and its frames) as the browser would, and run the page\n"
               "              check: the indicator, its tooltip, the policy, the reasons, the\n"
               "              embedded content with its policies, and the sound; --menu prints\n"
               "              the indicator's menu (greyed items marked), --command runs one of\n"
               "              its commands (\"Policy Summary\", \"Disable Pellucin\", \"Cookie\n"
               "              Report\", or its number); several URLs (or a file of them) each as\n"
               "              its own window, N at once (1 to 1024; as many as the cores unless\n"
               "              given: a far web wants many more), one line (JSON with --json)\n"
               "              each in input order; the exit status is 1 when any URL could not\n"
               "              be checked (its line says why), after every line is printed\n"
               "  check --from FILE --json [--shard K/N | --shard auto/N] [--resume OUT]\n"
               "              a survey's part: the URLs whose FNV-1a 64 hash mod N is K (auto:\n"
               "              K from JOB_COMPLETION_INDEX, else SLURM_ARRAY_TASK_ID); --resume\n"
               "              skips the URLs OUT already answers (failed ones are retried) and\n"
               "              appends this run's lines to OUT instead of printing them\n",
        runCheckCommand, { "prefs", "summary", "from", "jobs", "command", "shard", "resume" }, Fetches | KeepsCache | DeadlinePerPage | Cookies, runsStatusCommand },
    { "archive", "  archive FILE... [--json] [--jobs N] [--documents FILE]... [--max-skew DAYS] [--prefs FILE]\n"
                 "  archive --from LIST --json [--shard K/N | --shard auto/N] [--resume OUT]\n"
                 "              judge every captured HTML page (status 200) of WARC and ARC files\n"
                 "              (plain or gzip; a path, \"-\", or an http or https URL) as the\n"
                 "              browser would have on its capture date: the archive is the network\n"
                 "              (the capture of each URL nearest before the page's, else the nearest\n"
                 "              after within DAYS, default 365; none: \"not archived\"), the\n"
                 "              capture date the clock; documents also come from --documents files;\n"
                 "              one line a page, check's JSON with captured, source and documents;\n"
                 "              LIST names files, and a shard takes those whose hash is its; --jobs N\n"
                 "              pages are judged at once (default 1), their lines in the order read\n"
                 "  archive extract FILE... -o OUT [--from LIST] [--shard K/N]\n"
                 "              copy, in one pass, the captures a P3P check needs (every /w3c/p3p.xml,\n"
                 "              any XML document in the P3P namespace) into OUT, a WARC file of gzip\n"
                 "              members: outputs of many runs concatenated are one --documents file\n"
                 "  archive ... --cdx FILE [--cdx-base DIR|URL]\n"
                 "              documents also from the records a CDXJ file names (filename, offset,\n"
                 "              length), read alone from DIR or URL (default: the CDXJ file's folder)\n",
        runArchiveCommand, { "prefs", "from", "jobs", "shard", "resume", "documents", "max-skew", "output", "cdx", "cdx-base" }, ReadsArchives | Cookies, neverChanges },
    { "demo", "  demo [--output DIR] | demo --serve\n"
              "              serve a small demo web on loopback and check its pages: a table of\n"
              "              verdicts, a form that warns, and the summary pages in DIR\n"
              "              (default pellucin-demo), with a fresh cache in DIR/cache (refused\n"
              "              when the demo did not make it); --serve only serves it until\n"
              "              interrupted and prints the --resolve options that reach it\n",
        runDemoCommand, { "output" }, ServesDemoWeb | Cookies, neverChanges },
    { "submit", "  submit URL [--yes | --no] [--this-site] [--any-site] [--prefs FILE] [--json]\n"
                "              a form POST to URL: its policy for POST and, when it does not match\n"
                "              or is missing, the form warning (answered on the terminal, or by\n"
                "              --yes / --no; the boxes \"this site\" and \"any site\" by their flags);\n"
                "              prints whether the form may be sent (allowed or cancelled): nothing\n"
                "              is sent\n",
        runSubmitCommand, { "prefs" }, Fetches | KeepsCache | NoPromptSites, addsNoPromptSite },
    { "validate", "  validate URL [--json]\n"
                  "              every discovery step for the page and its embedded content, for a\n"
                  "              site's author: what was fetched with its status, what each reference\n"
                  "              file said, how the policy was found, each policy's validation\n",
        runValidateCommand, {}, Fetches | RecordsFetches, neverChanges },
    { "evaluate", "  evaluate POLICY [--prefs FILE | --level low|medium|high] [--json] [--summary FILE]\n"
                  "              evaluate a policy (a file, a file URL, or an http or https URL\n"
                  "              fetched through the policy cache; \"#name\" picks the policy; \"-\"\n"
                  "              reads standard input) against the active rule set or the given\n"
                  "              one; print the verdict, the reasons and the summary\n",
        runEvaluateCommand, { "prefs", "level", "summary" }, Fetches | KeepsCache, neverChanges },
    { "lookup", "  lookup URL [--method GET|POST|...] [--json]\n"
                "              load the site's reference file (/w3c/p3p.xml) and the files its\n"
                "              hints offer; print which policy covers URL and which file said so\n",
        runLookupCommand, { "method" }, Fetches | KeepsCache, neverChanges },
    { "cache", "  cache [list | clear]\n"
               "              the documents kept from the web: URL, expiry and file (or\n"
               "              \"unavailable\" for a failed download), or forget them all\n",
        runCacheCommand, {}, Fetches, neverChanges },
    { "prefs", "  prefs       show the privacy level and the twelve custom choices\n"
               "  prefs level low|medium|high|custom|imported\n"
               "  prefs tick BOX... | prefs untick BOX...\n"
               "              tick or clear custom check boxes (the level becomes custom); BOX is\n"
               "              316-327 or health-use, health-share, financial-use, financial-share,\n"
               "              contact-other, contact-phone, contact-no-removal, identified-profile,\n"
               "              identified-share, no-access, anonymous-profile, anonymous-share\n"
               "  prefs import FILE | prefs export FILE\n"
               "              import an APPEL rule set as the imported level, or export the\n"
               "              current preferences\n",
        runPrefsCommand, {}, PrivacyLevel, changesByAction },
    { "settings", "  settings [NAME VALUE]...\n"
                  "              show or change the other settings: all-sounds, unknown-sound,\n"
                  "              unmatched-sound, matched-sound, cached-sound, animation, block-popups\n"
                  "              (on|off); hotkey ctrl|ctrl+alt|ctrl+shift|ctrl+alt+shift f9|f10|f11|f12\n",
        runSettingsCommand, {}, 0, changesByAction },
    { "sites", "  sites [list | add URL | remove URL... | warn-forms on|off]\n"
               "              the sites never warned about before a form is sent (http and https\n"
               "              sites, kept by their root)\n",
        runSitesCommand, {}, NoPromptSites, changesByAction },
    { "report", "  report RESULTS.jsonl... [-o FILE] [--json]\n"
                "              one HTML page (default report.html) of the JSON lines of one or more\n"
                "              'check --json' runs: totals, charts drawn by gnuplot, and a table of\n"
                "              the sites that sorts and filters; lines that are no check lines are\n"
                "              counted and named in it\n",
        runReportCommand, { "output" }, 0, neverChanges },
    { "cookies", "  cookies [mode match|always|never|custom | custom ACCEPT CROSS-SITE |\n"
                 "          site URL default|always|never | remove SITE... | history [--json]]\n"
                 "              the cookie settings (ACCEPT and CROSS-SITE: match, allow or deny),\n"
                 "              per-site overrides and the cookie history\n",
        runCookiesCommand, {}, Cookies, changesByAction },
};

// Added to every command's own value options, so each command parses these as options that take a
// value.
const std::set<std::string> kCommonValueOptions = { "data-dir", "resolve", "timeout" };

const char kUsageHead[] = "usage: pellucin COMMAND [OPTIONS]\n\nCommands:\n";
const char kUsageTail[] = "  help        show this text; 'pellucin COMMAND --help' shows one command\n"
                          "  version     show the version\n"
                          "\n"
                          "Common options:\n"
                          "  --data-dir DIR   the data directory (default ~/.local/share/corvane-pellucin)\n"
                          "  --json           print JSON; a failure prints {\"error\": MESSAGE}\n"
                          "  --resolve HOST:PORT:ADDRESS  fetch HOST:PORT from ADDRESS (repeatable)\n"
                          "  --timeout SECONDS  the deadline of the network work (default 60; for\n"
                          "                   check, of each URL): what has not answered by then\n"
                          "                   is left without a policy and listed as unanswered\n"
                          "Settings are kept in $XDG_CONFIG_HOME/corvane-pellucin/settings (~/.config/...).\n"
                          "\n"
                          "Exit status: 0 when the command did its work, 2 for a usage error, 1 otherwise\n"
                          "(a batch of URLs: 0 only when every URL was checked).\n";

// The head, each command's help in table order, then the tail.
std::string usage()
{
    std::string text = kUsageHead;
    for (const Command& command : kCommands)
        text += command.help;
    return text + kUsageTail;
}

// A linear search over the table. It returns nullptr for an unknown name, which run turns into a
// usage error.
const Command* findCommand(const std::string& name)
{
    for (const Command& command : kCommands) {
        if (name == command.name)
            return &command;
    }
    return nullptr;
}

void startUp(const Command& command, const CommandLine& line)
{
    // A command that changes settings tells the other processes too.
    static SessionBusBroadcaster broadcaster(StatusWindow::deliverToProcess);
    // Each field is set from the command's bits. Where two bits set the same field, the later one
    // wins: demo entries replace --resolve, and archiveLayer replaces recordingLayer. No row in
    // kCommands has both bits of either pair.
    SystemStart start;
    if (line.hasOption("data-dir"))
        start.dataDirectory = line.option("data-dir");
    // Decided from this line, not the command alone: for example, "sites add URL" holds the lock
    // and "sites list" does not.
    start.holdUpdateLock = command.changesSettings(line);
    start.privacyLevel = command.has(PrivacyLevel);
    start.noPromptSites = command.has(NoPromptSites);
    start.cookies = command.has(Cookies);
    // network is on for the three bits that reach a web. Only Fetches also calls startNetwork
    // below.
    start.network = command.has(Fetches) || command.has(ServesDemoWeb) || command.has(ReadsArchives);
    if (command.has(Fetches) || command.has(ReadsArchives))
        start.resolve = resolveOption(line);
    if (command.has(ServesDemoWeb))
        start.resolve = demoResolveEntries();
    // runValidateCommand dereferences the layer that recordingLayer stores, so validate relies on
    // this step.
    if (command.has(RecordsFetches))
        start.clientLayer = recordingLayer;
    if (command.has(ReadsArchives))
        start.clientLayer = archiveLayer;
    start.broadcaster = &broadcaster;
    startSystem(start);
    // startNetwork runs only after startSystem has returned, and only for Fetches; demo and
    // archive commands get their network without it.
    if (command.has(Fetches))
        startNetwork(line);
}

// What was fetched, and what failed, is kept for the next run, as the last
// browser window would keep it, whether or not the command worked. A command
// that did its work still did it when the cache cannot be kept: a warning,
// and its output and status stand. After a failure only that failure is told.
void keepFetched(const Command& command, bool warn)
{
    // In the table, only check, submit, evaluate and lookup have both bits. validate uses a
    // temporary cache and cache works on the directory itself, so neither keeps anything here.
    if (command.has(Fetches) && command.has(KeepsCache))
        keepLearnt(warn);
}

// The command being run, for the help that follows a usage error.
const Command* currentCommand = nullptr;

int run(int argc, char** argv)
{
    // No arguments means help. help and version are answered before the table lookup, so they
    // never start the system.
    std::string name = argc > 1 ? argv[1] : "help";
    if (name == "help" || name == "--help" || name == "-h") {
        // Asked-for help goes to stdout with status 0, unlike the usage after an error, which goes
        // to stderr.
        std::fputs(usage().c_str(), stdout);
        return 0;
    }
    if (name == "version" || name == "--version") {
        std::printf("pellucin %s\n", StatusWindow::versionNumber().data());
        return 0;
    }
    // Set before the null check, so an unknown name leaves it nullptr and fail prints the full
    // usage rather than one command's.
    const Command* command = currentCommand = findCommand(name);
    if (!command)
        throw UsageError { "unknown command '" + name + "'" };
    // A copy, so adding the common options leaves the table's row unchanged.
    std::set<std::string> valueOptions = command->valueOptions;
    valueOptions.insert(kCommonValueOptions.begin(), kCommonValueOptions.end());
    // Parsing starts at argv[2], after the command name.
    CommandLine line(argc, argv, 2, valueOptions);
    // --help or -h after any command prints only that command's help before startUp, so nothing is
    // loaded.
    if (line.flag("help") || line.flag("h")) {
        std::printf("usage:\n%s\nCommon options: --data-dir DIR, --json (see 'pellucin help').\n", command->help);
        return 0;
    }
    startUp(*command, line);
    // A single deadline scope spans the whole run for fetching commands; check sets
    // DeadlinePerPage and gets none here. The optional ends its scope when run returns.
    std::optional<HttpFetch::DeadlineScope> deadline;
    if (command->has(Fetches) && !command->has(DeadlinePerPage))
        deadline.emplace();
    int status;
    try {
        status = command->run(line);
    } catch (...) {
        // On any exception the cache is still kept, without warnings, so only the command's own
        // failure is reported; then the exception goes on to main.
        keepFetched(*command, false);
        throw;
    }
    keepFetched(*command, true);
    return status;
}

bool wantsJson(int argc, char** argv)
{
    // Scanned raw from argv[2] on, before any parsing, so a usage error raised while parsing is
    // still answered as JSON when --json is present.
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--json") == 0)
            return true;
    }
    return false;
}

// One line on stderr, and with --json the same message as a JSON object on
// stdout, so that a script always gets an object.
int fail(int status, const std::string& message, bool json, bool showUsage = false)
{
    // Usage text follows only when asked for: one command's help once a command was found, the
    // whole usage otherwise.
    std::string help = !showUsage ? "" : currentCommand ? "usage:\n" + std::string(currentCommand->help) : usage();
    std::fprintf(stderr, "pellucin: %s\n%s", message.c_str(), help.c_str());
    if (json) {
        JsonWriter writer;
        writer.beginObject().key("error").value(message).endObject();
        std::fflush(stdout);
        std::puts(writer.text().c_str());
    }
    return status;
}

}

// The outermost boundary: a failure becomes one line on stderr and status 1,
// a usage error status 2.
int main(int argc, char** argv)
{
    // Read before run, so the answer holds even when run throws during parsing.
    bool json = wantsJson(argc, argv);
    try {
        return run(argc, argv);
    } catch (const UsageError& error) {
        // The usage text goes to stderr only when --json is absent; with --json the error object
        // alone is printed.
        return fail(kUsageError, error.message, json, !json);
    } catch (const GException& exception) {
        // Messages may quote documents from the web.
        return fail(1, printable(std::string_view(exception.cause())), json);
    } catch (const std::exception& exception) {
        // Other standard exceptions print their what() as it is; only GException causes pass
        // through printable.
        return fail(1, exception.what(), json);
    }
}
