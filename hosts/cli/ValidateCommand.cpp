/*
 * Runs the page check for the validate command and gathers every step of it into a ValidateReport,
 * which is then printed as text or JSON. A RecordingClient, installed over the platform client by
 * recordingLayer, logs each finished transfer with its response, and validatePage reads that log
 * after checkURL. TemporaryCache points the global cache directory at a fresh directory, clears
 * the policy cache, and removes the directory when validatePage returns. For that reason, the
 * report copies everything the printers need before the cache goes. Each policy found is evaluated
 * again by validation against the active preference file, giving its message.
 */
#include "hosts/cli/ValidateCommand.h"

#include "VezizEvuvo/GException.h"
#include "VezizEvuvo/GOS.h"
#include "VezizEvuvo/GThreads.h"
#include "globals/Globals.h"
#include "evaluation/P3PEvaluator.h"
#include "hosts/cli/CheckCommand.h"
#include "hosts/cli/CliBrowser.h"
#include "hosts/cli/CompactPolicyOutput.h"
#include "json/Json.h"
#include "hosts/cli/NetworkCommands.h"
#include "hosts/cli/Printable.h"
#include "hosts/common/StartSystem.h"
#include "record/P3PMatchInfo.h"
#include "platform/HttpClient.h"
#include "policyref/PolicyCache.h"
#include "preferences/PrivacyLevels.h"
#include "settings/Settings.h"
#include "survey/CheckLine.h"

#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <memory>
#include <set>

namespace {

// One finished transfer: the URL that was asked for and the response it gave.
struct FetchRecord {
    std::string url;
    HttpResponse response;
};

// The platform's client, with a record of every transfer.
class RecordingClient : public HttpClient {
public:
    explicit RecordingClient(HttpClient& inner) : m_inner(inner) { }

    // Each transfer is wrapped so that its perform records itself in this client, while the inner
    // client's transfer does the work.
    std::unique_ptr<HttpTransfer> transfer(const std::string& url, bool wantBody, size_t maxBody,
        std::chrono::milliseconds timeLimit, bool keepStart = false) override
    {
        return std::make_unique<Transfer>(*this, url, m_inner.transfer(url, wantBody, maxBody, timeLimit, keepStart));
    }
    std::optional<int64_t> parseDate(const std::string& text) override { return m_inner.parseDate(text); }

    // Returns a copy taken under the lock, so the caller's list does not change as later transfers
    // finish.
    std::vector<FetchRecord> fetches()
    {
        GMonitorLock lock(m_lock);
        return m_fetches;
    }

private:
    class Transfer : public HttpTransfer {
    public:
        Transfer(RecordingClient& owner, std::string url, std::unique_ptr<HttpTransfer> inner)
            : m_owner(owner), m_url(std::move(url)), m_inner(std::move(inner)) { }
        // The record is appended after perform returns. fetches therefore lists transfers in the
        // order they finished, not the order they began, and a perform that throws leaves no
        // record.
        HttpResponse perform() override
        {
            HttpResponse response = m_inner->perform();
            GMonitorLock lock(m_owner.m_lock);
            m_owner.m_fetches.push_back({ m_url, response });
            return response;
        }
        void abort() override { m_inner->abort(); }

    private:
        RecordingClient& m_owner;
        std::string m_url;
        std::unique_ptr<HttpTransfer> m_inner;
    };

    HttpClient& m_inner;
    GMonitor m_lock;
    std::vector<FetchRecord> m_fetches;
};

// A function-local static owning the layer. It outlives the raw pointer handed out and is replaced
// whole if recordingLayer runs again. validatePage dereferences it, so the layer has to be
// installed first.
std::unique_ptr<RecordingClient>& recording()
{
    static std::unique_ptr<RecordingClient> value;
    return value;
}

}

HttpClient* recordingLayer(HttpClient& client)
{
    recording() = std::make_unique<RecordingClient>(client);
    return recording().get();
}

