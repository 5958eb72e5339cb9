#pragma once

#include <string>

struct JsonValue;
struct PageCheckOutcome;

// "command": the menu commands the host runs on the tab's status window, as
// its menu runs them, refused while greyed there: Disable, Enable and Clear
// Cache, whose answer says whether the extension's tabs are to be judged
// again; Full Policy and Opt-in/Opt-out Info, whose answer is the address
// the extension opens in a tab.
class StatusCommandRequest {
public:
    static std::string answer(const JsonValue& request, PageCheckOutcome& tab);
};
