#include "hosts/cli/ArchiveCommand.h"

#include "VezizEvuvo/GException.h"
#include "VezizEvuvo/GOS.h"
#include "archive/ArchiveHttpClient.h"
#include "archive/ArchiveReader.h"
#include "archive/ArchiveWriter.h"
#include "globals/Globals.h"
#include "hosts/cli/ArchiveLine.h"
#include "hosts/cli/ArchiveSource.h"
#include "hosts/cli/CheckCommand.h"
#include "hosts/cli/Interruption.h"
#include "hosts/cli/OrderedLines.h"
#include "hosts/cli/CommandArguments.h"
#include "hosts/cli/Printable.h"
#include "hosts/cli/ResumeFile.h"
#include "hosts/cli/Shard.h"
#include "json/Json.h"
#include "json/JsonReader.h"
#include "hosts/common/LoadedHeaders.h"
#include "hosts/common/StartSystem.h"
#include "fetch/HttpFetch.h"
#include "record/P3PMatchRecord.h"
#include "record/P3PMatchInfo.h"
#include "browser/P3PObject.h"
#include "policyref/PolicyCache.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <algorithm>
#include <functional>
#include <unistd.h>

namespace {

constexpr int64_t kDay = 86400;

// The network of the process's checks, made at start-up (archiveLayer).
struct ArchiveNetwork {
    CaptureIndex index;
    std::unique_ptr<ArchiveHttpClient> client;
};

ArchiveNetwork& archiveNetwork()
{
    static ArchiveNetwork network;
    return network;
}

// A page is what a browser would show: an HTML document that came with 200.
bool isPage(const ArchiveRecord& record)
{
    if (record.status != 200)
        return false;
    std::string type;
    for (char c : record.contentType.substr(0, record.contentType.find(';')))
        type += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    while (!type.empty() && type.back() == ' ')
        type.pop_back();
    return type == "text/html" || type == "application/xhtml+xml";
}

// What the run keeps of a capture that is no page: a body only when it may
// be an XML document (reference files, policies, schemas); what else a
// check fetches needs only its status and headers.
ArchiveRecord asDocument(ArchiveRecord record)
{
    size_t first = record.body.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
    if (record.status != 200 || first == std::string::npos || record.body[first] != '<')
        record.body.clear();
    return record;
}

// The process's policy cache (the run's checks each have their own) still
// loads and saves an index as windows open and close: in a directory of its
// own that goes with the run, so a user's cache never meets a capture.
class OwnCacheDirectory {
public:
    OwnCacheDirectory()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/pellucin-archive-XXXXXX";
        if (!mkdtemp(pattern.data()))
            GTHROW("cannot make a cache directory " + pattern + ": " + std::strerror(errno));
        m_path = pattern;
        Globals::setCacheDirectory(GString(m_path));
    }
    ~OwnCacheDirectory()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }

private:
    std::string m_path;
};

// Each capture of the file; damaged records and revisits passed over are
// told on stderr.
void readArchive(const std::string& name, ArchiveSource& source, RevisitTable& revisits, const std::function<void(ArchiveRecord&)>& each)
{
    ArchiveReader reader(source.reader(), &revisits);
    reader.onDamage([&](uint64_t offset, const std::string& cause) {
        std::fprintf(stderr, "pellucin: %s: a damaged record at offset %llu is passed over: %s\n", printable(name).c_str(),
            static_cast<unsigned long long>(offset), printable(std::string_view(cause)).c_str());
    });
    while (std::optional<ArchiveRecord> record = reader.next())
        each(*record);
    const ArchiveReader::Counts& counts = reader.counts();
    if (counts.unknownRevisits || counts.unresolvedRevisits)
        std::fprintf(stderr, "pellucin: %s: revisit records passed over: %llu of another profile, %llu whose original is not at hand\n",
            printable(name).c_str(), static_cast<unsigned long long>(counts.unknownRevisits),
            static_cast<unsigned long long>(counts.unresolvedRevisits));
}

void readArchive(const std::string& name, RevisitTable& revisits, const std::function<void(ArchiveRecord&)>& each,
    ArchiveSource::Waiting waiting = {})
{
    readArchive(name, *ArchiveSource::open(name, std::move(waiting)), revisits, each);
}

// A record a CDXJ line names: "SURT TIMESTAMP {JSON}", the JSON with
// "filename", "offset" and "length" (numbers or their digits).
struct IndexedRecord {
    std::string filename;
    uint64_t offset { 0 };
    uint64_t length { 0 };
};

