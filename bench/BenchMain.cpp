/*
 * Runs the registered benchmarks through a reporter that keeps each run's bytes-per-second
 * counter, then prints the throughput ratios that other files registered with compareThroughput.
 * Those registrations come from namespace-scope initializers, so they are all in place before main
 * reads the list, and the ratios can only be printed after every benchmark has run. The file also
 * builds synthetic policy text and runs an outside program under fork and execve, taking its peak
 * memory and processor time from wait4.
 */
#include "bench/BenchMain.h"

#include "VezizEvuvo/XmlNode.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <map>
#include <vector>

namespace {

// The printed label and the names of two benchmarks; main prints the numerator's throughput
// divided by the denominator's.
struct Comparison {
    std::string label, numerator, denominator;
};

std::vector<Comparison>& comparisons()
{
    // A function-local static, so a registration made by another file's static initializer finds
    // the vector already built, whatever order the files are initialized in.
    static std::vector<Comparison> list;
    return list;
}

// Keeps each benchmark's bytes per second while printing as usual.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    // Default console output on a terminal, tabular columns otherwise, such as when the output is
    // piped to a file.
    RecordingReporter()
        : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular)
    {
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            // Only runs that set bytes processed carry this counter. The key is the full run name,
            // such as "FarPlainFetch/real_time", and a later run with the same name overwrites an
            // earlier one.
            auto counter = run.counters.find("bytes_per_second");
            if (counter != run.counters.end())
                throughput[run.benchmark_name()] = counter->second.value;
        }
        // Forwarded so the console output is unchanged.
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> throughput;
};

}

std::string syntheticPolicy(size_t bytes)
{
    std::string document = "<?xml version=\"1.0\"?>\n<POLICIES xmlns=\"http://www.w3.org/2002/01/P3Pv1\">\n"
                           " <POLICY name=\"main\" discuri=\"http://www.example.com/privacy.html\">\n"
                           "  <ENTITY><DATA-GROUP><DATA ref=\"#business.name\">Example</DATA></DATA-GROUP></ENTITY>\n"
                           "  <ACCESS><nonident/></ACCESS>\n";
    const char* statement = "  <STATEMENT>\n"
                            "   <CONSEQUENCE>We use this to run the site and improve it.</CONSEQUENCE>\n"
                            "   <PURPOSE><current/><admin required=\"opt-in\"/><develop/></PURPOSE>\n"
                            "   <RECIPIENT><ours/><delivery required=\"opt-out\"/></RECIPIENT>\n"
                            "   <RETENTION><stated-purpose/></RETENTION>\n"
                            "   <DATA-GROUP>\n"
                            "    <DATA ref=\"#dynamic.clickstream\"/>\n"
                            "    <DATA ref=\"#dynamic.http\"/>\n"
                            "    <DATA ref=\"#user.home-info.postal\" optional=\"yes\"><CATEGORIES><physical/></CATEGORIES></DATA>\n"
                            "   </DATA-GROUP>\n"
                            "  </STATEMENT>\n";
    // Whole statements are appended until the size reaches `bytes`, so the result is longer by up
    // to one statement plus the closing tags; a `bytes` of 0 gives only the opening and closing
    // parts.
    while (document.size() < bytes)
        document += statement;
    document += " </POLICY>\n</POLICIES>\n";
    return document;
}

void compareThroughput(const std::string& label, const std::string& numerator, const std::string& denominator)
{
    comparisons().push_back({ label, numerator, denominator });
}

ProgramRun runProgram(const std::string& program, std::vector<std::string> words, const std::filesystem::path& directory, int input)
{
    // `words` is a copy, so inserting the program as argv[0] leaves the caller's list alone; argv
    // points into it, and it lives until execve.
    words.insert(words.begin(), program);
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    std::string config = "XDG_CONFIG_HOME=" + (directory / "config").string();
    // The environment holds only this one variable. execve does not search PATH, so `program` must
    // be a path.
    char* environment[] = { config.data(), nullptr };
    // The clock starts before fork, so wall time includes process creation and exec.
    auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child == 0) {
        // In the child, standard output goes to /dev/null and standard error stays. If execve
        // fails, _exit(127) ends the child without running the parent's exit handlers, and the run
        // counts as failed.
        int sink = open("/dev/null", O_WRONLY);
        dup2(sink, 1);
        if (input >= 0)
            dup2(input, 0);
        execve(argv[0], argv.data(), environment);
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    // wait4 blocks for this one child and fills its resource usage; on Linux ru_maxrss is in
    // kilobytes.
    wait4(child, &status, 0, &usage);
    // For example, 1 s and 250000 µs give 1.25 s.
    auto seconds = [](const timeval& time) { return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6; };
    // Success means a normal exit with status 0; a child killed by a signal fails.
    return { WIFEXITED(status) && WEXITSTATUS(status) == 0, usage.ru_maxrss, seconds(usage.ru_utime) + seconds(usage.ru_stime),
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() };
}

int main(int argc, char** argv)
{
    // The parser must be loaded before any benchmark parses.
    if (!XmlNode::loadParser()) {
        std::fputs("cannot load libexpat.so.1\n", stderr);
        return 1;
    }
    // Initialize removes the benchmark library's own flags from argc and argv.
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // A comparison is skipped when either name has no recorded throughput (filtered out, or never
    // set bytes) or when the denominator is 0. For example, 40 MB/s over 20 MB/s prints 2.00.
    for (const Comparison& comparison : comparisons()) {
        auto a = reporter.throughput.find(comparison.numerator);
        auto b = reporter.throughput.find(comparison.denominator);
        if (a == reporter.throughput.end() || b == reporter.throughput.end() || b->second == 0)
            continue;
        std::printf("%s: %.2f (%s / %s throughput)\n", comparison.label.c_str(), a->second / b->second,
            comparison.numerator.c_str(), comparison.denominator.c_str());
    }
    benchmark::Shutdown();
    return 0;
}
