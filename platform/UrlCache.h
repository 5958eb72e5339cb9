#pragma once

#include <optional>
#include <string>

// The browser's record of the responses it loaded: the stored response
// header text of a URL ("Name: value" lines separated by line feeds).
class UrlCache {
public:
    virtual ~UrlCache() = default;
    // Nothing when the URL has no entry. Any thread.
    virtual std::optional<std::string> storedHeaders(const std::string& url) = 0;
};
