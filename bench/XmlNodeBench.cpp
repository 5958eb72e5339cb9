/*
 * Compares the throughput of building an XmlNode tree with that of a bare expat parse over the
 * same document from syntheticPolicy(20 * 1024). It also registers that comparison with its 0.7
 * goal.
 */
#include "bench/BenchMain.h"

#include "VezizEvuvo/XmlNode.h"

#include <benchmark/benchmark.h>
#include <expat.h>

namespace {

const std::string& policy()
{
    // Built on first use and shared by both benchmarks, so both read identical bytes.
    static const std::string document = syntheticPolicy(20 * 1024);
    return document;
}

// expat alone, with no handlers: the cost of reading the bytes.
void BareExpatParse(benchmark::State& state)
{
    const std::string& document = policy();
    for (auto _ : state) {
        // The parser is created and freed inside each iteration, so the baseline includes that
        // cost.
        XML_Parser parser = XML_ParserCreate(nullptr);
        bool ok = XML_Parse(parser, document.data(), static_cast<int>(document.size()), 1) != XML_STATUS_ERROR;
        XML_ParserFree(parser);
        benchmark::DoNotOptimize(ok);
    }
    state.SetBytesProcessed(state.iterations() * document.size());
}
BENCHMARK(BareExpatParse);

void XmlNodeParse(benchmark::State& state)
{
    const std::string& document = policy();
    for (auto _ : state) {
        XmlNode::Pointer root = XmlNode::parse(document.data(), document.size());
        benchmark::DoNotOptimize(root.get());
    }
    state.SetBytesProcessed(state.iterations() * document.size());
}
BENCHMARK(XmlNodeParse);

// The comma expression runs compareThroughput while this constant is initialized at start; the
// bool itself is never read.
const bool registered = (compareThroughput("tree building versus bare parse (goal at least 0.7)", "XmlNodeParse", "BareExpatParse"), true);

}
