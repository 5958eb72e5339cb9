#include "policyref/PolicyCache.h"

#include "VezizEvuvo/GException.h"
#include "VezizEvuvo/GOS.h"
#include "VezizEvuvo/Wildcard.h"
#include "VezizEvuvo/XmlFile.h"
#include "VezizEvuvo/XmlNode.h"
#include "browser/Globals.h"
#include "evaluation/P3PEvaluator.h"
#include "pagecheck/HttpFetch.h"
#include "settings/Settings.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <limits>
#include <set>
#include <sys/stat.h>

namespace {

constexpr int kLine = XmlTag::Newline | XmlTag::Indent;

GString withoutFragment(const GURL& url)
{
    GString location, fragment;
    GURL::splitFragment(url.text(), location, fragment);
    return location;
}

// A decimal number as the index file and MAX-AGE write it: leading white
// space and a sign allowed, reading stops at the first non-digit.
int64_t decimalValue(const GString& text)
{
    std::string_view view = text.view();
    while (!view.empty() && std::isspace(static_cast<unsigned char>(view.front())))
        view.remove_prefix(1);
    bool negative = !view.empty() && view.front() == '-';
    if (!view.empty() && (view.front() == '-' || view.front() == '+'))
        view.remove_prefix(1);
    int64_t value = 0;
    // More digits than 64 bits hold mean "very long", not nothing.
    if (std::from_chars(view.data(), view.data() + view.size(), value).ec == std::errc::result_out_of_range)
        value = std::numeric_limits<int64_t>::max();
    return negative ? -value : value;
}

// A time plus an age given by a document, held at the ends of the range.
int64_t timeAfter(int64_t time, int64_t age)
{
    int64_t sum;
    if (__builtin_add_overflow(time, age, &sum))
        return age > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return sum;
}

GString dateText(int64_t seconds)
{
    time_t time = static_cast<time_t>(seconds);
    struct tm parts;
    if (!gmtime_r(&time, &parts) || parts.tm_year > 9999 - 1900)
        return GString(seconds > 0 ? "after 9999" : "before 1970");
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
    return GString(text);
}

}

PolicyCache& PolicyCache::the()
{
    static PolicyCache cache;
    return cache;
}

int64_t PolicyCache::now() const
{
    return m_clock ? m_clock() : static_cast<int64_t>(std::time(nullptr));
}

void PolicyCache::TEST_setClock(int64_t (*clock)())
{
    m_clock = clock;
}

GString PolicyCache::cacheFile(const GString& fileName) const
{
    return Globals::cacheDirectory() + "/" + fileName;
}

// Reference files.

bool PolicyCache::isReferenceFileLoaded(const GURL& url)
{
    GMonitorLock guard(m_lock);
    auto site = m_sites.find(url.siteRoot().text());
    return site && m_sites.valueAt(site).files.contains(url.text());
}

bool PolicyCache::loadReferenceFile(const GURL& url, GString* failure)
{
    if (isReferenceFileLoaded(url))
        return true;
    GString p3pHeader;
    std::optional<GString> text = getDocument(url, p3pHeader, failure);
    GString refusal;
    bool refused = text && !parseReferenceFile(text->data(), text->length(), url, &refusal) && !refusal.isEmpty();
    if (refused && failure)
        *failure = refusal;
    followHeaderChain(url, p3pHeader);
    return text && !refused;
}

// A reference file's P3P header may name another file, whose header names
// another, without end: a few hops, never back to a file already visited.
void PolicyCache::followHeaderChain(const GURL& first, GString p3pHeader)
{
    std::set<std::string> visited { first.text().toStdString() };
    GURL from = first;
    for (int hop = 0; hop < kMaxHeaderHops; ++hop) {
        GURL named = parsePolicyRef(p3pHeader, from);
        if (named.isEmpty() || !visited.insert(named.text().toStdString()).second || isReferenceFileLoaded(named))
            return;
        std::optional<GString> text = getDocument(named, p3pHeader);
        if (text)
            parseReferenceFile(text->data(), text->length(), named);
        from = named;
    }
}

