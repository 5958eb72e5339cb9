// pellucin-browser: a small web browser whose every window carries the
// system's status indicator.
#include "VezizEvuvo/GException.h"
#include "browser/globals/Globals.h"
#include "browser/StatusWindow.h"
#include "hosts/common/CommandLine.h"
#include "hosts/common/DataDirectory.h"
#include "hosts/common/DemoWeb.h"
#include "hosts/common/StartSystem.h"
#include "hosts/gtk/BrowserWindow.h"
#include "hosts/gtk/ResolveProxy.h"
#include "hosts/gtk/SessionBroadcaster.h"

#include <cstdio>
#include <filesystem>
#include <memory>

namespace {

const char kUsage[] = "usage: pellucin-browser [URL] [--demo] [--report] [--exit-when-done] [--data-dir DIR] [--resolve HOST:PORT:ADDRESS]...\n"
                      "  --demo            open the built-in demo web (served by this program on loopback)\n"
                      "  --report          print each indicator change as a JSON line (url, indicator, tooltip, policy)\n"
                      "  --exit-when-done  quit once the first page's check has ended\n";

// The web process extension comes from the build tree when the program runs
// from there, else from PREFIX/lib/corvane-pellucin beside PREFIX/bin.
std::string extensionDirectory()
{
    std::error_code error;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error && program.string().starts_with(std::string(PELLUCIN_BUILD_DIR) + "/"))
        return PELLUCIN_EXTENSION_BUILD_DIR;
    return (program.parent_path().parent_path() / "lib/corvane-pellucin/web-extensions").string();
}

void startUp(const CommandLine& line, const std::vector<std::string>& resolve, Broadcaster& broadcaster)
{
    SystemStart start;
    if (line.hasOption("data-dir"))
        start.dataDirectory = line.option("data-dir");
    start.userCache = start.privacyLevel = start.noPromptSites = start.cookies = start.network = true;
    start.resolve = resolve;
    start.urlCache = &browserHost().headers;
    start.broadcaster = &broadcaster;
    startSystem(start);
}

void prepareWebContext(const std::vector<std::string>& resolve)
{
    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_set_web_extensions_directory(context, extensionDirectory().c_str());
    if (!resolve.empty()) {
        static ResolveProxy* proxy = new ResolveProxy(resolve);
        WebKitNetworkProxySettings* settings = webkit_network_proxy_settings_new(proxy->url().c_str(), nullptr);
        webkit_website_data_manager_set_network_proxy_settings(webkit_web_context_get_website_data_manager(context),
            WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings);
        webkit_network_proxy_settings_free(settings);
    }
    browserHost().context = context;
}

int run(int argc, char** argv)
{
    CommandLine line(argc, argv, 1, { "data-dir", "resolve" });
    line.requireKnownFlags({ "demo", "report", "exit-when-done", "help" });
    if (line.flag("help")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (line.positional().size() > 1 || (line.flag("demo") && !line.positional().empty()))
        throw UsageError { "pellucin-browser takes one URL, or --demo" };
    std::vector<std::string> resolve = line.values("resolve");
    std::string url = line.positional().empty() ? "about:blank" : line.positional()[0];
    std::unique_ptr<DemoWeb> demo;
    if (line.flag("demo")) {
        demo = std::make_unique<DemoWeb>(shippedDataDirectory().toStdString());
        resolve = demo->resolveEntries();
        url = demo->pages().front().url;
    }
    SessionBroadcaster broadcaster;
    startUp(line, resolve, broadcaster);
    browserHost().reporting = line.flag("report");
    browserHost().exitWhenDone = line.flag("exit-when-done");
    prepareWebContext(resolve);
    BrowserWindow::open(url);
    gtk_main();
    Globals::setBroadcaster(nullptr);
    return browserHost().exitStatus;
}

}

int main(int argc, char** argv)
{
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "pellucin-browser: cannot open a display\n");
        return 1;
    }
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
