/*
 * Turns ampersand access-key marks into underscores and doubles literal underscores, one character
 * at a time.
 */
#include "hosts/common/Mnemonic.h"

std::string mnemonic(std::string_view text)
{
    std::string label;
    for (char c : text)
        label += c == '&' ? std::string("_") : c == '_' ? std::string("__") : std::string(1, c);
    return label;
}
