/*
 * Builds the survey report as one HTML page. The constructor renders everything above the site
 * rows into m_head: the head with its content security policy and style, the totals, one section
 * per chart drawn through the given drawer, the section of unread lines, and the opening of the
 * site table. write then streams m_head, one row per site taken from the results at that moment,
 * and the closing markup with the sorting and filtering script. The page keeps a reference to the
 * results, so they must outlive it.
 */
#include "survey/ReportPage.h"

#include "summary/HtmlEscape.h"

#include <algorithm>
#include <ostream>

namespace {

// The listing of lines not read stops here; the count still says all.
constexpr size_t kMaxSkippedListed = 1000;

// Converts to GString and back because escapeHtml works on GString.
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

// A label that is missing from the tallies counts as 0.
long countOf(const std::vector<Tally>& tallies, const std::string& label)
{
    for (const Tally& tally : tallies) {
        if (tally.label == label)
            return tally.count;
    }
    return 0;
}

// The labels come from the fixed strings of surveyTotals and are written without escaping.
std::string totals(const SurveyResults& results)
{
    std::string html = "<section id=\"totals\"><h2>Totals</h2><table class=\"totals\">";
    for (const SurveyTotal& total : surveyTotals(results))
        html += std::string("<tr><th scope=\"row\">") + total.label + "</th><td>" + std::to_string(total.count) + "</td></tr>";
    return html + "</table></section>\n";
}

// The drawer's SVG goes in unescaped, as markup. The table after it repeats each bar's count as
// text, and data-bars records how many bars the chart has.
std::string chartSection(const BarChart& chart, const ChartDrawer& draw)
{
    std::string html = "<section class=\"chart\" id=\"chart-" + chart.name + "\" data-bars=\"" + std::to_string(chart.bars.size()) + "\"><h2>" +
                       escaped(chart.title) + "</h2><p>" + escaped(chart.note) + "</p>" + draw(chart) + "<table class=\"counts\">";
    for (const Tally& bar : chart.bars)
        html += "<tr><th scope=\"row\">" + escaped(bar.label) + "</th><td>" + std::to_string(bar.count) + "</td></tr>";
    return html + "</table></section>\n";
}

std::string skippedSection(const SurveyResults& results)
{
    // The section appears when at least one line was skipped or replaced. With replacements only,
    // it still states zero unread lines above an empty list.
    if (results.skipped().empty() && results.replaced().empty())
        return "";
    std::string html = "<section id=\"skipped\"><h2>Lines not read</h2><p>Lines that were not check lines: " +
                       std::to_string(results.skipped().size()) + "; they count nowhere else.</p><ul>";
    // At most kMaxSkippedListed entries are listed. For example, 1500 skipped lines list 1000 and
    // end with "and 500 more".
    for (size_t i = 0; i < std::min(results.skipped().size(), kMaxSkippedListed); ++i)
        html += "<li>" + escaped(results.skipped()[i].source) + ": " + escaped(results.skipped()[i].reason) + "</li>";
    if (results.skipped().size() > kMaxSkippedListed)
        html += "<li>and " + std::to_string(results.skipped().size() - kMaxSkippedListed) + " more</li>";
    html += "</ul>";
    if (!results.replaced().empty()) {
        html += "<p>Lines replaced by a later line of the same URL:</p><ul>";
        // Replaced sources are also cut at kMaxSkippedListed, with no closing count line.
        for (size_t i = 0; i < std::min(results.replaced().size(), kMaxSkippedListed); ++i)
            html += "<li>" + escaped(results.replaced()[i]) + "</li>";
        html += "</ul>";
    }
    return html + "</section>\n";
}

// Separates with ", " and gives an empty string for no words.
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
    // Only URLs that isWebURL accepts become links; any other URL is shown as escaped text.
    std::string link = isWebURL(url) ? "<a href=\"" + escaped(site.url) + "\">" + escaped(site.url) + "</a>" : escaped(site.url);
    // The cells follow the order of siteTableHead's ten headings, which the script's column
    // indexes depend on. data-verdict feeds the verdict filter, and a non-empty error takes the
    // place of the tooltip.
    return "<tr data-verdict=\"" + escaped(site.verdict) + "\"><td>" + link + "</td>" + cell(site.verdict) + cell(site.policy) + cell(site.discovery) +
           numberCell(site.mismatches, std::to_string(site.mismatches)) + cell(site.compactPolicy) + cell(joined(site.compactErrors)) +
           numberCell(site.elapsedMs.value_or(-1), site.elapsedMs ? std::to_string(*site.elapsedMs) : "-") +
           cell(site.error.empty() ? site.tooltip : site.error) + cell(site.source) + "</tr>\n";
}

std::string siteTableHead()
{
    // The empty-valued "all" option makes the filter show every row. The other options are the
    // fixed verdict words, written unescaped.
    std::string html = "<section id=\"sites\"><h2>Sites</h2><p><label>Verdict <select id=\"verdict-filter\"><option value=\"\">all</option>";
    for (const std::string& verdict : SurveyResults::kVerdicts)
        html += "<option>" + verdict + "</option>";
    // Ends inside an open tbody, which write fills with rows and closes.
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
    // Counts every site, including those whose check failed.
    long sites = static_cast<long>(results.sites().size());
    // Checked is all sites minus the "not checked" verdicts. For example, 10 sites with 2 failures
    // give 8 checked.
    long unchecked = countOf(verdicts, "not checked");
    long withPolicy = std::count_if(results.sites().begin(), results.sites().end(), [](const SurveySite& site) { return !site.policy.empty(); });
    // Adds the three states in which a compact policy was present. "no compact policy" and "not
    // recorded" are left out, and like every compact tally this covers checked sites only.
    long withCompact = countOf(compact, "agrees") + countOf(compact, "disagrees") + countOf(compact, "no full policy");
    // Counts over all sites, but a failed URL's site never carries compact errors, so only checked
    // sites add to it.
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
    // Each chart's name becomes its SVG group prefix and its section id "chart-NAME". The bars
    // keep the order of the SurveyResults label lists.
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

// The drawer runs here, so a drawer that throws, such as drawWithGnuplot, does so before write
// sends any output.
ReportPage::ReportPage(const SurveyResults& results, const std::vector<std::string>& inputs, const ChartDrawer& draw)
    : m_results(results)
{
    m_head = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
             "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'\">"
             "<meta name=\"viewport\" content=\"width=device-width\"><title>Survey report - Corvane Pellucin</title><style>";
    m_head += kStyle;
    // The input names are joined with commas and escaped, since they come from the command line.
    m_head += "</style></head><body><h1>Survey report</h1><p>" + std::to_string(results.sites().size()) + " sites from " + escaped(joined(inputs)) +
              ".</p>\n" + totals(results) + "<div class=\"charts\">\n";
    for (const BarChart& chart : surveyCharts(results))
        m_head += chartSection(chart, draw);
    m_head += "</div>\n" + skippedSection(results) + siteTableHead();
}

void ReportPage::write(std::ostream& page) const
{
    page << m_head;
    // The rows are built one at a time as they are written, so the whole table is never held in
    // memory.
    for (const SurveySite& site : m_results.sites())
        page << siteRow(site);
    page << "</tbody></table></section>\n<script>" << kScript << "</script></body></html>\n";
}
