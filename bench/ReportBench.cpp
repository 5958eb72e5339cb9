#include "survey/ReportPage.h"
#include "survey/SurveyResults.h"

#include <benchmark/benchmark.h>

#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

namespace {

// A check line as `check --json` writes it for a page with an embedded
// item, for the site numbered `site`.
std::string checkLine(long site)
{
    std::string host = "www" + std::to_string(site) + ".shop.example";
    return "{\"url\":\"http://" + host + "/\",\"location\":\"http://" + host +
           "/\",\"verdict\":\"embedded-mismatch\",\"indicator\":\"EmbeddedMismatch\",\"tooltip\":\"Example Shop's privacy policy  matches your "
           "preferences.\",\"policy\":\"http://" + host + "/w3c/policy.xml#shop\",\"match\":0,\"mismatches\":[],\"sound\":232,\"embedded\":[{\"url\":"
           "\"http://ads.example/banner.gif\",\"type\":\"Image\",\"policy\":\"http://ads.example/w3c/policy.xml#ads\",\"match\":1}],\"truncated\":null,"
           "\"discoveredBy\":\"well-known location\",\"elapsedMs\":" + std::to_string(site % 20000) +
           ",\"unanswered\":[],\"cookies\":[],\"cookieBlocked\":false,\"cp\":{\"tokens\":[\"CAO\",\"PSA\"],\"errors\":[],\"agrees\":true}}";
}

class Discard : public std::streambuf {
protected:
    int overflow(int c) override { return c; }
    std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

// `report` over as many distinct sites as the argument: reading the lines
// and writing the page. Quadratic work in the sites shows as a time per
// site that grows with them.
void ReportOfDistinctSites(benchmark::State& state)
{
    std::vector<std::string> lines;
    for (long site = 0; site < state.range(0); ++site)
        lines.push_back(checkLine(site));
    Discard discard;
    std::ostream page(&discard);
    for (auto _ : state) {
        SurveyResults results;
        for (size_t i = 0; i < lines.size(); ++i)
            results.addLine(lines[i], "run.jsonl:" + std::to_string(i + 1));
        ReportPage(results, { "run.jsonl" }, [](const BarChart& chart) { return "<svg id=\"" + chart.name + "\"></svg>"; }).write(page);
        benchmark::DoNotOptimize(results.sites().size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(ReportOfDistinctSites)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}
