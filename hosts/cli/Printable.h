#pragma once

#include "VezizEvuvo/GString.h"

#include <string>
#include <string_view>

// Text from a web site on its way to the terminal: control bytes become
// blanks, so a document cannot steer the terminal. Line breaks stay only
// when asked for.
inline std::string printable(std::string_view text, bool keepLineBreaks = true)
{
    std::string result(text);
    for (char& c : result) {
        bool lineBreak = c == '\n' && keepLineBreaks;
        if ((static_cast<unsigned char>(c) < 0x20 && !lineBreak) || c == 0x7f)
            c = ' ';
    }
    return result;
}

inline std::string printable(const GString& text)
{
    return printable(text.view());
}
