/*
 * Times wildcardMatch on two workloads: a grid of URL-path patterns tried against ordinary paths,
 * and one pattern of many stars against a long text that almost matches it.
 */
#include "VezizEvuvo/Wildcard.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void WildcardUrlPatterns(benchmark::State& state)
{
    // Five patterns by five texts give the 25 items counted for each iteration.
    const char* patterns[] = { "/*", "/w3c/*", "/shop/*/cart?.html", "*.gif", "/news/2026/*/index.html" };
    const char* texts[] = { "/index.html", "/w3c/p3p.xml", "/shop/books/cart1.html", "/img/logo.gif", "/news/2025/12/index.html" };
    for (auto _ : state) {
        int matches = 0;
        for (const char* pattern : patterns) {
            for (const char* text : texts)
                matches += wildcardMatch(pattern, text);
        }
        benchmark::DoNotOptimize(matches);
    }
    state.SetItemsProcessed(state.iterations() * 25);
}
BENCHMARK(WildcardUrlPatterns);

// Many stars and a text that almost matches: exponential for a naive
// recursive matcher.
void WildcardHostilePattern(benchmark::State& state)
{
    std::string pattern;
    for (int i = 0; i < 30; ++i)
        pattern += "*a";
    pattern += "*b";
    // The text is 200 'a's with no 'b', so the final "*b" never matches and every way of placing
    // the stars fails.
    std::string text(200, 'a');
    for (auto _ : state)
        benchmark::DoNotOptimize(wildcardMatch(pattern.c_str(), text.c_str()));
}
BENCHMARK(WildcardHostilePattern);

}