std::optional<IndexedRecord> indexedRecord(std::string_view line)
{
    size_t brace = line.find('{');
    std::string error;
    std::optional<JsonValue> fields = brace == std::string_view::npos ? std::nullopt : parseJson(line.substr(brace), error);
    if (!fields)
        return std::nullopt;
    auto number = [&](const char* name) -> std::optional<uint64_t> {
        const JsonValue* value = fields->member(name);
        if (value && value->isString() && !value->text.empty() && value->text.size() < 19
            && value->text.find_first_not_of("0123456789") == std::string::npos)
            return std::stoull(value->text);
        if (value && value->type == JsonValue::Type::Number && value->number >= 0 && value->number < 1e18)
            return static_cast<uint64_t>(value->number);
        return std::nullopt;
    };
    const JsonValue* filename = fields->member("filename");
    std::optional<uint64_t> offset = number("offset");
    std::optional<uint64_t> length = number("length");
    if (!filename || !filename->isString() || filename->text.empty() || !offset || !length || *length == 0)
        return std::nullopt;
    return IndexedRecord { filename->text, *offset, *length };
}

// Each record the CDXJ file names, from `base` (a directory or a URL).
void readIndexed(const std::string& cdx, const std::string& base, RevisitTable& revisits, const std::function<void(ArchiveRecord&)>& each)
{
    std::string pending;
    long number = 0;
    auto readLine = [&](std::string_view line) {
        ++number;
        if (line.empty() || line[0] == '#')
            return;
        std::optional<IndexedRecord> record = indexedRecord(line);
        if (!record) {
            std::fprintf(stderr, "pellucin: %s:%ld: no CDXJ line with filename, offset and length; passed over\n", printable(cdx).c_str(), number);
            return;
        }
        std::string name = base + "/" + record->filename;
        try {
            readArchive(name, *ArchiveSource::open(name, record->offset, record->length), revisits, each);
        } catch (const GException& exception) {
            std::fprintf(stderr, "pellucin: %s:%ld: %s\n", printable(cdx).c_str(), number, printable(std::string_view(exception.cause())).c_str());
        }
    };
    GOS::readBlocks(GString(cdx), [&](std::string_view block) {
        pending += block;
        size_t start = 0;
        for (size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1)
            readLine(std::string_view(pending).substr(start, end - start));
        pending.erase(0, start);
    });
    if (!pending.empty())
        readLine(pending);
}

class ArchiveRun {
public:
    ArchiveRun(const CommandLine& line, int64_t maxSkew)
        : m_json(line.flag("json")), m_jobs(jobsOption(line, 1)), m_maxSkew(maxSkew), m_index(archiveNetwork().index),
          m_client(*archiveNetwork().client)
    {
        if (line.hasOption("resume"))
            m_resumed = std::make_unique<ResumeFile>(line.option("resume"));
    }

    // Every capture of the file that is no page, for the pages of any file;
    // and pages, whose frames they may be, up to a bound.
    void readDocuments(const std::string& name)
    {
        read(name, [&](ArchiveRecord& record) { keepDocument(record, name); });
    }

    // The records a CDXJ file names, as documents.
    void readIndexedDocuments(const std::string& cdx, const std::string& base)
    {
        readIndexed(cdx, base, m_revisits, [&](ArchiveRecord& record) { keepDocument(record, cdx); });
    }

    void keepDocument(ArchiveRecord& record, const std::string& name)
    {
        if (!isPage(record))
            m_index.add(asDocument(std::move(record)));
        else if (m_framesKept + record.body.size() <= kMaxFrameBytes) {
            m_framesKept += record.body.size();
            m_index.add(std::move(record));
        } else if (!m_framesFull) {
            m_framesFull = true;
            std::fprintf(stderr, "pellucin: %s: past %zu MiB of pages, later pages are not kept as frames of others\n",
                printable(name).c_str(), kMaxFrameBytes >> 20);
        }
    }

    // Judges the files' pages, --jobs at once, their lines in the order
    // read; a file read only now gives its documents too.
    void judgeEach(const std::vector<std::string>& files)
    {
        // What the process learnt (the cookie history) is kept once, at
        // the end, not as each page's window closes.
        P3PObject::ProcessHold hold;
        OrderedLines lines(
            m_jobs,
            [&](const OrderedLines::Line& line) {
                writeBatchLine(line.text, m_resumed.get());
                m_pages++;
                m_failed += line.checked ? 0 : 1;
            },
            [this] { tend(); });
        for (const std::string& name : files) {
            read(name, [&](ArchiveRecord& record) {
                if (!isPage(record))
                    m_index.add(asDocument(std::move(record)));
                else
                    judge(lines, record, name);
            });
        }
        lines.finish();
    }

