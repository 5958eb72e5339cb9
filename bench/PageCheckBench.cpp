#include "bench/BenchMain.h"
#include "bench/FarSite.h"
#include "bench/LatencyWeb.h"

#include "VezizEvuvo/GThreads.h"
#include "globals/Globals.h"
#include "fetch/HttpFetch.h"
#include "pagecheck/NavigationPrefetch.h"
#include "pagecheck/PageCheck.h"
#include "platform/BrowserDocument.h"
#include "platform/linux/CurlHttpClient.h"
#include "policyref/PolicyCache.h"
#include "VezizEvuvo/XmlNode.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <expat.h>
#include <httplib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <cstdlib>
#include <cstring>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kHosts = 50;
// Sites of the far web, each checked cold once at most in a run.
constexpr int kFarHosts = 1000;
constexpr auto kFarRoundTrip = std::chrono::milliseconds(50);

std::string host(int index)
{
    return "site" + std::to_string(index) + ".example";
}

// About 1 MB of elements that nest without end, as one piece repeated.
std::string hostilePage(const std::string& kind)
{
    std::string piece = kind == "divs" ? "<div>" : kind == "spans" ? "<span>" : kind == "formatting" ? "<p><b id=1></p>" : "<i><b><u>";
    std::string page = "<html><body>";
    while (page.size() < 1000000)
        page += piece;
    return page;
}

// cpp-httplib listens with a backlog of 5, built into its library: the
// sites a check asks at once overflow it, and each connection dropped so
// waits a second for the kernel to send its SYN again. A second listen()
// on the server's socket widens the backlog.
void widenBacklog(int port)
{
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        int fd = std::atoi(entry.path().filename().c_str());
        sockaddr_in address {};
        socklen_t length = sizeof address;
        int accepting = 0;
        socklen_t size = sizeof accepting;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 && address.sin_family == AF_INET && ntohs(address.sin_port) == port
            && getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &accepting, &size) == 0 && accepting)
            listen(fd, 4096);
    }
}

// Loopback sites site0.example ... site49.example, each with a reference
// file and a policy that matches the medium level.
struct LoopbackWeb {
    httplib::Server server;
    std::thread thread;
    int port { 0 };
    std::string referenceFile = kReferenceFile;
    std::string policy = farPolicy();
    std::unique_ptr<CurlHttpClient> client;
    // The same sites again as if across a wide network.
    LatencyWeb far { kFarRoundTrip, farAnswer };

    LoopbackWeb()
    {
        server.Get("/w3c/p3p.xml", [this](const httplib::Request&, httplib::Response& response) { response.set_content(referenceFile, "text/xml"); });
        server.Get("/w3c/policy.xml", [this](const httplib::Request&, httplib::Response& response) { response.set_content(policy, "text/xml"); });
        server.Get(R"(/page\d+\.html)", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(kPage, "text/html");
        });
        server.Get(R"(/hostile/(\w+)\.html)", [](const httplib::Request& request, httplib::Response& response) {
            response.set_content(hostilePage(request.matches[1]), "text/html");
        });
        // Each reference file names the next in its header, without end.
        server.Get(R"(/r/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
            response.set_header("P3P", "policyref=\"" + std::to_string(std::stoi(request.matches[1]) + 1) + "\"");
            response.set_content("<META><POLICY-REFERENCES/></META>", "text/xml");
        });
        port = server.bind_to_any_port("127.0.0.1");
        widenBacklog(port);
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::vector<std::string> resolve;
        for (int i = 0; i < kHosts; ++i)
            resolve.push_back(host(i) + ":" + std::to_string(port) + ":127.0.0.1");
        for (int i = 0; i < kFarHosts; ++i)
            resolve.push_back(farHost(i) + ":" + std::to_string(far.port()) + ":127.0.0.1");
        client = std::make_unique<CurlHttpClient>(HttpFetch::kUserAgent, resolve);
        HttpFetch::setPlatform(client.get(), nullptr);
        Globals::setModuleDirectory(GString(PELLUCIN_SOURCE_DIR "/data"));
        Globals::setCacheDirectory(GString((std::filesystem::temp_directory_path() / "pellucin-bench-pagecheck").string()));
    }
    ~LoopbackWeb()
    {
        server.stop();
        thread.join();
    }
    std::string url(int site, const std::string& path) const { return "http://" + host(site) + ":" + std::to_string(port) + path; }
    std::string farURL(int site, const std::string& path) const { return "http://" + farHost(site) + ":" + std::to_string(far.port()) + path; }
    // The far web by its address, for a client that resolves no names.
    std::string farAddressURL(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(far.port()) + path; }
};

