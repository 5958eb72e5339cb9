/*
 * Builds the survey report. Every input file is added to one SurveyResults, and the command fails
 * when no site was read. A ReportPage is rendered with charts drawn through a single gnuplot
 * process, and the page is written through GOS::writeUserFile. It then prints either a one-line
 * summary or the JSON totals.
 */
#include "hosts/cli/ReportCommand.h"

#include "VezizEvuvo/GException.h"
#include "VezizEvuvo/GOS.h"
#include "platform/linux/GnuplotProcess.h"
#include "survey/GnuplotChart.h"
#include "hosts/cli/Printable.h"
#include "survey/ReportPage.h"
#include "survey/SurveyResults.h"
#include "survey/SurveyYears.h"
#include "json/Json.h"

#include <cstdio>
#include <fstream>

namespace {

constexpr const char* kDefaultOutput = "report.html";

struct ReportArguments {
    std::vector<std::string> inputs;
    std::string output { kDefaultOutput };
};

// "-o FILE" as well as --output FILE, as other report writers take it.
ReportArguments reportArguments(const CommandLine& line)
{
    // --json is the only flag. The output option is taken out of the positional words by
    // positionalWithoutOutput, which gets arguments.output by reference to replace the default.
    line.requireKnownFlags({ "json" });
    ReportArguments arguments;
    arguments.inputs = positionalWithoutOutput(line, arguments.output);
    if (arguments.inputs.empty())
        throw UsageError { "report takes one or more files of 'check --json' lines" };
    return arguments;
}

// {"output":PATH,"sites":N,...}: the page written and its totals, then the
// years when the pages were captured ones.
void printTotalsJson(const SurveyResults& results, const std::string& output)
{
    JsonWriter json;
    // The output path comes first, then one key per survey total under the total's own name.
    json.beginObject().key("output").value(output);
    for (const SurveyTotal& total : surveyTotals(results))
        json.key(total.name).value(total.count);
    // The years object is written only when the results have any capture years.
    if (SurveyYears years(results); !years.empty())
        years.writeJson(json);
    std::puts(json.endObject().text().c_str());
}

std::string plural(size_t count, const char* word)
{
    // Examples: plural(1, "line") gives "1 line"; plural(0, "site") gives "0 sites".
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

}

int runReportCommand(const CommandLine& line)
{
    ReportArguments arguments = reportArguments(line);
    SurveyResults results;
    for (const std::string& input : arguments.inputs)
        results.addFile(input);
    // With three inputs, the message names the first and adds " and the other files", along with
    // the count of skipped lines.
    if (results.sites().empty())
        GTHROW("no check lines in " + arguments.inputs[0] + (arguments.inputs.size() > 1 ? " and the other files" : "") + " (" +
               plural(results.skipped().size(), "line") + " not read): nothing to report");
    // The chart callback captures this process by reference, so it must stay alive while the page
    // can still draw.
    GnuplotProcess gnuplot;
    ReportPage page(results, arguments.inputs, [&](const BarChart& chart) { return drawWithGnuplot(chart, gnuplot); });
    GOS::writeUserFile(GString(std::string_view(arguments.output)), [&](const GString& fileName) {
        std::ofstream file(fileName.data(), std::ios::binary | std::ios::trunc);
        page.write(file);
        // The stream is closed before it is tested, so a failed final flush also makes the writer
        // return false.
        file.close();
        return static_cast<bool>(file);
    });
    // With --json, stdout carries only the JSON object.
    if (line.flag("json")) {
        printTotalsJson(results, arguments.output);
        return 0;
    }
    std::printf("Wrote %s: %s, %s not read\n", printable(arguments.output).c_str(), plural(results.sites().size(), "site").c_str(),
        plural(results.skipped().size(), "line").c_str());
    return 0;
}
