// LatencyWebServer: the far web as a program, for a browser to visit. Each
// site also serves a chain of pages, each leading on to the next site, so
// that every load of a run is of a site the browser has never seen.
#include "bench/FarSite.h"
#include "bench/LatencyWeb.h"

#include <charconv>
#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

const char kUsage[] = "usage: LatencyWebServer RTT_MS [LAST_SITE] [--trace]\n"
                      "Serves far0.example, far1.example ... on a loopback port a round trip of RTT_MS away, prints the port\n"
                      "and serves until killed. The page /next/N.html leads on to http://farN.example:PORT/next/N+1.html\n"
                      "300 ms after it has loaded, up to farLAST_SITE (25 unless given). --trace prints each request as it\n"
                      "arrives on standard error: the monotonic clock in ms, the connection's number and the path.\n";

// How long a chained page stays before it leads on: longer than its check.
constexpr int kStayMilliseconds = 300;

// A number of at least `least` that is the whole of `word`, or -1.
int numberOf(std::string_view word, int least)
{
    int value = -1;
    auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    return error == std::errc() && end == word.data() + word.size() && value >= least ? value : -1;
}

// The site number N of "/next/N.html", or -1.
int nextSite(const std::string& path)
{
    constexpr std::string_view prefix = "/next/", suffix = ".html";
    if (!path.starts_with(prefix) || !path.ends_with(suffix) || path.size() <= prefix.size() + suffix.size())
        return -1;
    return numberOf(std::string_view(path).substr(prefix.size(), path.size() - prefix.size() - suffix.size()), 0);
}

// The far page with a script that leads on to `site` once it has stayed.
std::string chainedPage(int site)
{
    std::string page = kPage;
    std::string script = "<script>addEventListener('load', function () { setTimeout(function () { location.href = 'http://"
        + farHost(site) + ":' + location.port + '/next/" + std::to_string(site + 1) + ".html'; }, "
        + std::to_string(kStayMilliseconds) + "); });</script>";
    return page.insert(page.find("</body>"), script);
}

void traceArrival(const std::string& path, size_t connection)
{
    auto now = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch());
    std::fprintf(stderr, "%.3f %zu %s\n", now.count(), connection, path.c_str());
}

}

int main(int argc, char** argv)
{
    std::vector<std::string_view> words(argv + 1, argv + argc);
    bool tracing = std::erase(words, "--trace") > 0;
    int roundTrip = !words.empty() ? numberOf(words[0], 0) : -1;
    int lastSite = words.size() >= 2 ? numberOf(words[1], 0) : 25;
    if (words.empty() || words.size() > 2 || roundTrip < 0 || lastSite < 0) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // Blocked before the server's thread starts, so that only this one
    // takes them.
    sigset_t stopping;
    sigemptyset(&stopping);
    sigaddset(&stopping, SIGTERM);
    sigaddset(&stopping, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopping, nullptr);
    LatencyWeb web(std::chrono::milliseconds(roundTrip), [lastSite](const std::string& path) {
        int site = nextSite(path);
        if (site < 0)
            return farAnswer(path);
        return LatencyWeb::Answer { 200, "text/html", site <= lastSite ? chainedPage(site) : kPage, "" };
    }, tracing ? traceArrival : LatencyWeb::Arrival());
    std::printf("%d\n", web.port());
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stopping, &signal);
    return 0;
}
