/*
 * Checks SurveyYears, the breakdown by year of archive captures whose lines carry a "captured"
 * date. For each year it counts pages, checks, policies and compact policies, and tallies
 * verdicts, compact errors and agreement. writeJson gives the years and the compact policies sent
 * most. Lines with no capture date give no years, and the report page then shows no year section.
 * archiveRun builds a set of lines covering 2003, 2006, a date that is not a date and a line with
 * no captured key.
 */
#include "survey/SurveyYears.h"

#include "json/Json.h"
#include "survey/ReportPage.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// A page of an archive: its verdict, policy, compact policy and date.
std::string captured(const std::string& url, const std::string& date, const std::string& verdict, const std::string& policy, const std::string& cp)
{
    // cp is pasted in as raw JSON, so it must be an object's text or "null".
    return R"({"url":")" + url + R"(","verdict":")" + verdict + R"(","indicator":"x","tooltip":"","policy":")" + policy +
           R"(","match":0,"mismatches":[],"discoveredBy":"well-known location","cp":)" + cp + R"(,"captured":")" + date +
           R"(","source":{"file":"a.warc.gz","offset":7},"documents":[]})";
}

const std::string kAgrees = R"({"tokens":["CUR","ADM"],"errors":[],"agrees":true,"missing":[],"extra":[]})";
const std::string kDisagrees = R"({"tokens":["CUR","ADM"],"errors":[],"agrees":false,"missing":["TEL"],"extra":[]})";
// The tokens repeat "bad", and agrees is null: this site gives "no full policy".
const std::string kBad = R"({"tokens":["NOI","CUR","bad","bad"],"errors":[{"class":"invalid-token","token":"bad"},{"class":"invalid-token","token":"bad"},{"class":"duplicate","token":"bad"}],"agrees":null,"missing":[],"extra":[]})";

SurveyResults archiveRun()
{
    SurveyResults results;
    const std::string lines[] = {
        captured("http://a.example/", "2003-02-01T10:00:00Z", "matched", "http://a.example/w3c/p.xml#p", kAgrees),
        captured("http://a.example/", "2003-09-01T10:00:00Z", "matched", "http://a.example/w3c/p.xml#p", kAgrees),
        captured("http://b.example/", "2003-05-05T00:00:00Z", "unknown", "", "null"),
        captured("http://a.example/", "2006-01-01T00:00:00Z", "unmatched", "http://a.example/w3c/p.xml#p", kDisagrees),
        captured("http://c.example/", "2006-07-07T07:07:07Z", "unknown", "", kBad),
        captured("http://d.example/", "2006-07-07T07:07:07Z", "unmatched", "http://d.example/w3c/p.xml#p", kAgrees),
        R"({"url":"http://e.example/","captured":"2006-03-03T00:00:00Z","error":"not archived"})",
        // The same capture again: it replaces the line before.
        captured("http://d.example/", "2006-07-07T07:07:07Z", "matched", "http://d.example/w3c/p.xml#p", kDisagrees),
        captured("http://f.example/", "last spring", "matched", "http://f.example/w3c/p.xml#p", "null"),
        R"({"url":"http://g.example/","verdict":"matched","policy":"http://g.example/w3c/p.xml#p","mismatches":[],"cp":null})",
    };
    // The eighth line has the same URL and date as the sixth, so it replaces run.jsonl:6.
    long number = 1;
    for (const std::string& line : lines)
        results.addLine(line, "run.jsonl:" + std::to_string(number++));
    return results;
}

}

// Each year counts its own captures, each capture of a URL a page of its own.
TEST(SurveyYears, CountsEachYearsPages)
{
    SurveyResults results = archiveRun();
    EXPECT_EQ(results.replaced(), (std::vector<std::string> { "run.jsonl:6" }));
    SurveyYears years(results);
    struct Row {
        std::string year;
        long pages, checked, withPolicy, withCompactPolicy, matched, unmatched, invalidToken, duplicate, agrees, disagrees, noFullPolicy;
    } rows[] = {
        { "2003", 3, 3, 2, 2, 2, 0, 0, 0, 2, 0, 0 },
        { "2006", 4, 3, 2, 3, 1, 1, 1, 1, 0, 2, 1 },
        { "undated", 1, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0 },
        { "no capture date", 1, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0 },
    };
    // Numbered years come in ascending order, then "undated" and then "no capture date".
    ASSERT_EQ(years.years().size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        const YearFigures& figures = years.years()[i];
        EXPECT_EQ(figures.year, row.year);
        EXPECT_EQ(figures.pages, row.pages) << row.year;
        EXPECT_EQ(figures.checked, row.checked) << row.year;
        EXPECT_EQ(figures.withPolicy, row.withPolicy) << row.year;
        EXPECT_EQ(figures.withCompactPolicy, row.withCompactPolicy) << row.year;
        EXPECT_EQ(countOf(figures.verdicts, "matched"), row.matched) << row.year;
        EXPECT_EQ(countOf(figures.verdicts, "unmatched"), row.unmatched) << row.year;
        // Each page that was not checked is counted under the "not checked" verdict.
        EXPECT_EQ(countOf(figures.verdicts, "not checked"), row.pages - row.checked) << row.year;
        EXPECT_EQ(countOf(figures.compactErrors, "invalid-token"), row.invalidToken) << row.year;
        EXPECT_EQ(countOf(figures.compactErrors, "duplicate"), row.duplicate) << row.year;
        EXPECT_EQ(countOf(figures.compactAgreement, "agrees"), row.agrees) << row.year;
        EXPECT_EQ(countOf(figures.compactAgreement, "disagrees"), row.disagrees) << row.year;
        EXPECT_EQ(countOf(figures.compactAgreement, "no full policy"), row.noFullPolicy) << row.year;
    }
}

