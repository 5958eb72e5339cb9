#!/usr/bin/env bash
# The survey report of the demo web: its pages checked as a batch, a line
# that is no JSON and a site with hostile text added, the report written,
# then rendered in headless Chromium: every chart drew one mark a bar, the
# table holds one row per site, filtering and sorting work, the hostile
# text stayed text. A screenshot of the page goes to SCREENSHOT_DIR. Then
# the same pages as captures of an archive, spread over years: the report
# gains its years, shown and screenshot too.
# Arguments: PELLUCIN SOURCE_DIR SCREENSHOT_DIR
source "$(dirname "$0")/lib.sh"
shots=$3
for tool in gnuplot chromium; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed (scripts/install-deps.sh installs it)"
        exit 77
    fi
done
mkdir -p "$shots"

serve_demo_web
sed -n '/never finishes/d; s/^  \(http[^ ]*\)  (.*/\1/p' "$work/web.txt" >"$work/urls"
pages=$(wc -l <"$work/urls")

timeout 300 "$pellucin" check --from "$work/urls" --jobs 2 --json --data-dir "$data" "${resolve[@]}" >"$work/survey.jsonl" 2>"$work/check.err"
check "the demo web's survey ran" $? 0 "$work/survey.jsonl" '"elapsedMs":'
check "each line says how the policy was found" 0 0 "$work/survey.jsonl" '"discoveredBy":"well-known location"'
{
    echo "checked 3 of 7"
    echo '{"url":"http://hostile.example/<script>document.title=1</script>","verdict":"unknown","indicator":"NoPolicy","tooltip":"<img src=x onerror=\"document.title=2\">","policy":"","match":-1,"mismatches":[],"discoveredBy":"","cp":null,"elapsedMs":1}'
} >>"$work/survey.jsonl"
sites=$((pages + 1))

"$pellucin" report "$work/survey.jsonl" -o "$work/report.html" --data-dir "$data" >"$work/out" 2>&1
check "the report is written" $? 0 "$work/out" "Wrote $work/report.html: $sites sites, 1 line not read"
check "the line that is no JSON is named" 0 0 "$work/report.html" "survey.jsonl:$((pages + 1)): not JSON"
"$pellucin" report "$work/survey.jsonl" -o "$work/report-json.html" --json --data-dir "$data" >"$work/out" 2>&1
check "report --json prints the totals" $? 0 "$work/out" "{\"output\":\"$work/report-json.html\",\"sites\":$sites,\"checked\":"

chrome=(chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run --disable-background-networking
    --disable-component-update --disable-sync --user-data-dir="$work/chromium")
render() { # fragment, output
    timeout 120 "${chrome[@]}" --dump-dom "file://$work/report.html$1" >"$2" 2>>"$work/chromium.log"
}
render "" "$work/dom.html"
check "Chromium renders the report" $? 0 "$work/dom.html" "$sites of $sites sites shown."
render "#verdict=unknown&sort=7" "$work/filtered.html"
check "Chromium renders a filtered, sorted view" $? 0 "$work/filtered.html" "sites shown."
timeout 120 "${chrome[@]}" --screenshot="$shots/report.png" --window-size=1280,2400 --hide-scrollbars "file://$work/report.html" \
    >>"$work/chromium.log" 2>&1
[[ -s "$shots/report.png" ]]; status=$?
ls "$shots" >"$work/shots"
check "a screenshot of the report" $status 0 "$work/shots" "report.png"

# What the rendered page holds, read from Chromium's DOM.
python3 - "$work/dom.html" "$work/filtered.html" "$work/survey.jsonl" "$sites" >"$work/dom-checks" 2>&1 <<'PY'
import html.parser, json, sys

