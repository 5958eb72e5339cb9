/*
 * Appends JSON text to a single string in the order the caller's calls arrive, without building a
 * tree. Two flags decide whether a comma goes before each item, and every string is made valid
 * UTF-8 and escaped as it is appended.
 */
#include "json/Json.h"

#include "json/Utf8.h"

#include <cstdio>

// A value right after a key takes no comma, and every other item except the first inside a bracket
// does. For example, beginObject, key("a"), value(1), key("b") gives {"a":1,"b": so far.
void JsonWriter::separate()
{
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (!m_first)
        m_text += ',';
    m_first = false;
}

JsonWriter& JsonWriter::open(char bracket)
{
    separate();
    m_text += bracket;
    // Setting this keeps a comma off the first item inside; close clears it so that a sibling
    // after the bracket gets one.
    m_first = true;
    return *this;
}

JsonWriter& JsonWriter::close(char bracket)
{
    m_text += bracket;
    m_first = false;
    return *this;
}

JsonWriter& JsonWriter::key(std::string_view name)
{
    separate();
    appendString(name);
    m_text += ':';
    m_afterKey = true;
    return *this;
}

JsonWriter& JsonWriter::value(std::string_view text)
{
    separate();
    appendString(text);
    return *this;
}

JsonWriter& JsonWriter::value(long number)
{
    separate();
    m_text += std::to_string(number);
    return *this;
}

JsonWriter& JsonWriter::value(bool flag)
{
    separate();
    m_text += flag ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::null()
{
    separate();
    m_text += "null";
    return *this;
}

void JsonWriter::appendString(std::string_view text)
{
    // Parsers refuse JSON that is not UTF-8.
    m_text += '"';
    for (char c : validUtf8(text)) {
        switch (c) {
        case '"': m_text += "\\\""; break;
        case '\\': m_text += "\\\\"; break;
        case '\n': m_text += "\\n"; break;
        case '\r': m_text += "\\r"; break;
        case '\t': m_text += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                m_text += escaped;
            } else {
                m_text += c;
            }
        }
    }
    m_text += '"';
}
