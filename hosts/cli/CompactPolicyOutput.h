#pragma once

#include "pagecheck/CompactPolicyCheck.h"

#include <optional>

// The "Compact policy:" block of the text output of check and validate.
void printCompactPolicy(const std::optional<CompactPolicyCheck>& check);
