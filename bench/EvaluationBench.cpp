#include "bench/BenchMain.h"

#include "browser/globals/Globals.h"
#include "evaluation/P3PEvaluator.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

class NoDocuments : public DocumentSource {
public:
    std::optional<GString> fetchDocument(const GURL&) override { return std::nullopt; }
};

std::string readSource(const std::string& relative)
{
    std::ifstream stream(std::string(PELLUCIN_SOURCE_DIR) + "/" + relative, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
}

struct Samples {
    std::string rules = readSource("data/appel-medium.xml");
    std::vector<std::string> policies;
    size_t bytes = 0;

    Samples()
    {
        Globals::setModuleDirectory(GString(PELLUCIN_SOURCE_DIR "/data"));
        for (const auto& entry : std::filesystem::directory_iterator(std::string(PELLUCIN_SOURCE_DIR) + "/examples")) {
            policies.push_back(readSource("examples/" + entry.path().filename().string()));
            bytes += policies.back().size() + rules.size();
        }
    }
};

const Samples& samples()
{
    static const Samples value;
    return value;
}

// One evaluation per sample policy against the medium rule set, as a page
// check makes them.
void EvaluateSamples(benchmark::State& state)
{
    const Samples& input = samples();
    NoDocuments documents;
    P3PEvaluator evaluator(documents);
    for (auto _ : state) {
        for (const std::string& policy : input.policies) {
            P3PMatchRecord record(GURL("http://www.example.com/"));
            int result = evaluator.evaluate(input.rules.data(), input.rules.size(), policy.data(), policy.size(),
                GURL("http://www.example.com/w3c/policy.xml"), "", record);
            benchmark::DoNotOptimize(result);
        }
    }
    state.SetBytesProcessed(state.iterations() * input.bytes);
    state.SetItemsProcessed(state.iterations() * input.policies.size());
}
BENCHMARK(EvaluateSamples);

// Only parsing the same two documents: the floor an evaluation stands on.
void ParseSamples(benchmark::State& state)
{
    const Samples& input = samples();
    for (auto _ : state) {
        for (const std::string& policy : input.policies) {
            XmlNode::Pointer rules = XmlNode::parse(input.rules.data(), input.rules.size());
            XmlNode::Pointer document = XmlNode::parse(policy.data(), policy.size());
            benchmark::DoNotOptimize(rules.get());
            benchmark::DoNotOptimize(document.get());
        }
    }
    state.SetBytesProcessed(state.iterations() * input.bytes);
}
BENCHMARK(ParseSamples);

const bool registered = (compareThroughput("evaluation time in parse times (goal at most 3)", "ParseSamples", "EvaluateSamples"), true);

}
