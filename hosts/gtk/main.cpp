// pellucin-browser: a small web browser whose every window carries the
// system's status indicator.
#include "VezizEvuvo/GException.h"
#include "globals/Globals.h"
#include "browser/P3PObject.h"
#include "browser/StatusWindow.h"
#include "hosts/common/CommandLine.h"
#include "hosts/common/DataDirectory.h"
#include "hosts/common/DemoWeb.h"
#include "hosts/common/StartSystem.h"
#include "hosts/gtk/BrowserWindow.h"
#include "hosts/gtk/ResolveProxy.h"
#include "hosts/gtk/GtkHelpers.h"
#include "platform/linux/SessionBusBroadcaster.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

namespace {

// Printed for --help and, after the message, for every usage error, which exits with 2.
const char kUsage[] = "usage: pellucin-browser [URL] [--demo] [--report] [--exit-when-done] [--timeout SECONDS] [--data-dir DIR]\n"
                      "                        [--resolve HOST:PORT:ADDRESS]...\n"
                      "  --demo               open the built-in demo web (served by this program on loopback)\n"
                      "  --report             print each indicator change as a JSON line (url, indicator, tooltip, policy),\n"
                      "                       and each finished load (loaded; back, forward: whether offered)\n"
                      "  --exit-when-done     quit once the first page's check has ended, at the latest by its deadline\n"
                      "  --timeout SECONDS    the deadline of a page's check (default 60)\n"
                      "  --data-dir DIR       keep settings, lists and the cache in DIR\n"
                      "  --resolve H:P:A      reach host H, port P at address A (as curl's option)\n"
                      "  --help, --version    this text, or the version\n";

// The name the window manager and the desktop entry know the program by.
constexpr const char* kApplicationName = "corvane-pellucin";

// --help and --version need no display, so they are answered before GTK
// starts.
bool answeredWithoutDisplay(int argc, char** argv)
{
    // Every argument is scanned before GTK sees any, so --help after a URL still only prints this
    // text; the first of the two words found wins.
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        if (word == "--help" || word == "-h") {
            std::fputs(kUsage, stdout);
            return true;
        }
        if (word == "--version") {
            std::printf("pellucin-browser %s\n", StatusWindow::versionNumber().data());
            return true;
        }
    }
    return false;
}

// The web process extension comes from the build tree when the program runs
// from there, else from PREFIX/lib/corvane-pellucin beside PREFIX/bin.
std::string extensionDirectory()
{
    std::error_code error;
    // Reports failure through error rather than throwing.
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    // The trailing slash keeps a sibling directory such as /x/build2 from counting as the build
    // tree /x/build.
    if (!error && program.string().starts_with(std::string(PELLUCIN_BUILD_DIR) + "/"))
        return PELLUCIN_EXTENSION_BUILD_DIR;
    // Example: /usr/bin/pellucin-browser gives /usr/lib/corvane-pellucin/web-extensions.
    return (program.parent_path().parent_path() / "lib/corvane-pellucin/web-extensions").string();
}

// The indicator's icons and the window's come with the shipped data, so the
// program looks the same from the build tree as installed.
void useShippedIcons()
{
    std::string icons = shippedDataDirectory().toStdString() + "/icons/";
    gtk_icon_theme_append_search_path(gtk_icon_theme_get_default(), icons.c_str());
    GLibList* sizes = nullptr;
    // Each icon is loaded at 128 by 128; a file that is missing or cannot be read is skipped.
    for (const char* file : { "corvane-pellucin.png", "corvane-pellucin.svg" }) {
        if (GdkPixbuf* icon = gdk_pixbuf_new_from_file_at_size((icons + file).c_str(), 128, 128, nullptr))
            sizes = g_list_append(sizes, icon);
    }
    // The window keeps its own references, so the list and this function's references are dropped
    // right after.
    gtk_window_set_default_icon_list(sizes);
    g_list_free_full(sizes, g_object_unref);
}

void startUp(const CommandLine& line, const std::vector<std::string>& resolve, Broadcaster& broadcaster)
{
    SystemStart start;
    if (line.hasOption("data-dir"))
        start.dataDirectory = line.option("data-dir");
    // All five of these parts of the system are switched on for the browser.
    start.userCache = start.privacyLevel = start.noPromptSites = start.cookies = start.network = true;
    start.resolve = resolve;
    // The URL cache is the browser host's header store.
    start.urlCache = &browserHost().headers;
    start.broadcaster = &broadcaster;
    startSystem(start);
}

