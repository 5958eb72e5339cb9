/*
 * Turns text into one printable line. It trims ASCII white space from both ends, then walks the
 * bytes: printable ASCII and well-formed UTF-8 pass through, while C0 controls, DEL, stray bytes
 * and hidden C1 or bidirectional controls become backslash escapes. utf8SequenceLength decides
 * where a multibyte sequence ends, and codePoint decodes it only so that isHiddenControl can judge
 * it.
 */
#include "hosts/cli/Printable.h"

#include "json/Utf8.h"

#include <cstdio>

namespace {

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
    // The lead byte keeps 5, 4 or 3 bits for a 2-, 3- or 4-byte sequence, and each continuation
    // byte adds 6. For E2 80 AE: 0x02, then 0x80, then 0x202e.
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
    // Trimming comes before escaping, so line breaks around the text vanish instead of showing as
    // "\n".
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
