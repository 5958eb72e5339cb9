#pragma once

#include "hosts/common/CommandLine.h"

// pellucin prefs [level L | tick BOX... | untick BOX... | import FILE |
// export FILE]: drives the privacy settings dialog as a person would, ending
// with OK. Without words it shows the level and the twelve choices. Returns
// the exit status: 1 when the dialog showed an error.
int runPrefsCommand(const CommandLine& line);