void prepareWebContext(const std::vector<std::string>& resolve)
{
    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_set_web_extensions_directory(context, extensionDirectory().c_str());
    if (!resolve.empty()) {
        // Made once per process and never deleted, so the proxy URL it gives stays valid as long
        // as the web context uses it.
        static ResolveProxy* proxy = new ResolveProxy(resolve);
        // The proxy handles every host, since no hosts are excluded.
        WebKitNetworkProxySettings* settings = webkit_network_proxy_settings_new(proxy->url().c_str(), nullptr);
        webkit_website_data_manager_set_network_proxy_settings(webkit_web_context_get_website_data_manager(context),
            WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings);
        webkit_network_proxy_settings_free(settings);
    }
    browserHost().context = context;
}

int run(int argc, char** argv)
{
    // These three names take a value.
    CommandLine line(argc, argv, 1, { "data-dir", "resolve", "timeout" });
    // Flags other than these three are rejected.
    line.requireKnownFlags({ "demo", "report", "exit-when-done" });
    int seconds = line.hasOption("timeout") ? timeoutSeconds(line) : HttpFetch::kDefaultTimeLimitSeconds;
    if (line.positional().size() > 1 || (line.flag("demo") && !line.positional().empty()))
        throw UsageError { "pellucin-browser takes one URL, or --demo" };
    // Set before the system starts, so every fetch uses it.
    HttpFetch::setTimeLimit(seconds);
    std::vector<std::string> resolve = line.values("resolve");
    std::string url = line.positional().empty() ? "about:blank" : line.positional()[0];
    std::unique_ptr<DemoWeb> demo;
    if (line.flag("demo")) {
        demo = std::make_unique<DemoWeb>(shippedDataDirectory().toStdString());
        // The demo replaces any --resolve entries and the URL given on the command line.
        resolve = demo->resolveEntries();
        url = demo->startPage();
    }
    // The windows act on the main loop's next turn.
    SessionBusBroadcaster broadcaster([](BroadcastCommand command) { runOnMainLoop([command] { StatusWindow::deliverToProcess(command); }); });
    // The system is started before the broadcaster listens, so commands from the session bus reach
    // a started system.
    startUp(line, resolve, broadcaster);
    broadcaster.listen();
    useShippedIcons();
    browserHost().reporting = line.flag("report");
    if (browserHost().reporting)
        browserHost().watchMainLoop();
    browserHost().exitWhenDone = line.flag("exit-when-done");
    // Done before the first window opens, so its web process loads the extension and uses the
    // proxy.
    prepareWebContext(resolve);
    // Every check made on this thread, the first page's too, ends by then.
    std::optional<HttpFetch::DeadlineScope> deadline;
    // The scope lives until run returns, past gtk_main.
    if (browserHost().exitWhenDone)
        deadline.emplace();
    BrowserWindow* first = BrowserWindow::open(url);
    if (browserHost().exitWhenDone) {
        // The first window is the one whose check ends the run, within the timeout in seconds.
        browserHost().awaited = first;
        browserHost().awaitUntil(seconds);
    }
    // Returns once the main loop is quit.
    gtk_main();
    // Failures to save are only warned of and do not change the exit status.
    for (const GString& failure : P3PObject::takeSaveFailures())
        std::fprintf(stderr, "pellucin-browser: warning: %s; what this run learnt is not kept for the next\n", failure.data());
    // Clears the global broadcaster before the local one goes out of scope at the end of run.
    Globals::setBroadcaster(nullptr);
    return browserHost().exitStatus;
}

}

int main(int argc, char** argv)
{
    // --help and --version both exit with 0.
    if (answeredWithoutDisplay(argc, argv))
        return 0;
    // Set before GTK starts, so the display connection uses it.
    g_set_prgname(kApplicationName);
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "pellucin-browser: cannot open a display\n");
        return 1;
    }
    // After start-up, which would give the class a capital.
    gdk_set_program_class(kApplicationName);
    // Usage errors exit with 2 and other GException errors with 1; other exceptions are not caught
    // here.
    try {
        return run(argc, argv);
    } catch (const UsageError& error) {
        std::fprintf(stderr, "pellucin-browser: %s\n%s", error.message.c_str(), kUsage);
        return 2;
    } catch (const GException& exception) {
        std::fprintf(stderr, "pellucin-browser: %s\n", exception.what());
        return 1;
    }
}