LoopbackWeb& web()
{
    static LoopbackWeb instance;
    return instance;
}

class NoIndicator : public CheckObserver {
public:
    void setIndicator(StatusIcon, bool, const GString&) override { }
    void playSound(Sound) override { }
};

size_t documentBytes()
{
    return web().referenceFile.size() + web().policy.size();
}

// One easy handle that fetches on a new connection each time, as a check does.
struct PlainClient {
    CURL* easy = curl_easy_init();
    std::string body;

    PlainClient()
    {
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* out) {
            static_cast<std::string*>(out)->append(data, size * count);
            return size * count;
        });
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
        curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    }
    ~PlainClient() { curl_easy_cleanup(easy); }

    void fetch(const char* path) { fetchURL("http://127.0.0.1:" + std::to_string(web().port) + path); }

    // True when the server answered 200.
    bool fetchURL(const std::string& url)
    {
        body.clear();
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        long status = 0;
        return curl_easy_perform(easy) == CURLE_OK && curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status == 200;
    }
};

constexpr const char* kDocumentPaths[] = { "/w3c/p3p.xml", "/w3c/policy.xml" };

// The documents a page check of a fresh site fetches, with plain libcurl.
void PlainFetch(benchmark::State& state)
{
    PlainClient client;
    for (auto _ : state) {
        for (const char* path : kDocumentPaths)
            client.fetch(path);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * documentBytes()));
}
BENCHMARK(PlainFetch)->UseRealTime();

// The least any check can cost: each document fetched on a worker thread
// while the caller waits on a monitor, as every fetch must be so that a stop
// can end the wait, then read by bare expat with a parser used again.
void FetchFloor(benchmark::State& state)
{
    PlainClient client;
    GMonitor monitor;
    XML_Parser parser = XML_ParserCreate(nullptr);
    for (auto _ : state) {
        for (const char* path : kDocumentPaths) {
            bool finished = false;
            WorkerThread worker;
            worker.create([&] {
                client.fetch(path);
                GMonitorLock guard(monitor);
                finished = true;
                monitor.broadcast();
            });
            {
                GMonitorLock guard(monitor);
                while (!finished)
                    monitor.wait(1000);
            }
            worker.waitForTermination();
            XML_ParserReset(parser, nullptr);
            XML_SetHashSalt(parser, 1);
            benchmark::DoNotOptimize(XML_Parse(parser, client.body.data(), static_cast<int>(client.body.size()), 1));
        }
    }
    XML_ParserFree(parser);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * documentBytes()));
}
BENCHMARK(FetchFloor)->UseRealTime();

void checkOnce(const GURL& url, std::vector<EmbeddedItemFound> items = {})
{
    P3PMatchInfo store;
    NoIndicator indicator;
    PageCheck check(store, indicator);
    check.embeddedItems = std::move(items);
    check.checkPage({ url });
}

// A page check of a site the cache has never seen.
void ColdPageCheck(benchmark::State& state)
{
    GURL url(GString(web().url(0, "/index.html")));
    for (auto _ : state) {
        state.PauseTiming();
        PolicyCache::the().clearCache();
        state.ResumeTiming();
        checkOnce(url);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * documentBytes()));
}
BENCHMARK(ColdPageCheck)->UseRealTime();

// The same page checked again: every document is in the cache.
void WarmPageCheck(benchmark::State& state)
{
    GURL url(GString(web().url(0, "/index.html")));
    PolicyCache::the().clearCache();
    checkOnce(url);
    for (auto _ : state)
        checkOnce(url);
}
BENCHMARK(WarmPageCheck)->UseRealTime();

// The far web: a page's own fetch on a new connection, as a browser's first
// visit to a site makes it. The checks below count the same bytes, so their
// ratios to this are ratios of times.
void FarPlainFetch(benchmark::State& state)
{
    PlainClient client;
    for (auto _ : state) {
        if (!client.fetchURL(web().farAddressURL("/page0.html")))
            state.SkipWithError("the far page did not come");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * std::strlen(kPage)));
}
BENCHMARK(FarPlainFetch)->UseRealTime()->Unit(benchmark::kMillisecond);