namespace {

// A failure message wins over the status; otherwise the result reads, for example, "HTTP status
// 200, 5120 bytes".
std::string outcomeOf(const HttpResponse& response)
{
    if (!response.failure.empty())
        return response.failure;
    return "HTTP status " + std::to_string(response.status) + ", " + std::to_string(response.body.size()) + " bytes";
}

// A policy's validation as the evaluator reports it.
std::string validation(const GURL& policy)
{
    GString fileURL, name, failure;
    GURL::splitFragment(policy.text(), fileURL, name);
    // The document comes from the policy cache; when it cannot be had, the cache's failure text is
    // the answer.
    std::optional<GString> text = PolicyCache::the().getDocument(GURL(fileURL), &failure);
    if (!text)
        return failure.toStdString();
    std::string rules;
    if (!readActivePreferenceFile(rules))
        return "the active preference file cannot be read";
    try {
        P3PMatchRecord record(policy);
        P3PEvaluator evaluator(PolicyCache::the());
        // Any result other than Evaluated counts as no valid policy. The record's match field then
        // separates the two valid outcomes, and a GException thrown while evaluating gives its
        // cause instead.
        int result = evaluator.evaluate(rules.data(), rules.size(), text->data(), text->length(), GURL(fileURL), name, record);
        if (result != P3PEvaluator::Evaluated)
            return "Valid policy not found";
        return record.match == P3PMatchRecord::Matched ? "valid; matches the preferences" : "valid; does not match the preferences";
    } catch (const GException& exception) {
        return exception.cause();
    }
}

// An empty cache of the command's own, so that every document is fetched
// and shown, once; gone when the command ends.
class TemporaryCache {
public:
    // mkdtemp writes the unique name over XXXXXX inside m_path's own buffer, so m_path then names
    // the directory made, and that directory is the one the destructor deletes.
    TemporaryCache()
        : m_path((std::filesystem::temp_directory_path() / "pellucin-validate-XXXXXX").string())
    {
        if (!mkdtemp(m_path.data()))
            GTHROW("cannot create a temporary cache directory in " + std::filesystem::temp_directory_path().string());
        // The cache directory is pointed at the new directory and the policy cache is emptied, so
        // the check starts with nothing cached.
        Globals::setCacheDirectory(GString(m_path));
        PolicyCache::the().clearCache();
    }
    ~TemporaryCache() { GOS::deleteTree(GString(m_path)); }
    // Not copyable, since a copy would delete the same tree a second time.
    TemporaryCache(const TemporaryCache&) = delete;
    TemporaryCache& operator=(const TemporaryCache&) = delete;

private:
    std::string m_path;
};

std::vector<std::string> texts(const std::vector<UrlPattern>& patterns)
{
    std::vector<std::string> result;
    for (const UrlPattern& pattern : patterns)
        result.push_back(pattern.pattern.toStdString());
    return result;
}

struct EmbeddedReport {
    GURL url;
    GString type;
    GURL policy;
};

// What validate learnt about a page, in the order it learnt it.
struct ValidateReport {
    GURL url;
    std::vector<FetchRecord> fetches;
    std::vector<GSmartPointer<PolicyReferenceFile>> referenceFiles;
    std::string failure;
    GURL policy;
    std::string discoveredBy;
    const char* verdict = "unknown";
    std::vector<std::pair<GURL, std::string>> validations;
    std::vector<PolicyCache::DocumentFailure> failedDocuments;
    std::optional<CompactPolicyCheck> compactPolicy;
    std::vector<EmbeddedReport> embedded;
};

// The page policy first, then each embedded item's, once each.
std::vector<GURL> policiesOf(const P3PMatchRecord& record, const std::optional<PageCheckOutcome>& outcome, const std::vector<GURL>& items)
{
    std::vector<GURL> policies;
    if (!record.policyURL.isEmpty())
        policies.push_back(record.policyURL);
    // Seeded with the page policy, so an item under that same policy adds nothing: page P with
    // items under P, Q and Q gives [P, Q]. outcome is dereferenced only inside the loop, and items
    // is empty whenever there is no outcome.
    std::set<std::string> seen { record.policyURL.text().toStdString() };
    for (const GURL& item : items) {
        GURL policy = outcome->store->itemPolicyURL(item);
        if (!policy.isEmpty() && seen.insert(policy.text().toStdString()).second)
            policies.push_back(policy);
    }
    return policies;
}

ValidateReport validatePage(const GURL& url)
{
    // Lives until validatePage returns, so the directory is gone before printing; the report
    // already holds what the printers use.
    TemporaryCache cache;
    RecordingClient& client = *recording();
    ValidateReport report;
    report.url = url;
    std::optional<PageCheckOutcome> outcome;
    try {
        // A failed check becomes the report's failure, and the rest of the report is filled from
        // an empty match record and no items.
        outcome = checkURL(url, client, *platform().urlCache, false);
    } catch (const GException& exception) {
        report.failure = exception.cause();
    }
    P3PMatchRecord record = outcome ? outcome->store->mainRecord() : P3PMatchRecord();
    std::vector<GURL> items = outcome ? outcome->store->embeddedItemURLs() : std::vector<GURL>();
    std::vector<GURL> policies = policiesOf(record, outcome, items);
    // Taken before the validations below run, so it lists the fetches made up to the end of the
    // page check.
    report.fetches = client.fetches();
    report.referenceFiles = PolicyCache::the().referenceFiles();
    report.policy = record.policyURL;
    // discoveredBy stays empty unless a page policy was found.
    if (outcome && !record.policyURL.isEmpty())
        report.discoveredBy = discoveryWords(outcome->discovery);
    if (outcome)
        report.verdict = verdictOf(*outcome);
    for (const GURL& policy : policies)
        report.validations.emplace_back(policy, validation(policy));
    report.failedDocuments = PolicyCache::the().failures();
    report.compactPolicy = CompactPolicyCheck::ofPage(url, record.policyURL);
    // outcome is set whenever items is not empty, so this dereference follows the same rule as in
    // policiesOf.
    for (const GURL& item : items)
        report.embedded.push_back({ item, outcome->store->itemType(item), outcome->store->itemPolicyURL(item) });
    return report;
}

// Writes {url, policyRefs:[{about, include, exclude, methods}]}, where include and exclude hold
// their patterns' texts.
void writeReferenceFile(JsonWriter& out, const PolicyReferenceFile& file)
{
    out.beginObject().key("url").value(file.location.text()).key("policyRefs").beginArray();
    for (const GSmartPointer<PolicyRef>& ref : file.policyRefs) {
        out.beginObject().key("about").value(ref->about.text());
        out.key("include").beginArray();
        for (const std::string& text : texts(ref->includes))
            out.value(text);
        out.endArray().key("exclude").beginArray();
        for (const std::string& text : texts(ref->excludes))
            out.value(text);
        out.endArray().key("methods").beginArray();
        for (const GString& method : ref->methods)
            out.value(method);
        out.endArray().endObject();
    }
    out.endArray().endObject();
}

void printJson(const ValidateReport& report)
{
    JsonWriter out;
    out.beginObject().key("url").value(report.url.text()).key("fetches").beginArray();
    for (const FetchRecord& fetch : report.fetches) {
        // One object per fetch. A fetch without a failure writes an empty failure string, and a
        // response without a P3P header writes an empty p3p.
        out.beginObject().key("url").value(fetch.url).key("status").value(static_cast<long>(fetch.response.status));
        out.key("failure").value(fetch.response.failure).key("bytes").value(static_cast<long>(fetch.response.body.size()));
        out.key("p3p").value(fetch.response.p3pHeader.value_or("")).endObject();
    }
    out.endArray().key("referenceFiles").beginArray();
    for (const GSmartPointer<PolicyReferenceFile>& file : report.referenceFiles)
        writeReferenceFile(out, *file);
    out.endArray().key("failure").value(report.failure).key("policy").value(report.policy.text()).key("discoveredBy").value(report.discoveredBy);
    out.key("verdict").value(report.verdict).key("policies").beginArray();
    for (const auto& [policy, result] : report.validations)
        out.beginObject().key("url").value(policy.text()).key("validation").value(result).endObject();
    out.endArray().key("failedDocuments").beginArray();
    for (const PolicyCache::DocumentFailure& failure : report.failedDocuments)
        out.beginObject().key("url").value(failure.url).key("message").value(failure.message).endObject();
    out.endArray().key("cp");
    // The compact policy's object is written by CheckLine::CompactPolicyResult, not by this
    // function.
    CheckLine::CompactPolicyResult::write(out, CheckLine::CompactPolicyResult::of(report.compactPolicy));
    out.key("embedded").beginArray();
    for (const EmbeddedReport& item : report.embedded)
        out.beginObject().key("url").value(item.url.text()).key("type").value(item.type).key("policy").value(item.policy.text()).endObject();
    out.endArray().endObject();
    std::puts(out.text().c_str());
}

void printReferenceFile(const PolicyReferenceFile& file)
{
    std::printf("  %s\n", printable(file.location.text()).c_str());
    for (const GSmartPointer<PolicyRef>& ref : file.policyRefs) {
        std::printf("      %s\n", printable(ref->about.text()).c_str());
        for (const std::string& text : texts(ref->includes))
            std::printf("          include %s\n", printable(text).c_str());
        for (const std::string& text : texts(ref->excludes))
            std::printf("          exclude %s\n", printable(text).c_str());
        for (const GString& method : ref->methods)
            std::printf("          method %s\n", printable(method).c_str());
    }
}

// The documents that could not be had, each with its cause: a file a hint or
// a P3P header named fails without a trace in the verdict.
void printFailures(const std::vector<PolicyCache::DocumentFailure>& failures)
{
    if (!failures.empty())
        std::printf("\nDocuments that could not be had:\n");
    for (const PolicyCache::DocumentFailure& failure : failures)
        std::printf("  %s\n", printable(failure.message).c_str());
}

// Sections come in the order the report was filled. The load failure, the failed documents and the
// embedded section appear only when they have something to show; the reference-file heading always
// appears.
void printText(const ValidateReport& report)
{
    std::printf("Page: %s\n\nFetched:\n", printable(report.url.text()).c_str());
    for (const FetchRecord& fetch : report.fetches) {
        std::string p3p = fetch.response.p3pHeader.value_or("");
        std::printf("  %s\n      %s%s%s\n", printable(fetch.url).c_str(), outcomeOf(fetch.response).c_str(),
            p3p.empty() ? "" : "; P3P: ", printable(p3p).c_str());
    }
    std::printf("\nReference files:\n");
    for (const GSmartPointer<PolicyReferenceFile>& file : report.referenceFiles)
        printReferenceFile(*file);
    if (!report.failure.empty())
        std::printf("\nThe page could not be loaded: %s\n", printable(report.failure).c_str());
    // With no policy this prints "none found" and no discovery words; with one, the URL is
    // followed by ", found through the " and the words.
    std::printf("\nPage policy: %s%s%s\n", report.policy.isEmpty() ? "none found" : printable(report.policy.text()).c_str(),
        report.discoveredBy.empty() ? "" : ", found through the ", report.discoveredBy.c_str());
    std::printf("Verdict: %s\n\nPolicies:\n", report.verdict);
    for (const auto& [policy, result] : report.validations)
        std::printf("  %s\n      %s\n", printable(policy.text()).c_str(), printable(result).c_str());
    printFailures(report.failedDocuments);
    std::printf("\n");
    printCompactPolicy(report.compactPolicy);
    if (!report.embedded.empty())
        std::printf("\nEmbedded content:\n");
    for (const EmbeddedReport& item : report.embedded) {
        // The type is padded to 12 columns so that the URLs line up.
        std::printf("  %-12s %s\n      policy %s\n", item.type.data(), printable(item.url.text()).c_str(),
            item.policy.isEmpty() ? "none found" : printable(item.policy.text()).c_str());
    }
}

}

// Takes exactly one positional URL, which webURLArgument turns into a web URL before anything is
// fetched.
int runValidateCommand(const CommandLine& line)
{
    line.requireKnownFlags({ "json" });
    if (line.positional().size() != 1)
        throw UsageError { "validate takes one URL" };
    ValidateReport report = validatePage(webURLArgument(line.positional()[0]));
    if (line.flag("json"))
        printJson(report);
    else
        printText(report);
    return 0;
}
