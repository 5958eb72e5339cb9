/*
 * Turns a BarChart into a gnuplot script, runs gnuplot on it and tidies the SVG it returns.
 * gnuplotScript writes one inline data row per bar (position, count, colour) and plots each row as
 * a separate plot, so gnuplot emits one SVG group per bar, named after the chart. drawWithGnuplot
 * runs that script, throws with the first line of gnuplot's errors when no SVG comes back, and
 * passes the SVG to titledBars, which rewrites each group's title into the bar's label and count.
 */
#include "survey/GnuplotChart.h"

#include "VezizEvuvo/GException.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace {

// Colours that stay apart for readers with a colour vision deficiency.
const long kColours[] = { 0x0072B2, 0xD55E00, 0xE69F00, 0x009E73, 0x999999, 0xCC79A7, 0x56B4E9, 0xF0E442, 0x000000 };

// Adds about a tenth of headroom above the tallest bar, rounded up, and never returns less than 1.
// For example, a highest count of 42 gives 42 + 51/10 = 47, and all-zero bars give 1.
long yTop(const BarChart& chart)
{
    long highest = 0;
    for (const Tally& bar : chart.bars)
        highest = std::max(highest, bar.count);
    return std::max<long>(1, highest + (highest + 9) / 10);
}

std::string firstLine(const std::string& text)
{
    // Skips leading spaces and newlines. When no newline follows, find returns npos and substr
    // keeps the rest of the text.
    size_t start = text.find_first_not_of(" \n");
    if (start == std::string::npos)
        return "no message";
    return text.substr(start, text.find('\n', start) - start);
}

// gnuplot titles each plot's group with its using clause, or with the group's
// name when given a title: the hover text of each bar becomes its label and
// count, as its tic says.
std::string titledBars(std::string svg, const BarChart& chart)
{
    // Group ids are 1-based, so bar i lives in group NAME_plot_{i+1}. A missing group or title
    // carries npos through the next two finds, and that bar is left untouched.
    for (size_t i = 0; i < chart.bars.size(); ++i) {
        size_t group = svg.find("<g id=\"" + chart.name + "_plot_" + std::to_string(i + 1) + "\"");
        size_t title = group == std::string::npos ? group : svg.find("<title>", group);
        size_t end = title == std::string::npos ? title : svg.find("</title>", title);
        if (end == std::string::npos)
            continue;
        // Moves past the opening tag so that only the text between the tags is replaced.
        title += std::strlen("<title>");
        svg.replace(title, end - title, chart.bars[i].label + " (" + std::to_string(chart.bars[i].count) + ")");
    }
    return svg;
}

}

std::string gnuplotScript(const BarChart& chart)
{
    long top = yTop(chart);
    std::string tics;
    std::string data;
    for (size_t i = 0; i < chart.bars.size(); ++i) {
        const Tally& bar = chart.bars[i];
        // Labels are fixed words: nothing gnuplot quotes, marks up or
        // leaves unescaped in SVG.
        assert(bar.label.find_first_of("\"\\\n<>&") == std::string::npos);
        // Builds the tic list as "label (count)" at position i, for example "matched (3)" 0,
        // "unmatched (1)" 1.
        tics += (i ? ", \"" : "\"") + bar.label + " (" + std::to_string(bar.count) + ")\" " + std::to_string(i);
        // The colour cycles through the palette by the bar's index, so bar 9 takes the first
        // colour again.
        data += std::to_string(i) + " " + std::to_string(bar.count) + " " + std::to_string(kColours[i % std::size(kColours)]) + "\n";
    }
    size_t last = chart.bars.size() - 1;
    return "set terminal svg size 600,300 font \"sans,10\" name \"" + chart.name + "\" noenhanced background rgb \"white\"\n"
           "unset key\n"
           "set border 3\n"
           "set style fill solid 0.85 border lc rgb \"#333333\"\n"
           "set grid ytics lc rgb \"#dddddd\"\n"
           "set xrange [-0.6:" + std::to_string(last) + ".6]\n"
           "set yrange [0:" + std::to_string(top) + "]\n"
           "set ytics nomirror 0," + std::to_string(std::max<long>(1, (top + 4) / 5)) + "\n"
           "set xtics nomirror rotate by -20 (" + tics + ")\n"
           "set ylabel \"" + chart.yLabel + "\"\n"
           "$bars << EOD\n" + data + "EOD\n"
           "plot for [i=0:" + std::to_string(last) + "] $bars every ::i::i using 1:2:(0.7):3 with boxes lc rgb variable\n";
}

std::string drawWithGnuplot(const BarChart& chart, Gnuplot& gnuplot)
{
    Gnuplot::Run run = gnuplot.run(gnuplotScript(chart));
    // Anything gnuplot prints before the svg element is dropped.
    size_t start = run.output.find("<svg");
    if (!run.succeeded || start == std::string::npos)
        GTHROW("gnuplot did not draw the " + chart.name + " chart: " + firstLine(run.errors));
    return titledBars(run.output.substr(start), chart);
}
