/*
 * Turns an archive name into a stream of raw bytes. A local file, standard input or FIFO is read
 * through a descriptor. An http or https URL is fetched by libcurl on its own thread into a pipe
 * that the reader drains. Either kind can be cut to a byte range: files seek and count down what
 * is left, and URLs send a Range request that must be answered with 206. When a Waiting callback
 * is given, each read polls once a second and calls it until input arrives, so the caller can act
 * on an interruption mid-wait.
 */
#include "hosts/cli/ArchiveSource.h"

#include "VezizEvuvo/GException.h"
#include "VezizEvuvo/GURL.h"
#include "fetch/HttpFetch.h"

#include <curl/curl.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Reads a descriptor, raising "cannot read NAME: CAUSE".
size_t readDescriptor(int descriptor, const std::string& name, char* buffer, size_t size)
{
    // Zero bytes means end of input. A read cut short by a signal is retried, and any other error
    // raises.
    for (;;) {
        ssize_t got = ::read(descriptor, buffer, size);
        if (got >= 0)
            return static_cast<size_t>(got);
        if (errno != EINTR)
            GTHROW("cannot read " + name + ": " + std::strerror(errno));
    }
}

// Returns once the descriptor has bytes, an end or an error to read.
void awaitInput(int descriptor, const ArchiveSource::Waiting& waiting)
{
    constexpr int kWaitMilliseconds = 1000;
    pollfd entry { descriptor, POLLIN, 0 };
    // poll returns 0 after a second with nothing ready, so waiting runs about once a second. A
    // poll error other than EINTR returns at once and leaves the following read to report it.
    for (int ready; (ready = poll(&entry, 1, kWaitMilliseconds)) <= 0;) {
        if (ready < 0 && errno != EINTR)
            return;
        waiting();
    }
}

bool isFifo(const std::string& name)
{
    struct stat status {};
    return ::stat(name.c_str(), &status) == 0 && S_ISFIFO(status.st_mode);
}

class FileSource : public ArchiveSource {
public:
    FileSource(const std::string& name, uint64_t offset, std::optional<uint64_t> length, Waiting waiting)
        : m_name(name), m_left(length), m_waiting(std::move(waiting))
    {
        // A FIFO's open waits for a writer: opened without waiting, it is
        // waited on as any read is.
        bool fifo = name != "-" && m_waiting && isFifo(name);
        // "-" reads a duplicate of standard input, so the destructor's close leaves descriptor 0
        // open.
        m_descriptor = name == "-" ? dup(0) : ::open(name.c_str(), O_RDONLY | O_CLOEXEC | (fifo ? O_NONBLOCK : 0));
        // A nonzero offset on a descriptor that cannot seek, such as a pipe, raises here.
        if (m_descriptor < 0 || (offset > 0 && lseek(m_descriptor, static_cast<off_t>(offset), SEEK_SET) < 0))
            GTHROW("cannot read " + name + ": " + std::strerror(errno));
        struct stat status {};
        // Only with a Waiting callback are non-regular descriptors polled before each read.
        m_pipe = m_waiting && fstat(m_descriptor, &status) == 0 && !S_ISREG(status.st_mode);
        if (fifo) {
            awaitInput(m_descriptor, m_waiting);
            // Blocking is restored after the first input, because readDescriptor would raise on
            // the EAGAIN that a non-blocking read can return.
            fcntl(m_descriptor, F_SETFL, fcntl(m_descriptor, F_GETFL) & ~O_NONBLOCK);
        }
    }
    ~FileSource() override { ::close(m_descriptor); }
    ArchiveInput::RawRead reader() override
    {
        return [this](char* buffer, size_t size) {
            // With a length, each request is capped by what remains. For example, a length of 100
            // after 60 bytes asks for at most 40, then 0, and 0 returns end without reading.
            if (m_left)
                size = static_cast<size_t>(std::min<uint64_t>(size, *m_left));
            if (m_pipe && size > 0)
                awaitInput(m_descriptor, m_waiting);
            size_t got = size == 0 ? 0 : readDescriptor(m_descriptor, m_name, buffer, size);
            if (m_left)
                *m_left -= got;
            return got;
        };
    }

private:
    std::string m_name;
    int m_descriptor { -1 };
    std::optional<uint64_t> m_left;
    Waiting m_waiting;
    bool m_pipe { false }; // reads wait in awaitInput
};

