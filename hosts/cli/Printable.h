#pragma once

#include "VezizEvuvo/GString.h"

#include <string>
#include <string_view>

// Text from a web site on its way to the terminal, on one line: white space
// around it is dropped, and every control character (C0, DEL and C1, line
// breaks included) and every byte that is not UTF-8 is shown as an escape
// ("\n", "\x1b", "\u0085"), so a document can neither steer the terminal nor
// print lines of its own.
std::string printable(std::string_view text);
inline std::string printable(const GString& text) { return printable(text.view()); }
