// Evaluation with one document fuzzed: the policy against the high level's
// rule set, or (built with FUZZ_RULE_SET) a rule set against a sample policy.
#include "VezizEvuvo/GException.h"
#include "globals/Globals.h"
#include "evaluation/P3PEvaluator.h"
#include "fuzz/FuzzTarget.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

class NoDocuments : public DocumentSource {
public:
    std::optional<GString> fetchDocument(const GURL&) override { return std::nullopt; }
};

std::string fixedDocument;

std::string readSource(const char* relative)
{
    std::ifstream stream(std::string(PELLUCIN_SOURCE_DIR) + "/" + relative, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
}

}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (!XmlNode::loadParser())
        std::abort();
    Globals::setModuleDirectory(GString(PELLUCIN_SOURCE_DIR "/data"));
#ifdef FUZZ_RULE_SET
    fixedDocument = readSource("examples/tracker-mismatch.xml");
#else
    fixedDocument = readSource("data/appel-high.xml");
#endif
    if (fixedDocument.empty())
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* fuzzed = reinterpret_cast<const char*>(data);
#ifdef FUZZ_RULE_SET
    const char* rules = fuzzed;
    size_t rulesLength = size;
    const char* policy = fixedDocument.data();
    size_t policyLength = fixedDocument.size();
#else
    const char* rules = fixedDocument.data();
    size_t rulesLength = fixedDocument.size();
    const char* policy = fuzzed;
    size_t policyLength = size;
#endif
    NoDocuments documents;
    P3PEvaluator evaluator(documents);
    P3PMatchRecord record(GURL("http://www.example.com/page.html"));
    try {
        int result = evaluator.evaluate(rules, rulesLength, policy, policyLength, GURL("http://www.example.com/w3c/policy.xml"), "", record);
        if (result == P3PEvaluator::Evaluated && record.match == P3PMatchRecord::UnMatched && record.mismatches.count() == 0)
            std::abort();
    } catch (const GException&) {
        // A refusal is a right answer to a bad input; only a crash or an abort is a finding.
    }
    return 0;
}