class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.charts, self.chart, self.rows, self.tags, self.title, self.in_title = {}, None, [], [], "", False
        self.in_body, self.in_sites, self.cell, self.text = False, False, None, ""
    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        self.tags.append(tag)
        if tag == "section" and a.get("class") == "chart":
            self.chart = a["id"][len("chart-"):]
            self.charts[self.chart] = {"bars": int(a["data-bars"]), "groups": 0, "paths": 0}
        if self.chart and tag == "g" and a.get("id", "").startswith(self.chart + "_plot_"):
            self.charts[self.chart]["groups"] += 1
        if self.chart and tag == "path" and a.get("d"):
            self.charts[self.chart]["paths"] += 1
        if tag == "table":
            self.in_sites = a.get("id") == "site-table"
        if tag == "tbody" and self.in_sites:
            self.in_body = True
        if self.in_body and tag == "tr":
            self.rows.append({"verdict": a.get("data-verdict"), "hidden": "hidden" in a, "cells": []})
        if self.in_body and tag == "td":
            self.cell = ""
        self.in_title = tag == "title" and not self.chart
    def handle_endtag(self, tag):
        if tag == "section":
            self.chart = None
        if tag == "tbody":
            self.in_body = False
        if tag == "td" and self.cell is not None:
            self.rows[-1]["cells"].append(self.cell)
            self.cell = None
        self.in_title = False
    def handle_data(self, data):
        if self.cell is not None:
            self.cell += data
        if self.in_title:
            self.title += data

def read(path):
    page = Page()
    page.feed(open(path, encoding="utf-8").read())
    return page

failures = []
def expect(condition, what):
    print(("ok: " if condition else "FAIL: ") + what)
    if not condition:
        failures.append(what)

dom, filtered = read(sys.argv[1]), read(sys.argv[2])
sites = int(sys.argv[4])
expect(len(dom.charts) == 6, "six charts, found %d" % len(dom.charts))
for name, chart in dom.charts.items():
    expect(chart["bars"] > 0 and chart["groups"] == chart["bars"], "%s: one drawn group a bar (%d of %d)" % (name, chart["groups"], chart["bars"]))
    expect(chart["paths"] >= chart["bars"], "%s: the SVG has paths" % name)
expect(len(dom.rows) == sites, "one row a site: %d rows for %d sites" % (len(dom.rows), sites))
expect(dom.title.startswith("Survey report"), "the hostile site did not run script: title %r" % dom.title)
expect("img" not in dom.tags, "no element from site text")
expect(any("<script>document.title=1</script>" in row["cells"][0] for row in dom.rows), "the hostile URL shows as text")
unknown = sum(1 for row in dom.rows if row["verdict"] == "unknown")
shown = [row for row in filtered.rows if not row["hidden"]]
expect(unknown > 0 and len(shown) == unknown and all(row["verdict"] == "unknown" for row in shown), "the filter shows the %d unknown sites" % unknown)
times = [int(row["cells"][7]) if row["cells"][7] != "-" else -1 for row in filtered.rows]
expect(times == sorted(times), "sorted by time: %s" % times)
sys.exit(1 if failures else 0)
PY
check "the rendered page holds what the lines say" $? 0 "$work/dom-checks" "ok: "
cat "$work/dom-checks"

# The lines as an archive run writes them: each page captured in 2003 and
# again in 2006, the matched ones once more in 2009 with their policy gone.
python3 - "$work/survey.jsonl" >"$work/archive.jsonl" <<'PY'
import json, sys
for text in open(sys.argv[1], encoding="utf-8"):
    try:
        line = json.loads(text)
    except ValueError:
        continue
    for date in ("2003-05-01T08:00:00Z", "2006-11-30T23:59:59Z"):
        print(json.dumps(dict(line, captured=date, source={"file": "crawl.warc.gz", "offset": 0}, documents=[]), separators=(",", ":")))
    if line.get("verdict") == "matched":
        print(json.dumps(dict(line, verdict="unknown", policy="", cp=None, captured="2009-01-01T00:00:00Z"), separators=(",", ":")))
