#include "platform/linux/SettingsFile.h"

#include "VezizEvuvo/GOS.h"

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>

std::map<std::string, int32_t> SettingsFile::load()
{
    std::map<std::string, int32_t> values;
    std::ifstream stream(m_path);
    std::string line;
    while (std::getline(stream, line)) {
        size_t equals = line.find('=');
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

bool SettingsFile::save(const std::map<std::string, int32_t>& values)
{
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(m_path).parent_path(), error);
    return GOS::replaceFile(GString(m_path), [&](const GString& temporary) {
        std::ofstream stream(temporary.data(), std::ios::trunc);
        for (const auto& [name, value] : values)
            stream << name << '=' << value << '\n';
        return static_cast<bool>(stream.flush());
    });
}

std::string SettingsFile::defaultPath()
{
    std::string base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::string(home) + "/.config";
    else
        base = ".";
    return base + "/corvane-pellucin/settings";
}
