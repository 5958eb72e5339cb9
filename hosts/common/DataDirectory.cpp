/*
 * Works out three directories: where shipped data files are, where per-user data goes, and where
 * downloads are cached. Each function reads /proc or the environment at call time and keeps no
 * state. prepareDataDirectory creates its directory; the other two only compute paths.
 * userCacheDirectory relies on Globals::moduleDirectory already naming the data directory whenever
 * one was given.
 */
#include "hosts/common/DataDirectory.h"

#include "VezizEvuvo/GException.h"
#include "globals/Globals.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

// Shipped files come from the source tree when the program runs from its
// build tree, else from the share directory beside the installed program
// (PREFIX/bin/pellucin reads PREFIX/share/corvane-pellucin).
GString shippedDataDirectory()
{
    std::error_code error;
    // On failure `error` is set and `program` is empty, which the checks below rely on.
    fs::path program = fs::read_symlink("/proc/self/exe", error);
    std::string build = PELLUCIN_BUILD_DIR;
    // The trailing "/" stops a sibling directory whose name merely begins with the build path from
    // counting as the build tree.
    if (!error && program.string().starts_with(build + "/"))
        return GString(PELLUCIN_SOURCE_DATA_DIR);
    // Without the program's own path there is no prefix to derive the share directory from, so an
    // empty string is returned.
    if (error)
        return GString();
    return GString((program.parent_path().parent_path() / "share/corvane-pellucin").string());
}

namespace {

fs::path defaultDirectory()
{
    // Only an absolute value counts; an empty or relative XDG_DATA_HOME falls through to HOME.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
        return fs::path(xdg) / "corvane-pellucin";
    const char* home = std::getenv("HOME");
    if (!home || *home != '/')
        GTHROW("neither XDG_DATA_HOME nor HOME names a directory: cannot find the data directory");
    return fs::path(home) / ".local/share/corvane-pellucin";
}

}

GString prepareDataDirectory(const std::string& requested)
{
    // A relative request is made absolute against the current working directory, so the returned
    // path stays valid after a directory change.
    fs::path directory = requested.empty() ? defaultDirectory() : fs::absolute(requested);
    std::error_code error;
    // The error is not checked here: is_directory covers both an already existing directory and a
    // failed creation, and the message is used only when the error is set.
    fs::create_directories(directory, error);
    if (!fs::is_directory(directory))
        GTHROW("cannot create the data directory " + directory.string() + ": " + (error ? error.message() : "not a directory"));
    return GString(directory.string());
}

GString userCacheDirectory(bool dataDirectoryGiven)
{
    if (dataDirectoryGiven)
        return Globals::moduleDirectory() + "/cache";
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg == '/')
        return GString(std::string(xdg) + "/corvane-pellucin");
    const char* home = std::getenv("HOME");
    if (!home || *home != '/')
        GTHROW("neither XDG_CACHE_HOME nor HOME names a directory: cannot find the cache directory");
    return GString(std::string(home) + "/.cache/corvane-pellucin");
}
