#include "hosts/cli/ValidateCommand.h"

#include "VezizEvuvo/GException.h"
#include "VezizEvuvo/GOS.h"
#include "browser/globals/Globals.h"
#include "evaluation/P3PEvaluator.h"
#include "hosts/cli/CheckCommand.h"
#include "hosts/cli/CliBrowser.h"
#include "hosts/cli/CompactPolicyOutput.h"
#include "hosts/common/Json.h"
#include "hosts/cli/NetworkCommands.h"
#include "hosts/cli/Printable.h"
#include "pagecheck/record/HttpFetch.h"
#include "pagecheck/record/P3PMatchInfo.h"
#include "platform/HttpClient.h"
#include "policyref/PolicyCache.h"
#include "preferences/PrivacyLevels.h"
#include "settings/Settings.h"

#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <mutex>
#include <set>

namespace {

struct FetchRecord {
    std::string url;
    HttpResponse response;
};

// The platform's client, with a record of every transfer.
class RecordingClient : public HttpClient {
public:
    explicit RecordingClient(HttpClient& inner) : m_inner(inner) { }

    std::unique_ptr<HttpTransfer> transfer(const std::string& url, bool wantBody, size_t maxBody,
        std::chrono::milliseconds timeLimit, bool keepStart = false) override
    {
        return std::make_unique<Transfer>(*this, url, m_inner.transfer(url, wantBody, maxBody, timeLimit, keepStart));
    }
    std::optional<int64_t> parseDate(const std::string& text) override { return m_inner.parseDate(text); }

