#pragma once

#include <string>

struct JsonValue;

// "help": a help topic or the tour, by its file name, from the data the
// desktop's help viewer shows; "about": what the about box says.
class HelpRequest {
public:
    static std::string topic(const JsonValue& request);
    static std::string about();
};
