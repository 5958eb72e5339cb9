#pragma once

#include "platform/Gnuplot.h"

// gnuplot from PATH, started without a shell for each run, in the C locale
// and without HOME, so that neither the user's start-up file nor the
// locale changes a chart.
class GnuplotProcess : public Gnuplot {
public:
    Run run(std::string_view script) override;
};
