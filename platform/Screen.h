#pragma once

#include <optional>

// The usable part of the primary screen (without panels and task bars).
struct WorkArea {
    int left, top, right, bottom;
};

class Screen {
public:
    virtual ~Screen() = default;
    // Nothing when there is no screen (a headless host). Any thread.
    virtual std::optional<WorkArea> workArea() = 0;
};
