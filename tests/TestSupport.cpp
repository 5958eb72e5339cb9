/*
 * Test helpers for Linux: a temporary directory removed with its contents, whole-file reading and
 * writing, parsing of a policy cache index, and paths under the source and corpus directories
 * fixed at build time. Two scoped guards make writes fail. FileSizeLimit lowers the soft file-size
 * limit and ignores SIGXFSZ; WriteProtected sets the immutable attribute or falls back to mode
 * 0555. Each guard's destructor undoes only what its constructor changed.
 */
#include "tests/TestSupport.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

TemporaryDirectory::TemporaryDirectory()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "pellucin-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the buffer in place, so `pattern` ends up as the created
    // path.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary directory");
    m_path = pattern;
}

TemporaryDirectory::~TemporaryDirectory()
{
    std::error_code error;
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(m_path, error);
}

std::string readWholeFile(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream content;
    content << stream.rdbuf();
    return content.str();
}

void writeWholeFile(const std::string& path, const std::string& content)
{
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream << content;
}

std::map<std::string, std::string> cacheIndexEntries(const std::string& indexFile)
{
    std::map<std::string, std::string> entries;
    std::string text = readWholeFile(indexFile);
    // Only lines with four leading spaces, the attributes in this order and a CRLF end match.
    // Group 2 (the URL) is the key, and a URL listed twice keeps its last FILENAME.
    std::regex entry("    <CACHE-ENTRY FILENAME=\"([^\"]*)\" EXPIRY=\"-?[0-9]+\" URL=\"([^\"]*)\" />\r\n");
    for (std::sregex_iterator match(text.begin(), text.end(), entry), end; match != end; ++match)
        entries[(*match)[2]] = (*match)[1];
    return entries;
}

std::string sourcePath(const std::string& relative)
{
    return std::string(PELLUCIN_SOURCE_DIR) + "/" + relative;
}

std::string corpusDirectory()
{
    std::string directory = PELLUCIN_CORPUS_DIR;
    return std::filesystem::is_directory(directory) ? directory : std::string();
}

FileSizeLimit::FileSizeLimit(unsigned long bytes)
{
    // By default SIGXFSZ ends the process when a write crosses the limit; with the signal ignored,
    // the write fails with EFBIG instead.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit;
    getrlimit(RLIMIT_FSIZE, &limit);
    m_previous = limit.rlim_cur;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit()
{
    rlimit limit;
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = m_previous;
    setrlimit(RLIMIT_FSIZE, &limit);
}

WriteProtected::WriteProtected(const std::string& path)
    : m_path(path)
{
    m_immutable = setImmutable(true);
    struct stat status;
    // The mode fallback is skipped for root, whom mode bits do not bind, and for anything that is
    // not a directory.
    if (m_immutable || geteuid() == 0 || stat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return;
    if (chmod(path.c_str(), 0555) == 0)
        m_previousMode = status.st_mode & 07777;
}

WriteProtected::~WriteProtected()
{
    if (m_immutable)
        setImmutable(false);
    if (m_previousMode)
        chmod(m_path.c_str(), m_previousMode);
}

bool WriteProtected::setImmutable(bool on)
{
    int descriptor = open(m_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    int flags = 0;
    // Both ioctls must succeed. Setting fails where the file system lacks the attribute or the
    // process lacks the right to change it, which leaves the chmod fallback.
    bool set = ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    set = set && ioctl(descriptor, FS_IOC_SETFLAGS, &flags) == 0;
    close(descriptor);
    return set;
}
