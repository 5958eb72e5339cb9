#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The length of the well-formed UTF-8 sequence that starts at `text[at]`
// (1 to 4), or 0 when the bytes there are no UTF-8: a stray continuation
// byte, a cut sequence, an overlong form, a surrogate or a code point past
// U+10FFFF.
size_t utf8SequenceLength(std::string_view text, size_t at);

// `text` with each byte that is not part of a well-formed UTF-8 sequence
// replaced by U+FFFD, as every JSON line we write carries it.
std::string validUtf8(std::string_view text);
