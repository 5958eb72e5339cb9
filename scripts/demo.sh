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
