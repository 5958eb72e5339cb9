#include "hosts/cli/ResumeFile.h"

// glib names a type GString, as the utility library names its own; its
// functions have C linkage, so they link whatever the type is called here.
#define GString GLibString
#define GList GLibList
#include <json-glib/json-glib.h>
#undef GString
#undef GList

#include "VezizEvuvo/GException.h"
#include "VezizEvuvo/GOS.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

namespace {

// The "url" of an answered line, or nothing.
std::optional<std::string> answeredURL(const char* text, size_t length)
{
    JsonParser* parser = json_parser_new();
    std::optional<std::string> url;
    if (json_parser_load_from_data(parser, text, static_cast<gssize>(length), nullptr)) {
        JsonNode* root = json_parser_get_root(parser);
        JsonObject* object = root && JSON_NODE_HOLDS_OBJECT(root) ? json_node_get_object(root) : nullptr;
        JsonNode* value = object ? json_object_get_member(object, "url") : nullptr;
        if (value && json_node_get_value_type(value) == G_TYPE_STRING && !json_object_has_member(object, "error"))
            url = json_node_get_string(value);
    }
    g_object_unref(parser);
    return url;
}

std::string failureText(const std::string& what, const std::string& path, int error)
{
    return "cannot " + what + " " + path + ": " + GOS::errorMessage(error).toStdString();
}

}

ResumeFile::ResumeFile(const std::string& path)
    : m_path(path)
{
    m_descriptor = open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (m_descriptor < 0)
        GTHROW(failureText("open", path, errno));
    try {
        read();
    } catch (...) {
        close(m_descriptor);
        throw;
    }
}

ResumeFile::~ResumeFile()
{
    close(m_descriptor);
}

void ResumeFile::read()
{
    FILE* file = fdopen(dup(m_descriptor), "r");
    if (!file)
        GTHROW(failureText("read", m_path, errno));
    char* line = nullptr;
    size_t capacity = 0;
    ssize_t length;
    while ((length = getline(&line, &capacity, file)) > 0) {
        m_needsLineFeed = line[length - 1] != '\n';
        if (std::optional<std::string> url = answeredURL(line, static_cast<size_t>(length)))
            m_answered.insert(*url);
    }
    bool failed = ferror(file);
    int error = errno;
    std::free(line);
    std::fclose(file);
    if (failed)
        GTHROW(failureText("read", m_path, error));
}

void ResumeFile::append(const std::string& line)
{
    std::string text = (m_needsLineFeed ? "\n" : "") + line + "\n";
    for (size_t written = 0; written < text.size();) {
        ssize_t count = write(m_descriptor, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            GTHROW(failureText("write to", m_path, errno));
        written += static_cast<size_t>(count);
    }
    m_needsLineFeed = false;
}