PY
matched=$(grep -c '"verdict":"matched"' "$work/survey.jsonl")
captures=$((2 * sites + matched))
"$pellucin" report "$work/archive.jsonl" -o "$work/years.html" --json --data-dir "$data" >"$work/years.json" 2>&1
check "the report of an archive run is written" $? 0 "$work/years.json" "\"sites\":$captures,"
check "report --json gives its years" 0 0 "$work/years.json" '"years":[{"year":"2003","pages":'"$sites"
timeout 120 "${chrome[@]}" --dump-dom "file://$work/years.html" >"$work/years-dom.html" 2>>"$work/chromium.log"
check "Chromium renders the report of years" $? 0 "$work/years-dom.html" "$captures of $captures sites shown."
timeout 120 "${chrome[@]}" --screenshot="$shots/report-years.png" --window-size=1280,3000 --hide-scrollbars "file://$work/years.html" \
    >>"$work/chromium.log" 2>&1
[[ -s "$shots/report-years.png" ]]; status=$?
ls "$shots" >"$work/shots"
check "a screenshot of the report of years" $status 0 "$work/shots" "report-years.png"
python3 - "$work/years-dom.html" "$work/years.json" "$sites" "$matched" >"$work/years-checks" 2>&1 <<'PY'
import html.parser, json, sys

class Years(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.rows, self.row, self.cell, self.policies, self.table = {}, None, None, [], None
    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "table":
            self.table = a.get("class")
        if tag == "tr" and self.table == "years" and "data-year" in a:
            self.row = self.rows.setdefault(a["data-year"], [])
        if tag == "tr" and self.table == "compact-policies":
            self.row = None
            self.policies.append([])
        if tag in ("td", "th"):
            self.cell = ""
    def handle_endtag(self, tag):
        if tag in ("td", "th") and self.cell is not None:
            if self.table == "years" and self.row is not None:
                self.row.append(self.cell)
            if self.table == "compact-policies" and self.policies and tag == "td":
                self.policies[-1].append(self.cell)
            self.cell = None
        if tag == "table":
            self.table = None
    def handle_data(self, data):
        if self.cell is not None:
            self.cell += data

failures = []
def expect(condition, what):
    print(("ok: " if condition else "FAIL: ") + what)
    if not condition:
        failures.append(what)

page = Years()
page.feed(open(sys.argv[1], encoding="utf-8").read())
report = json.load(open(sys.argv[2], encoding="utf-8"))
sites, matched = int(sys.argv[3]), int(sys.argv[4])
expect(list(page.rows) == ["2003", "2006", "2009"], "one row a year, in order: %s" % list(page.rows))
years = {year["year"]: year for year in report["years"]}
for year, row in page.rows.items():
    expect(row[1] == str(years[year]["pages"]), "%s: the page and --json give the same pages (%s)" % (year, row[1]))
expect(years["2003"]["pages"] == sites and years["2009"]["pages"] == matched, "each year its captures")
expect(years["2003"] == dict(years["2006"], year="2003"), "2003 and 2006 hold the same pages, so the same figures")
expect(years["2009"]["withPolicy"] == 0 and years["2009"]["verdicts"]["unknown"] == matched, "2009: the policies gone")
expect(years["2003"]["withPolicy"] > 0 and page.rows["2003"][2].startswith(str(years["2003"]["withPolicy"]) + " ("), "2003: the pages with a policy, as a share")
sent = report["commonCompactPolicies"]
page.policies = [cells for cells in page.policies if cells]  # the heading row has no td
expect(len(page.policies) == len(sent) and all(p[0] == s["cp"] and p[1] == str(s["sites"]) for p, s in zip(page.policies, sent)),
       "the compact policies sent most, as --json gives them: %s" % page.policies[:3])
sys.exit(1 if failures else 0)
PY
check "the years shown are the lines' years" $? 0 "$work/years-checks" "ok: "
cat "$work/years-checks"
finish
