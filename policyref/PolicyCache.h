#pragma once

#include "VezizEvuvo/GContainer.h"
#include "VezizEvuvo/GSmartPointer.h"
#include "VezizEvuvo/GString.h"
#include "VezizEvuvo/GThreads.h"
#include "VezizEvuvo/GURL.h"
#include "VezizEvuvo/XmlNode.h"
#include "evaluation/DocumentSource.h"
#include "evaluation/RuleSet.h"
#include "record/P3PMatchRecord.h"
#include "policyref/PolicyReferenceFile.h"
#include "policyref/SharedDownload.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

// Where a downloaded document is kept, and until when. An empty file name
// marks a document whose download failed.
//
// Every process of the user shares the cache directory. A document's file
// is created under a name no one has used ("temp" and 16 random hex digits),
// and only a name this process created is recorded. Loading, merging and
// writing the index, and clearing, hold an exclusive lock on a file in the
// directory; documents are read without it.
struct CacheEntry {
    int64_t expiry { 0 }; // seconds since 1970
    GString fileName;     // inside the cache directory
};

// The process's one store of what it read from the web: the policy
// reference files by site with the hints they gave, and the disk cache of
// reference files, policies and data schemas with its index. Every
// operation holds the one lock for its run, never across a download, so any
// thread may call any operation.
class PolicyCache : public DocumentSource {
public:
    static constexpr int64_t kDefaultLifetime = 86400;
    static constexpr const char* kIndexFileName = "cacheindex.xml";
    static constexpr const char* kDamagedIndexFileName = "cacheindex.xml.damaged";
    static constexpr const char* kLockFileName = "cacheindex.lock";
    // A file no entry names is deleted at a save once it is this old
    // (seconds): a younger one may belong to a run that has not saved yet.
    static constexpr int64_t kOrphanAge = 600;
    // Names tried for one document before it is used for this run only.
    static constexpr int kNameTries = 100;

    // The calling thread's cache: a check's own under a Scope, else the
    // process's.
    static PolicyCache& the();
    // A cache of one check's own, in memory and gone with it: what it learns
    // serves no other check, as pages of other dates judged at once need.
    // Its rule set is the process cache's; it reads and writes no index.
    static std::unique_ptr<PolicyCache> ofOneCheck();
    // The calling thread's Scope cache (null: the process's), for the
    // threads it starts.
    static PolicyCache* scoped();
    // Makes `cache` the calling thread's for as long as it lives; null
    // leaves the enclosing setting.
    class Scope {
    public:
        explicit Scope(PolicyCache* cache);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        PolicyCache* m_enclosing;
    };
    GMonitor& lock() { return m_lock; }

    // Reference files (the in-memory registry).

    // Headers followed from one loaded reference file to the next.
    static constexpr int kMaxHeaderHops = 4;

    // Makes the file at `url` known: fetched (or read from the disk cache)
    // and registered, then the files that its response's P3P header names,
    // hop by hop. True when the file was known or text for it was had and
    // not refused; else `failure` says why.
    bool loadReferenceFile(const GURL& url, GString* failure = nullptr);
    bool isReferenceFileLoaded(const GURL& url);
    // Some reference file of the URL's site is registered.
    bool hasReferenceFiles(const GURL& url);
    // Parses and registers; false when the text is no usable reference file.
    // A file with more patterns than the bound is refused; `refusal` then
    // says so, naming it.
    bool parseReferenceFile(const char* text, size_t length, const GURL& url, GString* refusal = nullptr);
    // The about URL of the first POLICY-REF of the URL's site that covers it
    // for `method`; empty when none. Also gives the covering file's location.
    GURL lookupPolicy(const GURL& url, const GString& method, GURL* reference = nullptr);
    // The about URL of the first POLICY-REF that covers the cookie, among
    // the files of the sites whose host (without port) is the cookie's
    // domain (lower case) or lies under it; empty when none.
    GURL lookupCookiePolicy(const GString& name, const GString& value, const GString& domain, const GString& path);
    // Every registered reference file, site by site.
    std::vector<GSmartPointer<PolicyReferenceFile>> referenceFiles();
    // lookupPolicy, then, while nothing covers the URL, each reference file
    // the hints offer for its site is loaded and asked in turn.
    GURL lookupPolicyThroughHints(const GURL& url, const GString& method);
    // Appends the reference files the hints offer for the URL's site.
    bool hintedReferenceFiles(const GURL& url, std::vector<GURL>& files);
    // The about URL of the first POLICY-REF of the reference file `text`,
    // read from `location`, that covers the URL for `method`, as
    // lookupPolicy would give once the file is registered; the file is not
    // registered, nor are its hints. Empty when none, or when the text is
    // no usable reference file.
    GURL policyNamedIn(const GString& text, const GURL& location, const GURL& url, const GString& method);

