/*
 * Places or removes the native-messaging manifest through which a browser starts this host, and
 * recognises that browser's launch arguments. installHostManifest picks the directory from the
 * browser name and an optional user data directory, builds the manifest around the running
 * program's own path, then writes or deletes it. Firefox and the Chromium family differ in where
 * they look for the manifest and in which key lists the allowed extension.
 */
#include "hosts/webext/HostInstall.h"

#include "VezizEvuvo/GException.h"
#include "VezizEvuvo/GOS.h"
#include "hosts/common/CommandLine.h"
#include "hosts/common/DataDirectory.h"
#include "json/Json.h"

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

fs::path configHome()
{
    // XDG_CONFIG_HOME counts only when it is an absolute path; an empty or relative value falls
    // back to HOME/.config.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && *config == '/')
        return config;
    const char* home = std::getenv("HOME");
    if (!home || *home != '/')
        GTHROW("neither XDG_CONFIG_HOME nor HOME names a directory");
    return fs::path(home) / ".config";
}

fs::path manifestDirectory(const std::string& browser, const std::optional<std::string>& userDataDirectory)
{
    if (browser == "firefox") {
        // Firefox gets no per-profile manifest directory here, so a given user data directory is a
        // usage error rather than being silently ignored.
        if (userDataDirectory)
            throw UsageError { "Firefox reads host manifests only from ~/.mozilla/native-messaging-hosts: set HOME instead of --user-data-dir" };
        const char* home = std::getenv("HOME");
        if (!home || *home != '/')
            GTHROW("HOME names no directory");
        return fs::path(home) / ".mozilla/native-messaging-hosts";
    }
    if (browser != "chromium" && browser != "chrome")
        throw UsageError { "--install and --uninstall take chromium, chrome or firefox" };
    if (userDataDirectory)
        return fs::path(*userDataDirectory) / "NativeMessagingHosts";
    // Without a user data directory, "chrome" gives CONFIG/google-chrome/NativeMessagingHosts and
    // "chromium" gives CONFIG/chromium/NativeMessagingHosts.
    return configHome() / (browser == "chrome" ? "google-chrome" : "chromium") / "NativeMessagingHosts";
}

std::string manifestText(const std::string& browser)
{
    std::error_code error;
    // The manifest's path is the running executable's absolute path, read from this link; if it
    // cannot be read, the install stops with an error.
    fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (error)
        GTHROW("cannot tell where pellucin-host is: " + error.message());
    JsonWriter json;
    json.beginObject().key("name").value(kNativeHostName);
    json.key("description").value("Corvane Pellucin: the privacy policy check");
    json.key("path").value(program.string()).key("type").value("stdio");
    if (browser == "firefox")
        json.key("allowed_extensions").beginArray().value(kFirefoxExtensionId).endArray();
    else
        json.key("allowed_origins").beginArray().value(std::string("chrome-extension://") + kChromiumExtensionId + "/").endArray();
    json.endObject();
    return json.text() + "\n";
}

// The unpacked extension: the source tree's when the host runs from its
// build tree, else the one installed with the data.
std::string extensionDirectory()
{
    std::error_code error;
    fs::path program = fs::read_symlink("/proc/self/exe", error);
    // The trailing slash keeps a directory that merely shares the build directory's prefix from
    // counting as the build tree.
    if (!error && program.string().starts_with(std::string(PELLUCIN_BUILD_DIR) + "/"))
        return PELLUCIN_SOURCE_EXTENSION_DIR;
    return shippedDataDirectory().toStdString() + "/extension";
}

}

bool isOurExtension(int argc, char** argv)
{
    std::string chromium = std::string("chrome-extension://") + kChromiumExtensionId + "/";
    // Chromium passes its caller's origin as the first argument; Firefox passes the manifest path
    // and then the extension id, so only the third argument is compared for it.
    if (argc >= 2 && argv[1] == chromium)
        return true;
    return argc >= 3 && std::string(argv[2]) == kFirefoxExtensionId;
}

std::string installHostManifest(const std::string& browser, const std::optional<std::string>& userDataDirectory, bool remove)
{
    fs::path directory = manifestDirectory(browser, userDataDirectory);
    fs::path manifest = directory / (std::string(kNativeHostName) + ".json");
    std::error_code error;
    if (remove) {
        // fs::remove returns false without an error for a manifest that is not there, so removing
        // it twice still reports success.
        if (!fs::remove(manifest, error) && error)
            GTHROW("cannot remove " + manifest.string() + ": " + error.message());
        return "removed " + manifest.string();
    }
    std::string text = manifestText(browser);
    // The manifest's directory may not exist yet in a fresh profile, so it is created first.
    fs::create_directories(directory, error);
    if (error)
        GTHROW("cannot create " + directory.string() + ": " + error.message());
    GOS::replaceFile(GString(manifest.string()), text);
    std::string how = browser == "firefox" ? "about:debugging, This Firefox, Load Temporary Add-on, its manifest.json"
                                           : "chrome://extensions, Developer mode, Load unpacked";
    return "wrote " + manifest.string() + "; load the extension from " + extensionDirectory() + " (" + how + ")";
}
