// The disk cache as many processes share it: file names, the index file
// kept readable, orphans, files that cannot be read, links.
#include "tests/policyref/PolicyCacheFixture.h"

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

int64_t fixedNow = 1800000000;
int64_t fixedClock() { return fixedNow; }

uint64_t nextName = 0;
// Names from a space of eight, counting up: planting them all takes every
// name the cache could try, as 65,536 files did when names were 16 bits.
constexpr uint64_t kNames = 8;
uint64_t fewNames() { return nextName++ % kNames; }

std::string policyWithExpiry(const std::string& expiry)
{
    return "<POLICIES xmlns=\"http://www.w3.org/2002/01/P3Pv1\">" + expiry + "<POLICY name=\"p\"/></POLICIES>";
}

std::string nameFor(uint64_t bits)
{
    char name[32];
    std::snprintf(name, sizeof name, "temp%016llx", static_cast<unsigned long long>(bits));
    return name;
}

void makeOld(const std::string& path)
{
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::minutes(11));
}

}

// Another process took the name this one tries first: the document goes
// under the next name, and the other file is left alone. When every name is
// taken, the download still serves this run, uncached, and is never recorded
// as unavailable.
TEST_F(PolicyCacheTest, NamesAreNeverSharedAndRunningOutKeepsTheDownloadForThisRun)
{
    cache().TEST_setClock(fixedClock);
    nextName = 0;
    cache().TEST_setNameSource(fewNames);
    fs::create_directories(directory.file("cache"));
    writeWholeFile(cacheFile(nameFor(0).c_str()), "theirs");
    fs::create_symlink(directory.file("outside"), cacheFile(nameFor(1).c_str()));
    ASSERT_TRUE(cache().storeDocument("http://a.example/mine.xml", GString("<POLICY/>"), fixedNow + 100));
    EXPECT_EQ(readWholeFile(cacheFile(nameFor(0).c_str())), "theirs");
    EXPECT_FALSE(fs::exists(directory.file("outside"))) << "nothing is created through a link";
    EXPECT_EQ(cache().cachedFileName(GURL("http://a.example/mine.xml")), GString(cacheFile(nameFor(2).c_str())));
    EXPECT_EQ(*cache().readCachedDocument("http://a.example/mine.xml"), GString("<POLICY/>"));

    for (uint64_t bits = 3; bits < kNames; ++bits)
        close(open(cacheFile(nameFor(bits).c_str()).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    std::string policy = web.site("shop.example") + "/policy.xml";
    web.serve(policy, policyWithExpiry(""));
    for (int run = 1; run <= 2; ++run) {
        GString failure;
        std::optional<GString> text = cache().getDocument(GURL(GString(policy)), &failure);
        ASSERT_TRUE(text) << failure.data();
        EXPECT_EQ(*text, GString(policyWithExpiry("")));
        EXPECT_EQ(web.requests(policy), run) << "not cached, and not remembered as unavailable";
        EXPECT_FALSE(cache().isPolicyFresh(GString(policy)));
    }
    std::vector<GString> warnings = cache().takeWarnings();
    ASSERT_EQ(warnings.size(), 1u) << "one warning a URL";
    EXPECT_EQ(warnings[0], GString("cannot keep " + policy + " in the policy cache: no free file name in " + directory.file("cache")
                               + " after 100 tries; it is used for this run only"));
}

// A save merges under the lock: every entry either side holds survives, the
// one that expires later wins, and the files the written index does not
// name are deleted once they are old.
TEST_F(PolicyCacheTest, SavingMergesByFreshnessAndReclaimsOldOrphans)
{
    cache().TEST_setClock(fixedClock);
    fs::create_directories(directory.file("cache"));
    for (const char* name : { "tempTheirs", "tempStale", "tempOlder", "tempOrphan", "tempYoung" })
        writeWholeFile(cacheFile(name), name);
    cache().storeDocument("http://a.example/both-mine-fresher.xml", GString("mine"), fixedNow + 900);
    cache().storeDocument("http://a.example/both-theirs-fresher.xml", GString("mine"), fixedNow + 100);
    writeWholeFile(cacheFile("cacheindex.xml"),
        "<POLICY-CACHE>"
        "<CACHE-ENTRY FILENAME=\"tempTheirs\" EXPIRY=\"1800000500\" URL=\"http://a.example/theirs.xml\"/>"
        "<CACHE-ENTRY FILENAME=\"tempStale\" EXPIRY=\"1800000500\" URL=\"http://a.example/both-mine-fresher.xml\"/>"
        "<CACHE-ENTRY FILENAME=\"tempOlder\" EXPIRY=\"1800000500\" URL=\"http://a.example/both-theirs-fresher.xml\"/>"
        "</POLICY-CACHE>");
    for (const char* name : { "tempTheirs", "tempStale", "tempOlder", "tempOrphan" })
        makeOld(cacheFile(name));
    GString mine = cache().cachedFileName(GURL("http://a.example/both-mine-fresher.xml"));
    cache().saveCacheIndex();

    std::map<std::string, std::string> saved = cacheIndexEntries(cacheFile("cacheindex.xml"));
    EXPECT_EQ(saved.size(), 3u);
    EXPECT_EQ(saved["http://a.example/theirs.xml"], "tempTheirs");
    EXPECT_EQ(directory.file("cache") + "/" + saved["http://a.example/both-mine-fresher.xml"], mine.toStdString());
    EXPECT_EQ(saved["http://a.example/both-theirs-fresher.xml"], "tempOlder");
    for (const auto& [name, kept] : std::map<std::string, bool> {
             { "tempTheirs", true }, { "tempOlder", true }, { "tempYoung", true }, { "tempStale", false }, { "tempOrphan", false } })
        EXPECT_EQ(fs::exists(cacheFile(name.c_str())), kept) << name;
    EXPECT_EQ(readWholeFile(cacheFile("tempOlder")), "tempOlder") << "the fresher entry's file";
}

// An index expat rejects is never rewritten empty: it goes aside (replacing
// an older copy) with a warning, the cache starts over, and the files it

// A run saves when a check ends and again when it quits: with nothing
// learnt in between, the second save rewrites and syncs nothing. Each
// rewrite gives the index a new inode.
TEST_F(PolicyCacheTest, ASaveWithNothingNewLeavesTheIndexAlone)
{
    cache().TEST_setClock(fixedClock);
    auto inode = [&] {
        struct stat status {};
        return stat(cacheFile("cacheindex.xml").c_str(), &status) == 0 ? status.st_ino : 0;
    };
    cache().storeDocument("http://a.example/p.xml", GString("<POLICY/>"), fixedNow + 100);
    cache().saveCacheIndex();
    ino_t written = inode();
    ASSERT_NE(written, 0u);
    cache().loadCacheIndex();
    cache().saveCacheIndex();
    EXPECT_EQ(inode(), written) << "nothing new was rewritten";

    cache().storeDocument("http://a.example/q.xml", GString("<POLICY/>"), fixedNow + 100);
    cache().saveCacheIndex();
    EXPECT_NE(inode(), written) << "a new document is saved";
    EXPECT_EQ(cacheIndexEntries(cacheFile("cacheindex.xml")).size(), 2u);

    // Another process's index, though this one learnt nothing, is merged.
    writeWholeFile(cacheFile("tempTheirs"), "theirs");
    writeWholeFile(cacheFile("cacheindex.xml"),
        "<POLICY-CACHE><CACHE-ENTRY FILENAME=\"tempTheirs\" EXPIRY=\"1800000500\" URL=\"http://b.example/p.xml\"/></POLICY-CACHE>");
    cache().saveCacheIndex();
    EXPECT_EQ(cacheIndexEntries(cacheFile("cacheindex.xml")).size(), 3u);
}

// Another process clears the cache, then downloads a document this process
// held from before the clear and saves. This process's entry, whose file
// the clear took, never beats theirs, whatever its expiry: their download
// stays in the index.
TEST_F(PolicyCacheTest, AnEntryWhoseFileWasClearedGivesWayAtTheMerge)
{
    cache().TEST_setClock(fixedClock);
    for (int64_t mine : { fixedNow + 500, fixedNow + 900 }) {
        cache().clearCache();
        cache().storeDocument("http://a.example/p.xml", GString("mine"), mine);
        cache().saveCacheIndex();
        ASSERT_TRUE(fs::remove(cache().cachedFileName(GURL("http://a.example/p.xml")).data()));
        fs::remove(cacheFile("cacheindex.xml"));
        writeWholeFile(cacheFile("tempTheirs"), "theirs");
        writeWholeFile(cacheFile("cacheindex.xml"),
            "<POLICY-CACHE><CACHE-ENTRY FILENAME=\"tempTheirs\" EXPIRY=\"1800000500\" URL=\"http://a.example/p.xml\"/></POLICY-CACHE>");
        cache().saveCacheIndex();
        EXPECT_EQ(cacheIndexEntries(cacheFile("cacheindex.xml"))["http://a.example/p.xml"], "tempTheirs") << "mine expiring at " << mine;
    }
}
// named are reclaimed once old.
TEST_F(PolicyCacheTest, ADamagedIndexIsKeptAside)
{
    cache().TEST_setClock(fixedClock);
    fs::create_directories(directory.file("cache"));
    writeWholeFile(cacheFile("temp1"), "<POLICY/>");
    writeWholeFile(cacheFile("cacheindex.xml.damaged"), "an older one");
    std::string damaged = "<POLICY-CACHE><CACHE-ENTRY FILENAME=\"temp1\" EXPIRY=\"1800000500\" URL=\"http://a.example/\x1b\xff.xml\"/>"
                          "</POLICY-CACHE>";
    writeWholeFile(cacheFile("cacheindex.xml"), damaged);
    cache().loadCacheIndex();
    EXPECT_TRUE(cache().entries().empty());
    EXPECT_EQ(readWholeFile(cacheFile("cacheindex.xml.damaged")), damaged);
    std::string index = directory.file("cache") + "/cacheindex.xml";
    std::vector<GString> warnings = cache().takeWarnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], GString("the policy cache index " + index + " was damaged; it is kept as " + index + ".damaged and the cache starts over"));

    // A foreign root counts as damage too; the save keeps what this process
    // stored.
    cache().storeDocument("http://a.example/mine.xml", GString("<POLICY/>"), fixedNow + 100);
    writeWholeFile(cacheFile("cacheindex.xml"), "<html></html>");
    makeOld(cacheFile("temp1"));
    cache().saveCacheIndex();
    EXPECT_EQ(readWholeFile(cacheFile("cacheindex.xml.damaged")), "<html></html>");
    EXPECT_EQ(cacheIndexEntries(cacheFile("cacheindex.xml")).count("http://a.example/mine.xml"), 1u);
    EXPECT_FALSE(fs::exists(cacheFile("temp1"))) << "named only by the damaged index";
}

