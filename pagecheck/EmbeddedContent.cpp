#include "pagecheck/EmbeddedContent.h"

#include "VezizEvuvo/GException.h"
#include "VezizEvuvo/GThreads.h"
#include "fetch/HttpFetch.h"
#include "record/P3PMatchInfo.h"
#include "fetch/StopMonitorTable.h"
#include "platform/BrowserDocument.h"
#include "policyref/PolicyCache.h"
#include "policyref/PolicyReferenceFile.h"

#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <unordered_set>

namespace {

std::string attribute(const DocumentElement& element, const char* name)
{
    auto found = element.attributes.find(name);
    return found == element.attributes.end() ? std::string() : found->second;
}

std::string upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The URL text and type an element stands for; empty when none.
std::pair<std::string, const char*> classify(const DocumentElement& element)
{
    std::string tag = upper(element.tagName);
    if (tag == "IMG")
        return { attribute(element, "src"), "Image" };
    if (tag == "EMBED")
        return { attribute(element, "src"), "Embed" };
    if (tag == "APPLET")
        return { attribute(element, "codebase") + attribute(element, "code"), "Applet" };
    if (tag == "OBJECT") {
        std::string code = attribute(element, "code");
        return { attribute(element, "codebase") + (code.empty() ? "" : "/" + code), "Object" };
    }
    if (tag == "LINK" && upper(attribute(element, "rel")) == "STYLESHEET")
        return { attribute(element, "href"), "StyleSheet" };
    return { std::string(), nullptr };
}

// Gathers the distinct items of a page and its frames up to the bound, and
// the first bound that cut it.
class Collector {
public:
    explicit Collector(std::vector<EmbeddedItemFound>& items) : m_items(items) { }

    void walk(BrowserFrame& browser, int depth);
    DocumentCut cut() const { return m_cut; }

private:
    void classifyElements(BrowserDocument& document);
    void add(const GURL& url, const char* type);
    void note(DocumentCut cut)
    {
        if (m_cut == DocumentCut::None)
            m_cut = cut;
    }

    std::vector<EmbeddedItemFound>& m_items;
    std::unordered_set<std::string> m_seen;
    bool m_full { false };
    DocumentCut m_cut { DocumentCut::None };
};

void Collector::walk(BrowserFrame& browser, int depth)
{
    BrowserDocument* document = browser.document();
    if (!document)
        return;
    if (depth > EmbeddedContent::kMaxFrameDepth) {
        note(DocumentCut::Depth);
        return;
    }
    note(document->cut());
    if (document->isHtml())
        classifyElements(*document);
    for (BrowserFrame* frame : document->frames()) {
        if (m_full)
            return;
        std::string location = frame->locationURL();
        if (!location.empty()) {
            if (std::optional<GURL> url = GURL::tryParse(GString(location)))
                add(*url, "Frame/IFrame");
        }
        walk(*frame, depth + 1);
    }
}

void Collector::classifyElements(BrowserDocument& document)
{
    std::optional<GURL> base = GURL::tryParse(GString(document.url()));
    if (!base)
        return;
    for (const DocumentElement& element : document.elements()) {
        if (m_full)
            return;
        auto [text, type] = classify(element);
        if (text.empty() || !type)
            continue;
        if (std::optional<GURL> url = base->tryResolve(GString(text)))
            add(*url, type);
    }
}

// Copies of one item count once; the first distinct item past the bound
// ends the collection.
void Collector::add(const GURL& url, const char* type)
{
    std::string key = url.text().toStdString();
    if (m_seen.contains(key))
        return;
    if (m_items.size() >= EmbeddedContent::kMaxItems) {
        m_full = true;
        note(DocumentCut::Items);
        return;
    }
    m_seen.insert(std::move(key));
    m_items.push_back({ url, GString(type) });
}

// Fetches the documents a few sites at a time (`fetch` on each), so that
// hosts that never answer cost one deadline together rather than one each.
// Every helper thread fetches for the check as the check thread does (the
// same stop monitor, store and deadline), so a stop or the deadline ends its
// fetch; all are joined before this returns, whether it returns or raises.
void fetchAtOnce(const std::vector<GURL>& documents, P3PMatchInfo& store, const std::function<void(const GURL&)>& fetch)
{
    StopMonitorTable::Entry check = StopMonitorTable::find();
    HttpFetch::Clock::time_point deadline = HttpFetch::deadline();
    std::optional<int64_t> clock = HttpFetch::clockSetting();
    HttpFetch::Network network = HttpFetch::networkSetting();
    PolicyCache* cache = PolicyCache::scoped();
    std::atomic<size_t> next { 0 };
    auto fetchNext = [&] {
        for (size_t i; store.runFlag && (i = next++) < documents.size();)
            fetch(documents[i]);
    };
    std::vector<std::unique_ptr<WorkerThread>> helpers;
    for (size_t i = 1; i < std::min(EmbeddedContent::kConcurrentSites, documents.size()); ++i) {
        helpers.push_back(std::make_unique<WorkerThread>());
        helpers.back()->create([&] {
            if (check.monitor)
                StopMonitorTable::add(*check.monitor, *check.store);
            try {
                HttpFetch::DeadlineScope scope(deadline);
                HttpFetch::ClockScope clockScope(clock);
                HttpFetch::NetworkScope networkScope(network);
                PolicyCache::Scope cacheScope(cache);
                fetchNext();
            } catch (...) {
                // A stop: the check thread meets it at its next checkpoint.
            }
            StopMonitorTable::remove();
        });
    }
    fetchNext();
    for (const std::unique_ptr<WorkerThread>& helper : helpers)
        helper->waitForTermination();
}

// Each document once, in the order first named.
std::vector<GURL> distinctDocuments(const std::vector<GURL>& urls, GURL (*documentOf)(const GURL&))
{
    std::set<std::string> seen;
    std::vector<GURL> ordered;
    for (const GURL& url : urls) {
        GURL document = documentOf(url);
        if (seen.insert(document.text().toStdString()).second)
            ordered.push_back(document);
    }
    return ordered;
}

}

