#pragma once

#include "VezizEvuvo/GString.h"

#include <string>

// The per-user data directory: `requested` when given, else
// $XDG_DATA_HOME/corvane-pellucin (~/.local/share/corvane-pellucin). It is
// created when missing and receives every shipped data file it lacks; files
// already there are kept. Raises GException when it cannot be created.
GString prepareDataDirectory(const std::string& requested);