// The check of a site never seen, as the hosts run it: the navigation
// begins discovery, the page comes through the system's client, then its
// check, each iteration a new site.
void FarColdCheck(benchmark::State& state)
{
    static int nextSite = 1;
    NavigationPrefetch prefetch;
    for (auto _ : state) {
        state.PauseTiming();
        PolicyCache::the().clearCache();
        std::string page = web().farURL(nextSite++ % kFarHosts, "/page0.html");
        state.ResumeTiming();
        prefetch.start(GURL(GString(page)), RequestMethod::Get);
        if (!web().client->transfer(page, true, XmlNode::kMaxDocumentSize, std::chrono::seconds(10), true)->perform().answered)
            state.SkipWithError("the far page did not come");
        checkOnce(GURL(GString(page)));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * std::strlen(kPage)));
}
BENCHMARK(FarColdCheck)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same site again: its documents are cached, and the page is fetched
// on a new connection as in FarPlainFetch.
void FarWarmCheck(benchmark::State& state)
{
    PlainClient client;
    std::string page = web().farURL(0, "/page0.html");
    PolicyCache::the().clearCache();
    checkOnce(GURL(GString(page)));
    for (auto _ : state) {
        if (!client.fetchURL(web().farAddressURL("/page0.html")))
            state.SkipWithError("the far page did not come");
        checkOnce(GURL(GString(page)));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * std::strlen(kPage)));
}
BENCHMARK(FarWarmCheck)->UseRealTime()->Unit(benchmark::kMillisecond);

// The far page fetched by the `curl` program: what a person's first visit
// costs, process start included, as the command below includes its own.
void FarCurlFetch(benchmark::State& state)
{
    std::filesystem::path directory = std::filesystem::temp_directory_path() / "pellucin-bench-far-curl";
    std::filesystem::create_directories(directory);
    for (auto _ : state) {
        if (!runProgram("/usr/bin/curl", { "-sfo", "/dev/null", web().farAddressURL("/page0.html") }, directory).succeeded)
            state.SkipWithError("curl did not fetch the far page");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * std::strlen(kPage)));
}
BENCHMARK(FarCurlFetch)->UseRealTime()->Unit(benchmark::kMillisecond);

// `pellucin check` of a site never seen, as a person runs it: the navigation
// asks for the site's reference file while the page loads.
void FarCommandCheck(benchmark::State& state)
{
    std::filesystem::path directory = std::filesystem::temp_directory_path() / "pellucin-bench-far-command";
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory);
    static int nextSite = 1;
    auto check = [&](int site) {
        return runProgram(PELLUCIN_PROGRAM, { "check", web().farURL(site, "/page0.html"), "--data-dir", (directory / "data").string(),
                              "--resolve", farHost(site) + ":" + std::to_string(web().far.port()) + ":127.0.0.1" },
            directory)
            .succeeded;
    };
    // A person's first check sets up the data directory; later ones find it.
    if (!check(0))
        state.SkipWithError("pellucin check failed on the far page");
    for (auto _ : state) {
        if (!check(nextSite++ % kFarHosts))
            state.SkipWithError("pellucin check failed on the far page");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * std::strlen(kPage)));
}
BENCHMARK(FarCommandCheck)->UseRealTime()->Unit(benchmark::kMillisecond);

