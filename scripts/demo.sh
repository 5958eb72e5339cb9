#!/usr/bin/env bash
# Checks the pages of the built-in demo web, then evaluates the sample
# policies at the three privacy levels, printing tables of the verdicts and
# writing the summary pages.
# Usage: demo.sh BUILD_DIR
set -euo pipefail
build=$1
top=$(cd "$(dirname "$0")/.." && pwd)
pellucin="$build/hosts/cli/pellucin"
out="$build/demo"
rm -rf "$out"
mkdir -p "$out/summaries"

policies=(
    "shop-medium.xml"
    "tracker-mismatch.xml"
    "test-policy.xml"
    "inpolicy-schema.xml"
    "reference-with-policies.xml#news"
    "reference-with-policies.xml#forum"
)

# The whole system on the built-in demo web: pages checked as a browser
# window checks them.
"$pellucin" demo --output "$out/web" --data-dir "$out/data"
echo

printf '%-36s %-11s %-11s %-11s\n' "policy" "low" "medium" "high"
for policy in "${policies[@]}"; do
    printf '%-36s' "$policy"
    for level in low medium high; do
        verdict=$("$pellucin" evaluate "$top/examples/$policy" --level "$level" --json --data-dir "$out/data" 2>&1 |
            sed -n 's/.*"verdict":"\([a-z]*\)".*/\1/p')
        printf ' %-11s' "${verdict:-error}"
    done
    printf '\n'
    "$pellucin" evaluate "$top/examples/$policy" --level medium --data-dir "$out/data" \
        --summary "$out/summaries/${policy/\#/-}.html" >/dev/null
done
echo
echo "Summary pages (medium level) are in $out/summaries/"

# The demo web surveyed as a researcher surveys the web: one JSON line a
# page, then the report of the run.
"$pellucin" demo --serve --data-dir "$out/survey-web" >"$out/survey-web.txt" 2>&1 &
web=$!
trap 'kill $web 2>/dev/null' EXIT
for _ in $(seq 100); do grep -q "^Visit them" "$out/survey-web.txt" && break; sleep 0.1; done
read -r -a resolve <<<"$(sed -n 's/^Visit them with these options://p' "$out/survey-web.txt")"
sed -n '/never finishes/d; s/^  \(http[^ ]*\)  (.*/\1/p' "$out/survey-web.txt" >"$out/survey-urls.txt"
"$pellucin" check --from "$out/survey-urls.txt" --jobs 2 --json --data-dir "$out/data" "${resolve[@]}" >"$out/survey.jsonl" ||
    echo "Some pages could not be checked; their lines say why."
"$pellucin" report "$out/survey.jsonl" -o "$out/report.html" --data-dir "$out/data"
echo "The survey's report: $out/report.html"

# The demo web archived as a crawler archives the web (wget through a proxy
# to its loopback sites), then judged from the archive alone: the same
# verdicts, each page at its capture date.
port=$(sed -n 's|.*start page is http://[^:]*:\([0-9]*\)/.*|\1|p' "$out/survey-web.txt")
python3 "$top/scripts/loopback-proxy.py" "$port" >"$out/proxy.port" &
proxy=$!
trap 'kill $web $proxy 2>/dev/null' EXIT
for _ in $(seq 100); do [[ -s "$out/proxy.port" ]] && break; sleep 0.1; done
while read -r page; do
    "$pellucin" validate "$page" --json "${resolve[@]}" --data-dir "$out/archive-data"
done <"$out/survey-urls.txt" | python3 -c 'import json, sys; [print(f["url"]) for l in sys.stdin for f in json.loads(l)["fetches"]]' |
    sort -u - "$out/survey-urls.txt" >"$out/archive-urls.txt"
# wget says 8 when a server answered with an error, as one demo site does.
(cd "$out" && http_proxy="http://127.0.0.1:$(cat proxy.port)/" wget -q --warc-file=demo-web -e robots=off -O /dev/null \
    -i archive-urls.txt) || [[ $? -eq 8 ]]
"$pellucin" archive "$out/demo-web.warc.gz" --jobs 2 --data-dir "$out/data" >"$out/archive.txt" ||
    echo "Some archived pages could not be checked; their lines say why."
echo
echo "The demo web from its archive $out/demo-web.warc.gz:"
cat "$out/archive.txt"
"$pellucin" archive "$out/demo-web.warc.gz" --jobs 2 --json --data-dir "$out/data" >"$out/archive.jsonl" || true
"$pellucin" report "$out/archive.jsonl" -o "$out/archive-report.html" --data-dir "$out/data"
echo "The archive's report, by year of capture: $out/archive-report.html"
