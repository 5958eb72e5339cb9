#pragma once

#include <string>

struct JsonValue;

// "cookies": the Cookie Settings page. "open" gives the stored mode and
// custom choices, and the line each choice's effect reads; "custom" stores
// the custom choices as the custom dialog's OK does; "ok" stores the mode
// as the general dialog's OK does.
class CookieSettingsRequest {
public:
    static std::string answer(const JsonValue& request);
};