// A cached file that cannot be read is dropped and fetched again, never
// reported as unavailable until 1970, and the merge at save does not bring
// its entry back, though the file claims a later expiry than the new entry.
TEST_F(PolicyCacheTest, AFileThatCannotBeReadIsFetchedAgain)
{
    cache().TEST_setClock(fixedClock);
    std::string secret = directory.file("secret.xml");
    writeWholeFile(secret, "<POLICY name=\"secret\"/>");
    std::string policy = web.site("shop.example") + "/p.xml";
    std::string year = policyWithExpiry("<EXPIRY max-age=\"31536000\"/>");
    struct Case {
        const char* name;
        std::function<void(const std::string& file)> spoil;
    } cases[] = {
        { "grown past the document bound", [](const std::string& file) { fs::resize_file(file, 17 * 1024 * 1024); } },
        { "a link to another file", [&](const std::string& file) { fs::remove(file); fs::create_symlink(secret, file); } },
        { "a directory", [](const std::string& file) { fs::remove(file); fs::create_directory(file); } },
    };
    for (const Case& test : cases) {
        cache().clearCache();
        web.serve(policy, year);
        ASSERT_TRUE(get(policy)) << test.name;
        cache().saveCacheIndex();
        std::string spoilt = cache().cachedFileName(GURL(GString(policy))).toStdString();
        test.spoil(spoilt);
        std::optional<WriteProtected> stuck;
        if (fs::is_regular_file(fs::symlink_status(spoilt)))
            stuck.emplace(spoilt); // so the merge, not the file's removal, must keep it out

        web.serve(policy, policyWithExpiry(""));
        GString failure;
        std::optional<GString> text = cache().getDocument(GURL(GString(policy)), &failure);
        ASSERT_TRUE(text) << test.name << ": " << failure.data();
        EXPECT_EQ(*text, GString(policyWithExpiry(""))) << test.name;
        EXPECT_EQ(readWholeFile(secret), "<POLICY name=\"secret\"/>") << test.name;
        cache().saveCacheIndex();
        std::string saved = directory.file("cache") + "/" + cacheIndexEntries(cacheFile("cacheindex.xml"))[policy];
        EXPECT_NE(saved, spoilt) << test.name;
        EXPECT_EQ(readWholeFile(saved), policyWithExpiry("")) << test.name;
    }
}

