#pragma once

#include <string>
#include <string_view>

// gnuplot, which draws the report's charts: a script in, a drawing out.
class Gnuplot {
public:
    // What one run gave: its standard output and standard error, each cut
    // at a bound far above any chart, and whether it ended well (took the
    // whole script and exited with 0).
    struct Run {
        bool succeeded;
        std::string output;
        std::string errors;
    };

    virtual ~Gnuplot() = default;
    // Runs gnuplot once on `script`; a run that ends badly is a Run too.
    // Raises GException, naming gnuplot, when it is not installed or cannot
    // be started or read. Any thread; runs do not share state.
    virtual Run run(std::string_view script) = 0;
};
