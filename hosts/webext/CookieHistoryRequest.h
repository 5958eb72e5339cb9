#pragma once

#include <string>

struct JsonValue;

// "history": the Cookie History page: the sites where cookies were seen and,
// for the site `site` (the first when none is named), the sites that sent
// cookies on its pages, as the history window shows them.
class CookieHistoryRequest {
public:
    static std::string answer(const JsonValue& request);
};
