#pragma once

#include <string>
#include <string_view>

// Where GURL and libcurl's URL parser read the scheme, host or port of an
// http or https URL differently, in words; empty when they agree or either
// refuses the text. curl reads the text twice: with every backslash as a
// slash, as browsers read a web URL (curl alone would not), and as GURL's
// canonical text, which is what the system hands its fetcher.
std::string curlDisagreement(std::string_view text);