    // Documents (the disk cache).

    // The one way to a document's text: the document at `url` (fragment
    // ignored), from the disk cache while fresh, else downloaded and stored.
    // Nothing when it cannot be had; `failure` then says why, naming the URL.
    // Raises "STOP" when a stop interrupts the download. fetchDocument and
    // the reference files and policies of this cache come through it too.
    std::optional<GString> getDocument(const GURL& url, GString* failure = nullptr);
    bool isPolicyFresh(const GString& documentURL);
    // Stores a download (or, without text, its failure) with `expiry`, or
    // the expiry the document gives when 0. False when it is already
    // expired. A download whose file cannot be written is not stored, and a
    // warning says it is used for this run only. Raises nothing.
    bool storeDocument(const GString& documentURL, const std::optional<GString>& text, int64_t expiry);
    // Seconds since 1970; 0 when the document names no expiry, -1 when it
    // cannot be read.
    int64_t computeExpiry(const GString& text);

    // Downloads ahead of the checks (a navigation's prefetch).

    // A claim on the download of one document (fragment ignored), taken
    // when the cache holds no fresh entry for it and no other download of
    // it is under way or waiting to be taken; the claimant then calls
    // fetchAhead. Until the claim is released, a fetch of the document
    // waits for it instead of asking the server.
    class AheadClaim {
    public:
        AheadClaim(PolicyCache& cache, const GURL& url);
        ~AheadClaim() { release(); }
        AheadClaim(const AheadClaim&) = delete;
        AheadClaim& operator=(const AheadClaim&) = delete;
        bool claimed() const { return m_claimed; }
        // Lets the waiting fetches go on: with what fetchAhead kept, else
        // to download the document themselves.
        void release();

    private:
        friend class PolicyCache;
        PolicyCache& m_cache;
        GString m_documentURL;
        bool m_claimed { false };
    };
    // Downloads a claimed document and keeps it as getDocument does (its
    // expiry, a refusal, an answer without it) and gives its text. What
    // the server answered waits, besides, for the first fetch of the
    // document, which takes it as its own download: with its P3P header,
    // and not counted as cached. A download that got no answer is not
    // remembered: that fetch asks again. Raises "STOP" as getDocument does.
    std::optional<GString> fetchAhead(const AheadClaim& claim);
    // The document was downloaded ahead and no fetch has taken it yet: a
    // check that reads it now reads it as downloaded, not as cached.
    bool isFetchedAhead(const GURL& url);

    // Why a document could not be had, as this process last found it.
    struct DocumentFailure {
        GString url;     // without fragment
        GString message; // one line naming the URL and the cause
        // A server answered without a usable document (a status other than
        // 200, a document too large, not XML or expired): the document is
        // absent. Otherwise no server answered (refused, timed out, no such
        // host), which is not kept for the next process.
        bool answered { false };
    };
    // Every document this process could not have, by URL.
    std::vector<DocumentFailure> failures();
    // What the disk cache alone holds for the URL while its entry is fresh;
    // never downloads. An entry whose file cannot be read is dropped.
    std::optional<GString> readCachedDocument(const GString& documentURL);
    // The full path of a document's cached file; empty when not cached.
    GString cachedFileName(const GURL& url);
    // Every index entry, in index order.
    std::vector<std::pair<GString, CacheEntry>> entries();

