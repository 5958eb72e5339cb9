#pragma once

#include "VezizEvuvo/GString.h"

#include <string>
#include <string_view>

// A small JSON writer: values are appended in order; the caller opens and
// closes objects and arrays. Strings are escaped and always valid UTF-8:
// each byte that is not part of a well-formed UTF-8 sequence becomes U+FFFD.
class JsonWriter {
public:
    JsonWriter& beginObject() { return open('{'); }
    JsonWriter& endObject() { return close('}'); }
    JsonWriter& beginArray() { return open('['); }
    JsonWriter& endArray() { return close(']'); }
    // The key of the next value inside an object.
    JsonWriter& key(std::string_view name);
    JsonWriter& value(std::string_view text);
    JsonWriter& value(const GString& text) { return value(text.view()); }
    JsonWriter& value(const char* text) { return value(std::string_view(text)); }
    JsonWriter& value(long number);
    JsonWriter& value(bool flag);
    JsonWriter& null();

    const std::string& text() const { return m_text; }

private:
    JsonWriter& open(char bracket);
    JsonWriter& close(char bracket);
    void separate();
    void appendString(std::string_view text);

    std::string m_text;
    bool m_first { true };
    bool m_afterKey { false };
};
