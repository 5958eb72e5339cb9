#pragma once

#include "VezizEvuvo/GString.h"

#include <string>
#include <string_view>

// Text from a web site on its way to the terminal, on one line: white space
// around it is dropped, and every control character (C0, DEL and C1, line
// breaks included, and the bidirectional embeddings, overrides and isolates)
// and every byte that is not UTF-8 is shown as an escape ("\n", "\x1b",
// "\u0085", "\u202e"), so a document can neither steer the terminal nor
// print lines of its own, nor turn the text after it around.
std::string printable(std::string_view text);
inline std::string printable(const GString& text) { return printable(text.view()); }