bool PolicyCache::parseReferenceFile(const char* text, size_t length, const GURL& url, GString* refusal)
{
    std::vector<ReferenceHint> hints;
    GSmartPointer<PolicyReferenceFile> file;
    bool parsed = true;
    try {
        XmlNode::Pointer root = XmlNode::parse(text, length);
        if (root && patternCount(*root) > kMaxPatterns) {
            if (refusal)
                *refusal = GString::format("cannot use %s: it has more than %zu INCLUDE, EXCLUDE, COOKIE-INCLUDE and COOKIE-EXCLUDE elements",
                    url.text().data(), kMaxPatterns);
            return false;
        }
        if (root)
            file = readReferenceFile(*root, url, hints);
    } catch (const GException&) {
        parsed = false;
    }
    GMonitorLock guard(m_lock);
    for (const ReferenceHint& hint : hints)
        m_hints[hint.scope] = hint.path;
    if (!parsed)
        return false;
    if (file)
        m_sites[url.siteRoot().text()].files[url.text()] = file;
    return true;
}

GURL PolicyCache::lookupPolicy(const GURL& url, const GString& method, GURL* reference)
{
    GString root = url.siteRoot().text();
    GString text = url.text();
    if (text == root)
        text += '/';
    std::vector<GSmartPointer<PolicyReferenceFile>> files;
    {
        GMonitorLock guard(m_lock);
        auto site = m_sites.find(root);
        if (!site)
            return GURL();
        for (const auto& file : m_sites.valueAt(site).files)
            files.push_back(file.value);
    }
    // Matching runs without the lock: a registered file is replaced, never
    // changed, so other threads need not wait for a long walk.
    for (const GSmartPointer<PolicyReferenceFile>& file : files) {
        for (const GSmartPointer<PolicyRef>& ref : file->policyRefs) {
            if (!ref->covers(text, method))
                continue;
            if (reference)
                *reference = file->location;
            return ref->about;
        }
    }
    return GURL();
}

GURL PolicyCache::lookupCookiePolicy(const GString& name, const GString& value, const GString& domain, const GString& path)
{
    (void)path; // a cookie's path takes no part in matching
    if (domain.isEmpty())
        return GURL();
    GString hostPattern = "*." + domain;
    GString upperDomain = domain.upper();
    GMonitorLock guard(m_lock);
    for (const auto& site : m_sites) {
        if (!wildcardMatch(hostPattern.data(), GURL(site.key).hostname().data()))
            continue;
        for (const auto& file : site.value.files) {
            for (const GSmartPointer<PolicyRef>& ref : file.value->policyRefs) {
                if (ref->coversCookie(name, value, upperDomain))
                    return ref->about;
            }
        }
    }
    return GURL();
}

GURL PolicyCache::lookupPolicyThroughHints(const GURL& url, const GString& method)
{
    GURL policy = lookupPolicy(url, method);
    if (!policy.isEmpty())
        return policy;
    std::vector<GURL> hinted;
    hintedReferenceFiles(url, hinted);
    for (size_t i = 0; i < hinted.size() && policy.isEmpty(); ++i) {
        loadReferenceFile(hinted[i]);
        policy = lookupPolicy(url, method);
    }
    return policy;
}

std::vector<GSmartPointer<PolicyReferenceFile>> PolicyCache::referenceFiles()
{
    GMonitorLock guard(m_lock);
    std::vector<GSmartPointer<PolicyReferenceFile>> files;
    for (const auto& site : m_sites) {
        for (const auto& file : site.value.files)
            files.push_back(file.value);
    }
    return files;
}

bool PolicyCache::hintedReferenceFiles(const GURL& url, std::vector<GURL>& files)
{
    GURL root = url.siteRoot();
    GString rootText = root.text();
    GMonitorLock guard(m_lock);
    size_t before = files.size();
    for (const auto& hint : m_hints) {
        if (!wildcardMatch(hint.key.data(), rootText.data()))
            continue;
        try {
            files.push_back(root.join(hint.value));
        } catch (const GException&) {
        }
    }
    return files.size() > before;
}

// Documents.