// A transfer on a thread of its own writes into a pipe that the reader
// reads: the pipe's bound holds the transfer back while records are judged.
class UrlSource : public ArchiveSource {
public:
    UrlSource(const std::string& url, std::string range, Waiting waiting)
        : m_url(url), m_range(std::move(range)), m_waiting(std::move(waiting))
    {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0)
            GTHROW("cannot read " + url + ": " + std::strerror(errno));
        m_readEnd = ends[0];
        m_writeEnd = ends[1];
        // The thread starts last, once the range, the URL and both pipe ends it uses are set.
        m_thread = std::thread([this] { transfer(); });
    }
    ~UrlSource() override
    {
        // Closing the read end makes a write fail, which ends the transfer.
        ::close(m_readEnd);
        // join waits for transfer to return, including its cleanup and the close of the write end.
        m_thread.join();
    }
    ArchiveInput::RawRead reader() override
    {
        return [this](char* buffer, size_t size) {
            if (m_waiting)
                awaitInput(m_readEnd, m_waiting);
            size_t got = readDescriptor(m_readEnd, m_url, buffer, size);
            // An end with m_failure set is a failed transfer, not a complete one. transfer writes
            // the failure before closing the write end, so it is visible by the time the end is
            // read.
            if (got == 0 && !m_failure.empty())
                GTHROW("cannot read " + m_url + ": " + m_failure);
            return got;
        };
    }

private:
    static size_t write(char* data, size_t, size_t count, void* self)
    {
        UrlSource& source = *static_cast<UrlSource*>(self);
        long status = 0;
        curl_easy_getinfo(source.m_easy, CURLINFO_RESPONSE_CODE, &status);
        // With a range, any status but 206 is refused, for example a 200 carrying the whole file.
        // Returning 0 makes curl stop with a write error.
        if (!source.m_range.empty() && status != 206) {
            source.m_failure = "the server does not answer the byte range " + source.m_range;
            return 0;
        }
        int descriptor = source.m_writeEnd;
        // The whole chunk is written, blocking while the pipe is full. A failed or zero write,
        // such as after the reader closed its end, returns 0 to stop the transfer.
        for (size_t done = 0; done < count;) {
            ssize_t wrote = ::write(descriptor, data + done, count - done);
            if (wrote < 0 && errno == EINTR)
                continue;
            if (wrote <= 0)
                return 0;
            done += static_cast<size_t>(wrote);
        }
        return count;
    }
    void transfer()
    {
        CURL* easy = m_easy = curl_easy_init();
        if (!m_range.empty())
            curl_easy_setopt(easy, CURLOPT_RANGE, m_range.c_str());
        char error[CURL_ERROR_SIZE] = "";
        curl_easy_setopt(easy, CURLOPT_URL, m_url.c_str());
        curl_easy_setopt(easy, CURLOPT_USERAGENT, HttpFetch::kUserAgent);
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, write);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
        CURLcode result = curl_easy_perform(easy);
        // A write error comes from the callback. Either the range refusal is already in m_failure,
        // or the reader went away and needs no message.
        if (result != CURLE_OK && m_failure.empty() && result != CURLE_WRITE_ERROR)
            m_failure = error[0] ? error : curl_easy_strerror(result);
        curl_easy_cleanup(easy);
        // The reader sees the end only after the failure is written.
        ::close(m_writeEnd);
    }

    std::string m_url;
    std::string m_range; // "FIRST-LAST", or empty for the whole
    CURL* m_easy { nullptr }; // the transfer thread's
    int m_readEnd { -1 };
    int m_writeEnd { -1 };
    Waiting m_waiting;
    std::string m_failure; // written before the write end closes
    std::thread m_thread;
};

}

bool ArchiveSource::rereadable(const std::string& name)
{
    // Standard input is consumed by one pass, so it is never read twice.
    if (name == "-")
        return false;
    if (GURL::isWebText(name))
        return true;
    // A missing file counts as a file: opening it says what is wrong.
    struct stat status {};
    return ::stat(name.c_str(), &status) != 0 || S_ISREG(status.st_mode);
}

std::unique_ptr<ArchiveSource> ArchiveSource::open(const std::string& name, Waiting waiting)
{
    if (GURL::isWebText(name))
        return std::make_unique<UrlSource>(name, std::string(), std::move(waiting));
    return std::make_unique<FileSource>(name, 0, std::nullopt, std::move(waiting));
}

std::unique_ptr<ArchiveSource> ArchiveSource::open(const std::string& name, uint64_t offset, uint64_t length)
{
    // A zero length is refused because the range below would end before it starts.
    if (length == 0)
        GTHROW("cannot read " + name + ": an empty range");
    if (GURL::isWebText(name))
        return std::make_unique<UrlSource>(name, std::to_string(offset) + "-" + std::to_string(offset + length - 1), Waiting());
    return std::make_unique<FileSource>(name, offset, length, Waiting());
}
