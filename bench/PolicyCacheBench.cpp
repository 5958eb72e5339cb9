#include "browser/Globals.h"
#include "policyref/PolicyCache.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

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
    GString header;
    for (auto _ : state)
        benchmark::DoNotOptimize(cache.getDocument(url, header));
    cache.clearCache();
}
BENCHMARK(GetFreshDocument);

}
