#pragma once

#include "pagecheck/CompactPolicyCheck.h"

#include <optional>

class JsonWriter;

// The value of the "cp" key of check and validate: null without a compact
// policy, else its tokens, errors, and the comparison with the full policy
// ("agrees" null and the lists empty without one).
void writeCompactPolicy(JsonWriter& json, const std::optional<CompactPolicyCheck>& check);
// The "Compact policy:" block of their text output.
void printCompactPolicy(const std::optional<CompactPolicyCheck>& check);
