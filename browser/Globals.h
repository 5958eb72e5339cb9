#pragma once

#include "VezizEvuvo/GString.h"

// Module-wide values fixed at start.
namespace Globals {

// The directory every data file lives in (rule sets, the base data schema,
// templates, icons). Set once by the host before any other thread starts.
void setModuleDirectory(const GString& directory);
GString moduleDirectory();
// The directory followed by "/name".
GString dataFilePath(const char* name);
// The directory as a URL prefix ending in "/", for pages that refer to the
// data files.
GString moduleDirectoryURL();

}
