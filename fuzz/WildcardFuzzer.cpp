#include "VezizEvuvo/Wildcard.h"
#include "fuzz/FuzzTarget.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return 0;
}

// The input is a pattern and a text separated by a line break.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string input(reinterpret_cast<const char*>(data), size);
    size_t newline = input.find('\n');
    std::string pattern = input.substr(0, newline);
    std::string text = newline == std::string::npos ? std::string() : input.substr(newline + 1);
    bool matches = wildcardMatch(pattern.c_str(), text.c_str());
    // A pattern always matches itself when it holds no wildcard, and "*"
    // around any pattern never turns a match into a mismatch.
    if (pattern.find_first_of("*?") == std::string::npos && !wildcardMatch(pattern.c_str(), pattern.c_str()))
        std::abort();
    if (matches && !wildcardMatch(("*" + pattern + "*").c_str(), text.c_str()))
        std::abort();
    return 0;
}
