// pellucin-host: the native-messaging host of the browser extension. The
// browser starts it with the extension's origin; it judges the pages the
// extension reports and fetches nothing itself.
#include "VezizEvuvo/GException.h"
#include "browser/StatusWindow.h"
#include "hosts/common/CommandLine.h"
#include "hosts/common/StartSystem.h"
#include "hosts/cli/NetworkRun.h"
#include "hosts/webext/ExtensionHttpClient.h"
#include "hosts/webext/HostInstall.h"
#include "hosts/webext/HostSession.h"
#include "hosts/webext/NativePort.h"
#include "platform/linux/SessionBusBroadcaster.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// Printed for --help, and after the message for a usage error or for a start that isOurExtension
// refuses.
const char kUsage[] = "usage: pellucin-host --install chromium|chrome|firefox [--user-data-dir DIR]\n"
                      "       pellucin-host --uninstall chromium|chrome|firefox [--user-data-dir DIR]\n"
                      "  --install B          write the host manifest where browser B reads it, for this user\n"
                      "                       (with --user-data-dir, in that Chromium profile)\n"
                      "  --uninstall B        remove it\n"
                      "  --help, --version    this text, or the version\n"
                      "The browser itself starts pellucin-host for the extension; it takes no other words.\n";

int install(int argc, char** argv)
{
    CommandLine line(argc, argv, 1, { "install", "uninstall", "user-data-dir" });
    line.requireKnownFlags({});
    bool remove = line.hasOption("uninstall");
    // Refuses both flags together and neither flag, since in exactly those cases `remove` equals
    // hasOption("install"). Stray positional words are refused as well.
    if (remove == line.hasOption("install") || !line.positional().empty())
        throw UsageError { "give --install BROWSER or --uninstall BROWSER" };
    std::optional<std::string> profile;
    if (line.hasOption("user-data-dir"))
        profile = line.option("user-data-dir");
    // Prints what installHostManifest returns for the browser named by whichever of the two flags
    // was given.
    std::printf("%s\n", installHostManifest(line.option(remove ? "uninstall" : "install"), profile, remove).c_str());
    return 0;
}

// The browser's conversation, on standard input and output.
int serve()
{
    // Whatever the system prints goes to the browser's log, never into
    // the port.
    int output = dup(STDOUT_FILENO);
    // After the dup2, standard output points at standard error, so anything the system prints
    // reaches the browser's log. Only `output`, the saved descriptor, carries port messages.
    if (output < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
        GTHROW("cannot set the browser's port apart from the output");
    // These are static, so the broadcaster's lambda reaches `port` without a capture, and each one
    // lives until the program exits.
    static NativePort port(STDIN_FILENO, output);
    static ExtensionHttpClient client(port);
    // Another program changed the settings: read again, and the extension
    // checks its open tabs again.
    static SessionBusBroadcaster broadcaster([](BroadcastCommand command) {
        StatusWindow::reloadShared(command);
        // Every broadcast reloads the shared settings, but the extension is told only when the
        // command is something other than IndicatorMoved.
        if (command != BroadcastCommand::IndicatorMoved)
            port.write(R"({"type":"settings-changed"})");
    });
    SystemStart start;
    start.userCache = start.privacyLevel = start.noPromptSites = start.cookies = true;
    start.httpClient = &client;
    start.broadcaster = &broadcaster;
    // The system starts with this client and broadcaster before the broadcaster listens and before
    // the session reads the port.
    startSystem(start);
    broadcaster.listen();
    HostSession session(port, client);
    int status = session.run();
    keepLearnt(true);
    return status;
}

int run(int argc, char** argv)
{
    // The informational and install flags are searched for anywhere in the arguments, before any
    // origin check, and the first one met decides. --install and --uninstall are matched by
    // prefix.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("pellucin-host %s\n", StatusWindow::versionNumber().data());
            return 0;
        }
        if (std::strncmp(argv[i], "--install", 9) == 0 || std::strncmp(argv[i], "--uninstall", 11) == 0)
            return install(argc, argv);
    }
    // Any other start has to pass isOurExtension. The refusal names argv[1], or "no browser" when
    // it is absent, and exits with status 2.
    if (!isOurExtension(argc, argv)) {
        std::fprintf(stderr, "pellucin-host: started by %s, not by the Corvane Pellucin extension\n%s", argc > 1 ? argv[1] : "no browser", kUsage);
        return 2;
    }
    return serve();
}

}

int main(int argc, char** argv)
{
    // Exit status is 0 on success, 2 for a usage error and 1 for a GException, and each error's
    // text goes to standard error.
    try {
        return run(argc, argv);
    } catch (const UsageError& error) {
        std::fprintf(stderr, "pellucin-host: %s\n%s", error.message.c_str(), kUsage);
        return 2;
    } catch (const GException& exception) {
        std::fprintf(stderr, "pellucin-host: %s\n", exception.cause());
        return 1;
    }
}
