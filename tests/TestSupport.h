#pragma once

#include "VezizEvuvo/GString.h"

#include <map>
#include <string>

// A directory of the test's own under the system's temporary directory,
// removed with everything in it when the object goes away.
class TemporaryDirectory {
public:
    TemporaryDirectory();
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::string& path() const { return m_path; }
    // The path of `name` inside the directory.
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

std::string readWholeFile(const std::string& path);
void writeWholeFile(const std::string& path, const std::string& content);

// URL -> FILENAME of every entry of a policy cache index file, read by its
// exact line form.
std::map<std::string, std::string> cacheIndexEntries(const std::string& indexFile);

// A file of the source tree, by its path from the repository root.
std::string sourcePath(const std::string& relative);
// The directory of documents that real sites served; empty when it is absent.
std::string corpusDirectory();

// While it lives, writes past `bytes` in any file fail with EFBIG, as on a
// nearly full disk; works for root too.
class FileSizeLimit {
public:
    explicit FileSizeLimit(unsigned long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    unsigned long m_previous;
};

// While it lives, the file or directory cannot be changed, removed or (for a
// directory) have entries created or removed, by root too: the file
// system's immutable attribute. A directory whose file system refuses the
// attribute gets mode 0555 instead, which binds users other than root.
// holds() says whether the protection took.
class WriteProtected {
public:
    explicit WriteProtected(const std::string& path);
    ~WriteProtected();
    WriteProtected(const WriteProtected&) = delete;
    WriteProtected& operator=(const WriteProtected&) = delete;

    bool holds() const { return m_immutable || m_previousMode; }

private:
    bool setImmutable(bool on);

    std::string m_path;
    bool m_immutable { false };
    unsigned m_previousMode { 0 }; // 0 when the mode was not changed
};
