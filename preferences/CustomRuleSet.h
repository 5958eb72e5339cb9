#pragma once

#include "VezizEvuvo/GString.h"

#include <array>

// The twelve custom choices, one per check box 316 to 327 (choice n belongs
// to box 316 + n); a set choice means "warn me" about that practice.
using CustomChoices = std::array<bool, 12>;

// Writes the APPEL rule set for the choices: a pair (or two) of "limited"
// rules for each set choice, the two unknown-purpose rules, and a final
// "request" rule that ends every evaluation. The file is replaced whole or
// not at all. Returns true in every case, as callers expect.
bool writeCustomRuleSet(const GString& fileName, const CustomChoices& choices);
