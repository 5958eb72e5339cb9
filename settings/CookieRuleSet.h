#pragma once

#include "VezizEvuvo/GString.h"

// The cookie choices of the settings record in their file: a COOKIERULE per
// lasting site override and a DEFAULTCOOKIERULE with the general mode (or
// the three custom choices). Both take the settings lock and swallow every
// failure: a broken file leaves the overrides empty, a failed write keeps
// the old file.
void readCookieRuleSet(const GString& fileName);
// Always true.
bool writeCookieRuleSet(const GString& fileName);
