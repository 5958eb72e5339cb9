/*
 * Keeps integer settings in a text file of name=value lines under the user's configuration
 * directory. `load` and `save` read and replace the whole file. `UpdateLock` holds a lock file in
 * the same directory, creating the directory first, so callers can bracket a load and save with
 * it.
 */
#include "platform/linux/SettingsFile.h"

#include "VezizEvuvo/GException.h"
#include "VezizEvuvo/GOS.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace {

// Ten short lines; anything much larger is not our file.
constexpr size_t kMaxFileSize = 64 * 1024;

std::string directoryOf(const std::string& path)
{
    return std::filesystem::path(path).parent_path().string();
}

void createDirectory(const std::string& directory)
{
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (error)
        GTHROW("cannot create the settings directory " + directory + ": " + error.message());
}

GString lockFileBeside(const std::string& path)
{
    std::string directory = directoryOf(path);
    createDirectory(directory);
    return GString(directory + "/lock");
}

}

std::map<std::string, int32_t> SettingsFile::load()
{
    std::map<std::string, int32_t> values;
    std::string content, failure;
    if (!GOS::readFile(GString(m_path), kMaxFileSize, content, &failure)) {
        // A missing file is an empty set of settings. Any other read failure is raised.
        if (errno == ENOENT)
            return values;
        GTHROW(failure);
    }
    std::istringstream stream(content);
    std::string line;
    while (std::getline(stream, line)) {
        size_t equals = line.find('=');
        // A line without '=' is skipped. The value must be a whole decimal int32, so "a=", "a=12x"
        // and a value out of range are dropped. For a repeated name, the last line wins.
        if (equals == std::string::npos)
            continue;
        std::string text = line.substr(equals + 1);
        int32_t value = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error == std::errc() && end == text.data() + text.size() && !text.empty())
            values[line.substr(0, equals)] = value;
    }
    return values;
}

void SettingsFile::save(const std::map<std::string, int32_t>& values)
{
    createDirectory(directoryOf(m_path));
    std::string content;
    for (const auto& [name, value] : values)
        content += name + '=' + std::to_string(value) + '\n';
    GOS::replaceFile(GString(m_path), content);
}

std::string SettingsFile::defaultPath()
{
    std::string base;
    // Only an absolute path counts. An empty or relative XDG_CONFIG_HOME falls back to HOME.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home == '/')
        base = std::string(home) + "/.config";
    else
        GTHROW("neither XDG_CONFIG_HOME nor HOME names a directory: cannot find the settings file");
    return base + "/corvane-pellucin/settings";
}

// The lock file is named "lock" and sits in the settings directory, which is created if it is
// missing.
SettingsFile::UpdateLock::UpdateLock(const SettingsFile& file)
    : m_lock(lockFileBeside(file.path()))
{
}
