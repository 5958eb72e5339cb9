#pragma once

#include "hosts/common/CommandLine.h"

// pellucin check URL... [--from FILE] [--jobs N] [--json] [--summary FILE]:
// the browser's
// navigation to URL: the page and its frames are loaded, their embedded
// content collected, and the page check run as on a check thread; prints the
// indicator's changes, the verdict, the policy, the reasons and the embedded
// items with their results.
int runCheckCommand(const CommandLine& line);

#include "VezizEvuvo/GURL.h"
#include "pagecheck/Discovery.h"
#include "platform/HttpClient.h"
#include "survey/CheckLine.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

class BrowserFrame;
class HttpClient;
class LoadedHeaders;
class P3PMatchInfo;
class P3PObject;
class TerminalStatus;
class DeclinedForms;

// One page checked as a browser window checks it: its match store and what
// its indicator ended at.
struct PageCheckOutcome {
    PageCheckOutcome();
    PageCheckOutcome(PageCheckOutcome&&);
    PageCheckOutcome& operator=(PageCheckOutcome&&);
    ~PageCheckOutcome();
    std::unique_ptr<TerminalStatus> status;
    std::unique_ptr<DeclinedForms> forms;
    std::unique_ptr<BrowserFrame> browser;
    std::unique_ptr<P3PObject> object;
    P3PMatchInfo* store { nullptr }; // the object's
    Discovery discovery { Discovery::None };
    // From the navigation to the end of the check.
    std::chrono::milliseconds elapsed { 0 };
};

// Navigates a new window to the page as the browser does: BeforeNavigate2,
// the load through `client` (its response headers kept in `headers`, the
// URL cache the fetches consult), DocumentComplete for the URL the page
// landed on after redirects (the browser's location), and the window's page
// check on its check thread, waited for; with `showTransitions` each
// indicator change is printed. The load and the check end by one deadline:
// the time limit from now, within the calling thread's own.
// Raises GException when the page cannot be loaded.
PageCheckOutcome checkURL(const GURL& url, HttpClient& client, LoadedHeaders& headers, bool showTransitions);
// The same window's check of a page another browser loaded: `page` shows
// the document of `url` where it landed, the response headers of that load
// are already in the URL cache, and `setCookies` are what its responses
// set. The check ends by the time limit from now.
PageCheckOutcome checkShownPage(const GURL& url, std::unique_ptr<BrowserFrame> page,
    const std::vector<HttpResponse::SetCookieHeader>& setCookies);

// "matched", "unmatched", "embedded-mismatch" or "unknown"; and the
// indicator state's name.
const char* verdictOf(const PageCheckOutcome& outcome);
const char* indicatorOf(const PageCheckOutcome& outcome);
// The line `check --json` prints for the page, `url` as asked: what every
// host that checks a page writes of it.
CheckLine checkLine(const GURL& url, const PageCheckOutcome& outcome);

// One entry of a batch as given: its text without trailing white space (what
// a shard hashes), and the line of --from that gave it (0 for an argument).
struct BatchInput {
    std::string text;
    long line { 0 };
};
// The entries of a list file ("-": standard input), blank lines and "#"
// comments left out. Raises GException naming the file.
std::vector<BatchInput> listFileLines(const std::string& path);
// A batch's line, on stdout (flushed) or at the end of `output`.
class ResumeFile;
void writeBatchLine(const std::string& text, ResumeFile* output);
