#include "VezizEvuvo/GException.h"
#include "VezizEvuvo/GURL.h"
#include "fuzz/FuzzTarget.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return 0;
}

// The input is a URL, optionally followed by a line break and a reference to
// resolve and join against it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    size_t newline = input.find('\n');
    GString text(input.substr(0, newline));
    GString reference(newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1));
    try {
        GURL url(text);
        // Canonical form is a fixed point.
        if (GURL(url.text()).text() != url.text())
            std::abort();
        url.protocol();
        url.hostname();
        url.siteDomain();
        // A web URL's root is taken as canonical without canonicalising it.
        if (url.isWeb() && GURL(url.siteRoot().text()).text() != url.siteRoot().text())
            std::abort();
        url.directory();
        url.resolve(reference);
        url.join(reference);
    } catch (const GException&) {
        // A refusal is a right answer to a bad input; only a crash or an abort is a finding.
    }
    return 0;
}
