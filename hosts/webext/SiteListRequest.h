#pragma once

#include <string>

struct JsonValue;

// "sites": the No-prompt sites page. "open" gives the list and the box "Do
// not warn me about forms on any site"; "ok" replays the page's deletions
// (`deleted`, sites by URL) and the box (`noWarnings`) in the list dialog,
// and stores what changed as the menu's command does.
class SiteListRequest {
public:
    static std::string answer(const JsonValue& request);
};
