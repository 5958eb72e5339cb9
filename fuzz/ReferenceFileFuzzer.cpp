#include "VezizEvuvo/GException.h"
#include "VezizEvuvo/XmlNode.h"
#include "fuzz/FuzzTarget.h"
#include "policyref/PolicyCache.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (!XmlNode::loadParser())
        std::abort();
    return 0;
}

// Registers the input as a reference file, then asks what it covers; the
// registry is emptied between inputs so that each stands alone.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PolicyCache& cache = PolicyCache::the();
    GURL location("http://www.example.com/w3c/p3p.xml");
    cache.parseReferenceFile(reinterpret_cast<const char*>(data), size, location);
    for (const char* url : { "http://www.example.com", "http://www.example.com/a/b.html?x=1", "http://www.example.com/w3c/p3p.xml" }) {
        for (const char* method : { "GET", "POST" })
            cache.lookupPolicy(GURL(url), method);
    }
    cache.lookupCookiePolicy("id", "1", "example.com", "/");
    std::vector<GURL> hinted;
    cache.hintedReferenceFiles(GURL("http://ads.example.com/"), hinted);
    cache.clearCache();
    return 0;
}
