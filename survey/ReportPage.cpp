#include "survey/ReportPage.h"

#include "summary/HtmlEscape.h"
#include "survey/SurveyYears.h"

#include <algorithm>
#include <ostream>

namespace {

// The listing of lines not read stops here; the count still says all.
constexpr size_t kMaxSkippedListed = 1000;

std::string escaped(const std::string& text)
{
    return escapeHtml(GString(std::string_view(text))).toStdString();
}

std::string cell(const std::string& text)
{
    return "<td>" + escaped(text) + "</td>";
}

// A number that sorts as a number; -1 for none.
std::string numberCell(long value, const std::string& shown)
{
    return "<td data-value=\"" + std::to_string(value) + "\">" + escaped(shown) + "</td>";
}

std::string totals(const SurveyResults& results)
{
    std::string html = "<section id=\"totals\"><h2>Totals</h2><table class=\"totals\">";
    for (const SurveyTotal& total : surveyTotals(results))
        html += std::string("<tr><th scope=\"row\">") + total.label + "</th><td>" + std::to_string(total.count) + "</td></tr>";
    return html + "</table></section>\n";
}

std::string chartSection(const BarChart& chart, const ChartDrawer& draw)
{
    std::string html = "<section class=\"chart\" id=\"chart-" + chart.name + "\" data-bars=\"" + std::to_string(chart.bars.size()) + "\"><h2>" +
                       escaped(chart.title) + "</h2><p>" + escaped(chart.note) + "</p>" + draw(chart) + "<table class=\"counts\">";
    for (const Tally& bar : chart.bars)
        html += "<tr><th scope=\"row\">" + escaped(bar.label) + "</th><td>" + std::to_string(bar.count) + "</td></tr>";
    return html + "</table></section>\n";
}

// "12 (40%)", drawn over a bar of its share.
std::string shareCell(long count, long of)
{
    long percent = of > 0 ? (count * 100 + of / 2) / of : 0;
    return "<td class=\"share\" data-value=\"" + std::to_string(count) + "\" style=\"background-size:" + std::to_string(percent) + "% 100%\">" +
           std::to_string(count) + " (" + std::to_string(percent) + "%)</td>";
}

std::string countCells(const std::vector<Tally>& tallies)
{
    std::string html;
    for (const Tally& tally : tallies)
        html += "<td>" + std::to_string(tally.count) + "</td>";
    return html;
}

std::string headings(const std::vector<Tally>& tallies)
{
    std::string html;
    for (const Tally& tally : tallies)
        html += "<th>" + escaped(tally.label) + "</th>";
    return html;
}

std::string groupHeading(const char* title, const std::vector<Tally>& tallies)
{
    return "<th colspan=\"" + std::to_string(tallies.size()) + "\">" + title + "</th>";
}

std::string yearTable(const std::vector<YearFigures>& years)
{
    const YearFigures& first = years.front();
    std::string html = "<table class=\"years\"><thead><tr><th colspan=\"4\"></th>" + groupHeading("Verdicts", first.verdicts) +
                       groupHeading("Compact policy errors", first.compactErrors) +
                       groupHeading("Compact policy against the policy", first.compactAgreement) +
                       "</tr><tr><th>Year</th><th>Pages</th><th>With a policy</th><th>With a compact policy</th>" + headings(first.verdicts) +
                       headings(first.compactErrors) + headings(first.compactAgreement) + "</tr></thead><tbody>";
    for (const YearFigures& year : years) {
        html += "<tr data-year=\"" + escaped(year.year) + "\"><th scope=\"row\">" + escaped(year.year) + "</th><td>" +
                std::to_string(year.pages) + "</td>" + shareCell(year.withPolicy, year.checked) +
                shareCell(year.withCompactPolicy, year.checked) + countCells(year.verdicts) + countCells(year.compactErrors) +
                countCells(year.compactAgreement) + "</tr>";
    }
    return html + "</tbody></table>";
}

std::string mostSentTable(const std::vector<SentCompactPolicy>& policies)
{
    if (policies.empty())
        return "<p>No page sent a compact policy.</p>";
    std::string html = "<table class=\"compact-policies\"><thead><tr><th>Compact policy</th><th>Sites</th><th>Pages</th><th>Years</th></tr></thead><tbody>";
    for (const SentCompactPolicy& policy : policies) {
        std::string years = policy.firstYear == policy.lastYear ? policy.firstYear : policy.firstYear + "-" + policy.lastYear;
        html += "<tr><td class=\"cp\">" + (policy.tokens.empty() ? std::string("(no tokens)") : escaped(policy.tokens)) + "</td><td>" +
                std::to_string(policy.sites) + "</td><td>" + std::to_string(policy.pages) + "</td>" + cell(years) + "</tr>";
    }
    return html + "</tbody></table>";
}

// Nothing for a survey of the live web.
std::string yearsSection(const SurveyYears& years)
{
    if (years.empty())
        return "";
    return "<section id=\"years\"><h2>By year of capture</h2><p>Pages of the archive by the year they were captured in; the shares are "
           "of the pages checked. A page counts under each class of error its compact policy has.</p>" +
           yearTable(years.years()) + "<h2>Compact policies sent most</h2><p>The " + std::to_string(SurveyYears::kMostSent) +
           " compact policies the most sites sent, token for token; a site that sent one in several captures counts once.</p>" +
           mostSentTable(years.mostSent()) + "</section>\n";
}

std::string skippedSection(const SurveyResults& results)
{
    if (results.skipped().empty() && results.replaced().empty())
        return "";
    std::string html = "<section id=\"skipped\"><h2>Lines not read</h2><p>Lines that were not check lines: " +
                       std::to_string(results.skipped().size()) + "; they count nowhere else.</p><ul>";
    for (size_t i = 0; i < std::min(results.skipped().size(), kMaxSkippedListed); ++i)
        html += "<li>" + escaped(results.skipped()[i].source) + ": " + escaped(results.skipped()[i].reason) + "</li>";
    if (results.skipped().size() > kMaxSkippedListed)
        html += "<li>and " + std::to_string(results.skipped().size() - kMaxSkippedListed) + " more</li>";
    html += "</ul>";
    if (!results.replaced().empty()) {
        html += "<p>Lines replaced by a later line of the same URL:</p><ul>";
        for (size_t i = 0; i < std::min(results.replaced().size(), kMaxSkippedListed); ++i)
            html += "<li>" + escaped(results.replaced()[i]) + "</li>";
        html += "</ul>";
    }
    return html + "</section>\n";
}

std::string joined(const std::vector<std::string>& words)
{
    std::string text;
    for (const std::string& word : words)
        text += (text.empty() ? "" : ", ") + word;
    return text;
}

std::string siteRow(const SurveySite& site)
{
    GString url(std::string_view(site.url));
    std::string link = isWebURL(url) ? "<a href=\"" + escaped(site.url) + "\">" + escaped(site.url) + "</a>" : escaped(site.url);
    return "<tr data-verdict=\"" + escaped(site.verdict) + "\"><td>" + link + "</td>" + cell(site.verdict) + cell(site.policy) + cell(site.discovery) +
           numberCell(site.mismatches, std::to_string(site.mismatches)) + cell(site.compactPolicy) + cell(joined(site.compactErrors)) +
           numberCell(site.elapsedMs.value_or(-1), site.elapsedMs ? std::to_string(*site.elapsedMs) : "-") +
           cell(site.error.empty() ? site.tooltip : site.error) + cell(site.source) + "</tr>\n";
}

std::string siteTableHead()
{
    std::string html = "<section id=\"sites\"><h2>Sites</h2><p><label>Verdict <select id=\"verdict-filter\"><option value=\"\">all</option>";
    for (const std::string& verdict : SurveyResults::kVerdicts)
        html += "<option>" + verdict + "</option>";
    return html + "</select></label> <span id=\"shown\"></span> Click a column's heading to sort by it.</p>"
                  "<table id=\"site-table\"><thead><tr><th>Site</th><th>Verdict</th><th>Policy</th><th>Found by</th><th>Mismatches</th>"
                  "<th>Compact policy</th><th>Compact policy errors</th><th>Time (ms)</th><th>Tooltip or error</th><th>Line</th></tr></thead><tbody>\n";
}

const char kStyle[] = R"(body{font:14px/1.4 sans-serif;margin:1.5em auto;max-width:1200px;padding:0 1em;color:#222}
h1{font-size:1.6em}h2{font-size:1.2em;margin-top:1.5em}
.charts{display:grid;grid-template-columns:repeat(auto-fill,minmax(560px,1fr));gap:1em}
.chart{border:1px solid #ddd;border-radius:6px;padding:.5em 1em}.chart p{color:#555;margin:.2em 0}
.chart svg{max-width:100%;height:auto}
table{border-collapse:collapse}td,th{padding:.2em .6em;text-align:left;vertical-align:top}
.counts td,.totals td{text-align:right}
#site-table{width:100%;font-size:12px}#site-table th{cursor:pointer;background:#f2f2f2;position:sticky;top:0}
#site-table th[aria-sort=ascending]::after{content:" \25B2"}#site-table th[aria-sort=descending]::after{content:" \25BC"}
#site-table tbody tr:nth-child(even){background:#fafafa}#site-table td{word-break:break-all}
)";

// Only a report with the years has them: one of the live web stays as it was.
const char kYearsStyle[] = R"(.years,.compact-policies{font-size:12px;margin:.5em 0}.years{width:100%}.years td,.compact-policies td{text-align:right}
.years thead th{background:#f2f2f2;text-align:center;font-weight:600;vertical-align:bottom}.years td,.years th{padding:.2em .35em}
.years td.share{background:linear-gradient(#cfe3f5,#cfe3f5) no-repeat left;white-space:nowrap}
.compact-policies td.cp{text-align:left;font-family:monospace}
)";

// Sorting by a column's text, or by its number when the cells carry one;
// filtering by the verdict each row carries.
const char kScript[] = R"(
(function () {
  var table = document.getElementById('site-table');
  var body = table.tBodies[0];
  var filter = document.getElementById('verdict-filter');
  var shown = document.getElementById('shown');
  var column = -1, ascending = true;
  function key(row, index) {
    var cell = row.cells[index];
    return cell.hasAttribute('data-value') ? Number(cell.getAttribute('data-value')) : cell.textContent;
  }
  function count() {
    var visible = 0;
    for (var i = 0; i < body.rows.length; ++i)
      if (!body.rows[i].hidden) ++visible;
    shown.textContent = visible + ' of ' + body.rows.length + ' sites shown.';
  }
  function sortBy(index) {
    var heading = table.tHead.rows[0].cells[index];
    if (!heading) return;
    ascending = column === index ? !ascending : true;
    column = index;
    var rows = Array.prototype.slice.call(body.rows);
    rows.sort(function (a, b) {
      var x = key(a, index), y = key(b, index);
      var order = typeof x === 'number' ? x - y : x.localeCompare(y);
      return ascending ? order : -order;
    });
    rows.forEach(function (row) { body.appendChild(row); });
    Array.prototype.forEach.call(table.tHead.rows[0].cells, function (cell) { cell.removeAttribute('aria-sort'); });
    heading.setAttribute('aria-sort', ascending ? 'ascending' : 'descending');
  }
  function applyFilter() {
    for (var i = 0; i < body.rows.length; ++i)
      body.rows[i].hidden = filter.value !== '' && body.rows[i].getAttribute('data-verdict') !== filter.value;
    count();
  }
  table.tHead.addEventListener('click', function (event) {
    var heading = event.target.closest('th');
    if (heading) sortBy(heading.cellIndex);
  });
  filter.addEventListener('change', applyFilter);
  // "#verdict=unknown&sort=7" opens the page filtered and sorted: a link
  // to a view.
  var view = new URLSearchParams(location.hash.slice(1));
  if (view.has('verdict')) filter.value = view.get('verdict');
  if (view.has('sort')) sortBy(Number(view.get('sort')));
  applyFilter();
})();
)";

}

std::vector<SurveyTotal> surveyTotals(const SurveyResults& results)
{
    std::vector<Tally> verdicts = results.verdicts();
    std::vector<Tally> compact = results.compactPolicies();
    long sites = static_cast<long>(results.sites().size());
    long unchecked = countOf(verdicts, "not checked");
    long withPolicy = std::count_if(results.sites().begin(), results.sites().end(), [](const SurveySite& site) { return !site.policy.empty(); });
    long withCompact = countOf(compact, "agrees") + countOf(compact, "disagrees") + countOf(compact, "no full policy");
    long erroneous = std::count_if(results.sites().begin(), results.sites().end(), [](const SurveySite& site) { return !site.compactErrors.empty(); });
    return {
        { "sites", "Sites", sites },
        { "checked", "Checked", sites - unchecked },
        { "notChecked", "Not checked", unchecked },
        { "withPolicy", "With a policy", withPolicy },
        { "matched", "Matched", countOf(verdicts, "matched") },
        { "withCompactPolicy", "With a compact policy", withCompact },
        { "compactPolicyErrors", "Compact policies with errors", erroneous },
        { "compactPolicyDisagrees", "Compact policies disagreeing with the policy", countOf(compact, "disagrees") },
        { "linesRead", "Lines read", results.linesRead() },
        { "linesNotRead", "Lines not read", static_cast<long>(results.skipped().size()) },
        { "linesReplaced", "Lines replaced by a later line of the same URL", static_cast<long>(results.replaced().size()) },
    };
}

std::vector<BarChart> surveyCharts(const SurveyResults& results)
{
    return {
        { "verdicts", "sites", results.verdicts(), "Verdicts", "Each site's verdict; \"not checked\" counts URLs whose check failed." },
        { "discovery", "sites", results.discoveries(), "How the page's policy was found",
            "Checked sites: the reference file at the well-known location, a link element, the P3P header, or none." },
        { "problems", "sites", results.policyProblems(), "Policy problems",
            "A site may count under several problems, or none. A policy that gave no verdict is a test policy, or one the check could not apply." },
        { "cperrors", "sites", results.compactErrors(), "Errors in compact policies",
            "Checked sites whose compact policy has at least one error of the class." },
        { "cpagreement", "sites", results.compactPolicies(), "Compact policy against the full policy",
            "Checked sites: whether the tokens of the P3P header agree with the policy found." },
        { "times", "sites", results.checkTimes(), "Check times", "Checked sites, by the time their check took." },
    };
}

ReportPage::ReportPage(const SurveyResults& results, const std::vector<std::string>& inputs, const ChartDrawer& draw)
    : m_results(results)
{
    m_head = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
             "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'\">"
             "<meta name=\"viewport\" content=\"width=device-width\"><title>Survey report - Corvane Pellucin</title><style>";
    SurveyYears years(results);
    m_head += kStyle;
    if (!years.empty())
        m_head += kYearsStyle;
    m_head += "</style></head><body><h1>Survey report</h1><p>" + std::to_string(results.sites().size()) + " sites from " + escaped(joined(inputs)) +
              ".</p>\n" + totals(results) + "<div class=\"charts\">\n";
    for (const BarChart& chart : surveyCharts(results))
        m_head += chartSection(chart, draw);
    m_head += "</div>\n" + yearsSection(years) + skippedSection(results) + siteTableHead();
}

void ReportPage::write(std::ostream& page) const
{
    page << m_head;
    for (const SurveySite& site : m_results.sites())
        page << siteRow(site);
    page << "</tbody></table></section>\n<script>" << kScript << "</script></body></html>\n";
}