std::optional<GString> PolicyCache::getDocument(const GURL& url, GString& p3pHeader, GString* failure)
{
    p3pHeader = GString();
    if (url.isEmpty())
        return std::nullopt;
    GString documentURL = withoutFragment(url);
    auto fail = [&](const GString& message) -> std::optional<GString> {
        if (failure)
            *failure = message;
        return std::nullopt;
    };
    if (std::optional<GString> unreached = unreachedFailure(documentURL))
        return fail(*unreached);
    if (isPolicyFresh(documentURL)) {
        std::optional<GString> text = readCachedDocument(documentURL);
        return text ? text : fail(rememberedFailure(documentURL));
    }
    GString downloadFailure;
    bool answered = false;
    std::optional<GString> text = httpGet(documentURL, p3pHeader, false, &downloadFailure, &answered);
    if (!text) {
        // Our own deadline cut it short: that says nothing about the site.
        if (!answered && HttpFetch::pastDeadline())
            return fail(downloadFailure);
        // Only an answer without the document is kept for the next process:
        // one that finds the entry then knows the document is absent.
        if (answered)
            storeDocument(documentURL, std::nullopt, 0);
        noteFailure(documentURL, downloadFailure, answered);
        return fail(downloadFailure);
    }
    GString refusal;
    int64_t expiry = readExpiry(*text, refusal);
    if (!storeDocument(documentURL, text, expiry ? expiry : timeAfter(now(), kDefaultLifetime))) {
        GString message = "cannot use " + documentURL + ": " + (refusal.isEmpty() ? GString("its EXPIRY is past") : refusal);
        noteFailure(documentURL, message, true);
        return fail(message);
    }
    GMonitorLock guard(m_lock);
    m_failures.remove(documentURL);
    return text;
}

std::optional<GString> PolicyCache::unreachedFailure(const GString& documentURL)
{
    GMonitorLock guard(m_lock);
    auto unreached = m_unreachedUntil.find(documentURL);
    if (!unreached || m_unreachedUntil.valueAt(unreached) < now())
        return std::nullopt;
    return m_failures.valueOr(documentURL, DocumentFailure()).message;
}

GString PolicyCache::rememberedFailure(const GString& documentURL)
{
    GMonitorLock guard(m_lock);
    auto known = m_failures.find(documentURL);
    if (known)
        return m_failures.valueAt(known).message;
    // Another process met the failure; its entry says only that the server
    // answered without the document.
    int64_t until = m_index.valueOr(documentURL, CacheEntry()).expiry;
    GString message = "cannot fetch " + documentURL + ": it was unavailable at the last try; not tried again before " + dateText(until)
        + " (pellucin cache clear forgets it)";
    m_failures[documentURL] = { documentURL, message, true };
    return message;
}

void PolicyCache::noteFailure(const GString& documentURL, const GString& message, bool answered)
{
    GMonitorLock guard(m_lock);
    m_failures[documentURL] = { documentURL, message, answered };
    if (answered)
        m_unreachedUntil.remove(documentURL);
    else
        m_unreachedUntil[documentURL] = timeAfter(now(), kDefaultLifetime);
}

std::vector<PolicyCache::DocumentFailure> PolicyCache::failures()
{
    GMonitorLock guard(m_lock);
    std::vector<DocumentFailure> result;
    for (const auto& failure : m_failures)
        result.push_back(failure.value);
    std::sort(result.begin(), result.end(), [](const DocumentFailure& a, const DocumentFailure& b) { return a.url.view() < b.url.view(); });
    return result;
}

bool PolicyCache::isPolicyFresh(const GString& documentURL)
{
    GMonitorLock guard(m_lock);
    auto position = m_index.find(documentURL);
    if (!position)
        return false;
    const CacheEntry& entry = m_index.valueAt(position);
    if (entry.expiry < now()) {
        removeEntry(documentURL, true);
        return false;
    }
    if (!entry.fileName.isEmpty() && !GOS::fileExists(cacheFile(entry.fileName))) {
        removeEntry(documentURL, false);
        return false;
    }
    return true;
}

void PolicyCache::removeEntry(const GString& documentURL, bool deleteFile)
{
    CacheEntry entry = m_index.valueOr(documentURL, CacheEntry());
    if (deleteFile && !entry.fileName.isEmpty())
        std::remove(cacheFile(entry.fileName).data());
    m_index.remove(documentURL);
}

GString PolicyCache::newFileName()
{
    // Every 16-bit name is tried at most once before giving up.
    for (int tries = 0; tries <= 0xffff; ++tries) {
        GString name = GString::format("temp%u", static_cast<unsigned>(++m_fileCounter));
        struct stat status;
        if (lstat(cacheFile(name).data(), &status) != 0)
            return name;
    }
    return GString();
}