    size_t pages() const { return m_pages; }
    size_t failed() const { return m_failed; }

private:
    template <typename Each>
    void read(const std::string& name, Each each)
    {
        readArchive(
            name, m_revisits,
            [&](ArchiveRecord& record) {
                tend();
                each(record);
            },
            [this] { tend(); });
    }

    void tend()
    {
        if (m_interruption.signal())
            endInterrupted();
    }

    void judge(OrderedLines& lines, ArchiveRecord& record, const std::string& file)
    {
        std::optional<GURL> url = GURL::tryParse(GString(record.uri));
        if (!url || !url->isWeb() || (m_resumed && m_resumed->answered(url->text().view(), ArchiveWriter::isoDate(record.date))))
            return;
        // The page sees what was read before it, whenever its check runs.
        uint64_t before = m_index.added();
        auto page = std::make_shared<const ArchiveRecord>(std::move(record));
        lines.add([this, url = *url, page, before, file] { return judged(url, page, before, file); });
    }

    // On a worker: the check has a network, URL cache and policy cache of
    // its own, so nothing learnt for a page of another date stands in for
    // this one's.
    OrderedLines::Line judged(const GURL& url, const CaptureIndex::Capture& page, uint64_t before, const std::string& file)
    {
        ArchiveHttpClient client(m_index, m_client);
        client.setMaxSkew(m_maxSkew);
        client.servePage(page, before);
        LoadedHeaders headers;
        std::unique_ptr<PolicyCache> cache = PolicyCache::ofOneCheck();
        HttpFetch::NetworkScope network({ &client, &headers });
        PolicyCache::Scope cacheScope(cache.get());
        HttpFetch::ClockScope clock(page->date);
        try {
            PageCheckOutcome outcome = checkURL(url, client, headers, false);
            return { m_json ? archiveLine(url, outcome, *page, file, client.takeUsed()) : wordsLine(url, *page, outcome), true };
        } catch (const GException& exception) {
            return { failedLine(url.text().toStdString(), *page, exception.cause()), false };
        }
    }

    std::string wordsLine(const GURL& url, const ArchiveRecord& page, const PageCheckOutcome& outcome)
    {
        P3PMatchRecord record = outcome.store->mainRecord();
        return printable(url.text()) + "  " + ArchiveWriter::isoDate(page.date) + "  " + verdictOf(outcome) + "  "
            + (record.policyURL.isEmpty() ? "-" : printable(record.policyURL.text()));
    }

    std::string failedLine(const std::string& url, const ArchiveRecord& page, const std::string& cause)
    {
        if (!m_json)
            return printable(url) + "  " + ArchiveWriter::isoDate(page.date) + "  error  " + printable(std::string_view(cause));
        JsonWriter writer;
        writer.beginObject().key("url").value(url).key("captured").value(ArchiveWriter::isoDate(page.date)).key("error").value(cause).endObject();
        return writer.text();
    }

    [[noreturn]] void endInterrupted()
    {
        int signal = m_interruption.signal();
        std::fprintf(stderr, "pellucin: stopped by %s after %zu pages\n", signal == SIGINT ? "SIGINT" : "SIGTERM", m_pages);
        std::fflush(nullptr);
        _exit(128 + signal);
    }

    bool m_json;
    int m_jobs;
    int64_t m_maxSkew;
    // The pages kept as frames of other pages, in bytes.
    static constexpr size_t kMaxFrameBytes = 256u << 20;
    size_t m_framesKept { 0 };
    bool m_framesFull { false };
    CaptureIndex& m_index;
    RevisitTable m_revisits;
    // The process's network, which reads dates for each check's own.
    ArchiveHttpClient& m_client;
    std::unique_ptr<ResumeFile> m_resumed;
    Interruption m_interruption;
    size_t m_pages { 0 };
    size_t m_failed { 0 };
};

int64_t maxSkewOption(const CommandLine& line)
{
    if (!line.hasOption("max-skew"))
        return ArchiveHttpClient::kDefaultMaxSkew;
    std::string text = line.option("max-skew");
    char* end = nullptr;
    long days = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end || days < 0 || days > 36500)
        throw UsageError { "--max-skew takes a number of days from 0 to 36500" };
    return days * kDay;
}

