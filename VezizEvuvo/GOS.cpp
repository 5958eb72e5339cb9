#include "VezizEvuvo/GOS.h"

#include "VezizEvuvo/GException.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

}

GString GOS::directoryOf(const GString& path)
{
    std::string_view text = path.view();
    for (size_t i = text.size(); i-- > 1;) {
        if (isSeparator(text[i - 1]) && !isSeparator(text[i]))
            return GString(text.substr(0, i - 1));
    }
    return GString();
}

bool GOS::fileExists(const GString& path)
{
    std::error_code error;
    return !path.isEmpty() && std::filesystem::is_regular_file(path.data(), error);
}

bool GOS::directoryExists(const GString& path)
{
    std::error_code error;
    return !path.isEmpty() && std::filesystem::is_directory(path.data(), error);
}

bool GOS::deleteTree(const GString& path)
{
    std::error_code error;
    std::filesystem::remove_all(path.data(), error);
    return !error && !std::filesystem::exists(std::filesystem::symlink_status(path.data(), error));
}

GString GOS::fullPath(const GString& name)
{
    std::string absolute;
    if (!name.isEmpty() && name[0] != '/') {
        std::vector<char> directory(PATH_MAX + 1);
        if (!getcwd(directory.data(), directory.size()))
            GTHROW("filename length exceeds system limits");
        absolute = directory.data();
        absolute += '/';
    }
    absolute += name.view();

    std::vector<std::string_view> segments;
    std::string_view rest = absolute;
    while (!rest.empty()) {
        size_t slash = rest.find('/');
        std::string_view segment = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (segment.empty() || segment == ".")
            continue;
        if (segment == "..") {
            if (!segments.empty())
                segments.pop_back();
            continue;
        }
        segments.push_back(segment);
    }
    std::string result;
    for (std::string_view segment : segments) {
        result += '/';
        result += segment;
    }
    if (result.empty())
        result = "/";
    if (result.size() >= PATH_MAX)
        GTHROW("filename length exceeds system limits");
    return GString(result);
}

GString GOS::errorMessage(int errorNumber)
{
    return GString::format("%s (errno = %d)", std::strerror(errorNumber), errorNumber);
}

bool GOS::replaceFile(const GString& path, const std::function<bool(const GString& temporaryPath)>& write)
{
    std::string temporary = path.toStdString() + ".XXXXXX";
    int descriptor = mkstemp(temporary.data());
    if (descriptor < 0)
        return false;
    close(descriptor);
    bool written = false;
    try {
        written = write(GString(temporary));
    } catch (const GException&) {
        written = false;
    }
    if (written && std::rename(temporary.c_str(), path.data()) == 0)
        return true;
    std::remove(temporary.c_str());
    return false;
}
