/*
 * Runs gnuplot as a child process for each script and collects what it prints. `run` makes three
 * pipes, starts gnuplot with them as its standard input, output and error, writes the whole
 * script, and closes the input so gnuplot sees the script's end. It then reads both outputs until
 * they close and waits for the child. `writeAll` stops a closed reader from raising SIGPIPE, and
 * `readBoth` caps how much of each stream is kept.
 */
#include "platform/linux/GnuplotProcess.h"

#include "VezizEvuvo/GException.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// gnuplot's SVG of a few bars is some kilobytes.
constexpr size_t kMaxOutputSize = 8 << 20;

// Owns both ends of a close-on-exec pipe. A closed end is marked -1, so closing it again or
// destroying the pipe does nothing more to it. The dup2 actions give the child copies on 0, 1 and
// 2 that survive the exec.
class Pipe {
public:
    Pipe()
    {
        if (pipe2(m_ends, O_CLOEXEC) != 0)
            GTHROW(std::string("cannot start gnuplot: ") + std::strerror(errno));
    }
    ~Pipe()
    {
        closeEnd(0);
        closeEnd(1);
    }
    int end(int which) const { return m_ends[which]; }
    void closeEnd(int which)
    {
        if (m_ends[which] >= 0)
            close(m_ends[which]);
        m_ends[which] = -1;
    }

private:
    int m_ends[2] { -1, -1 };
};

// Writes all of `text`; false when the reader went away. SIGPIPE is held
// back on this thread meanwhile, and one it raised is taken off again.
bool writeAll(int fd, std::string_view text)
{
    sigset_t pipeSignal, previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    bool written = true;
    while (!text.empty() && written) {
        ssize_t count = write(fd, text.data(), text.size());
        if (count > 0)
            text.remove_prefix(static_cast<size_t>(count));
        else if (errno != EINTR)
            written = false;
    }
    // A zero timeout takes a pending SIGPIPE off without waiting. Otherwise restoring the mask
    // would deliver it, and by default that ends the process.
    if (!written) {
        timespec now {};
        sigtimedwait(&pipeSignal, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return written;
}

// Reads standard output and standard error together until both close.
void readBoth(int out, int err, std::string& output, std::string& errors)
{
    // A stream that has closed gets fd -1, which poll skips. Reading both together keeps gnuplot
    // from blocking on a full error pipe while this side waits on its output.
    pollfd fds[2] = { { out, POLLIN, 0 }, { err, POLLIN, 0 } };
    std::string* texts[2] = { &output, &errors };
    char buffer[65536];
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            GTHROW(std::string("cannot read gnuplot's output: ") + std::strerror(errno));
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !fds[i].revents)
                continue;
            ssize_t count = read(fds[i].fd, buffer, sizeof buffer);
            // Past the cap, data is still read but dropped, so the child never blocks. A stream
            // may overshoot by one buffer: at 8 MiB minus one byte, a 64 KiB read is still
            // appended.
            if (count > 0 && texts[i]->size() < kMaxOutputSize)
                texts[i]->append(buffer, static_cast<size_t>(count));
            else if (count == 0 || (count < 0 && errno != EINTR))
                fds[i].fd = -1;
        }
    }
}

}

Gnuplot::Run GnuplotProcess::run(std::string_view script)
{
    Pipe input, output, errors;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input.end(0), 0);
    posix_spawn_file_actions_adddup2(&actions, output.end(1), 1);
    posix_spawn_file_actions_adddup2(&actions, errors.end(1), 2);
    char program[] = "gnuplot";
    char* argv[] = { program, nullptr };
    // No HOME: the user's start-up file does not change the charts. The C
    // locale writes numbers the same everywhere.
    char locale[] = "LC_ALL=C";
    char* environment[] = { locale, nullptr };
    pid_t child;
    int spawned = posix_spawnp(&child, program, &actions, nullptr, argv, environment);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned == ENOENT)
        GTHROW("gnuplot not found: the report draws its charts with it (Debian package gnuplot-nox)");
    if (spawned != 0)
        GTHROW(std::string("cannot start gnuplot: ") + std::strerror(spawned));
    // The parent closes the child's ends. Otherwise reading output would never see end of file,
    // and writing to an exited gnuplot would block instead of failing.
    input.closeEnd(0);
    output.closeEnd(1);
    errors.closeEnd(1);
    bool sent = writeAll(input.end(1), script);
    input.closeEnd(1);
    Run run { false, std::string(), std::string() };
    readBoth(output.end(0), errors.end(0), run.output, run.errors);
    int status = 0;
    // Retries only when a signal interrupted the wait.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A script not fully sent fails the run even when gnuplot exits with 0.
    run.succeeded = sent && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}