bool PolicyCache::storeDocument(const GString& documentURL, const std::optional<GString>& text, int64_t expiry)
{
    GMonitorLock guard(m_lock);
    if (!text) {
        removeEntry(documentURL, true);
        m_index[documentURL] = { expiry ? expiry : now() + kDefaultLifetime, GString() };
        return true;
    }
    if (!expiry) {
        expiry = computeExpiry(*text);
        if (!expiry)
            expiry = now() + kDefaultLifetime;
    }
    if (expiry < now())
        return false;
    std::error_code error;
    std::filesystem::create_directories(Globals::cacheDirectory().data(), error);
    GString fileName = newFileName();
    std::string_view content = text->view().substr(0, text->view().find('\0'));
    try {
        if (!fileName.isEmpty())
            GOS::writeNewFile(cacheFile(fileName), content);
    } catch (const GException&) {
        // The document is still good for this run; the next one fetches it.
    }
    removeEntry(documentURL, true);
    m_index[documentURL] = { expiry, fileName };
    return true;
}

int64_t PolicyCache::computeExpiry(const GString& text)
{
    GString refusal;
    return readExpiry(text, refusal);
}

int64_t PolicyCache::readExpiry(const GString& text, GString& refusal)
{
    XmlNode::Pointer root;
    try {
        root = XmlNode::parse(text.data(), text.length());
    } catch (const GException&) {
        refusal = "it is not an XML document";
        return -1;
    }
    if (root && root->name == "META")
        root = root->children.empty() ? XmlNode::Pointer() : root->children.front();
    if (!root || (root->name != "POLICY-REFERENCES" && root->name != "POLICIES" && root->name != "POLICY"))
        return 0;
    XmlNode::Pointer expiry = root->firstChildNamed("EXPIRY");
    if (!expiry)
        return 0;
    if (expiry->hasAttribute("DATE")) {
        std::optional<int64_t> date = HttpFetch::parseDate(expiry->attribute("DATE"));
        if (!date) {
            refusal = "the date of its EXPIRY cannot be read";
            return -1;
        }
        return *date;
    }
    if (expiry->hasAttribute("MAX-AGE"))
        return timeAfter(now(), decimalValue(expiry->attribute("MAX-AGE")));
    return 0;
}

std::optional<GString> PolicyCache::readCachedDocument(const GString& documentURL)
{
    GMonitorLock guard(m_lock);
    auto position = m_index.find(documentURL);
    if (!position)
        return std::nullopt;
    CacheEntry entry = m_index.valueAt(position);
    if (entry.expiry < now()) {
        removeEntry(documentURL, true);
        return std::nullopt;
    }
    if (entry.fileName.isEmpty())
        return std::nullopt;
    std::string content;
    if (!GOS::readFile(cacheFile(entry.fileName), XmlNode::kMaxDocumentSize, content)) {
        removeEntry(documentURL, false);
        return std::nullopt;
    }
    return GString(content);
}

GString PolicyCache::cachedFileName(const GURL& url)
{
    GString documentURL = withoutFragment(url);
    GMonitorLock guard(m_lock);
    auto position = m_index.find(documentURL);
    return position ? cacheFile(m_index.valueAt(position).fileName) : GString();
}

std::vector<std::pair<GString, CacheEntry>> PolicyCache::entries()
{
    GMonitorLock guard(m_lock);
    std::vector<std::pair<GString, CacheEntry>> result;
    for (const auto& entry : m_index)
        result.emplace_back(entry.key, entry.value);
    return result;
}

