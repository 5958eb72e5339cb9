#include "globals/Globals.h"
#include "policyref/PolicyCache.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kSites = 100;
constexpr int kFilesPerSite = 10;

std::string referenceFile(int file)
{
    std::string text = "<META><POLICY-REFERENCES>";
    for (int ref = 0; ref < 5; ++ref) {
        text += "<POLICY-REF about=\"/w3c/policy" + std::to_string(file) + ".xml#p" + std::to_string(ref) + "\">"
            "<INCLUDE>/section" + std::to_string(file) + "-" + std::to_string(ref) + "/*</INCLUDE>"
            "<EXCLUDE>/section" + std::to_string(file) + "-" + std::to_string(ref) + "/private/*</EXCLUDE>"
            "<METHOD>GET</METHOD><METHOD>POST</METHOD></POLICY-REF>";
    }
    return text + "</POLICY-REFERENCES></META>";
}

// 1,000 reference files of 100 sites registered; a lookup in one site that
// matches in its last file's last POLICY-REF, the costliest walk.
void LookupPolicy(benchmark::State& state)
{
    PolicyCache& cache = PolicyCache::the();
    cache.clearCache();
    for (int site = 0; site < kSites; ++site) {
        for (int file = 0; file < kFilesPerSite; ++file) {
            std::string text = referenceFile(file);
            GURL location(GString("http://www" + std::to_string(site) + ".example.com/w3c/p3p" + std::to_string(file) + ".xml"));
            cache.parseReferenceFile(text.data(), text.size(), location);
        }
    }
    GURL url("http://www42.example.com/section9-4/page.html?id=7");
    for (auto _ : state)
        benchmark::DoNotOptimize(cache.lookupPolicy(url, "GET"));
    cache.clearCache();
}
BENCHMARK(LookupPolicy);

// The largest reference file allowed: 10,000 patterns that each item of a
// page must try before the last one covers it, asked for 10,000 distinct
// items, as a page check of that many images asks.
void PatternBomb(benchmark::State& state)
{
    PolicyCache& cache = PolicyCache::the();
    cache.clearCache();
    std::string text = "<META><POLICY-REFERENCES><POLICY-REF about=\"#bomb\">";
    for (size_t i = 0; i + 1 < kMaxPatterns; ++i)
        text += "<INCLUDE>/*x" + std::to_string(i) + "*</INCLUDE>";
    text += "<INCLUDE>/*</INCLUDE></POLICY-REF></POLICY-REFERENCES></META>";
    cache.parseReferenceFile(text.data(), text.size(), GURL("http://evil.example/w3c/p3p.xml"));
    std::vector<GURL> items;
    for (int i = 0; i < 10000; ++i)
        items.emplace_back(GString("http://evil.example/img/" + std::to_string(i) + ".png"));
    for (auto _ : state) {
        for (const GURL& item : items)
            benchmark::DoNotOptimize(cache.lookupPolicy(item, "GET"));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(items.size()));
    cache.clearCache();
}
BENCHMARK(PatternBomb)->Unit(benchmark::kMillisecond);

// A document the cache holds and that has not expired, read back as a page
// check reads its policy.
void GetFreshDocument(benchmark::State& state)
{
    std::filesystem::path directory = std::filesystem::temp_directory_path() / "pellucin-bench-cache";
    Globals::setCacheDirectory(GString(directory.string()));
    PolicyCache& cache = PolicyCache::the();
    std::string policy = "<POLICIES>" + std::string(8000, ' ') + "</POLICIES>";
    cache.storeDocument("http://www.example.com/w3c/policy.xml", GString(policy), 0);
    GURL url("http://www.example.com/w3c/policy.xml#p");
    for (auto _ : state)
        benchmark::DoNotOptimize(cache.getDocument(url));
    cache.clearCache();
}
BENCHMARK(GetFreshDocument);

}
