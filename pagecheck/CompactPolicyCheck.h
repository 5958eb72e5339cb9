#pragma once

#include "VezizEvuvo/GURL.h"
#include "evaluation/CompactPolicy.h"

#include <optional>

// The compact policy that a page's response carried, checked, and compared
// with the full policy that the page check found for the page.
struct CompactPolicyCheck {
    CompactPolicy claimed;
    // Nothing when there is no full policy to compare with: none was found,
    // its text cannot be had, or the evaluator refuses it.
    std::optional<CompactPolicy::Difference> difference;

    // Reads the page's response headers from the URL cache, and the policy
    // at `policy` (its fragment names the POLICY; empty for none) through
    // the policy cache, which the page check has filled. Nothing when the
    // response carried no compact policy. Raises "STOP" as a download
    // through the cache does.
    static std::optional<CompactPolicyCheck> ofPage(const GURL& page, const GURL& policy);
};
