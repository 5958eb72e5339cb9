/*
 * Checks UTF-8 one sequence at a time, and makes text well formed by putting U+FFFD for each byte
 * that starts no valid sequence.
 */
#include "json/Utf8.h"

size_t utf8SequenceLength(std::string_view text, size_t at)
{
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(at);
    if (lead < 0x80)
        return 1;
    // Leads 0xc0, 0xc1 and 0xf5 and above could only give overlong forms or code points past
    // U+10FFFF, so they get length 0.
    size_t length = lead >= 0xf0 && lead <= 0xf4 ? 4 : lead >= 0xe0 && lead < 0xf0 ? 3 : lead >= 0xc2 && lead < 0xe0 ? 2 : 0;
    if (length == 0 || at + length > text.size())
        return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xc0) != 0x80)
            return 0;
    }
    unsigned char second = byte(at + 1);
    if ((lead == 0xe0 && second < 0xa0) || (lead == 0xed && second >= 0xa0) || (lead == 0xf0 && second < 0x90) || (lead == 0xf4 && second >= 0x90))
        return 0;
    return length;
}

std::string validUtf8(std::string_view text)
{
    std::string valid;
    valid.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        size_t length = utf8SequenceLength(text, i);
        valid.append(length ? text.substr(i, length) : std::string_view("\xef\xbf\xbd"));
        // A bad byte is replaced and then skipped on its own, so a cut sequence of 0xe2 0x82 at
        // the end gives two U+FFFD.
        i += length ? length : 1;
    }
    return valid;
}
