/*
 * Checks the HTML report page that ReportPage writes from SurveyResults. One test feeds lines,
 * sources and errors full of markup and requires all of them to come out escaped. The other
 * requires one section per chart, in order, and one table row per distinct site. buildReportPage
 * writes the page into a string stream. markedSvg draws each chart as an empty SVG whose id names
 * the chart, so the tests can find where each chart landed.
 */
#include "survey/ReportPage.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

size_t occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Draws each chart as a marked SVG, so that the page's placing of it shows.
std::string markedSvg(const BarChart& chart)
{
    // For example, the verdicts chart becomes <svg id="drawn-verdicts"></svg>.
    return "<svg id=\"drawn-" + chart.name + "\"></svg>";
}

std::string buildReportPage(const SurveyResults& results, const std::vector<std::string>& inputs, const ChartDrawer& draw)
{
    std::ostringstream page;
    // ReportPage takes the results, the input file names and the chart drawer, and write sends the
    // whole page to the stream.
    ReportPage(results, inputs, draw).write(page);
    return page.str();
}

}

// Text from sites, from the lines' sources and from failures reaches the
// page only escaped: the only script is the page's own, and no markup of
// theirs survives.
TEST(ReportPage, EscapesEveryTextFromTheLines)
{
    SurveyResults results;
    results.addLine(R"line({"url":"http://evil.example/<script>alert(1)</script>","verdict":"unmatched","indicator":"UnMatched","tooltip":"<img src=x onerror=alert(2)>","policy":"http://evil.example/\"><b>p</b>","match":1,"mismatches":["<i>m</i>"],"discoveredBy":"P3P header","cp":null,"elapsedMs":5})line",
        "<b>run</b>.jsonl:1");
    results.addLine(R"line({"url":"javascript:alert(3)","error":"cannot load \"<svg onload=alert(4)>\""})line", "run.jsonl:2");
    // Not JSON, so it is skipped, and the skip names its source with the markup escaped.
    results.addLine("<script>alert(5)</script>", "run<script>.jsonl:3");
    std::string page = buildReportPage(results, { "<b>run</b>.jsonl" }, markedSvg);

    // Only the page's own script element may appear.
    EXPECT_EQ(occurrences(page, "<script"), 1u);
    for (const char* markup : { "<img", "<b>", "<i>", "<svg onload" })
        EXPECT_EQ(page.find(markup), std::string::npos) << markup;
    for (const char* text : { "http://evil.example/&lt;script&gt;alert(1)&lt;/script&gt;", "&lt;img src=x onerror=alert(2)&gt;",
             "http://evil.example/&quot;&gt;&lt;b&gt;p&lt;/b&gt;", "cannot load &quot;&lt;svg onload=alert(4)&gt;&quot;",
             "run&lt;script&gt;.jsonl:3: not JSON", "&lt;b&gt;run&lt;/b&gt;.jsonl:1" })
        EXPECT_NE(page.find(text), std::string::npos) << text;
    // Only web URLs become links.
    EXPECT_EQ(page.find("href=\"javascript:"), std::string::npos);
    // An http URL is still linked, with its markup escaped inside the href.
    EXPECT_NE(page.find("<a href=\"http://evil.example/&lt;script&gt;"), std::string::npos);
    // The page also carries a Content-Security-Policy meta tag.
    EXPECT_NE(page.find("Content-Security-Policy\" content=\"default-src 'none'"), std::string::npos);
}

TEST(ReportPage, HoldsEveryChartAndOneRowPerSite)
{
    SurveyResults results;
    for (const char* url : { "http://a.example/", "http://b.example/", "http://c.example/" })
        results.addLine(std::string(R"({"url":")") + url + R"(","verdict":"matched","policy":"p","mismatches":[]})", "run.jsonl:1");
    // a.example given again replaces its first line, so there are three rows and a.example's
    // verdict becomes "unknown".
    results.addLine(R"({"url":"http://a.example/","verdict":"unknown","policy":"","mismatches":[]})", "run.jsonl:4");
    // "{" is not JSON and is listed as skipped, not as a row.
    results.addLine("{", "run.jsonl:5");
    std::vector<std::string> drawn;
    std::string page = buildReportPage(results, { "run.jsonl" }, [&](const BarChart& chart) {
        drawn.push_back(chart.name);
        return markedSvg(chart);
    });
    // The drawer is called once for each chart, in this order.
    EXPECT_EQ(drawn, (std::vector<std::string> { "verdicts", "discovery", "problems", "cperrors", "cpagreement", "times" }));
    for (const std::string& name : drawn)
        EXPECT_NE(page.find("<section class=\"chart\" id=\"chart-" + name + "\""), std::string::npos) << name;
    // Each drawn SVG is placed in the page exactly once.
    EXPECT_EQ(occurrences(page, "<svg id=\"drawn-"), drawn.size());
    EXPECT_EQ(occurrences(page, "<tr data-verdict="), 3u);
    EXPECT_EQ(occurrences(page, "<tr data-verdict=\"unknown\">"), 1u);
    EXPECT_NE(page.find("run.jsonl:5: not JSON"), std::string::npos);
    // run.jsonl:1 is named because a later line for a.example replaced it; the first, second and
    // third sites share that source label.
    EXPECT_NE(page.find("<li>run.jsonl:1</li>"), std::string::npos) << "the replaced line is named";
}
