/*
 * Wraps POSIX and std::filesystem calls for path handling, capped whole-file reads and replacing
 * writes. Reads run through readWithFlags and readDescriptor, which report failure as false plus
 * errno and an optional text, or, in the throwing forms, as an IO GException. Replacements let a
 * caller's writer fill a temporary beside the target, then fsync it and rename it over the name.
 * writeUserFile first sends descriptor names and special files to the writer directly and resolves
 * symlinks itself, so the final file is what gets replaced.
 */
#include "VezizEvuvo/GOS.h"

#include "VezizEvuvo/GException.h"

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <cstdio>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

}

GString GOS::directoryOf(const GString& path)
{
    std::string_view text = path.view();
    // Returns the text before the last separator that is followed by a non-separator: "a/b/c"
    // gives "a/b", "a/b/" gives "a", and "/a" and "file" give empty.
    for (size_t i = text.size(); i-- > 1;) {
        if (isSeparator(text[i - 1]) && !isSeparator(text[i]))
            return GString(text.substr(0, i - 1));
    }
    return GString();
}

bool GOS::fileExists(const GString& path)
{
    std::error_code error;
    return !path.isEmpty() && std::filesystem::is_regular_file(path.data(), error);
}

bool GOS::directoryExists(const GString& path)
{
    std::error_code error;
    return !path.isEmpty() && std::filesystem::is_directory(path.data(), error);
}

bool GOS::deleteTree(const GString& path)
{
    std::error_code error;
    std::filesystem::remove_all(path.data(), error);
    // Success needs an error-free removal and nothing left at the path; symlink_status checks the
    // entry itself, so a remaining dangling link still counts as present.
    return !error && !std::filesystem::exists(std::filesystem::symlink_status(path.data(), error));
}

GString GOS::fullPath(const GString& name)
{
    std::string absolute;
    if (!name.isEmpty() && name[0] != '/') {
        std::vector<char> directory(PATH_MAX + 1);
        if (!getcwd(directory.data(), directory.size()))
            GTHROW("filename length exceeds system limits");
        absolute = directory.data();
        absolute += '/';
    }
    absolute += name.view();

    // Empty and "." segments vanish, and ".." drops the previous one but never climbs above the
    // root: with working directory /home/u, "../x/./y" becomes /home/x/y.
    std::vector<std::string_view> segments;
    std::string_view rest = absolute;
    while (!rest.empty()) {
        size_t slash = rest.find('/');
        std::string_view segment = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (segment.empty() || segment == ".")
            continue;
        if (segment == "..") {
            if (!segments.empty())
                segments.pop_back();
            continue;
        }
        segments.push_back(segment);
    }
    std::string result;
    for (std::string_view segment : segments) {
        result += '/';
        result += segment;
    }
    if (result.empty())
        result = "/";
    if (result.size() >= PATH_MAX)
        GTHROW("filename length exceeds system limits");
    return GString(result);
}

GString GOS::errorMessage(int errorNumber)
{
    return GString::format("%s (errno = %d)", std::strerror(errorNumber), errorNumber);
}