// The files given and listed, this shard's part of them.
std::vector<std::string> archiveFiles(const CommandLine& line, const std::vector<std::string>& words)
{
    std::vector<BatchInput> given;
    for (const std::string& argument : words)
        given.push_back({ argument, 0 });
    if (line.hasOption("from")) {
        std::vector<BatchInput> listed = listFileLines(line.option("from"));
        given.insert(given.end(), listed.begin(), listed.end());
    }
    if (given.empty())
        throw UsageError { "archive takes a WARC or ARC file, several, or --from LIST" };
    std::optional<Shard> shard = shardOption(line);
    std::vector<std::string> files;
    for (const BatchInput& input : given) {
        if (!shard || shard->holds(input.text))
            files.push_back(input.text);
    }
    return files;
}

}

namespace {

constexpr std::string_view kP3PNamespace = "http://www.w3.org/2002/01/P3Pv1";

// What a check of any page may fetch for its policy: every capture of a
// well-known location (a 404 or a redirect is an answer too), and any XML
// document in the P3P namespace (reference files, policies, data schemas).
bool isP3PDocument(const ArchiveRecord& record)
{
    std::optional<GURL> url = GURL::tryParse(GString(record.uri));
    if (url && url->isWeb() && url->siteRoot().join("/w3c/p3p.xml").text() == url->withoutFragment())
        return true;
    size_t first = record.body.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
    if (first == std::string::npos || record.body[first] != '<')
        return false;
    // Most of a crawl is searched here: a searcher that skips ahead by the
    // name's length.
    static const std::boyer_moore_horspool_searcher namespaceName(kP3PNamespace.begin(), kP3PNamespace.end());
    return std::search(record.body.begin(), record.body.end(), namespaceName) != record.body.end();
}

// archive extract FILE... -o OUT: the P3P documents of the files, in one
// pass, into one WARC file of gzip members.
int runExtract(const CommandLine& line)
{
    std::string output;
    std::vector<std::string> words = positionalWithoutOutput(line, output);
    words.erase(words.begin());
    if (output.empty())
        throw UsageError { "archive extract writes its WARC file where -o FILE says" };
    std::vector<std::string> files = archiveFiles(line, words);
    RevisitTable revisits;
    uint64_t captures = 0;
    uint64_t written = 0;
    GOS::writeUserFile(GString(output), [&](const GString& fileName) {
        FILE* file = std::fopen(fileName.data(), "wb");
        if (!file)
            GTHROW("cannot write " + output + ": " + std::strerror(errno));
        ArchiveWriter writer([&](std::string_view bytes) {
            if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
                GTHROW("cannot write " + output + ": " + std::strerror(errno));
        });
        try {
            for (const std::string& name : files) {
                readArchive(name, revisits, [&](ArchiveRecord& record) {
                    captures++;
                    if (isP3PDocument(record)) {
                        writer.write(record);
                        written++;
                    }
                });
            }
        } catch (...) {
            std::fclose(file);
            throw;
        }
        return std::fclose(file) == 0;
    });
    std::printf("%llu P3P documents of %llu captures written to %s\n", static_cast<unsigned long long>(written),
        static_cast<unsigned long long>(captures), printable(output).c_str());
    return 0;
}

}

HttpClient* archiveLayer(HttpClient& client)
{
    archiveNetwork().client = std::make_unique<ArchiveHttpClient>(archiveNetwork().index, client);
    return archiveNetwork().client.get();
}

int runArchiveCommand(const CommandLine& line)
{
    line.requireKnownFlags({ "json" });
    if (!line.positional().empty() && line.positional()[0] == "extract")
        return runExtract(line);
    if (line.hasOption("resume") && !line.flag("json"))
        throw UsageError { "--resume carries on the JSON lines of a run: it goes with --json" };
    int64_t maxSkew = maxSkewOption(line);
    std::vector<std::string> files = archiveFiles(line, line.positional());
    useRuleSetOption(line);
    if (line.hasOption("timeout"))
        HttpFetch::setTimeLimit(timeoutSeconds(line));
    OwnCacheDirectory cache;
    archiveNetwork().client->setMaxSkew(maxSkew);
    ArchiveRun run(line, maxSkew);
    // Every document first, so that a page sees the captures of every file
    // whatever the order of the files.
    for (const std::string& documents : line.values("documents"))
        run.readDocuments(documents);
    for (const std::string& cdx : line.values("cdx")) {
        std::string directory = std::filesystem::path(cdx).parent_path().string();
        run.readIndexedDocuments(cdx, line.hasOption("cdx-base") ? line.option("cdx-base") : directory.empty() ? "." : directory);
    }
    for (const std::string& file : files) {
        if (ArchiveSource::rereadable(file))
            run.readDocuments(file);
    }
    run.judgeEach(files);
    if (run.failed() == 0)
        return 0;
    std::fprintf(stderr, "pellucin: %zu of %zu pages could not be checked; their lines say why\n", run.failed(), run.pages());
    return 1;
}