DocumentCut EmbeddedContent::collect(BrowserFrame& browser, std::vector<EmbeddedItemFound>& items)
{
    Collector collector(items);
    collector.walk(browser, 0);
    return collector.cut();
}

GURL EmbeddedContent::findLinkPolicyRef(BrowserFrame& browser)
{
    BrowserDocument* document = browser.document();
    if (!document || !document->isHtml())
        return GURL();
    std::optional<GURL> base = GURL::tryParse(GString(document->url()));
    if (!base)
        return GURL();
    for (const DocumentElement& element : document->elements()) {
        if (upper(element.tagName) != "LINK" || upper(attribute(element, "rel")) != "P3PV1")
            continue;
        std::string href = attribute(element, "href");
        if (!href.empty())
            return base->tryResolve(GString(href)).value_or(GURL());
    }
    return GURL();
}

void EmbeddedContent::check(P3PMatchInfo& store)
{
    PolicyCache& cache = PolicyCache::the();
    store.checkpoint();
    std::vector<GURL> items = store.embeddedItemURLs();
    fetchAtOnce(distinctDocuments(items, wellKnownLocation), store, [&](const GURL& location) { cache.loadReferenceFile(location); });
    for (const GURL& item : items) {
        store.checkpoint();
        GURL policy = cache.lookupPolicyThroughHints(item, "GET");
        store.setItemPolicy(item, policy);
        if (!policy.isEmpty())
            store.addPolicyRecord(policy, item);
    }
    store.checkpoint();
    // Fetched at once into the cache, where the evaluations below find
    // them: one after the other, each site's round trips would add up.
    std::vector<GURL> policies = store.policyURLs();
    fetchAtOnce(distinctDocuments(policies, [](const GURL& policy) { return GURL(policy.withoutFragment()); }), store,
        [&](const GURL& document) { cache.getDocument(document); });
    for (const GURL& policy : policies) {
        store.checkpoint();
        P3PMatchRecord record;
        if (!store.itemRecordForPolicy(policy, record))
            continue;
        cache.evaluatePolicy(policy, record);
        store.setPolicyRecord(policy, record);
    }
}
