/*
 * Finds and fills the per-user data directory, copying in shipped data files from the build's
 * source tree or from the install directory.
 */
#include "hosts/cli/DataDirectory.h"

#include "VezizEvuvo/GException.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Shipped files come from the source tree when the program runs from its
// build tree, else from the installed share directory.
fs::path shippedDirectory()
{
    std::error_code error;
    // /proc/self/exe is Linux's link to the running program; if it cannot be read, the installed
    // directory is used.
    fs::path program = fs::read_symlink("/proc/self/exe", error);
    std::string build = PELLUCIN_BUILD_DIR;
    if (!error && program.string().starts_with(build + "/"))
        return PELLUCIN_SOURCE_DATA_DIR;
    return PELLUCIN_INSTALLED_DATA_DIR;
}

fs::path defaultDirectory()
{
    // A relative or empty XDG_DATA_HOME is ignored.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
        return fs::path(xdg) / "corvane-pellucin";
    const char* home = std::getenv("HOME");
    if (!home || !*home)
        GTHROW("HOME is not set: cannot find the data directory");
    return fs::path(home) / ".local/share/corvane-pellucin";
}

}

GString prepareDataDirectory(const std::string& requested)
{
    fs::path directory = requested.empty() ? defaultDirectory() : fs::absolute(requested);
    std::error_code error;
    // The error is read only when the directory still does not exist afterwards.
    fs::create_directories(directory, error);
    if (!fs::is_directory(directory))
        GTHROW("cannot create the data directory " + directory.string() + ": " + error.message());
    // Only the top level and only regular files are copied; a missing shipped directory or a
    // failed copy is skipped silently.
    for (const fs::directory_entry& entry : fs::directory_iterator(shippedDirectory(), error)) {
        fs::path target = directory / entry.path().filename();
        if (entry.is_regular_file() && !fs::exists(target))
            fs::copy_file(entry.path(), target, error);
    }
    return GString(directory.string());
}
