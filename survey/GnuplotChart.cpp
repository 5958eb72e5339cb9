#include "survey/GnuplotChart.h"

#include "VezizEvuvo/GException.h"

#include <algorithm>
#include <cassert>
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

// Colours that stay apart for readers with a colour vision deficiency.
const long kColours[] = { 0x0072B2, 0xD55E00, 0xE69F00, 0x009E73, 0x999999, 0xCC79A7, 0x56B4E9, 0xF0E442, 0x000000 };
// gnuplot's SVG of a few bars is some kilobytes.
constexpr size_t kMaxSvgSize = 8 << 20;

long yTop(const BarChart& chart)
{
    long highest = 0;
    for (const Tally& bar : chart.bars)
        highest = std::max(highest, bar.count);
    return std::max<long>(1, highest + (highest + 9) / 10);
}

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
            if (count > 0 && texts[i]->size() < kMaxSvgSize)
                texts[i]->append(buffer, static_cast<size_t>(count));
            else if (count == 0 || (count < 0 && errno != EINTR))
                fds[i].fd = -1;
        }
    }
}

std::string firstLine(const std::string& text)
{
    size_t start = text.find_first_not_of(" \n");
    if (start == std::string::npos)
        return "no message";
    return text.substr(start, text.find('\n', start) - start);
}

// gnuplot titles each plot's group with its using clause, or with the group's
// name when given a title: the hover text of each bar becomes its label and
// count, as its tic says.
std::string titledBars(std::string svg, const BarChart& chart)
{
    for (size_t i = 0; i < chart.bars.size(); ++i) {
        size_t group = svg.find("<g id=\"" + chart.name + "_plot_" + std::to_string(i + 1) + "\"");
        size_t title = group == std::string::npos ? group : svg.find("<title>", group);
        size_t end = title == std::string::npos ? title : svg.find("</title>", title);
        if (end == std::string::npos)
            continue;
        title += std::strlen("<title>");
        svg.replace(title, end - title, chart.bars[i].label + " (" + std::to_string(chart.bars[i].count) + ")");
    }
    return svg;
}

}

std::string gnuplotScript(const BarChart& chart)
{
    long top = yTop(chart);
    std::string tics;
    std::string data;
    for (size_t i = 0; i < chart.bars.size(); ++i) {
        const Tally& bar = chart.bars[i];
        // Labels are fixed words: nothing gnuplot quotes, marks up or
        // leaves unescaped in SVG.
        assert(bar.label.find_first_of("\"\\\n<>&") == std::string::npos);
        tics += (i ? ", \"" : "\"") + bar.label + " (" + std::to_string(bar.count) + ")\" " + std::to_string(i);
        data += std::to_string(i) + " " + std::to_string(bar.count) + " " + std::to_string(kColours[i % std::size(kColours)]) + "\n";
    }
    size_t last = chart.bars.size() - 1;
    return "set terminal svg size 600,300 font \"sans,10\" name \"" + chart.name + "\" noenhanced background rgb \"white\"\n"
           "unset key\n"
           "set border 3\n"
           "set style fill solid 0.85 border lc rgb \"#333333\"\n"
           "set grid ytics lc rgb \"#dddddd\"\n"
           "set xrange [-0.6:" + std::to_string(last) + ".6]\n"
           "set yrange [0:" + std::to_string(top) + "]\n"
           "set ytics nomirror 0," + std::to_string(std::max<long>(1, (top + 4) / 5)) + "\n"
           "set xtics nomirror rotate by -20 (" + tics + ")\n"
           "set ylabel \"" + chart.yLabel + "\"\n"
           "$bars << EOD\n" + data + "EOD\n"
           "plot for [i=0:" + std::to_string(last) + "] $bars every ::i::i using 1:2:(0.7):3 with boxes lc rgb variable\n";
}

std::string drawWithGnuplot(const BarChart& chart)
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
    input.closeEnd(0);
    output.closeEnd(1);
    errors.closeEnd(1);
    bool sent = writeAll(input.end(1), gnuplotScript(chart));
    input.closeEnd(1);
    std::string svg, messages;
    readBoth(output.end(0), errors.end(0), svg, messages);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    size_t start = svg.find("<svg");
    if (!sent || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || start == std::string::npos)
        GTHROW("gnuplot did not draw the " + chart.name + " chart: " + firstLine(messages));
    return titledBars(svg.substr(start), chart);
}
