#pragma once

#include "VezizEvuvo/GString.h"

// The cookie choices of the settings record in their file: a COOKIERULE per
// lasting site override and a DEFAULTCOOKIERULE with the general mode (or
// the three custom choices). Both take the settings lock. A broken file
// leaves the overrides empty.
void readCookieRuleSet(const GString& fileName);
// True, or raises GException naming the file and the cause when it could not
// be written (the old file stays).
bool writeCookieRuleSet(const GString& fileName);
