#pragma once

#include "VezizEvuvo/GString.h"
#include "settings/Settings.h"

// Writes the APPEL rule set for the choices: a pair (or two) of "limited"
// rules for each set choice, the two unknown-purpose rules, and a final
// "request" rule that ends every evaluation. The file is replaced whole or
// not at all. Returns true in every case, as callers expect.
bool writeCustomRuleSet(const GString& fileName, const CustomChoices& choices);
