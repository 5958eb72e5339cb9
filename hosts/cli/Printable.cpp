#include "hosts/cli/Printable.h"

#include <cstdio>

namespace {

// The length of the well-formed UTF-8 sequence at `text[at]`, or 0.
size_t sequenceLength(std::string_view text, size_t at)
{
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(at);
    size_t length = lead >= 0xf0 && lead <= 0xf4 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc2 && lead < 0xe0 ? 2 : 0;
    if (length == 0 || at + length > text.size())
        return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xc0) != 0x80)
            return 0;
    }
    // Overlong forms, surrogates and code points past U+10FFFF.
    unsigned char second = byte(at + 1);
    if ((lead == 0xe0 && second < 0xa0) || (lead == 0xed && second >= 0xa0) || (lead == 0xf0 && second < 0x90) || (lead == 0xf4 && second >= 0x90))
        return 0;
    return length;
}

void appendEscape(std::string& result, const char* format, unsigned value)
{
    char escape[8];
    std::snprintf(escape, sizeof escape, format, value);
    result += escape;
}

// The code point of a well-formed sequence.
unsigned codePoint(std::string_view sequence)
{
    auto byte = [&](size_t i) { return static_cast<unsigned char>(sequence[i]); };
    unsigned value = byte(0) & (sequence.size() == 2 ? 0x1f : sequence.size() == 3 ? 0x0f : 0x07);
    for (size_t i = 1; i < sequence.size(); ++i)
        value = value << 6 | (byte(i) & 0x3f);
    return value;
}

// C1 controls, and the embeddings, overrides and isolates that reorder what
// a terminal shows after them.
bool isHiddenControl(unsigned c)
{
    return (c >= 0x80 && c < 0xa0) || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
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
        } else if (size_t length = sequenceLength(text, i)) {
            unsigned point = codePoint(text.substr(i, length));
            if (isHiddenControl(point))
                appendEscape(result, "\\u%04x", point);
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
