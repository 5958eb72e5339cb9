#pragma once

#include "platform/Gnuplot.h"
#include "survey/SurveyResults.h"

#include <string>
#include <vector>

// A bar chart of counts under fixed labels.
struct BarChart {
    // An identifier: the SVG's groups are NAME_plot_1 ... NAME_plot_N, one a
    // bar.
    std::string name;
    std::string yLabel;
    std::vector<Tally> bars;
    // For the page around the chart; gnuplot never sees them.
    std::string title;
    std::string note;
};

// The gnuplot script that draws the chart as SVG on standard output. Only
// the chart's own labels and counts reach gnuplot, never text from a site.
std::string gnuplotScript(const BarChart& chart);
// The SVG that `gnuplot` draws of the chart, each bar's hover text its
// label and count. Raises GException when gnuplot is not installed or does
// not draw.
std::string drawWithGnuplot(const BarChart& chart, Gnuplot& gnuplot);
