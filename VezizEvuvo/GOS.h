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
#include <string>
#include <string_view>

namespace GOS {

// The special name that reads standard input, whatever it is connected to.
constexpr const char* kStandardInput = "/dev/stdin";

// Reads a whole regular file (or standard input, by kStandardInput) of at
// most `maxSize` bytes into `content`. Anything else (a FIFO, a device, a
// directory) is refused without being opened for a blocking read. On failure
// returns false, sets errno (EFBIG when too large) and, when asked, a
// one-line `failure` naming the file and the cause.
bool readFile(const GString& path, size_t maxSize, std::string& content, std::string* failure = nullptr);
// The same, raising "cannot read PATH: CAUSE".
std::string readFile(const GString& path, size_t maxSize);
// Reads what readFile reads, of any size, a block at a time as `block` is
// given it, never holding the whole. Raises "cannot read PATH: CAUSE".
void readBlocks(const GString& path, const std::function<void(std::string_view)>& block);

// Replaces one of the system's own files whole: `write` fills a new
// temporary file beside `path` (given its name) and returns whether it wrote
// everything; only then is the temporary synced and renamed over `path`. On
// any failure, a GException from `write` included, the temporary is removed,
// `path` keeps its old content and "cannot write PATH: CAUSE" is raised.
// Temporary files that an earlier, killed writer left beside `path` are
// removed after a successful write.
void replaceFile(const GString& path, const std::function<bool(const GString& temporaryPath)>& write);
void replaceFile(const GString& path, std::string_view content);

// Reads like readFile, but only a regular file that `path` names itself: a
// symbolic link is refused (ELOOP). For files that only this system writes
// into a directory others may write too (a cache's documents).
bool readRegularFile(const GString& path, size_t maxSize, std::string& content);

// Creates a file that must not exist yet, never through a symbolic link, and
// writes `content` into it without waiting for the disk: for files that
// something synced later names (a cache's documents, named by its index).
// False, creating nothing, when the name is taken; on any other failure
// nothing is left and "cannot write PATH: CAUSE" is raised.
bool writeNewFile(const GString& path, std::string_view content);
// Waits until the content of the regular file `path` (not a link) is on the
// disk. False when it is missing, not a regular file, or cannot be synced.
bool syncFile(const GString& path);
// Waits until the names in `directory` (created, renamed, removed) are on the
// disk. False when it cannot.
bool syncDirectory(const GString& directory);

// An exclusive advisory lock (flock) on the file `path`, created when missing
// and never through a link, held while the object lives. Other processes,
// and other FileLocks of this one, wait for it. Raises "cannot open the lock
// file PATH: CAUSE" or "cannot lock PATH: CAUSE".
class FileLock {
public:
    explicit FileLock(const GString& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int m_descriptor { -1 };
};

// Writes a file the user named, as a person expects: a symbolic link is
// followed and its target replaced; anything that is not a regular file (a
// FIFO, /dev/stdout) is written straight into; a regular file keeps its
// mode, and a new one gets 0666 less the umask. Raises like replaceFile.
void writeUserFile(const GString& path, const std::function<bool(const GString& fileName)>& write);
void writeUserFile(const GString& path, std::string_view content);

}
