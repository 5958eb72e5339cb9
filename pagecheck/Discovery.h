#pragma once

#include <optional>
#include <string_view>

// How a check found the page's policy: the step of discovery that decided.
enum class Discovery { None, WellKnownLocation, LinkElement, P3PHeader };

// The words the lines and messages keep: "well-known location", "link
// element", "P3P header", and empty for None.
const char* discoveryWords(Discovery discovery);
// The discovery those words name; nothing for words no check writes.
std::optional<Discovery> discoveryNamed(std::string_view words);