namespace {

constexpr int kMaxLinks = 40;
// A temporary file younger than this may belong to a writer that is still
// at work in another process.
constexpr auto kStaleAge = std::chrono::minutes(1);

// The reason is the explicit cause, else the text of a non-zero errno, else "write failed" for a
// writer that failed without setting errno.
[[noreturn]] void raiseFailure(const char* verb, const std::string& path, int errorNumber, const char* cause = nullptr)
{
    std::string reason = cause ? cause : errorNumber ? std::strerror(errorNumber) : "write failed";
    GTHROW_KIND(IO, "cannot " + std::string(verb) + " " + path + ": " + reason);
}

bool fail(std::string* failure, const GString& path, int errorNumber, const char* cause = nullptr)
{
    // Only the read paths call this, hence "read"; errno is set too, so callers passing no failure
    // string can still tell why.
    if (failure)
        *failure = "cannot read " + path.toStdString() + ": " + (cause ? cause : std::strerror(errorNumber));
    errno = errorNumber;
    return false;
}

// Hands each block read to `block` until the end; false on a read error or
// when `block` refuses one (errno EFBIG).
bool readDescriptor(int descriptor, const std::function<bool(std::string_view)>& block)
{
    // EINTR restarts the read; EFBIG marks a block the callback refused, so readWithFlags can tell
    // it from a system error.
    char buffer[65536];
    for (;;) {
        ssize_t count = read(descriptor, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return false;
        if (count == 0)
            return true;
        if (!block(std::string_view(buffer, static_cast<size_t>(count)))) {
            errno = EFBIG;
            return false;
        }
    }
}

std::string sizeText(size_t bytes)
{
    if (bytes % (1024 * 1024) == 0)
        return std::to_string(bytes / (1024 * 1024)) + " MiB";
    return std::to_string(bytes) + " bytes";
}

bool isTemporaryOf(const std::string& entry, const std::string& base)
{
    // Matches base, a dot and six alphanumerics, the shape of replaceWith's mkostemp names:
    // "notes.txt.a1B2c3" matches base "notes.txt", while "notes.txt.bak" does not.
    if (entry.size() != base.size() + 7 || !entry.starts_with(base) || entry[base.size()] != '.')
        return false;
    return std::all_of(entry.begin() + static_cast<long>(base.size()) + 1, entry.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

// Runs after a successful rename and deletes this target's temporaries older than kStaleAge;
// errors are swallowed through the error_code overloads, since the write already succeeded.
void removeStaleTemporaries(const std::filesystem::path& path)
{
    namespace fs = std::filesystem;
    std::error_code error;
    std::string base = path.filename().string();
    auto now = fs::file_time_type::clock::now();
    for (const fs::directory_entry& entry : fs::directory_iterator(path.parent_path(), error)) {
        if (!isTemporaryOf(entry.path().filename().string(), base) || !entry.is_regular_file(error))
            continue;
        if (now - entry.last_write_time(error) > kStaleAge)
            fs::remove(entry.path(), error);
    }
}

mode_t newFileMode()
{
    // umask can only be read by setting it, so it is zeroed and restored at once; mask 022 gives
    // 0644, as open with 0666 would.
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Writes through a temporary beside `path`, giving it `mode` when set.
void replaceWith(const std::string& path, const std::function<bool(const GString&)>& write, std::optional<mode_t> mode)
{
    // The temporary sits beside the target so the rename stays on one file system; mkostemp
    // creates it with mode 0600, and the descriptor is closed because the writer opens the file by
    // name.
    std::string temporary = path + ".XXXXXX";
    int descriptor = mkostemp(temporary.data(), O_CLOEXEC);
    if (descriptor < 0)
        raiseFailure("write", path, errno);
    close(descriptor);
    errno = 0;
    bool written = false;
    std::string cause;
    try {
        written = write(GString(temporary));
    } catch (const GException& exception) {
        cause = exception.cause();
    }
    int errorNumber = errno;
    if (written) {
        // The bytes reach the disk before the name does, so a crash never
        // leaves a short file under the real name.
        descriptor = open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
        // fsync needs a descriptor, so a fresh one is opened; the mode is set before the rename
        // publishes the file.
        written = descriptor >= 0 && fsync(descriptor) == 0 && (!mode || fchmod(descriptor, *mode) == 0);
        errorNumber = errno;
        if (descriptor >= 0)
            close(descriptor);
    }
    if (written && std::rename(temporary.c_str(), path.c_str()) == 0) {
        removeStaleTemporaries(path);
        return;
    }
    if (written)
        errorNumber = errno;
    std::remove(temporary.c_str());
    raiseFailure("write", path, errorNumber, cause.empty() ? nullptr : cause.c_str());
}

std::optional<int> openDescriptor(const std::string& path)
{
    if (path == "/dev/stdout")
        return 1;
    if (path == "/dev/stderr")
        return 2;
    for (const char* prefix : { "/dev/fd/", "/proc/self/fd/" }) {
        std::string_view rest(path);
        if (!rest.starts_with(prefix))
            continue;
        rest.remove_prefix(std::strlen(prefix));
        int descriptor = 0;
        // Only a complete number naming an open descriptor counts: "/dev/fd/3" gives 3 when 3 is
        // open, while "/dev/fd/3x" falls through to nullopt.
        auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), descriptor);
        if (error == std::errc() && end == rest.data() + rest.size() && fcntl(descriptor, F_GETFD) >= 0)
            return descriptor;
    }
    return std::nullopt;
}

// Lets `write` fill a private temporary file, then copies it to the descriptor.
void writeToDescriptor(int descriptor, const std::string& path, const std::function<bool(const GString&)>& write)
{
    // The writer needs a path, so it fills a scratch file in the system temporary directory whose
    // bytes are copied out afterwards.
    std::string temporary = (std::filesystem::temp_directory_path() / "pellucin-XXXXXX").string();
    int scratch = mkostemp(temporary.data(), O_CLOEXEC);
    if (scratch < 0)
        raiseFailure("write", path, errno);
    close(scratch);
    errno = 0;
    std::string content;
    bool written = false;
    try {
        written = write(GString(temporary)) && GOS::readFile(GString(temporary), SIZE_MAX, content);
    } catch (const GException&) {
        // Reported just below, as a write that failed, with the errno it left.
    }
    int errorNumber = errno;
    std::remove(temporary.c_str());
    if (!written)
        raiseFailure("write", path, errorNumber);
    // Flushing all stdio streams first puts what the program already printed ahead of these bytes.
    std::fflush(nullptr);
    for (size_t done = 0; done < content.size();) {
        ssize_t count = ::write(descriptor, content.data() + done, content.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            raiseFailure("write", path, errno);
        done += static_cast<size_t>(count);
    }
}

bool isSystemPath(const std::string& path)
{
    return path.starts_with("/dev/") || path.starts_with("/proc/");
}

bool writeContent(const GString& fileName, std::string_view content)
{
    std::ofstream stream(fileName.data(), std::ios::binary | std::ios::trunc);
    stream.write(content.data(), static_cast<std::streamsize>(content.size()));
    stream.close();
    return static_cast<bool>(stream);
}

// `flags` are added to the open; with O_NOFOLLOW standard input is not taken
// by its special name.
bool readWithFlags(const GString& path, int flags, size_t maxSize, const std::function<bool(std::string_view)>& block, std::string* failure)
{
    if (path.isEmpty())
        return fail(failure, path, ENOENT);
    bool standardInput = path == GOS::kStandardInput && !(flags & O_NOFOLLOW);
    // Standard input is duplicated so the close below leaves descriptor 0 open; O_NONBLOCK keeps a
    // FIFO from hanging the open before the regular-file check, and is cleared afterwards for
    // regular files.
    int descriptor = standardInput ? dup(0) : open(path.data(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | flags);
    if (descriptor < 0)
        return fail(failure, path, errno);
    struct stat status {};
    if (fstat(descriptor, &status) != 0 || (!standardInput && !S_ISREG(status.st_mode))) {
        // Directories give EISDIR, other non-regular files EINVAL with "not a regular file"; a
        // failed fstat leaves st_mode zero and lands there too.
        int errorNumber = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
        close(descriptor);
        return fail(failure, path, errorNumber, errorNumber == EINVAL ? "not a regular file" : nullptr);
    }
    if (!standardInput)
        fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    bool read = readDescriptor(descriptor, block);
    int errorNumber = errno;
    close(descriptor);
    if (read)
        return true;
    std::string tooLarge = "larger than " + sizeText(maxSize);
    // Only a refusal gets the size text, e.g. "cannot read x: larger than 4 MiB".
    return fail(failure, path, errorNumber, errorNumber == EFBIG ? tooLarge.c_str() : nullptr);
}

bool readWhole(const GString& path, int flags, size_t maxSize, std::string& content, std::string* failure)
{
    content.clear();
    auto append = [&](std::string_view block) {
        // The cap is checked before appending, so content never exceeds maxSize and keeps the
        // accepted blocks: with maxSize 100000, a second full 65536-byte block would reach 131072
        // and is refused.
        if (content.size() + block.size() > maxSize)
            return false;
        content.append(block);
        return true;
    };
    return readWithFlags(path, flags, maxSize, append, failure);
}

}

bool GOS::readFile(const GString& path, size_t maxSize, std::string& content, std::string* failure)
{
    return readWhole(path, 0, maxSize, content, failure);
}

bool GOS::readRegularFile(const GString& path, size_t maxSize, std::string& content)
{
    // O_NOFOLLOW makes the open fail on a final symlink; only errno reports failures.
    return readWhole(path, O_NOFOLLOW, maxSize, content, nullptr);
}

void GOS::readBlocks(const GString& path, const std::function<void(std::string_view)>& block)
{
    std::string failure;
    auto take = [&](std::string_view piece) {
        block(piece);
        return true;
    };
    // maxSize 0 only reaches the refusal text, which take never triggers, so there is no size cap.
    if (!readWithFlags(path, 0, 0, take, &failure))
        GTHROW_KIND(IO, failure);
}

std::string GOS::readFile(const GString& path, size_t maxSize)
{
    std::string content, failure;
    if (!readFile(path, maxSize, content, &failure))
        GTHROW_KIND(IO, failure);
    return content;
}

void GOS::replaceFile(const GString& path, const std::function<bool(const GString& temporaryPath)>& write)
{
    // No mode is applied, so the result keeps mkostemp's 0600, and a symlink at path is replaced
    // by the file itself.
    replaceWith(path.toStdString(), write, std::nullopt);
}

void GOS::replaceFile(const GString& path, std::string_view content)
{
    replaceFile(path, [&](const GString& temporary) { return writeContent(temporary, content); });
}

bool GOS::writeNewFile(const GString& path, std::string_view content)
{
    // O_EXCL makes creation atomic: anything at the path, a symlink included, gives false, never
    // an overwrite.
    int descriptor = open(path.data(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0 && errno == EEXIST)
        return false;
    if (descriptor < 0)
        raiseFailure("write", path.toStdString(), errno);
    while (!content.empty()) {
        ssize_t count = ::write(descriptor, content.data(), content.size());
        if (count < 0 && errno == EINTR)
            continue;
        // A zero-byte write counts as EIO so the loop cannot spin; the partial file is removed.
        if (count <= 0) {
            int errorNumber = count < 0 ? errno : EIO;
            close(descriptor);
            std::remove(path.data());
            raiseFailure("write", path.toStdString(), errorNumber);
        }
        content.remove_prefix(static_cast<size_t>(count));
    }
    if (close(descriptor) != 0) {
        int errorNumber = errno;
        std::remove(path.data());
        raiseFailure("write", path.toStdString(), errorNumber);
    }
    return true;
}

bool GOS::syncFile(const GString& path)
{
    // O_NONBLOCK keeps a FIFO from blocking the open; only regular files reach fdatasync.
    int descriptor = open(path.data(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (descriptor < 0)
        return false;
    struct stat status {};
    bool synced = fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && fdatasync(descriptor) == 0;
    close(descriptor);
    return synced;
}

bool GOS::syncDirectory(const GString& directory)
{
    int descriptor = open(directory.data(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    bool synced = fsync(descriptor) == 0;
    close(descriptor);
    return synced;
}

GOS::FileLock::FileLock(const GString& path)
{
    m_descriptor = open(path.data(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_descriptor < 0)
        GTHROW_KIND(IO, "cannot open the lock file " + path.toStdString() + ": " + std::strerror(errno));
    // Blocks until the exclusive lock is granted, retrying after signals; the lock is released
    // when the destructor closes the descriptor.
    while (flock(m_descriptor, LOCK_EX) != 0) {
        if (errno != EINTR) {
            int error = errno;
            close(m_descriptor);
            GTHROW_KIND(IO, "cannot lock " + path.toStdString() + ": " + std::strerror(error));
        }
    }
}

GOS::FileLock::~FileLock()
{
    close(m_descriptor);
}

void GOS::writeUserFile(const GString& path, const std::function<bool(const GString& fileName)>& write)
{
    namespace fs = std::filesystem;
    fs::path target = path.toStdString();
    struct stat status;
    bool exists = false;
    auto straightInto = [&](const std::string& name) {
        // Writes through the name with no temporary; errno is cleared for the "write failed"
        // reason, and writer exceptions pass through unchanged.
        errno = 0;
        if (!write(GString(name)))
            raiseFailure("write", path.toStdString(), errno);
    };
    // /dev/stdout and its kin name descriptors we already hold: a file the
    // shell opened for us is written at its own offset, behind what the
    // program printed.
    if (std::optional<int> descriptor = openDescriptor(target.string()))
        return writeToDescriptor(*descriptor, path.toStdString(), write);
    // stat follows links: an existing target that is not a regular file, such as a FIFO or device,
    // or that lies under /dev or /proc, is written in place.
    if (stat(target.c_str(), &status) == 0 && (!S_ISREG(status.st_mode) || isSystemPath(target.string())))
        return straightInto(target.string());
    // Resolving the chain by hand means the link survives and its final file is replaced:
    // "out.txt" pointing at "../shared/out.txt" is rewritten at "../shared/out.txt".
    for (int links = 0;; ++links) {
        if (lstat(target.c_str(), &status) != 0) {
            // ENOENT ends the walk, so a missing name or a dangling link's target is created new.
            if (errno != ENOENT)
                raiseFailure("write", path.toStdString(), errno);
            break;
        }
        if (!S_ISLNK(status.st_mode)) {
            exists = true;
            break;
        }
        std::error_code error;
        fs::path link = fs::read_symlink(target, error);
        // After 40 links have been followed, one more raises ELOOP; relative links resolve against
        // their own directory.
        if (error || links == kMaxLinks)
            raiseFailure("write", path.toStdString(), error ? error.value() : ELOOP);
        target = link.is_absolute() ? link : target.parent_path() / link;
    }
    if (exists && (!S_ISREG(status.st_mode) || isSystemPath(target.string())))
        return straightInto(target.string());
    // An existing file keeps its permission bits, setuid, setgid and sticky included; a new one
    // gets newFileMode.
    replaceWith(target.string(), write, exists ? status.st_mode & 07777 : newFileMode());
}

void GOS::writeUserFile(const GString& path, std::string_view content)
{
    writeUserFile(path, [&](const GString& fileName) { return writeContent(fileName, content); });
}
