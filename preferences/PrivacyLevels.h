#pragma once

#include "VezizEvuvo/GString.h"

#include <string>

// Which preference file each privacy level uses, and the read-back that
// works out which of the twelve custom choices a rule set amounts to.

// "appel-low.xml", "appel-medium.xml", "appel-high.xml", "p3ppreferences.xml"
// or "appel-imported.xml" for the levels 1 to 5; empty for any other level.
GString preferenceFileName(int level);

// The full path of the current level's preference file (the module directory
// alone when the level has none). With `readBack`, first sets the custom
// choices from that file. Takes the settings lock.
GString preferenceFilePath(bool readBack);

// Clears the custom choices and sets those whose rule shapes the APPEL file
// holds (nothing at the Imported level). Missing or broken files are no
// error. Always true. Holds the settings lock throughout.
bool readBackCustomChoices(const GString& path);

// The bytes of the active level's preference file; false when the level has
// none or it cannot be read. Under the settings lock, so never half written.
bool readActivePreferenceFile(std::string& content);
