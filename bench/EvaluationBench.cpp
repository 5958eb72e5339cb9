/*
 * Times the evaluation of every policy in the examples directory against the medium rule set, and
 * times parsing alone. Both report the total bytes of all samples, so the registered ratio of
 * their throughputs is a ratio of their times. The samples and rules are read once, on first use
 * by either benchmark, outside the timed loop.
 */
#include "bench/BenchMain.h"

#include "globals/Globals.h"
#include "evaluation/P3PEvaluator.h"
#include "evaluation/RuleSet.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// Answers every fetch with nothing, so evaluation never reaches outside the parsed tree.
class NoDocuments : public DocumentSource {
public:
    std::optional<GString> fetchDocument(const GURL&) override { return std::nullopt; }
};

std::string readSource(const std::string& relative)
{
    // The whole file is read in binary; a file that cannot be opened yields an empty string.
    std::ifstream stream(std::string(PELLUCIN_SOURCE_DIR) + "/" + relative, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
}

struct Samples {
    std::vector<std::string> policies;
    size_t bytes = 0;
    RuleSet::Pointer rules;

    Samples()
    {
        Globals::setModuleDirectory(GString(PELLUCIN_SOURCE_DIR "/data"));
        // Every entry of the examples directory is read, in the order directory_iterator gives,
        // and `bytes` sums their sizes.
        for (const auto& entry : std::filesystem::directory_iterator(std::string(PELLUCIN_SOURCE_DIR) + "/examples")) {
            policies.push_back(readSource("examples/" + entry.path().filename().string()));
            bytes += policies.back().size();
        }
        std::string text = readSource("data/appel-medium.xml");
        rules = RuleSet::Pointer(new RuleSet(XmlNode::parse(text.data(), text.size())));
    }

    // Fresh trees on each call; the texts are never changed, so every call gives the same input.
    std::vector<XmlNode::Pointer> parsed() const
    {
        std::vector<XmlNode::Pointer> trees;
        for (const std::string& policy : policies)
            trees.push_back(XmlNode::parse(policy.data(), policy.size()));
        return trees;
    }
};

const Samples& samples()
{
    // Built on the first call, inside the benchmark function but before its loop, so reading files
    // and building rules are not timed.
    static const Samples value;
    return value;
}

// One evaluation of each parsed sample policy against the medium rule set,
// made ready once and shared, as page checks make them. Evaluation changes
// its tree, so each round parses afresh, untimed.
void EvaluateSamples(benchmark::State& state)
{
    const Samples& input = samples();
    NoDocuments documents;
    P3PEvaluator evaluator(documents);
    // A page check has its URLs parsed before it evaluates.
    const GURL pageURL("http://www.example.com/");
    const GURL policyURL("http://www.example.com/w3c/policy.xml");
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<XmlNode::Pointer> trees = input.parsed();
        state.ResumeTiming();
        for (const XmlNode::Pointer& tree : trees) {
            P3PMatchRecord record(pageURL);
            // Each tree gets its own match record for the same page.
            int result = evaluator.evaluateTrees(*input.rules, tree, policyURL, "", record);
            benchmark::DoNotOptimize(result);
        }
        // Clearing destroys the trees, which is kept out of the timing.
        state.PauseTiming();
        trees.clear();
        state.ResumeTiming();
    }
    // Both benchmarks count the same bytes for each iteration.
    state.SetBytesProcessed(state.iterations() * input.bytes);
    state.SetItemsProcessed(state.iterations() * input.policies.size());
}
BENCHMARK(EvaluateSamples);

// Only parsing the same policies: the floor an evaluation stands on.
void ParseSamples(benchmark::State& state)
{
    const Samples& input = samples();
    for (auto _ : state)
        benchmark::DoNotOptimize(input.parsed());
    state.SetBytesProcessed(state.iterations() * input.bytes);
}
BENCHMARK(ParseSamples);

// Runs during static initialization; the comma operator yields the bool. The ratio is parse
// throughput over evaluation throughput, which is evaluation time over parse time. For example,
// 100 MB/s parsed and 400 MB/s evaluated gives 0.25.
const bool registered = (compareThroughput("evaluation time in policy parse times (goal at most 0.3)", "ParseSamples", "EvaluateSamples"), true);

}
