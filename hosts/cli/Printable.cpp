#include "hosts/cli/Printable.h"

#include "hosts/common/Utf8.h"

#include <cstdio>

namespace {

void appendEscape(std::string& result, const char* format, unsigned value)
{
    char escape[8];
    std::snprintf(escape, sizeof escape, format, value);
    result += escape;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}

std::string printable(std::string_view text)
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n' || c == '\r' || c == '\t') {
            result += c == '\n' ? "\\n" : c == '\r' ? "\\r" : "\\t";
            ++i;
        } else if (c < 0x20 || c == 0x7f) {
            appendEscape(result, "\\x%02x", c);
            ++i;
        } else if (c < 0x80) {
            result += static_cast<char>(c);
            ++i;
        } else if (size_t length = utf8SequenceLength(text, i)) {
            auto second = static_cast<unsigned char>(text[i + 1]);
            if (c == 0xc2 && second < 0xa0)
                appendEscape(result, "\\u%04x", second);
            else
                result.append(text.substr(i, length));
            i += length;
        } else {
            appendEscape(result, "\\x%02x", c);
            ++i;
        }
    }
    return result;
}