    std::vector<FetchRecord> fetches()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_fetches;
    }

private:
    class Transfer : public HttpTransfer {
    public:
        Transfer(RecordingClient& owner, std::string url, std::unique_ptr<HttpTransfer> inner)
            : m_owner(owner), m_url(std::move(url)), m_inner(std::move(inner)) { }
        HttpResponse perform() override
        {
            HttpResponse response = m_inner->perform();
            std::lock_guard<std::mutex> lock(m_owner.m_mutex);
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
    std::mutex m_mutex;
    std::vector<FetchRecord> m_fetches;
};

std::string outcomeOf(const HttpResponse& response)
{
    if (!response.failure.empty())
        return response.failure;
    return "HTTP status " + std::to_string(response.status) + ", " + std::to_string(response.body.size()) + " bytes";
}

// A policy's validation as the evaluator reports it.
std::string validation(const GURL& policy)
{
    GString fileURL, name, header, failure;
    GURL::splitFragment(policy.text(), fileURL, name);
    std::optional<GString> text = PolicyCache::the().getDocument(GURL(fileURL), header, &failure);
    if (!text)
        return failure.toStdString();
    std::string rules;
    if (!readActivePreferenceFile(rules))
        return "the active preference file cannot be read";
    try {
        P3PMatchRecord record(policy);
        P3PEvaluator evaluator(PolicyCache::the());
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
    TemporaryCache()
        : m_path((std::filesystem::temp_directory_path() / "pellucin-validate-XXXXXX").string())
    {
        if (!mkdtemp(m_path.data()))
            GTHROW("cannot create a temporary cache directory in " + std::filesystem::temp_directory_path().string());
        Globals::setCacheDirectory(GString(m_path));
        PolicyCache::the().clearCache();
    }
    ~TemporaryCache() { GOS::deleteTree(GString(m_path)); }
    TemporaryCache(const TemporaryCache&) = delete;
    TemporaryCache& operator=(const TemporaryCache&) = delete;

private:
    std::string m_path;
};

// The reference files, policies and schemas that could not be had, each with
// its cause: a file a hint or a P3P header named fails without a trace in
// the verdict. Into `json` when given, else on stdout.
void showFailures(JsonWriter* json)
{
    std::vector<PolicyCache::DocumentFailure> failures = PolicyCache::the().failures();
    if (json)
        json->key("failedDocuments").beginArray();
    else if (!failures.empty())
        std::printf("\nDocuments that could not be had:\n");
    for (const PolicyCache::DocumentFailure& failure : failures) {
        if (json)
            json->beginObject().key("url").value(failure.url).key("message").value(failure.message).endObject();
        else
            std::printf("  %s\n", printable(failure.message).c_str());
    }
    if (json)
        json->endArray();
}

std::vector<std::string> texts(const std::vector<UrlPattern>& patterns)
{
    std::vector<std::string> result;
    for (const UrlPattern& pattern : patterns)
        result.push_back(pattern.pattern.toStdString());
    return result;
}

}

int runValidateCommand(const CommandLine& line)
{
    line.requireKnownFlags({ "json" });
    if (line.positional().size() != 1)
        throw UsageError { "validate takes one URL" };
    GURL url = webURLArgument(line.positional()[0]);

    TemporaryCache cache;
    RecordingClient client(networkClient());
    LoadedHeaders headers;
    HttpFetch::setPlatform(&client, &headers);
    std::optional<PageCheckOutcome> outcome;
    std::string failure;
    try {
        outcome = checkURL(url, client, headers, false);
    } catch (const GException& exception) {
        failure = exception.cause();
    }

    P3PMatchRecord record = outcome ? outcome->store->mainRecord() : P3PMatchRecord();
    std::vector<GURL> policies;
    if (!record.policyURL.isEmpty())
        policies.push_back(record.policyURL);
    std::set<std::string> seen { record.policyURL.text().toStdString() };
    std::vector<GURL> items = outcome ? outcome->store->embeddedItemURLs() : std::vector<GURL>();
    for (const GURL& item : items) {
        GURL policy = outcome->store->itemPolicyURL(item);
        if (!policy.isEmpty() && seen.insert(policy.text().toStdString()).second)
            policies.push_back(policy);
    }

    bool json = line.flag("json");
    JsonWriter out;
    if (json)
        out.beginObject().key("url").value(url.text()).key("fetches").beginArray();
    else
        std::printf("Page: %s\n\nFetched:\n", printable(url.text()).c_str());
    for (const FetchRecord& fetch : client.fetches()) {
        std::string p3p = fetch.response.p3pHeader.value_or("");
        if (json) {
            out.beginObject().key("url").value(fetch.url).key("status").value(static_cast<long>(fetch.response.status));
            out.key("failure").value(fetch.response.failure).key("bytes").value(static_cast<long>(fetch.response.body.size()));
            out.key("p3p").value(p3p).endObject();
        } else {
            std::printf("  %s\n      %s%s%s\n", printable(fetch.url).c_str(), outcomeOf(fetch.response).c_str(),
                p3p.empty() ? "" : "; P3P: ", printable(p3p).c_str());
        }
    }
    if (json)
        out.endArray().key("referenceFiles").beginArray();
    else
        std::printf("\nReference files:\n");
    for (const GSmartPointer<PolicyReferenceFile>& file : PolicyCache::the().referenceFiles()) {
        if (json)
            out.beginObject().key("url").value(file->location.text()).key("policyRefs").beginArray();
        else
            std::printf("  %s\n", printable(file->location.text()).c_str());
        for (const GSmartPointer<PolicyRef>& ref : file->policyRefs) {
            if (json) {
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
                continue;
            }
            std::printf("      %s\n", printable(ref->about.text()).c_str());
            for (const std::string& text : texts(ref->includes))
                std::printf("          include %s\n", printable(text).c_str());
            for (const std::string& text : texts(ref->excludes))
                std::printf("          exclude %s\n", printable(text).c_str());
            for (const GString& method : ref->methods)
                std::printf("          method %s\n", printable(method).c_str());
        }
        if (json)
            out.endArray().endObject();
    }
    std::string discovered = outcome && !record.policyURL.isEmpty() ? outcome->discoveredBy.toStdString() : std::string();
    if (json) {
        out.endArray().key("failure").value(failure).key("policy").value(record.policyURL.text()).key("discoveredBy").value(discovered);
        out.key("verdict").value(outcome ? verdictOf(*outcome) : "unknown").key("policies").beginArray();
    } else {
        if (!failure.empty())
            std::printf("\nThe page could not be loaded: %s\n", printable(failure).c_str());
        std::printf("\nPage policy: %s%s%s\n", record.policyURL.isEmpty() ? "none found" : printable(record.policyURL.text()).c_str(),
            discovered.empty() ? "" : ", found through the ", discovered.c_str());
        std::printf("Verdict: %s\n\nPolicies:\n", outcome ? verdictOf(*outcome) : "unknown");
    }
    for (const GURL& policy : policies) {
        std::string result = validation(policy);
        if (json)
            out.beginObject().key("url").value(policy.text()).key("validation").value(result).endObject();
        else
            std::printf("  %s\n      %s\n", printable(policy.text()).c_str(), printable(result).c_str());
    }
    if (json)
        out.endArray();
    showFailures(json ? &out : nullptr);
    std::optional<CompactPolicyCheck> compactPolicy = CompactPolicyCheck::ofPage(url, record.policyURL);
    if (json) {
        out.key("cp");
        writeCompactPolicy(out, compactPolicy);
        out.key("embedded").beginArray();
        for (const GURL& item : items) {
            out.beginObject().key("url").value(item.text()).key("type").value(outcome->store->itemType(item));
            out.key("policy").value(outcome->store->itemPolicyURL(item).text()).endObject();
        }
        out.endArray().endObject();
        std::puts(out.text().c_str());
        return 0;
    }
    std::printf("\n");
    printCompactPolicy(compactPolicy);
    if (!items.empty())
        std::printf("\nEmbedded content:\n");
    for (const GURL& item : items) {
        GURL policy = outcome->store->itemPolicyURL(item);
        std::printf("  %-12s %s\n      policy %s\n", outcome->store->itemType(item).data(), printable(item.text()).c_str(),
            policy.isEmpty() ? "none found" : printable(policy.text()).c_str());
    }
    return 0;
}