// A cache directory that is a link is cleared where it points, and the
// clear says what it removed.
TEST_F(PolicyCacheTest, ClearingALinkedCacheEmptiesWhereItPoints)
{
    cache().TEST_setClock(fixedClock);
    std::string real = directory.file("real");
    fs::create_directories(real);
    fs::create_symlink(real, directory.file("linked"));
    Globals::setCacheDirectory(GString(directory.file("linked")));
    cache().storeDocument("http://a.example/1.xml", GString("<POLICY/>"), fixedNow + 100);
    cache().storeDocument("http://a.example/2.xml", GString("<POLICY/>"), fixedNow + 100);
    cache().saveCacheIndex();
    writeWholeFile(real + "/cacheindex.xml.damaged", "old");
    PolicyCache::Cleared cleared = cache().clearCache();
    EXPECT_EQ(cleared.documents, 2);
    EXPECT_EQ(cleared.otherFiles, 2) << "the index and the damaged one";
    EXPECT_TRUE(fs::is_symlink(directory.file("linked")));
    std::vector<std::string> left;
    for (const fs::directory_entry& entry : fs::directory_iterator(real))
        left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<std::string> { "cacheindex.lock" });
    cleared = cache().clearCache();
    EXPECT_EQ(cleared.documents + cleared.otherFiles, 0);

    writeWholeFile(directory.file("file"), "");
    Globals::setCacheDirectory(GString(directory.file("file")));
    try {
        cache().clearCache();
        FAIL() << "a file in the cache's place was cleared";
    } catch (const GException& exception) {
        EXPECT_EQ(std::string(exception.cause()), "cannot clear the policy cache " + directory.file("file") + ": it is not a directory");
    }
    Globals::setCacheDirectory(GString(directory.file("cache")));
}
