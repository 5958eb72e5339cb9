#pragma once

#include <string>

struct JsonValue;

// "other": the "Select Other Settings" page. "open" gives the controls as the
// dialog sets them; "ok" takes them all and stores what changed as the
// dialog's OK does, saying whether the shortcut key changed.
class OtherSettingsRequest {
public:
    static std::string answer(const JsonValue& request);
};