    // Merges the index file into memory: every entry either side holds is
    // kept; of two for one URL, the one that expires later (memory's on a
    // tie), but never memory's when its file is gone (cleared); never an
    // entry this process dropped, nor one whose file is missing. A damaged index file is moved aside to kDamagedIndexFileName
    // with a warning, and the cache starts over.
    void loadCacheIndex();
    // Under the directory's lock: merges the file again, syncs the documents
    // this process wrote and the directory, writes the whole index, then
    // deletes the orphans ("temp" files no entry names, kOrphanAge old).
    // Raises GException when the index cannot be written.
    void saveCacheIndex();
    // What clearCache removed from the cache directory.
    struct Cleared {
        int documents { 0 };
        int otherFiles { 0 };
    };
    // Forgets everything: the index, the cached files and the registries.
    // Empties the cache directory, or the one a link in its place points
    // to, of everything but its lock file. Raises "cannot clear the policy
    // cache DIR: CAUSE" when anything stayed; the index then stays too.
    Cleared clearCache();
    // What the user should be told about the cache since the last call: a
    // damaged index kept aside, a download that could not be kept.
    std::vector<GString> takeWarnings();

    // How an evaluation of a policy ended.
    enum class Evaluation {
        Evaluated,    // the record holds the verdict and its mismatches
        Unavailable,  // the policy's document cannot be had
        NoPolicy,     // the document holds no POLICY of that name, or the rule set no rule
        NoRuleSet,    // the active preference file cannot be read
        NotEvaluated, // the policy was had but fails validation: never a match
    };
    // Evaluates the policy at `policyURL` against the active rule set into
    // `record`, whose match stays Unknown unless Evaluated. Raises "STOP"
    // when a stop interrupts the policy's download.
    Evaluation evaluatePolicy(const GURL& policyURL, P3PMatchRecord& record);

    // Evaluates against this rule set's text instead of the active
    // preference file from now on (a command's --prefs); empty: the active
    // file again.
    void setRuleSetOverride(const std::string& text);
    // Reads and prepares what every evaluation needs (the rule set, the
    // base data schema), so that a thread with time to wait, as while a
    // page loads, takes that work off the check's way.
    void prepareEvaluation();

    // getDocument for the evaluator's schemas, http and https documents
    // only: a web document never makes the system read a local file.
    std::optional<GString> fetchDocument(const GURL& url) override;

    // Test hook: the clock, in seconds since 1970.
    void TEST_setClock(int64_t (*now)());
    // Test hook: the 64 bits of each new file name; null for random ones.
    void TEST_setNameSource(uint64_t (*source)());

private:
    struct Site {
        GMap<GString, GSmartPointer<PolicyReferenceFile>> files; // by location
    };

