#pragma once

#include <string>
#include <string_view>

// A menu or button label as the toolkit marks its access key: "&More Info"
// gives "_More Info", and the label's own underscores are doubled so that
// they stay text.
std::string mnemonic(std::string_view text);
