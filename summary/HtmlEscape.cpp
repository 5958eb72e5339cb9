/*
 * Provides HTML entity escaping and an http/https URL test for building summary pages.
 */
#include "summary/HtmlEscape.h"

#include <string>

GString escapeHtml(const GString& text)
{
    std::string_view view = text.view();
    // Text with none of the four characters is returned as it is, without building a new string.
    if (view.find_first_of("&<>\"") == std::string_view::npos)
        return text;
    std::string escaped;
    // The extra 16 bytes absorb a few entity expansions before the string has to grow.
    escaped.reserve(view.size() + 16);
    for (char c : view) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        default: escaped += c;
        }
    }
    return GString(std::string_view(escaped));
}

bool isWebURL(const GString& url)
{
    std::string_view view = url.view();
    auto startsWithNoCase = [&](std::string_view prefix) {
        if (view.size() <= prefix.size())
            return false;
        for (size_t i = 0; i < prefix.size(); ++i) {
            // Only the URL's characters are lower-cased, so the prefixes must be written in lower
            // case.
            if (std::tolower(static_cast<unsigned char>(view[i])) != prefix[i])
                return false;
        }
        return true;
    };
    return startsWithNoCase("http://") || startsWithNoCase("https://");
}