    PolicyCache() = default;
    static PolicyCache& process();
    void followHeaderChain(const GURL& first, GString p3pHeader);
    int64_t now() const;
    GString cacheFile(const GString& fileName) const;
    void removeEntry(const GString& documentURL, bool deleteFile);
    // A document's text, and its tree when a download was parsed already:
    // each document fetched is parsed once.
    struct Document {
        GString text;
        XmlNode::Pointer tree;
        // The tree, or the text parsed now; raises like XmlNode::parse.
        XmlNode::Pointer parsed() const;
    };
    // getDocument, with the tree of a document downloaded now and, unless
    // null, the P3P header of its response in `p3pHeader`.
    std::optional<Document> fetch(const GURL& url, GString* p3pHeader, GString* failure);
    // One download, kept by the cache's rules; a failure with an answer is
    // remembered, one without is left to the caller.
    struct Downloaded {
        std::optional<Document> document;
        GString failure;   // why there is no document
        bool answered { false };
        int64_t expiry { 0 };
        GString p3pHeader;
    };
    Downloaded download(const GString& documentURL);
    // What a prefetch downloaded of the document, once its download has
    // ended (waited for under the calling thread's stop and deadline: at the
    // deadline, no answer); nothing when no prefetch has it, or its document
    // has expired since.
    std::optional<Downloaded> takeAhead(const GString& documentURL);
    // Downloads made ahead of the checks, until a fetch takes them.
    struct Ahead {
        std::shared_ptr<SharedDownload> download;
        std::optional<Downloaded> outcome; // none while under way
        uint64_t sequence { 0 };           // from its release on, its order
    };
    // The most ended downloads kept for fetches that have not come: those
    // of navigations that went elsewhere.
    static constexpr int kMaxKeptAhead = 64;
    void releaseAhead(const GString& documentURL);
    // REQUIRES m_lock.
    void boundKeptAhead();
    bool registerReferenceFile(const Document& document, const GURL& url, GString* refusal = nullptr);
    // computeExpiry, with what makes a document unusable in `refusal`;
    // keeps the tree it parsed in the document.
    int64_t readExpiry(Document& document, GString& refusal);
    // A download that failed: remembered, and its cause kept for the
    // message of the next try.
    void noteFailure(const GString& documentURL, const GString& message, bool answered);
    // The failure of a document whose server did not answer, while it is
    // not asked for again.
    std::optional<GString> unreachedFailure(const GString& documentURL);
    // Why the index marks a document as unavailable.
    GString rememberedFailure(const GString& documentURL);
    bool holdsDocument(const GString& fileName) const;
    // The name of a new file holding `content`; empty, with a warning, when
    // none could be written.
    GString keepDocument(const GString& documentURL, std::string_view content);
    void warn(const GString& message);
    // These four require the directory's lock.
    void mergeIndexFile(bool locked);
    void writeCacheIndex(const GString& directory);
    std::optional<size_t> indexFileDigest() const;
    void dropEntriesWithoutFiles();
    void reclaimOrphans();
    Cleared removeCacheFiles(const GString& directory);
    // The rule set for the active preference file's text, ready to run.
    RuleSet::Pointer preparedRuleSet(const std::string& text);
    // The rule set evaluations run now; `readable` false when the active
    // preference file cannot be read.
    RuleSet::Pointer activeRuleSet(bool& readable);

    GMonitor m_lock;
    GMap<GString, Site> m_sites;             // by site root
    GStringMap m_hints;                      // scope pattern -> path
    GMap<GString, CacheEntry> m_index;       // by document URL
    // By document URL, guarded by m_lock. A negative index entry says only
    // that a document is absent; this says why. A server that did not
    // answer is asked again after `m_unreachedUntil`, not before, and only
    // this process remembers it.
    GMap<GString, DocumentFailure> m_failures;
    GMap<GString, int64_t> m_unreachedUntil;
    // Since the last save, guarded by m_lock: the files this process wrote,
    // and the entries (URL, file) it dropped, which a merge must not bring
    // back.
    std::set<GString> m_written;
    std::set<std::pair<GString, GString>> m_dropped;
    // Guarded by m_lock: entries changed since the last save, and a digest
    // of the index file as this process last merged or wrote it.
    bool m_unsaved { false };
    std::optional<size_t> m_indexDigest;
    std::vector<GString> m_warnings;         // guarded by m_lock
    GMap<GString, Ahead> m_ahead;            // by document URL, guarded by m_lock
    uint64_t m_aheadSequence { 0 };          // guarded by m_lock
    int64_t (*m_clock)() { nullptr };
    uint64_t (*m_nameSource)() { nullptr };
    std::string m_ruleSetOverride;           // guarded by m_lock
    std::string m_ruleSetText;               // guarded by m_lock
    RuleSet::Pointer m_ruleSet;              // guarded by m_lock; read-only
    // A check's own cache keeps its documents here, by file name, and
    // nothing on disk.
    bool m_inMemory { false };
    GMap<GString, GString> m_texts;          // guarded by m_lock
    uint64_t m_textsNamed { 0 };             // guarded by m_lock

};
