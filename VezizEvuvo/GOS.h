#pragma once

#include "VezizEvuvo/GString.h"

// File-system helpers. Paths use "/"; "\" is also taken as a separator where
// a path is split, so names written on other systems still come apart.
namespace GOS {

// The text before the last separator that is followed by something other
// than a separator ("/a/b/" gives "/a").
GString directoryOf(const GString& path);
bool fileExists(const GString& path);
bool directoryExists(const GString& path);
// Deletes a directory and everything below it; false when anything stayed.
// Links are removed, never followed.
bool deleteTree(const GString& path);
// Makes a name absolute against the working directory and removes "." and
// ".." segments. Raises "filename length exceeds system limits" when the
// result is longer than the platform's path limit.
GString fullPath(const GString& name);
// "text (errno = n)".
GString errorMessage(int errorNumber);

}

#include <functional>

namespace GOS {

// Replaces a file whole: `write` fills a new temporary file beside `path`
// (given its name) and returns whether it wrote everything; only then is the
// temporary renamed over `path`. On any failure, a GException from `write`
// included, the temporary is removed, `path` keeps its old content and the
// result is false.
bool replaceFile(const GString& path, const std::function<bool(const GString& temporaryPath)>& write);

}
