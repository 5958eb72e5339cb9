// Compact policies from fuzzed response headers, and the compact form of a
// fuzzed policy document.
#include "VezizEvuvo/GException.h"
#include "globals/Globals.h"
#include "evaluation/CompactPolicy.h"
#include "fuzz/FuzzTarget.h"

#include <cstdlib>
#include <string>

namespace {

class NoDocuments : public DocumentSource {
public:
    std::optional<GString> fetchDocument(const GURL&) override { return std::nullopt; }
};

std::string joined(const std::vector<GString>& tokens)
{
    std::string text;
    for (const GString& token : tokens)
        text += (text.empty() ? "" : " ") + token.toStdString();
    return text;
}

// Tokens are what lies between spaces, so writing them out again changes
// nothing; and any compact policy agrees with itself.
void checkTokens(const CompactPolicy& policy)
{
    for (const GString& token : policy.tokens()) {
        if (token.isEmpty() || token.find(' ') >= 0)
            std::abort();
    }
    CompactPolicy again = CompactPolicy::parse(joined(policy.tokens()));
    if (again.tokens() != policy.tokens() || again.errors() != policy.errors())
        std::abort();
    if (!policy.compareWith(again).agrees())
        std::abort();
}

}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (!XmlNode::loadParser())
        std::abort();
    Globals::setModuleDirectory(GString(PELLUCIN_SOURCE_DIR "/data"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    if (std::optional<CompactPolicy> policy = CompactPolicy::fromResponseHeaders(input))
        checkTokens(*policy);
    if (std::optional<CompactPolicy> policy = CompactPolicy::fromHeaderValue(input))
        checkTokens(*policy);
    checkTokens(CompactPolicy::parse(input));

    // A derived form uses each token of the vocabulary at most once, with a
    // suffix only where one belongs.
    NoDocuments documents;
    if (std::optional<CompactPolicy> derived = CompactPolicy::deriveFromDocument(documents, input, GURL("http://www.example.com/w3c/policy.xml"), "")) {
        checkTokens(*derived);
        for (const CompactPolicy::Error& error : derived->errors()) {
            if (error.errorClass != CompactPolicy::ErrorClass::MissingRequired)
                std::abort();
        }
    }
    return 0;
}
