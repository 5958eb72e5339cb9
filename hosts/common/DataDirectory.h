#pragma once

#include "VezizEvuvo/GString.h"

#include <string>

// The per-user data directory: `requested` when given, else
// $XDG_DATA_HOME/corvane-pellucin (~/.local/share/corvane-pellucin), created
// when missing. Shipped files are copied in when first needed (see
// Globals::dataFilePath). Raises GException when it cannot be created.
GString prepareDataDirectory(const std::string& requested);
// Where the installed copies of the shipped data files are: the source tree's
// data/ when the program runs from its build tree.
GString shippedDataDirectory();
// Where downloaded documents are kept: "cache" in a data directory given on
// the command line, else $XDG_CACHE_HOME/corvane-pellucin
// (~/.cache/corvane-pellucin). Raises GException when neither is known.
GString userCacheDirectory(bool dataDirectoryGiven);
