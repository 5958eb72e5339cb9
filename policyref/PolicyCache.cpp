#include "policyref/PolicyCache.h"

#include "VezizEvuvo/GException.h"
#include "VezizEvuvo/GOS.h"
#include "VezizEvuvo/SetCookie.h"
#include "VezizEvuvo/Wildcard.h"
#include "VezizEvuvo/XmlFile.h"
#include "VezizEvuvo/XmlNode.h"
#include "globals/Globals.h"
#include "evaluation/DataSchema.h"
#include "evaluation/P3PEvaluator.h"
#include "fetch/HttpFetch.h"
#include "preferences/PrivacyLevels.h"
#include "settings/Settings.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <random>
#include <set>
#include <sys/stat.h>

namespace {

constexpr int kLine = XmlTag::Newline | XmlTag::Indent;
constexpr const char* kFilePrefix = "temp";

// The URL as the index keeps it: bytes its file cannot carry are
// percent-encoded, which leaves the URL's meaning as it was, so an entry
// read back has the key it was written under.
GString documentKey(const GString& url)
{
    return XmlFile::carriable(url.view());
}

GString withoutFragment(const GURL& url)
{
    return documentKey(url.withoutFragment());
}

uint64_t randomBits()
{
    // Seeded apart in every process, so two processes rarely even try the
    // same name; the callers hold the cache lock.
    static std::mt19937_64 generator(std::random_device {}());
    return generator();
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

namespace {

thread_local PolicyCache* threadCache = nullptr;

}

PolicyCache& PolicyCache::process()
{
    static PolicyCache cache;
    return cache;
}

PolicyCache& PolicyCache::the()
{
    return threadCache ? *threadCache : process();
}

std::unique_ptr<PolicyCache> PolicyCache::ofOneCheck()
{
    std::unique_ptr<PolicyCache> cache(new PolicyCache());
    cache->m_inMemory = true;
    return cache;
}

PolicyCache* PolicyCache::scoped()
{
    return threadCache;
}

PolicyCache::Scope::Scope(PolicyCache* cache)
    : m_enclosing(threadCache)
{
    if (cache)
        threadCache = cache;
}

PolicyCache::Scope::~Scope()
{
    threadCache = m_enclosing;
}

int64_t PolicyCache::now() const
{
    return m_clock ? m_clock() : HttpFetch::now();
}

void PolicyCache::TEST_setClock(int64_t (*clock)())
{
    m_clock = clock;
}

void PolicyCache::TEST_setNameSource(uint64_t (*source)())
{
    GMonitorLock guard(m_lock);
    m_nameSource = source;
}

void PolicyCache::warn(const GString& message)
{
    // A host that never asks keeps only the first few.
    constexpr size_t kMaxWarnings = 100;
    GMonitorLock guard(m_lock);
    if (m_warnings.size() < kMaxWarnings && std::find(m_warnings.begin(), m_warnings.end(), message) == m_warnings.end())
        m_warnings.push_back(message);
}

std::vector<GString> PolicyCache::takeWarnings()
{
    GMonitorLock guard(m_lock);
    return std::exchange(m_warnings, {});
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

bool PolicyCache::hasReferenceFiles(const GURL& url)
{
    GMonitorLock guard(m_lock);
    auto site = m_sites.find(url.siteRoot().text());
    return site && m_sites.valueAt(site).files.count() > 0;
}

bool PolicyCache::loadReferenceFile(const GURL& url, GString* failure)
{
    if (isReferenceFileLoaded(url))
        return true;
    GString p3pHeader;
    std::optional<Document> document = fetch(url, &p3pHeader, failure);
    GString refusal;
    bool refused = document && !registerReferenceFile(*document, url, &refusal) && !refusal.isEmpty();
    if (refused && failure)
        *failure = refusal;
    followHeaderChain(url, p3pHeader);
    return document && !refused;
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
        if (std::optional<Document> document = fetch(named, &p3pHeader, nullptr))
            registerReferenceFile(*document, named);
        from = named;
    }
}

bool PolicyCache::parseReferenceFile(const char* text, size_t length, const GURL& url, GString* refusal)
{
    return registerReferenceFile({ GString(std::string_view(text, length)), {} }, url, refusal);
}

bool PolicyCache::registerReferenceFile(const Document& document, const GURL& url, GString* refusal)
{
    std::vector<ReferenceHint> hints;
    GSmartPointer<PolicyReferenceFile> file;
    bool parsed = true;
    try {
        XmlNode::Pointer root = document.parsed();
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

namespace {

// The about URL of the first POLICY-REF of `files` that covers the URL for
// the method, and the covering file's location.
GURL coveringPolicy(const std::vector<GSmartPointer<PolicyReferenceFile>>& files, const GURL& url, const GString& method, GURL* reference)
{
    GString text = url.text();
    if (text == url.siteRoot().text())
        text += '/';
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

}

GURL PolicyCache::lookupPolicy(const GURL& url, const GString& method, GURL* reference)
{
    std::vector<GSmartPointer<PolicyReferenceFile>> files;
    {
        GMonitorLock guard(m_lock);
        auto site = m_sites.find(url.siteRoot().text());
        if (!site)
            return GURL();
        for (const auto& file : m_sites.valueAt(site).files)
            files.push_back(file.value);
    }
    // Matching runs without the lock: a registered file is replaced, never
    // changed, so other threads need not wait for a long walk.
    return coveringPolicy(files, url, method, reference);
}

GURL PolicyCache::policyNamedIn(const GString& text, const GURL& location, const GURL& url, const GString& method)
{
    try {
        XmlNode::Pointer root = XmlNode::parse(text.data(), text.length());
        if (!root || patternCount(*root) > kMaxPatterns)
            return GURL();
        std::vector<ReferenceHint> hints;
        GSmartPointer<PolicyReferenceFile> file = readReferenceFile(*root, location, hints);
        if (!file)
            return GURL();
        return coveringPolicy({ file }, url, method, nullptr);
    } catch (const GException&) {
        return GURL();
    }
}

GURL PolicyCache::lookupCookiePolicy(const GString& name, const GString& value, const GString& domain, const GString& path)
{
    (void)path; // a cookie's path takes no part in matching
    if (domain.isEmpty())
        return GURL();
    GString upperDomain = domain.upper();
    GMonitorLock guard(m_lock);
    for (const auto& site : m_sites) {
        // A cookie's domain names hosts, not ports, and is a name, never a
        // pattern; a cookie set without a Domain attribute has its host's own.
        GString host = SetCookie::hostOf(GURL(site.key));
        if (!SetCookie::domainMatches(host.view(), domain.view()))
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
            // A hint whose path makes no URL offers no file: nothing to load.
        }
    }
    return files.size() > before;
}

// Documents.

std::optional<GString> PolicyCache::getDocument(const GURL& url, GString* failure)
{
    std::optional<Document> document = fetch(url, nullptr, failure);
    return document ? std::optional<GString>(document->text) : std::nullopt;
}

XmlNode::Pointer PolicyCache::Document::parsed() const
{
    return tree ? tree : XmlNode::parse(text.data(), text.length());
}

std::optional<PolicyCache::Document> PolicyCache::fetch(const GURL& url, GString* p3pHeader, GString* failure)
{
    GString unwanted;
    GString& header = p3pHeader ? *p3pHeader : unwanted;
    header = GString();
    if (url.isEmpty())
        return std::nullopt;
    GString documentURL = withoutFragment(url);
    auto fail = [&](const GString& message) -> std::optional<Document> {
        if (failure)
            *failure = message;
        return std::nullopt;
    };
    if (std::optional<GString> unreached = unreachedFailure(documentURL))
        return fail(*unreached);
    if (std::optional<Downloaded> ahead = takeAhead(documentURL)) {
        header = ahead->p3pHeader;
        return ahead->document ? ahead->document : fail(ahead->failure);
    }
    // A fresh entry whose file cannot be read is dropped by the read, and the
    // document is fetched again; one that stays marks a failed download.
    std::optional<GString> cached = isPolicyFresh(documentURL) ? readCachedDocument(documentURL) : std::nullopt;
    if (cached)
        return Document { *cached, {} };
    // Only a fresh entry without a file marks a failed download. An entry
    // another thread stored since the first look is no failure: it is
    // fetched again.
    bool failedBefore = false;
    {
        GMonitorLock guard(m_lock);
        auto position = m_index.find(documentKey(documentURL));
        failedBefore = position && m_index.valueAt(position).fileName.isEmpty() && m_index.valueAt(position).expiry >= now();
    }
    if (failedBefore)
        return fail(rememberedFailure(documentURL));
    Downloaded downloaded = download(documentURL);
    header = downloaded.p3pHeader;
    if (downloaded.document)
        return downloaded.document;
    // Our own deadline cut it short: that says nothing about the site.
    if (!downloaded.answered && !HttpFetch::pastDeadline())
        noteFailure(documentURL, downloaded.failure, false);
    return fail(downloaded.failure);
}

PolicyCache::Downloaded PolicyCache::download(const GString& documentURL)
{
    Downloaded result;
    std::optional<GString> text = httpGet(documentURL, result.p3pHeader, HttpRead::Body, &result.failure, &result.answered);
    if (!text) {
        // Only an answer without the document is kept for the next process:
        // one that finds the entry then knows the document is absent.
        if (result.answered) {
            storeDocument(documentURL, std::nullopt, 0);
            noteFailure(documentURL, result.failure, true);
        }
        return result;
    }
    GString refusal;
    Document downloaded { *text, {} };
    int64_t expiry = readExpiry(downloaded, refusal);
    result.expiry = expiry ? expiry : timeAfter(now(), kDefaultLifetime);
    if (!storeDocument(documentURL, text, result.expiry)) {
        result.failure = "cannot use " + documentURL + ": " + (refusal.isEmpty() ? GString("its EXPIRY is past") : refusal);
        noteFailure(documentURL, result.failure, true);
        return result;
    }
    GMonitorLock guard(m_lock);
    m_failures.remove(documentURL);
    result.document = std::move(downloaded);
    return result;
}

PolicyCache::AheadClaim::AheadClaim(PolicyCache& cache, const GURL& url)
    : m_cache(cache)
    , m_documentURL(withoutFragment(url))
{
    if (url.isEmpty() || cache.unreachedFailure(m_documentURL) || cache.isPolicyFresh(m_documentURL))
        return;
    GMonitorLock guard(cache.m_lock);
    if (cache.m_ahead.contains(m_documentURL))
        return;
    cache.m_ahead[m_documentURL] = { std::make_shared<SharedDownload>(), std::nullopt, 0 };
    m_claimed = true;
}

void PolicyCache::AheadClaim::release()
{
    if (m_claimed)
        m_cache.releaseAhead(m_documentURL);
    m_claimed = false;
}

std::optional<GString> PolicyCache::fetchAhead(const AheadClaim& claim)
{
    assert(claim.claimed());
    Downloaded downloaded = download(claim.m_documentURL);
    std::optional<GString> text = downloaded.document ? std::optional<GString>(downloaded.document->text) : std::nullopt;
    // Without an answer there is nothing to keep: the check's own fetch
    // then meets the failure itself, and lists it as its own.
    if (downloaded.answered) {
        GMonitorLock guard(m_lock);
        auto position = m_ahead.find(claim.m_documentURL);
        if (position)
            m_ahead.valueAt(position).outcome = std::move(downloaded);
    }
    return text;
}

void PolicyCache::releaseAhead(const GString& documentURL)
{
    std::shared_ptr<SharedDownload> download;
    {
        GMonitorLock guard(m_lock);
        auto position = m_ahead.find(documentURL);
        if (!position)
            return;
        Ahead& ahead = m_ahead.valueAt(position);
        download = ahead.download;
        if (!ahead.outcome)
            m_ahead.removeAt(position);
        else
            ahead.sequence = ++m_aheadSequence;
        boundKeptAhead();
    }
    download->end();
}

// Those kept longest go first: navigations that went elsewhere leave
// them, and the disk cache holds them still.
void PolicyCache::boundKeptAhead()
{
    for (;;) {
        int kept = 0;
        GString oldest;
        uint64_t oldestSequence = UINT64_MAX;
        for (const auto& entry : m_ahead) {
            if (entry.value.sequence == 0)
                continue;
            ++kept;
            if (entry.value.sequence < oldestSequence) {
                oldest = entry.key;
                oldestSequence = entry.value.sequence;
            }
        }
        if (kept <= kMaxKeptAhead)
            return;
        m_ahead.remove(oldest);
    }
}

std::optional<PolicyCache::Downloaded> PolicyCache::takeAhead(const GString& documentURL)
{
    std::shared_ptr<SharedDownload> download;
    {
        GMonitorLock guard(m_lock);
        auto position = m_ahead.find(documentURL);
        if (!position)
            return std::nullopt;
        download = m_ahead.valueAt(position).download;
    }
    bool ended = download->hasEnded() || download->waitForEnd();
    bool answered = false;
    {
        GMonitorLock guard(m_lock);
        auto position = m_ahead.find(documentURL);
        answered = ended && position && m_ahead.valueAt(position).outcome;
    }
    if (!answered) {
        // A download cut off by the deadline this check shares left it no
        // answer, as a wait that ended first would: that is the failure,
        // whichever thread saw the deadline first.
        if (ended && HttpFetch::timeLeft().count() > 0)
            return std::nullopt;
        Downloaded unanswered;
        unanswered.failure = failAtDeadline(documentURL);
        return unanswered;
    }
    GMonitorLock guard(m_lock);
    auto position = m_ahead.find(documentURL);
    if (!position || !m_ahead.valueAt(position).outcome)
        return std::nullopt;
    Downloaded taken = *m_ahead.valueAt(position).outcome;
    m_ahead.removeAt(position);
    if (taken.document && taken.expiry < now())
        return std::nullopt;
    return taken;
}

bool PolicyCache::isFetchedAhead(const GURL& url)
{
    GMonitorLock guard(m_lock);
    return m_ahead.contains(withoutFragment(url));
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

bool PolicyCache::isPolicyFresh(const GString& url)
{
    GString documentURL = documentKey(url);
    GMonitorLock guard(m_lock);
    auto position = m_index.find(documentURL);
    if (!position)
        return false;
    const CacheEntry& entry = m_index.valueAt(position);
    if (entry.expiry < now()) {
        removeEntry(documentURL, true);
        return false;
    }
    if (!entry.fileName.isEmpty() && !holdsDocument(entry.fileName)) {
        removeEntry(documentURL, false);
        return false;
    }
    return true;
}

void PolicyCache::removeEntry(const GString& documentURL, bool deleteFile)
{
    auto position = m_index.find(documentURL);
    if (!position)
        return;
    GString fileName = m_index.valueAt(position).fileName;
    m_index.removeAt(position);
    m_unsaved = true;
    if (fileName.isEmpty())
        return;
    if (m_inMemory) {
        m_texts.remove(fileName);
        return;
    }
    m_dropped.emplace(documentURL, fileName);
    if (deleteFile)
        std::remove(cacheFile(fileName).data());
}

bool PolicyCache::holdsDocument(const GString& fileName) const
{
    if (m_inMemory)
        return m_texts.contains(fileName);
    struct stat status;
    return lstat(cacheFile(fileName).data(), &status) == 0 && S_ISREG(status.st_mode);
}

GString PolicyCache::keepDocument(const GString& documentURL, std::string_view content)
{
    if (m_inMemory) {
        GString name = GString::format("%s%llu", kFilePrefix, static_cast<unsigned long long>(++m_textsNamed));
        m_texts[name] = GString(content);
        return name;
    }
    GString directory = Globals::cacheDirectory();
    GString cause = "there is no cache directory";
    try {
        if (!directory.isEmpty()) {
            std::error_code error;
            std::filesystem::create_directories(directory.data(), error);
            for (int tries = 0; tries < kNameTries; ++tries) {
                uint64_t bits = m_nameSource ? m_nameSource() : randomBits();
                GString name = GString::format("%s%016llx", kFilePrefix, static_cast<unsigned long long>(bits));
                if (GOS::writeNewFile(cacheFile(name), content)) {
                    m_written.insert(name);
                    return name;
                }
            }
            cause = GString::format("no free file name in %s after %d tries", directory.data(), kNameTries);
        }
    } catch (const GException& exception) {
        cause = exception.cause();
    }
    warn("cannot keep " + documentURL + " in the policy cache: " + cause + "; it is used for this run only");
    return GString();
}

bool PolicyCache::storeDocument(const GString& url, const std::optional<GString>& text, int64_t expiry)
{
    GString documentURL = documentKey(url);
    GMonitorLock guard(m_lock);
    if (!text) {
        removeEntry(documentURL, true);
        m_index[documentURL] = { expiry ? expiry : now() + kDefaultLifetime, GString() };
        m_unsaved = true;
        return true;
    }
    if (!expiry) {
        expiry = computeExpiry(*text);
        if (!expiry)
            expiry = now() + kDefaultLifetime;
    }
    if (expiry < now())
        return false;
    removeEntry(documentURL, true);
    // A download that cannot be kept is still good for this run; it is never
    // recorded as unavailable.
    GString fileName = keepDocument(documentURL, text->view().substr(0, text->view().find('\0')));
    if (!fileName.isEmpty()) {
        m_index[documentURL] = { expiry, fileName };
        m_unsaved = true;
    }
    return true;
}

int64_t PolicyCache::computeExpiry(const GString& text)
{
    GString refusal;
    Document document { text, {} };
    return readExpiry(document, refusal);
}

int64_t PolicyCache::readExpiry(Document& document, GString& refusal)
{
    XmlNode::Pointer root;
    try {
        root = document.tree = XmlNode::parse(document.text.data(), document.text.length());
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

std::optional<GString> PolicyCache::readCachedDocument(const GString& url)
{
    GString documentURL = documentKey(url);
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
    // Only a regular file of the cache itself: a link or anything else put
    // in its place, or a file grown too large, is dropped with its entry.
    if (m_inMemory)
        return m_texts.valueOr(entry.fileName, GString());
    std::string content;
    if (!GOS::readRegularFile(cacheFile(entry.fileName), XmlNode::kMaxDocumentSize, content)) {
        removeEntry(documentURL, true);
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
    if (m_inMemory)
        return;
    GString directory = Globals::cacheDirectory();
    if (!GOS::directoryExists(directory))
        return;
    std::optional<GOS::FileLock> lock;
    try {
        lock.emplace(cacheFile(kLockFileName));
    } catch (const GException&) {
        // A cache this user may not write is still read: its index is only
        // ever replaced whole.
    }
    try {
        GMonitorLock guard(m_lock);
        mergeIndexFile(lock.has_value());
    } catch (const GException& exception) {
        warn(exception.cause());
    }
}

void PolicyCache::mergeIndexFile(bool locked)
{
    int64_t loadTime = now();
    GString indexFile = cacheFile(kIndexFileName);
    XmlNode::Pointer root;
    std::string content;
    bool damaged = false;
    size_t digest = 0;
    if (!GOS::readFile(indexFile, XmlNode::kMaxDocumentSize, content)) {
        damaged = errno == EFBIG;
    } else {
        // The index this process merged or wrote last holds nothing new
        // for it: a run that loads and saves twice parses it once.
        digest = std::hash<std::string>()(content);
        if (m_indexDigest == digest)
            return;
        try {
            root = XmlNode::parse(content.data(), content.size());
            damaged = root && root->name != "POLICY-CACHE";
        } catch (const GException&) {
            damaged = true;
        }
    }
    if (damaged) {
        // Rewriting it from memory would lose every entry: it goes aside,
        // and the files its entries named become orphans.
        GString aside = cacheFile(kDamagedIndexFileName);
        if (!locked || std::rename(indexFile.data(), aside.data()) != 0)
            GTHROW("the policy cache index " + indexFile + " is damaged and cannot be kept aside: "
                + (locked ? std::strerror(errno) : "the cache is not locked"));
        warn("the policy cache index " + indexFile + " was damaged; it is kept as " + aside + " and the cache starts over");
        return;
    }
    if (!root)
        return;
    for (const XmlNode::Pointer& child : root->children) {
        if (child->name != "CACHE-ENTRY" || !child->hasAttribute("URL") || !child->hasAttribute("FILENAME"))
            continue;
        GString url = child->attribute("URL");
        GString fileName = child->attribute("FILENAME");
        // A name from the file never leads outside the cache directory.
        if (fileName.find('/') >= 0 || fileName == "." || fileName == "..")
            continue;
        if (!fileName.isEmpty() && !holdsDocument(fileName))
            continue;
        if (m_dropped.contains({ url, fileName }))
            continue;
        int64_t expiry = child->hasAttribute("EXPIRY") ? decimalValue(child->attribute("EXPIRY")) : 0;
        if (!child->hasAttribute("EXPIRY") || expiry <= loadTime) {
            if (!fileName.isEmpty())
                std::remove(cacheFile(fileName).data());
            continue;
        }
        auto position = m_index.find(url);
        if (!position) {
            m_index[url] = { expiry, fileName };
            continue;
        }
        // An entry of ours whose file a clear took would win a tie, then be
        // dropped for its missing file, losing theirs with it.
        CacheEntry& mine = m_index.valueAt(position);
        if (expiry > mine.expiry || (!mine.fileName.isEmpty() && !holdsDocument(mine.fileName)))
            mine = { expiry, fileName };
    }
    m_indexDigest = digest;
}

std::optional<size_t> PolicyCache::indexFileDigest() const
{
    std::string content;
    if (!GOS::readFile(cacheFile(kIndexFileName), XmlNode::kMaxDocumentSize, content))
        return std::nullopt;
    return std::hash<std::string>()(content);
}

void PolicyCache::saveCacheIndex()
{
    if (m_inMemory)
        return;
    GString directory = Globals::cacheDirectory();
    if (directory.isEmpty())
        GTHROW("cannot write the policy cache index: there is no cache directory");
    std::error_code error;
    std::filesystem::create_directories(directory.data(), error);
    GOS::FileLock lock(cacheFile(kLockFileName));
    GMonitorLock guard(m_lock);
    // An index as this process left it, with nothing learnt since, already
    // holds all it knows: a run saving twice writes and syncs it once.
    if (m_unsaved || !m_indexDigest || indexFileDigest() != m_indexDigest)
        writeCacheIndex(directory);
    reclaimOrphans();
}

void PolicyCache::writeCacheIndex(const GString& directory)
{
    mergeIndexFile(true);
    dropEntriesWithoutFiles();
    // The documents' names reach the disk before the index that names them.
    if (!GOS::syncDirectory(directory))
        GTHROW("cannot write " + cacheFile(kIndexFileName) + ": cannot sync " + directory + ": " + std::strerror(errno));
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
    m_written.clear();
    m_dropped.clear();
    m_unsaved = false;
    m_indexDigest = indexFileDigest();
}

// An entry is written only while its file is there; a file this process
// wrote reaches the disk first.
void PolicyCache::dropEntriesWithoutFiles()
{
    std::vector<GString> gone;
    for (const auto& entry : m_index) {
        const GString& fileName = entry.value.fileName;
        if (fileName.isEmpty())
            continue;
        bool kept = m_written.contains(fileName) ? GOS::syncFile(cacheFile(fileName)) : holdsDocument(fileName);
        if (!kept)
            gone.push_back(entry.key);
    }
    for (const GString& url : gone)
        removeEntry(url, false);
}

// Files of runs that were killed, lost their entries to fresher ones or
// were cleared away. Only an old one is deleted: a run that has not saved
// yet may be about to name a young one.
void PolicyCache::reclaimOrphans()
{
    std::set<std::string> named;
    for (const auto& entry : m_index)
        named.insert(entry.value.fileName.toStdString());
    time_t cutoff = std::time(nullptr) - kOrphanAge;
    std::error_code error;
    for (const auto& file : std::filesystem::directory_iterator(Globals::cacheDirectory().data(), error)) {
        std::string name = file.path().filename().string();
        struct stat status;
        if (!name.starts_with(kFilePrefix) || named.contains(name) || lstat(file.path().c_str(), &status) != 0)
            continue;
        if (!S_ISDIR(status.st_mode) && status.st_mtime < cutoff)
            std::remove(file.path().c_str());
    }
}

PolicyCache::Cleared PolicyCache::clearCache()
{
    GString directory = Globals::cacheDirectory();
    GString failure;
    std::optional<GOS::FileLock> lock;
    struct stat status;
    // stat, not lstat: a cache directory that is a link is cleared where it
    // points, never just unlinked.
    if (directory.isEmpty() || stat(directory.data(), &status) != 0) {
        if (!directory.isEmpty() && errno != ENOENT)
            failure = std::strerror(errno);
    } else if (!S_ISDIR(status.st_mode)) {
        failure = "it is not a directory";
    } else {
        try {
            lock.emplace(cacheFile(kLockFileName));
        } catch (const GException& exception) {
            failure = exception.cause();
        }
    }
    GMonitorLock guard(m_lock);
    m_index.removeAll();
    m_written.clear();
    m_dropped.clear();
    m_unsaved = false;
    m_indexDigest.reset();
    m_sites.removeAll();
    m_hints.removeAll();
    m_failures.removeAll();
    m_unreachedUntil.removeAll();
    m_ahead.removeAll();
    if (!failure.isEmpty())
        GTHROW("cannot clear the policy cache " + directory + ": " + failure);
    return lock ? removeCacheFiles(directory) : Cleared();
}

// Everything but the lock, which other processes may be waiting on. The
// index goes last, and only when every other file is gone, so a cache that
// could not be emptied still lists what it holds.
PolicyCache::Cleared PolicyCache::removeCacheFiles(const GString& directory)
{
    namespace fs = std::filesystem;
    Cleared cleared;
    GString failure;
    std::error_code error;
    for (const fs::directory_entry& file : fs::directory_iterator(directory.data(), error)) {
        std::string name = file.path().filename().string();
        if (name == kLockFileName || name == kIndexFileName)
            continue;
        std::error_code removeError;
        fs::remove_all(file.path(), removeError);
        if (removeError && failure.isEmpty())
            failure = GString("cannot remove ") + file.path().c_str() + ": " + removeError.message().c_str();
        else if (!removeError)
            ++(name.starts_with(kFilePrefix) ? cleared.documents : cleared.otherFiles);
    }
    if (error)
        failure = "cannot read " + directory + ": " + error.message().c_str();
    if (failure.isEmpty()) {
        if (std::remove(cacheFile(kIndexFileName).data()) == 0)
            ++cleared.otherFiles;
        else if (errno != ENOENT)
            failure = "cannot remove " + cacheFile(kIndexFileName) + ": " + std::strerror(errno);
    }
    if (!failure.isEmpty())
        GTHROW("cannot clear the policy cache " + directory + ": " + failure);
    return cleared;
}

void PolicyCache::setRuleSetOverride(const std::string& text)
{
    GMonitorLock guard(m_lock);
    m_ruleSetOverride = text;
}

RuleSet::Pointer PolicyCache::preparedRuleSet(const std::string& text)
{
    // Every check evaluates against the same rule set until the user
    // changes it; it is only read, so checks may share it.
    {
        GMonitorLock guard(m_lock);
        if (m_ruleSet && text == m_ruleSetText)
            return m_ruleSet;
    }
    // Parsed without the lock: the cache's other users need not wait.
    XmlNode::Pointer root = XmlNode::parse(text.data(), text.size());
    RuleSet::Pointer ruleSet = root ? RuleSet::Pointer(new RuleSet(root)) : RuleSet::Pointer();
    GMonitorLock guard(m_lock);
    m_ruleSet = ruleSet;
    m_ruleSetText = text;
    return ruleSet;
}

RuleSet::Pointer PolicyCache::activeRuleSet(bool& readable)
{
    // A check's own cache evaluates against the process's rule set,
    // prepared once for every check.
    PolicyCache& owner = m_inMemory ? process() : *this;
    std::string rules;
    {
        GMonitorLock guard(owner.m_lock);
        rules = owner.m_ruleSetOverride;
    }
    readable = !rules.empty() || readActivePreferenceFile(rules);
    return readable ? owner.preparedRuleSet(rules) : RuleSet::Pointer();
}

void PolicyCache::prepareEvaluation()
{
    try {
        bool readable = false;
        activeRuleSet(readable);
        DataSchema::loadBaseSchema();
    } catch (const GException&) {
        // The evaluation meets the same fault and answers for it.
    }
}

PolicyCache::Evaluation PolicyCache::evaluatePolicy(const GURL& policyURL, P3PMatchRecord& record)
{
    record.match = P3PMatchRecord::Unknown;
    if (policyURL.isEmpty())
        return Evaluation::Unavailable;
    record.policyURL = policyURL;
    GString fileURL, fragment;
    GURL::splitFragment(policyURL.text(), fileURL, fragment);
    std::optional<Document> policy = fetch(GURL(fileURL), nullptr, nullptr);
    if (!policy)
        return Evaluation::Unavailable;
    try {
        bool readable = false;
        RuleSet::Pointer ruleSet = activeRuleSet(readable);
        if (!readable)
            return Evaluation::NoRuleSet;
        XmlNode::Pointer document = policy->parsed();
        if (!ruleSet || !document)
            return Evaluation::NoPolicy;
        P3PEvaluator evaluator(*this);
        if (evaluator.evaluateTrees(*ruleSet, document, GURL(fileURL), fragment, record) != P3PEvaluator::Evaluated)
            return Evaluation::NoPolicy;
        return record.match == P3PMatchRecord::Unknown ? Evaluation::NotEvaluated : Evaluation::Evaluated;
    } catch (const GException&) {
        // The evaluator's refusals (not well formed, required fields or
        // extension missing, data references that cannot be resolved) are
        // this answer; a stop met on a schema's fetch is met again at the
        // caller's next checkpoint.
        return Evaluation::NotEvaluated;
    }
}

std::optional<GString> PolicyCache::fetchDocument(const GURL& url)
{
    if (!url.isWeb())
        return std::nullopt;
    return getDocument(url);
}
