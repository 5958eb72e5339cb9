#include "archive/ArchiveWriter.h"
#include "bench/BenchMain.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>
#include <fcntl.h>
#include <unistd.h>

// `pellucin archive` as a user runs it, on archives made here in a temporary
// directory; sizes in MB or pages come from the environment so that `make
// bench` stays short and a closer measure is one variable away:
// PELLUCIN_BENCH_WARC_MB (extract's input, default 256),
// PELLUCIN_BENCH_PAGES (pages judged, default 2000),
// PELLUCIN_BENCH_SMALL_MB and PELLUCIN_BENCH_BIG_MB (the streams whose peak
// memory is compared, default 100 and 300: past the 64 MiB that revisits
// may keep).
namespace {

namespace fs = std::filesystem;

constexpr int kSites = 50;
constexpr int64_t k2006 = 1141214400;

size_t option(const char* name, size_t otherwise)
{
    const char* value = std::getenv(name);
    return value && std::atol(value) > 0 ? static_cast<size_t>(std::atol(value)) : otherwise;
}

const fs::path& directory()
{
    static const fs::path path = [] {
        fs::path made = fs::temp_directory_path() / ("pellucin-bench-archive-" + std::to_string(getpid()));
        fs::create_directories(made);
        std::atexit([] { fs::remove_all(directory()); });
        return made;
    }();
    return path;
}

std::string site(int index)
{
    return "http://site" + std::to_string(index) + ".example";
}

// HTML of about `bytes`, different for each number, as pages of a crawl are.
std::string page(size_t bytes, size_t number)
{
    std::string html = "<html><head><title>Page " + std::to_string(number) + "</title></head><body>";
    for (size_t i = 0; html.size() < bytes; i++)
        html += "<p class=\"c" + std::to_string((i * 7 + number) % 97) + "\">Paragraph " + std::to_string(i * number % 10007)
            + " of a page nobody reads twice, <a href=\"/p" + std::to_string(i) + "\">more</a>.</p>\n";
    return html + "<img src=\"/logo.png\"></body></html>";
}

ArchiveRecord response(const std::string& uri, int64_t date, const std::string& type, std::string body)
{
    ArchiveRecord record;
    record.uri = uri;
    record.date = date;
    record.headers = "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\n";
    record.body = std::move(body);
    return record;
}

// Each site's reference file and a policy that matches the medium level,
// and its logo, captured in 2006.
const fs::path& documents()
{
    static const fs::path path = [] {
        fs::path file = directory() / "documents.warc";
        std::ofstream out(file, std::ios::binary);
        std::ifstream policy(std::string(PELLUCIN_SOURCE_DIR) + "/examples/shop-medium.xml", std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(policy)), std::istreambuf_iterator<char>());
        std::string reference = "<META xmlns=\"http://www.w3.org/2002/01/P3Pv1\"><POLICY-REFERENCES><POLICY-REF about=\"/w3c/policy.xml#shop\">"
                                "<INCLUDE>/*</INCLUDE></POLICY-REF></POLICY-REFERENCES></META>";
        for (int i = 0; i < kSites; i++) {
            out << ArchiveWriter::warcRecord(response(site(i) + "/w3c/p3p.xml", k2006 - 86400, "text/xml", reference));
            out << ArchiveWriter::warcRecord(response(site(i) + "/w3c/policy.xml", k2006 - 86400, "text/xml", text));
            out << ArchiveWriter::warcRecord(response(site(i) + "/logo.png", k2006 - 86400, "image/png", std::string(2000, 'x')));
        }
        return file;
    }();
    return path;
}

// The page records of a crawl, `count` of them or until `megabytes`, each
// with the request and metadata records a crawler writes beside it; 20 to
// 100 KB of HTML each.
void writePages(size_t count, size_t megabytes, const ArchiveWriter::Write& write)
{
    size_t written = 0;
    for (size_t i = 0; i < count && written < megabytes << 20; i++) {
        std::string uri = site(static_cast<int>(i % kSites)) + "/page" + std::to_string(i) + ".html";
        std::string request = "WARC/1.0\r\nWARC-Type: request\r\nWARC-Target-URI: " + uri
            + "\r\nWARC-Date: 2006-03-01T12:00:00Z\r\nContent-Length: 40\r\n\r\nGET / HTTP/1.1\r\nHost: site.example\r\n\r\n\r\n\r\n";
        std::string record = ArchiveWriter::warcRecord(response(uri, k2006 + static_cast<int64_t>(i), "text/html", page(20000 + i % 5 * 20000, i)));
        std::string metadata = "WARC/1.0\r\nWARC-Type: metadata\r\nWARC-Target-URI: " + uri
            + "\r\nWARC-Date: 2006-03-01T12:00:00Z\r\nContent-Length: 20\r\n\r\nfetchTimeMs: 123\r\n\r\n\r\n";
        write(request);
        write(record);
        write(metadata);
        written += request.size() + record.size() + metadata.size();
    }
}

void fail(benchmark::State& state, const ProgramRun& run, const char* what)
{
    if (!run.succeeded)
        state.SkipWithError(what);
}

