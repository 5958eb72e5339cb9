#pragma once

#include "survey/GnuplotChart.h"
#include "survey/SurveyResults.h"

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

// Draws one chart as SVG markup.
using ChartDrawer = std::function<std::string(const BarChart&)>;

// One of a survey's totals: its JSON name, its label on the page.
struct SurveyTotal {
    const char* name;
    const char* label;
    long count;
};

// The totals, in the page's order.
std::vector<SurveyTotal> surveyTotals(const SurveyResults& results);

// The charts of a survey, in the page's order.
std::vector<BarChart> surveyCharts(const SurveyResults& results);

// The survey as one self-contained HTML page: totals, the charts `draw`
// gives, the lines that were not read, and the table of sites that sorts
// by any column and filters by verdict. It loads nothing: every text from
// a site or an input is escaped, and its own policy forbids fetches.
class ReportPage {
public:
    // Draws the charts, so that a chart that cannot be drawn raises before
    // anything is written.
    ReportPage(const SurveyResults& results, const std::vector<std::string>& inputs, const ChartDrawer& draw);

    // The table of sites goes out row by row: at a million sites it is
    // larger than the survey it shows.
    void write(std::ostream& page) const;

private:
    const SurveyResults& m_results;
    std::string m_head; // all above the table's rows
};
