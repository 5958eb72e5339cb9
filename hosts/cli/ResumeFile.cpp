/*
 * Carries on an earlier batch run from its JSON-lines file. The constructor opens the file with
 * one descriptor, refuses anything that is not a regular file, and reads every line into a set of
 * answered keys. Each key is the URL, or URL, tab, capture date. answered() looks keys up in that
 * set, and append() writes new lines at the end through the same descriptor.
 */
#include "hosts/cli/ResumeFile.h"

#include "VezizEvuvo/GException.h"
#include "VezizEvuvo/GOS.h"
#include "json/JsonReader.h"
#include "json/Utf8.h"
#include "survey/CheckLine.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <optional>
#include <utility>
#include <unistd.h>

namespace {

// What an answered line answered: its "url", and after a tab its
// "captured" when it has one (a page of an archive); or nothing.
std::optional<std::string> answeredURL(const char* text, size_t length)
{
    // The reason a line fails to parse is not used; such a line simply answers nothing.
    std::string why;
    std::optional<CheckLine> line = CheckLine::read(std::string_view(text, length), why);
    // A line carrying an error is left out of the set, so its URL is checked again.
    if (!line || line->error)
        return std::nullopt;
    // A page of an archive is its URL at its capture date.
    if (std::string_view(text, length).find("\"captured\"") != std::string_view::npos) {
        std::optional<JsonValue> fields = parseJson(std::string_view(text, length), why);
        const JsonValue* captured = fields ? fields->member("captured") : nullptr;
        // A "captured" that is not a string leaves the key as the plain URL.
        if (captured && captured->isString())
            return line->url + '\t' + captured->text;
    }
    return std::move(line->url);
}

std::string failureText(const std::string& what, const std::string& path, int error)
{
    return "cannot " + what + " " + path + ": " + GOS::errorMessage(error).toStdString();
}

}

ResumeFile::ResumeFile(const std::string& path)
    : m_path(path)
{
    // Non-blocking, so that a FIFO named here is refused rather than waited on.
    m_descriptor = open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
    if (m_descriptor < 0)
        GTHROW(failureText("open", path, errno));
    // If the fstat or read step throws, the descriptor is closed here. The destructor does not run
    // for an object whose constructor failed.
    try {
        struct stat status {};
        // Directories, devices and FIFOs are refused here as well as regular-file failures from
        // fstat.
        if (fstat(m_descriptor, &status) != 0 || !S_ISREG(status.st_mode))
            GTHROW("cannot resume " + path + ": not a regular file");
        read();
    } catch (...) {
        close(m_descriptor);
        throw;
    }
}

ResumeFile::~ResumeFile()
{
    close(m_descriptor);
}

void ResumeFile::read()
{
    // Reading goes through a duplicate, so fclose releases only the copy and m_descriptor stays
    // open for append().
    FILE* file = fdopen(dup(m_descriptor), "r");
    if (!file)
        GTHROW(failureText("read", m_path, errno));
    char* line = nullptr;
    size_t capacity = 0;
    ssize_t length;
    while ((length = getline(&line, &capacity, file)) > 0) {
        // Only the last line's ending matters. A file ending in {"url":"a" with no line feed
        // leaves this true, so the next append starts with "\n".
        m_needsLineFeed = line[length - 1] != '\n';
        if (std::optional<std::string> url = answeredURL(line, static_cast<size_t>(length)))
            m_answered.insert(*url);
    }
    // errno is saved at once, because free and fclose may change it.
    bool failed = ferror(file);
    int error = errno;
    std::free(line);
    std::fclose(file);
    if (failed)
        GTHROW(failureText("read", m_path, error));
}

bool ResumeFile::answered(std::string_view url, std::string_view captured) const
{
    // The key is built the same way as in answeredURL, with validUtf8 applied to the URL but not
    // to the capture date.
    return m_answered.count(captured.empty() ? validUtf8(url) : validUtf8(url) + '\t' + std::string(captured)) > 0;
}

void ResumeFile::append(const std::string& line)
{
    // Example: with a pending line feed and the line "x", the text written is "\nx\n".
    std::string text = (m_needsLineFeed ? "\n" : "") + line + "\n";
    for (size_t written = 0; written < text.size();) {
        ssize_t count = write(m_descriptor, text.data() + written, text.size() - written);
        // An interrupted write is retried. A partial write continues from the bytes already
        // written.
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            GTHROW(failureText("write to", m_path, errno));
        written += static_cast<size_t>(count);
    }
    // After any append the file ends with a line feed.
    m_needsLineFeed = false;
}