// A page with N embedded items spread over 50 hosts, cold: time should grow
// with the items, and each host's well-known location is fetched once.
void EmbeddedItems(benchmark::State& state)
{
    std::vector<EmbeddedItemFound> items;
    for (int i = 0; i < state.range(0); ++i)
        items.push_back({ GURL(GString(web().url(i % kHosts, "/img/" + std::to_string(i) + ".png"))), "Image" });
    GURL url(GString(web().url(0, "/index.html")));
    for (auto _ : state) {
        state.PauseTiming();
        PolicyCache::the().clearCache();
        state.ResumeTiming();
        checkOnce(url, items);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(EmbeddedItems)->Arg(100)->Arg(1000)->UseRealTime()->Unit(benchmark::kMillisecond);

// A policy-only check of 1,000 items whose documents are all cached.
void EmbeddedItemsWarm(benchmark::State& state)
{
    std::vector<EmbeddedItemFound> items;
    for (int i = 0; i < 1000; ++i)
        items.push_back({ GURL(GString(web().url(i % kHosts, "/img/" + std::to_string(i) + ".png"))), "Image" });
    GURL url(GString(web().url(0, "/index.html")));
    PolicyCache::the().clearCache();
    checkOnce(url, items);
    for (auto _ : state)
        checkOnce(url, items);
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(EmbeddedItemsWarm)->UseRealTime()->Unit(benchmark::kMillisecond);

// `pellucin check --from FILE --jobs N` over 200 pages of the 50 hosts, cold:
// each page its own window, the cache shared. Includes starting the program.
void BatchCheck(benchmark::State& state)
{
    std::filesystem::path directory = std::filesystem::temp_directory_path() / "pellucin-bench-batch";
    std::filesystem::create_directories(directory);
    std::string list;
    for (int i = 0; i < 200; ++i)
        list += web().url(i % kHosts, "/page" + std::to_string(i) + ".html") + "\n";
    std::ofstream(directory / "urls") << list;
    std::string command = "XDG_CONFIG_HOME=" + (directory / "config").string() + " " PELLUCIN_PROGRAM " check --from "
        + (directory / "urls").string() + " --jobs " + std::to_string(state.range(0)) + " --data-dir " + (directory / "data").string();
    for (int i = 0; i < kHosts; ++i)
        command += " --resolve " + host(i) + ":" + std::to_string(web().port) + ":127.0.0.1";
    command += " > /dev/null";
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(directory / "data");
        state.ResumeTiming();
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("pellucin check failed");
    }
    state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BatchCheck)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

// `pellucin check` of a 1 MB page of nested or unclosed elements, with the
// program's peak memory as a counter.
void HostilePage(benchmark::State& state, const std::string& kind)
{
    std::filesystem::path directory = std::filesystem::temp_directory_path() / "pellucin-bench-hostile";
    std::vector<std::string> words { "check", web().url(0, "/hostile/" + kind + ".html"), "--json", "--data-dir",
        (directory / "data").string(), "--resolve", host(0) + ":" + std::to_string(web().port) + ":127.0.0.1" };
    long peak = 0;
    for (auto _ : state) {
        ProgramRun run = runProgram(PELLUCIN_PROGRAM, words, directory);
        if (!run.succeeded)
            state.SkipWithError("pellucin check failed");
        peak = std::max(peak, run.peakKilobytes);
    }
    state.counters["peak_MB"] = static_cast<double>(peak) / 1024;
}
BENCHMARK_CAPTURE(HostilePage, divs, std::string("divs"))->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(HostilePage, spans, std::string("spans"))->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(HostilePage, formatting, std::string("formatting"))->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(HostilePage, ibu, std::string("ibu"))->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// `pellucin check --from FILE --jobs N` over one page of each of `sites`
// sites, cold, with pages per second, the program's processor time per page
// and its peak memory as counters, and what share of the pages per second
// the processor time allows (cores over processor time per page) the run
// reached.
void runSurvey(benchmark::State& state, int sites, const std::function<std::string(int)>& hostOf, int port, const std::string& name)
{
    std::filesystem::path directory = std::filesystem::temp_directory_path() / name;
    std::filesystem::create_directories(directory);
    std::string list;
    for (int i = 0; i < sites; ++i)
        list += "http://" + hostOf(i) + ":" + std::to_string(port) + "/page" + std::to_string(i) + ".html\n";
    std::ofstream(directory / "urls") << list;
    std::vector<std::string> words { "check", "--from", (directory / "urls").string(), "--jobs", std::to_string(state.range(0)),
        "--data-dir", (directory / "data").string() };
    for (int i = 0; i < sites; ++i)
        words.insert(words.end(), { "--resolve", hostOf(i) + ":" + std::to_string(port) + ":127.0.0.1" });
    long peak = 0;
    double cpuSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(directory / "data");
        state.ResumeTiming();
        ProgramRun run = runProgram(PELLUCIN_PROGRAM, words, directory);
        if (!run.succeeded)
            state.SkipWithError("pellucin check failed");
        peak = std::max(peak, run.peakKilobytes);
        cpuSeconds += run.cpuSeconds;
    }
    double pages = static_cast<double>(state.iterations() * sites);
    // Processor time is what a shared machine's load disturbs least.
    state.counters["cpu_ms_per_page"] = cpuSeconds * 1000 / pages;
    state.SetItemsProcessed(state.iterations() * sites);
    state.counters["pages_per_second"] = benchmark::Counter(pages, benchmark::Counter::kIsRate);
    state.counters["share_of_cpu_bound"] = benchmark::Counter(cpuSeconds / std::thread::hardware_concurrency(), benchmark::Counter::kIsRate);
    state.counters["peak_MB"] = static_cast<double>(peak) / 1024;
}

// A survey of 1,000 loopback sites.
void Survey(benchmark::State& state)
{
    runSurvey(state, 1000, host, web().port, "pellucin-bench-survey");
}
BENCHMARK(Survey)->Arg(1)->Arg(4)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// A survey of 5,000 far sites at a round trip of 100 ms: the run waits far
// more than it computes, unless it checks enough pages at once.
void FarSurvey(benchmark::State& state)
{
    web().far.setRoundTrip(std::chrono::milliseconds(100));
    runSurvey(state, 5000, farHost, web().far.port(), "pellucin-bench-far-survey");
    web().far.setRoundTrip(kFarRoundTrip);
}
BENCHMARK(FarSurvey)->Arg(64)->Arg(1024)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// A reference file whose header names another, and so on without end: the
// hops a load follows, cold.
void HeaderChain(benchmark::State& state)
{
    GURL first(GString(web().url(0, "/r/0")));
    for (auto _ : state) {
        state.PauseTiming();
        PolicyCache::the().clearCache();
        state.ResumeTiming();
        PolicyCache::the().loadReferenceFile(first);
    }
}
BENCHMARK(HeaderChain)->UseRealTime()->Unit(benchmark::kMillisecond);
// A cache command while much unrelated data waits to be written elsewhere
// on the same disk (PELLUCIN_BENCH_DIRTY_MB, default 512): `cache list`
// (Arg 0) and a one-page `check` that saves the index (Arg 1) must not wait
// for it. The cache holds the documents of the 50 sites.
void CacheCommandWithDirtyDisk(benchmark::State& state)
{
    namespace fs = std::filesystem;
    fs::path directory = fs::temp_directory_path() / "pellucin-bench-dirty";
    fs::remove_all(directory);
    fs::create_directories(directory / "elsewhere");
    std::string options = " --data-dir " + (directory / "data").string();
    for (int i = 0; i < kHosts; ++i)
        options += " --resolve " + host(i) + ":" + std::to_string(web().port) + ":127.0.0.1";
    std::string list;
    for (int i = 0; i < kHosts; ++i)
        list += web().url(i, "/page" + std::to_string(i) + ".html") + "\n";
    std::ofstream(directory / "urls") << list;
    std::string program = "XDG_CONFIG_HOME=" + (directory / "config").string() + " " PELLUCIN_PROGRAM " ";
    if (std::system((program + "check --from " + (directory / "urls").string() + " --jobs 4" + options + " > /dev/null").c_str()) != 0)
        state.SkipWithError("pellucin check failed");
    std::string command = program + (state.range(0) ? "check " + web().url(0, "/page0.html") : std::string("cache list")) + options + " > /dev/null";
    const char* megabytes = std::getenv("PELLUCIN_BENCH_DIRTY_MB");
    std::string block(1 << 20, 'x');
    for (auto _ : state) {
        state.PauseTiming();
        // A new file each time: ext4 flushes a file rewritten in place at
        // the next commit, which would make any fsync wait for it.
        fs::remove(directory / "elsewhere" / "ballast");
        std::ofstream ballast(directory / "elsewhere" / "ballast", std::ios::binary);
        for (int i = 0; i < (megabytes ? std::atoi(megabytes) : 512); ++i)
            ballast.write(block.data(), static_cast<std::streamsize>(block.size()));
        ballast.close();
        state.ResumeTiming();
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("pellucin failed");
    }
    fs::remove_all(directory);
}
BENCHMARK(CacheCommandWithDirtyDisk)->Arg(0)->Arg(1)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// Benchmarks timed by the clock on the wall carry it in their names.
const bool registered = (compareThroughput("far cold check at RTT 50 ms in plain fetch times (goal at most 1.6)", "FarPlainFetch/real_time",
                              "FarColdCheck/real_time"),
    compareThroughput("far cold `pellucin check` at RTT 50 ms in `curl` times (goal at most 1.6)", "FarCurlFetch/real_time",
        "FarCommandCheck/real_time"),
    compareThroughput("far warm check at RTT 50 ms in plain fetch times (goal at most 1.05)", "FarPlainFetch/real_time", "FarWarmCheck/real_time"),
    compareThroughput("cold page check in plain fetch times (goal at most 1.3)", "PlainFetch/real_time", "ColdPageCheck/real_time"),
    compareThroughput("floor of any check in plain fetch times", "PlainFetch/real_time", "FetchFloor/real_time"),
    compareThroughput("cold page check in floor times", "FetchFloor/real_time", "ColdPageCheck/real_time"), true);

}
