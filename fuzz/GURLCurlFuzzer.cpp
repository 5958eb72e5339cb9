#include "fuzz/FuzzTarget.h"
#include "fuzz/UrlAgreement.h"

#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return 0;
}

// The input is one URL: GURL must read its scheme, host and port as the
// fetcher does.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string disagreement = curlDisagreement(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!disagreement.empty()) {
        std::fprintf(stderr, "%s\n", disagreement.c_str());
        std::abort();
    }
    return 0;
}
