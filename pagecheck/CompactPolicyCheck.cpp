/*
 * Reads a page's compact policy from its cached response headers. When the full policy it was
 * found with can be had from the policy cache, it also compares the two.
 */
#include "pagecheck/CompactPolicyCheck.h"

#include "fetch/HttpFetch.h"
#include "policyref/PolicyCache.h"

namespace {

std::optional<CompactPolicy> fullPolicy(const GURL& policy)
{
    if (policy.isEmpty())
        return std::nullopt;
    GString location, name;
    // The fragment names the POLICY inside the document; only the part before the fragment is
    // fetched and looked up in the cache.
    GURL::splitFragment(policy.text(), location, name);
    PolicyCache& cache = PolicyCache::the();
    std::optional<GString> text = cache.getDocument(GURL(location));
    if (!text)
        return std::nullopt;
    return CompactPolicy::deriveFromDocument(cache, text->view(), GURL(location), name);
}

}

std::optional<CompactPolicyCheck> CompactPolicyCheck::ofPage(const GURL& page, const GURL& policy)
{
    std::optional<std::string> headers = readCachedHeaders(page.text());
    std::optional<CompactPolicy> claimed = headers ? CompactPolicy::fromResponseHeaders(*headers) : std::nullopt;
    if (!claimed)
        return std::nullopt;
    CompactPolicyCheck check { *claimed, std::nullopt };
    if (std::optional<CompactPolicy> full = fullPolicy(policy))
        check.difference = claimed->compareWith(*full);
    return check;
}
