/*
 * Prints a page's compact policy check as text: the claimed tokens, each token error, then how
 * they compare with the full policy.
 */
#include "hosts/cli/CompactPolicyOutput.h"

#include "hosts/cli/Printable.h"

#include <cstdio>

namespace {

// Joins the tokens with single spaces, each through printable; no tokens gives an empty string.
std::string spaced(const std::vector<GString>& tokens)
{
    std::string text;
    for (const GString& token : tokens)
        text += (text.empty() ? "" : " ") + printable(token);
    return text;
}

}

void printCompactPolicy(const std::optional<CompactPolicyCheck>& check)
{
    if (!check) {
        std::printf("Compact policy: none\n");
        return;
    }
    std::printf("Compact policy: CP=\"%s\"\n", spaced(check->claimed.tokens()).c_str());
    for (const CompactPolicy::Error& error : check->claimed.errors())
        std::printf("  %s: %s\n", CompactPolicy::className(error.errorClass), printable(error.token).c_str());
    // No difference means no full policy was compared; a disagreement lists the missing and extra
    // tokens, each line only when it has any.
    if (!check->difference) {
        std::printf("  Full policy: none to compare with\n");
    } else if (check->difference->agrees()) {
        std::printf("  Full policy: agrees\n");
    } else {
        std::printf("  Full policy: does not agree\n");
        if (!check->difference->missing.empty())
            std::printf("    missing: %s\n", spaced(check->difference->missing).c_str());
        if (!check->difference->extra.empty())
            std::printf("    extra: %s\n", spaced(check->difference->extra).c_str());
    }
}
