#pragma once

#include <string>

// The page shown in place of an address that could not be loaded: which
// address, what went wrong, and what to try. `url` and `cause` are plain
// text, escaped here.
std::string errorPage(const std::string& url, const std::string& cause);