void PolicyCache::loadCacheIndex()
{
    GMonitorLock guard(m_lock);
    int64_t loadTime = now();
    XmlNode::Pointer root;
    try {
        root = XmlNode::parseFile(cacheFile(kIndexFileName));
    } catch (const GException&) {
        return;
    }
    if (!root || root->name != "POLICY-CACHE")
        return;
    for (const XmlNode::Pointer& child : root->children) {
        if (child->name != "CACHE-ENTRY" || !child->hasAttribute("URL") || !child->hasAttribute("FILENAME"))
            continue;
        GString url = child->attribute("URL");
        GString fileName = child->attribute("FILENAME");
        // A name from the file never leads outside the cache directory.
        if (fileName.find('/') >= 0 || fileName == "." || fileName == "..")
            continue;
        if (!fileName.isEmpty() && !GOS::fileExists(cacheFile(fileName)))
            continue;
        int64_t expiry = child->hasAttribute("EXPIRY") ? decimalValue(child->attribute("EXPIRY")) : 0;
        if (!child->hasAttribute("EXPIRY") || expiry <= loadTime) {
            if (!fileName.isEmpty())
                std::remove(cacheFile(fileName).data());
            continue;
        }
        auto position = m_index.find(url);
        if (!position)
            m_index[url] = { expiry, fileName };
        else if (m_index.valueAt(position).fileName != fileName && !fileName.isEmpty())
            std::remove(cacheFile(fileName).data());
    }
}

void PolicyCache::saveCacheIndex()
{
    loadCacheIndex();
    GMonitorLock guard(m_lock);
    std::error_code error;
    std::filesystem::create_directories(Globals::cacheDirectory().data(), error);
    // The documents were written without waiting for the disk; they reach
    // it before the index that names them.
    GOS::syncFileSystem(Globals::cacheDirectory());
    GOS::replaceFile(cacheFile(kIndexFileName), [&](const GString& temporary) {
        XmlFile file(temporary);
        {
            XmlTag root(file, kLine);
            root.open("POLICY-CACHE");
            for (const auto& entry : m_index) {
                XmlTag tag(file, XmlTag::Empty | kLine);
                GStringMap attributes;
                attributes["URL"] = entry.key;
                attributes["EXPIRY"] = GString::format("%lld", static_cast<long long>(entry.value.expiry));
                attributes["FILENAME"] = entry.value.fileName;
                tag.open("CACHE-ENTRY", attributes);
            }
        }
        return file.close();
    });
}

void PolicyCache::clearCache()
{
    GMonitorLock guard(m_lock);
    m_index.removeAll();
    if (!Globals::cacheDirectory().isEmpty())
        GOS::deleteTree(Globals::cacheDirectory());
    m_sites.removeAll();
    m_hints.removeAll();
    m_failures.removeAll();
    m_unreachedUntil.removeAll();
}

void PolicyCache::setRuleSetOverride(const std::string& text)
{
    GMonitorLock guard(m_lock);
    m_ruleSetOverride = text;
}

XmlNode::Pointer PolicyCache::parsedRuleSet(const std::string& text)
{
    // Every check evaluates against the same rule set until the user
    // changes it; its tree is only read, so checks may share it.
    GMonitorLock guard(m_lock);
    if (!m_ruleSet || text != m_ruleSetText) {
        m_ruleSet = XmlNode::parse(text.data(), text.size());
        m_ruleSetText = text;
    }
    return m_ruleSet;
}

int PolicyCache::evaluatePolicy(const GURL& policyURL, P3PMatchRecord& record)
{
    record.match = P3PMatchRecord::Unknown;
    if (policyURL.isEmpty())
        return 0;
    record.policyURL = policyURL;
    GString fileURL, fragment;
    GURL::splitFragment(policyURL.text(), fileURL, fragment);
    GString p3pHeader;
    std::optional<GString> policy = getDocument(GURL(fileURL), p3pHeader);
    if (!policy)
        return -1;
    try {
        std::string rules;
        {
            GMonitorLock guard(m_lock);
            rules = m_ruleSetOverride;
        }
        if (rules.empty() && !Settings::the().readActivePreferenceFile(rules))
            return -2;
        XmlNode::Pointer ruleSet = parsedRuleSet(rules);
        XmlNode::Pointer document = XmlNode::parse(policy->data(), policy->length());
        if (!ruleSet || !document)
            return -1;
        P3PEvaluator evaluator(*this);
        int result = evaluator.evaluateTrees(ruleSet, document, GURL(fileURL), fragment, record);
        if (result != P3PEvaluator::Evaluated)
            return -1;
        return record.mismatches.count();
    } catch (const GException&) {
        return 0;
    }
}

std::optional<GString> PolicyCache::fetchDocument(const GURL& url)
{
    GString protocol = url.protocol();
    if (protocol != "http" && protocol != "https")
        return std::nullopt;
    GString p3pHeader;
    return getDocument(url, p3pHeader);
}