// `archive extract` over a gzip WARC of pages with a P3P document now and
// then, against `zcat` of the same file: decompression is the floor.
void ExtractAgainstZcat(benchmark::State& state)
{
    fs::path warc = directory() / "crawl.warc.gz";
    {
        // Some 64 MB of members, repeated up to the size asked for.
        std::string members;
        ArchiveWriter writer([&](std::string_view bytes) { members += bytes; });
        std::ifstream policy(std::string(PELLUCIN_SOURCE_DIR) + "/examples/shop-medium.xml", std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(policy)), std::istreambuf_iterator<char>());
        for (size_t i = 0; members.size() < (64u << 20); i++) {
            bool document = i % 100 == 0;
            writer.write(response(site(static_cast<int>(i % kSites)) + (document ? "/w3c/policy.xml" : "/page" + std::to_string(i) + ".html"),
                k2006 + static_cast<int64_t>(i), document ? "text/xml" : "text/html", document ? text : page(50000, i)));
        }
        std::ofstream out(warc, std::ios::binary);
        for (size_t made = 0; made < option("PELLUCIN_BENCH_WARC_MB", 256) << 20; made += members.size())
            out << members;
    }
    double zcat = 0;
    double extract = 0;
    for (auto _ : state) {
        ProgramRun floor = runProgram("/bin/zcat", { warc.string() }, directory());
        ProgramRun run = runProgram(PELLUCIN_PROGRAM, { "archive", "extract", warc.string(), "-o", (directory() / "p3p.warc.gz").string(), "--data-dir",
            (directory() / "data").string() }, directory());
        fail(state, floor, "zcat failed");
        fail(state, run, "pellucin archive extract failed");
        zcat += floor.cpuSeconds;
        extract += run.cpuSeconds;
    }
    state.counters["input_MB"] = static_cast<double>(fs::file_size(warc) >> 20);
    state.counters["zcat_cpu_s"] = zcat / static_cast<double>(state.iterations());
    state.counters["extract_cpu_s"] = extract / static_cast<double>(state.iterations());
    state.counters["extract_per_zcat"] = zcat > 0 ? extract / zcat : 0;
    fs::remove(warc);
}
BENCHMARK(ExtractAgainstZcat)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// `archive` judging pages whose documents (reference files, policies) it
// holds in memory, --jobs as the argument: pages a second for each second
// of processor time, and for each second of the clock.
void JudgePages(benchmark::State& state)
{
    size_t count = option("PELLUCIN_BENCH_PAGES", 2000);
    fs::path pages = directory() / "pages.warc";
    {
        std::ofstream out(pages, std::ios::binary);
        writePages(count, SIZE_MAX >> 20, [&](std::string_view bytes) { out << bytes; });
    }
    double cpu = 0;
    for (auto _ : state) {
        ProgramRun run = runProgram(PELLUCIN_PROGRAM, { "archive", pages.string(), "--documents", documents().string(), "--json", "--jobs",
            std::to_string(state.range(0)), "--data-dir", (directory() / "data").string() }, directory());
        fail(state, run, "pellucin archive failed");
        cpu += run.cpuSeconds;
    }
    double judged = static_cast<double>(count * state.iterations());
    state.counters["pages_per_cpu_s"] = cpu > 0 ? judged / cpu : 0;
    state.counters["pages_per_s"] = benchmark::Counter(judged, benchmark::Counter::kIsRate);
    fs::remove(pages);
}
BENCHMARK(JudgePages)->Arg(1)->Arg(2)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// Peak memory of a run whose pages come through a pipe: a stream ten times
// longer must not need more.
void StreamedPeakMemory(benchmark::State& state, const char* sizeOption, size_t otherwise)
{
    size_t megabytes = option(sizeOption, otherwise);
    // A run that fails early closes the pipe: the writer's write fails.
    std::signal(SIGPIPE, SIG_IGN);
    long peak = 0;
    for (auto _ : state) {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) {
            state.SkipWithError("no pipe");
            break;
        }
        std::thread writer([&] {
            writePages(SIZE_MAX, megabytes, [&](std::string_view bytes) {
                for (size_t done = 0; done < bytes.size();) {
                    ssize_t wrote = ::write(ends[1], bytes.data() + done, bytes.size() - done);
                    if (wrote <= 0)
                        return;
                    done += static_cast<size_t>(wrote);
                }
            });
            close(ends[1]);
        });
        ProgramRun run = runProgram(PELLUCIN_PROGRAM, { "archive", "-", "--documents", documents().string(), "--json", "--jobs", "2", "--data-dir",
            (directory() / "data").string() }, directory(), ends[0]);
        close(ends[0]);
        writer.join();
        fail(state, run, "pellucin archive - failed");
        peak = std::max(peak, run.peakKilobytes);
    }
    state.counters["input_MB"] = static_cast<double>(megabytes);
    state.counters["peak_MB"] = static_cast<double>(peak) / 1024;
}
BENCHMARK_CAPTURE(StreamedPeakMemory, small, "PELLUCIN_BENCH_SMALL_MB", 100)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(StreamedPeakMemory, big, "PELLUCIN_BENCH_BIG_MB", 300)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}
