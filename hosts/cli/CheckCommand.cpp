#include "hosts/cli/CheckCommand.h"

#include "VezizEvuvo/GException.h"
#include "VezizEvuvo/GOS.h"
#include "hosts/cli/CliBrowser.h"
#include "hosts/cli/Json.h"
#include "hosts/cli/NetworkCommands.h"
#include "hosts/cli/Printable.h"
#include "pagecheck/HttpFetch.h"
#include "pagecheck/PageCheck.h"
#include "summary/SummaryPage.h"

#include <cstdio>
#include <optional>

// The indicator as the status window would show it: here, lines on the
// terminal, and the last state kept for the verdict.
class TerminalIndicator : public CheckObserver {
public:
    explicit TerminalIndicator(bool quiet) : m_quiet(quiet) { }

    void setIndicator(StatusIcon icon, bool cookieVariant, const GString& tooltip) override
    {
        state = icon;
        this->cookieVariant = cookieVariant;
        if (!tooltip.isEmpty())
            this->tooltip = tooltip;
        if (!m_quiet)
            std::printf("Indicator: %s%s\n", statusIconName(icon), cookieVariant ? " (cookie blocked)" : "");
    }
    void playSound(Sound played) override { sound = played; }

    StatusIcon state { StatusIcon::Idle };
    bool cookieVariant { false };
    GString tooltip;
    std::optional<Sound> sound;

private:
    bool m_quiet;
};

PageCheckOutcome::PageCheckOutcome() = default;
PageCheckOutcome::PageCheckOutcome(PageCheckOutcome&&) = default;
PageCheckOutcome::~PageCheckOutcome() = default;

namespace {

const char* verdictName(StatusIcon icon)
{
    switch (icon) {
    case StatusIcon::Matched: return "matched";
    case StatusIcon::UnMatched: return "unmatched";
    case StatusIcon::EmbeddedMismatch: return "embedded-mismatch";
    default: return "unknown";
    }
}

const char* matchName(int match)
{
    return match == P3PMatchRecord::Matched ? "matched" : match == P3PMatchRecord::UnMatched ? "not matched" : "unknown";
}

void printJson(const GURL& url, const TerminalIndicator& indicator, P3PMatchInfo& store)
{
    P3PMatchRecord record = store.mainRecord();
    JsonWriter json;
    json.beginObject();
    json.key("url").value(url.text());
    json.key("verdict").value(verdictName(indicator.state));
    json.key("indicator").value(statusIconName(indicator.state));
    json.key("tooltip").value(indicator.tooltip);
    json.key("policy").value(record.policyURL.text());
    json.key("match").value(static_cast<long>(record.match));
    json.key("mismatches").beginArray();
    for (const GString& mismatch : record.mismatches)
        json.value(mismatch);
    json.endArray();
    json.key("sound");
    if (indicator.sound)
        json.value(static_cast<long>(*indicator.sound));
    else
        json.null();
    json.key("embedded").beginArray();
    for (const GURL& item : store.embeddedItemURLs()) {
        json.beginObject();
        json.key("url").value(item.text());
        json.key("type").value(store.itemType(item));
        json.key("policy").value(store.itemPolicyURL(item).text());
        json.key("match").value(static_cast<long>(store.itemMatch(item)));
        json.endObject();
    }
    json.endArray();
    json.endObject();
    std::puts(json.text().c_str());
}

}

void printText(const TerminalIndicator& indicator, P3PMatchInfo& store)
{
    P3PMatchRecord record = store.mainRecord();
    std::printf("Verdict: %s\n", verdictName(indicator.state));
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
            policy.isEmpty() ? "none" : printable(policy.text()).c_str(), matchName(store.itemMatch(item)));
    }
    if (indicator.sound)
        std::printf("Sound: %d\n", static_cast<int>(*indicator.sound));
    else
        std::printf("Sound: none\n");
}

PageCheckOutcome checkURL(const GURL& url, HttpClient& client, bool showTransitions)
{
    LoadedHeaders headers;
    HttpFetch::setPlatform(&client, &headers);
    CliBrowser browser(client, headers);
    std::string failure;
    if (!browser.navigate(url.text().toStdString(), failure))
        GTHROW(failure);

    PageCheckOutcome outcome;
    outcome.indicator = std::make_unique<TerminalIndicator>(!showTransitions);
    outcome.store = std::make_unique<P3PMatchInfo>();
    PageCheck check(*outcome.store, *outcome.indicator);
    EmbeddedContent::collect(browser, check.embeddedItems);
    check.linkPolicyRef = EmbeddedContent::findLinkPolicyRef(browser);
    GMonitor stopMonitor;
    WorkerThread checkThread;
    checkThread.create([&] { check.runPageCheck({ url, GString() }, stopMonitor); });
    checkThread.waitForTermination();
    HttpFetch::setPlatform(&client, nullptr);
    return outcome;
}

const char* verdictOf(const PageCheckOutcome& outcome)
{
    return verdictName(outcome.indicator->state);
}

const char* indicatorOf(const PageCheckOutcome& outcome)
{
    return statusIconName(outcome.indicator->state);
}

int runCheckCommand(const CommandLine& line)
{
    line.requireKnownFlags({ "json" });
    if (line.positional().size() != 1)
        throw UsageError { "check takes one URL" };
    GURL url = webURLArgument(line.positional()[0]);
    bool json = line.flag("json");
    PageCheckOutcome outcome = checkURL(url, networkClient(), !json);
    if (line.hasOption("summary"))
        GOS::writeUserFile(GString(line.option("summary")), buildSummaryPage(outcome.store->mainRecord()).view());
    if (json)
        printJson(url, *outcome.indicator, *outcome.store);
    else
        printText(*outcome.indicator, *outcome.store);
    return 0;
}