// The same tokens from several sites are one policy, most sites first; a
// site counts once however many captures sent it.
TEST(SurveyYears, ListsTheCompactPoliciesSentMost)
{
    SurveyYears years(archiveRun());
    JsonWriter json;
    json.beginObject();
    years.writeJson(json);
    std::string text = json.endObject().text();
    // "CUR ADM" comes from a and d, which makes 2 sites and 4 pages across 2003 to 2006. kBad's
    // tokens are joined in order, duplicates kept, and a null cp gives no entry.
    EXPECT_NE(text.find(R"("commonCompactPolicies":[{"cp":"CUR ADM","sites":2,"pages":4,"firstYear":"2003","lastYear":"2006"},)"
                        R"({"cp":"NOI CUR bad bad","sites":1,"pages":1,"firstYear":"2006","lastYear":"2006"}])"),
        std::string::npos)
        << text;
    // The object opens with the years array, with 2003 first.
    EXPECT_EQ(text.rfind(R"({"years":[{"year":"2003","pages":3,"checked":3,"withPolicy":2,"withCompactPolicy":2,"verdicts":{"matched":2,)", 0), 0u) << text;
}

// Lines of the live web have no time axis: their report is the one it was.
TEST(SurveyYears, NoneForTheLiveWeb)
{
    SurveyResults results;
    results.addLine(R"({"url":"http://a.example/","verdict":"matched","policy":"p","mismatches":[],"cp":{"tokens":["CUR"],"errors":[],"agrees":true}})", "run.jsonl:1");
    results.addLine(R"({"url":"http://b.example/","error":"refused"})", "run.jsonl:2");
    EXPECT_TRUE(results.years().empty());
    EXPECT_TRUE(SurveyYears(results).empty());
    std::ostringstream page;
    ReportPage(results, { "run.jsonl" }, [](const BarChart&) { return std::string("<svg></svg>"); }).write(page);
    // No capture date on any line means the word "years" appears nowhere on the page.
    EXPECT_EQ(page.str().find("years"), std::string::npos);
}

// The page shows the years in order and a compact policy's text only as
// text.
TEST(SurveyYears, ShowsTheYearsOnTheReportPage)
{
    SurveyResults results = archiveRun();
    // h.example is dated 2004 and added last, yet its row must appear between 2003 and 2006. Its
    // token carries markup.
    results.addLine(captured("http://h.example/", "2004-04-04T00:00:00Z", "matched", "p", R"({"tokens":["<b>CUR</b>"],"errors":[],"agrees":true})"), "run.jsonl:11");
    std::ostringstream out;
    ReportPage(results, { "run.jsonl" }, [](const BarChart&) { return std::string("<svg></svg>"); }).write(out);
    std::string page = out.str();
    size_t at = 0;
    for (const char* year : { "2003", "2004", "2006", "undated", "no capture date" }) {
        // Each search starts at the row found before, so the rows must appear in this order.
        size_t row = page.find(std::string("<tr data-year=\"") + year + "\">", at);
        ASSERT_NE(row, std::string::npos) << year;
        at = row;
    }
    // 2 of 3 checked pages of 2003 had a policy.
    EXPECT_NE(page.find("<tr data-year=\"2003\"><th scope=\"row\">2003</th><td>3</td><td class=\"share\" data-value=\"2\" style=\"background-size:67% 100%\">2 (67%)</td>"),
        std::string::npos);
    EXPECT_EQ(page.find("<b>CUR"), std::string::npos);
    // The token's markup is shown only as escaped text.
    EXPECT_NE(page.find("&lt;b&gt;CUR&lt;/b&gt;"), std::string::npos);
}
