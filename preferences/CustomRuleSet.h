#pragma once

#include "VezizEvuvo/GString.h"
#include "settings/Settings.h"

// Writes the APPEL rule set for the choices: a pair (or two) of "limited"
// rules for each set choice, the two unknown-purpose rules, and a final
// "request" rule that ends every evaluation. The file is replaced whole or
// not at all. Returns true, or raises GException naming the file and the
// cause when it could not be written.
bool writeCustomRuleSet(const GString& fileName, const CustomChoices& choices);
// The same rule set into a file the user chose (GOS::writeUserFile). Raises
// like writeCustomRuleSet.
void exportCustomRuleSet(const GString& fileName, const CustomChoices& choices);
// The rule set for the custom choices the settings record holds now, under
// its lock. Raises like the above.
bool writeCustomRuleSet(const GString& fileName);
