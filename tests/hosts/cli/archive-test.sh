#!/usr/bin/env bash
# The archived web: the demo web captured by wget gives, page by page, the
# verdicts a live check gives; a capture is judged at its own date; a
# document with no capture is "not archived".
# Usage: archive-test.sh PELLUCIN SOURCE_DIR
source "$(dirname "$0")/lib.sh"
holds() { # description; passes when the command before it succeeded
    local status=$?
    [[ $status -eq 0 ]] && echo holds >>"$work/out"
    check "$1" $status 0 "$work/out" holds
}

serve_demo_web
port=$(sed -n 's|.*start page is http://[^:]*:\([0-9]*\)/.*|\1|p' "$work/web.txt")
python3 "$source_dir/scripts/loopback-proxy.py" "$port" >"$work/proxy.port" &
for _ in $(seq 100); do [[ -s "$work/proxy.port" ]] && break; sleep 0.1; done
"$pellucin" settings cached-sound on --data-dir "$data" >/dev/null

# The demo's pages, and every document a check of them fetches.
sed -n 's|^  \(http://[^ ]*\)  .*|\1|p' "$work/web.txt" | grep -v slow >"$work/pages"
while read -r page; do
    "$pellucin" validate "$page" --json "${resolve[@]}" --data-dir "$work/validate"
done <"$work/pages" | python3 -c 'import json, sys; [print(f["url"]) for l in sys.stdin for f in json.loads(l)["fetches"]]' >"$work/fetched"
sort -u "$work/pages" "$work/fetched" >"$work/capture"
# Status 8: a server answered with an error, as one site does (404).
(cd "$work" && http_proxy="http://127.0.0.1:$(cat proxy.port)/" wget -q --warc-file=demo -e robots=off -O /dev/null -i capture) >"$work/out" 2>&1
[[ $? -eq 8 && -s "$work/demo.warc.gz" ]]
holds "wget captures the demo web"

"$pellucin" check --json --jobs 2 --from "$work/pages" "${resolve[@]}" --data-dir "$data" >"$work/live.jsonl" 2>"$work/out"
holds "the live check"
"$pellucin" archive "$work/demo.warc.gz" --json --data-dir "$data" >"$work/archive.jsonl" 2>"$work/out"
holds "the archive run"
# Every key of check's line but its time, page by page.
python3 - "$work" >"$work/out" 2>&1 <<'PY'
import json, sys
work = sys.argv[1]
live = [json.loads(line) for line in open(work + "/live.jsonl")]
archived = {}
for line in open(work + "/archive.jsonl"):
    page = json.loads(line)
    archived[page["url"]] = page
for page in live:
    got = archived.get(page["url"])
    assert got, "no archived line for " + page["url"]
    for key, value in page.items():
        assert key == "elapsedMs" or got[key] == value, (page["url"], key, value, got[key])
    assert got["source"]["file"].endswith("demo.warc.gz") and got["captured"].endswith("Z")
shop = [page for page in archived.values() if page["url"].startswith("http://www.shop.example")][0]
assert any(document["url"].endswith("/w3c/policy.xml") for document in shop["documents"]), shop["documents"]
print(len(live), "pages agree")
PY
holds "each page of the archive is judged as the live check judged it"

# A 2006 page whose reference file expired in 2007: judged with it; the
# same page captured in 2025 finds it expired. A site without its
# reference file captured is "not archived"; one that answered 404 is not.
# The pages in one file, their documents in another (gzip members).
mkdir -p "$work/index"
python3 - "$work" "$source_dir/examples/shop-medium.xml" <<'PY'
import gzip, sys
work, policy = sys.argv[1], open(sys.argv[2], "rb").read()
def record(uri, date, http):
    head = "WARC/1.0\r\nWARC-Type: response\r\nWARC-Target-URI: <%s>\r\nWARC-Date: %s\r\nContent-Type: application/http; msgtype=response\r\nContent-Length: %d\r\n\r\n" % (uri, date, len(http))
    return head.encode() + http + b"\r\n\r\n"
def http(status, kind, body):
    return b"HTTP/1.1 %d X\r\nContent-Type: %s\r\n\r\n" % (status, kind.encode()) + body
reference = b'<META xmlns="http://www.w3.org/2002/01/P3Pv1"><POLICY-REFERENCES><EXPIRY date="Mon, 01 Jan 2007 00:00:00 GMT"/><POLICY-REF about="/w3c/policy.xml#shop"><INCLUDE>/*</INCLUDE></POLICY-REF></POLICY-REFERENCES></META>'
page = http(200, "text/html", b"<html><body>old</body></html>")
with open(work + "/dated-pages.warc", "wb") as file:
    file.write(record("http://old.example/", "2006-06-01T00:00:00Z", page))
    file.write(record("http://old.example/", "2025-06-01T00:00:00Z", page))
    file.write(record("http://gone.example/", "2006-06-01T00:00:00Z", page))
    file.write(record("http://none.example/", "2006-06-01T00:00:00Z", page))
documents = [gzip.compress(record("http://old.example/w3c/p3p.xml", "2006-05-01T00:00:00Z", http(200, "text/xml", reference))),
             gzip.compress(record("http://old.example/w3c/policy.xml", "2006-05-01T00:00:00Z", http(200, "text/xml", policy))),
             gzip.compress(record("http://none.example/w3c/p3p.xml", "2006-06-01T00:00:00Z", http(404, "text/html", b"not here")))]
with open(work + "/dated-documents.warc.gz", "wb") as file:
    file.write(b"".join(documents))
# An index of them, as a columnar index query gives it, in a folder of its own.
with open(work + "/index/documents.cdxj", "w") as index:
    offset = 0
    for number, member in enumerate(documents):
        index.write('example,old)/%d 20060501000000 {"url": "x", "filename": "dated-documents.warc.gz", "offset": "%d", "length": "%d"}\n' % (number, offset, len(member)))
        offset += len(member)
    index.write("a line that names no record\n")
PY
"$pellucin" archive "$work/dated-pages.warc" "$work/dated-documents.warc.gz" --json --data-dir "$data" >"$work/dated.jsonl" 2>"$work/out"
holds "the dated archive"
python3 - "$work/dated.jsonl" >"$work/out" 2>&1 <<'PY'
import json, sys
lines = {(line["url"], line["captured"]): line for line in map(json.loads, open(sys.argv[1]))}
old = lines[("http://old.example/", "2006-06-01T00:00:00Z")]
assert old["policy"] == "http://old.example/w3c/policy.xml#shop" and old["verdict"] != "unknown", old
assert old["documents"] == [{"url": "http://old.example/w3c/p3p.xml", "captured": "2006-05-01T00:00:00Z"},
                            {"url": "http://old.example/w3c/policy.xml", "captured": "2006-05-01T00:00:00Z"}], old["documents"]
new = lines[("http://old.example/", "2025-06-01T00:00:00Z")]
assert new["policy"] == "" and new["verdict"] == "unknown", new
gone = lines[("http://gone.example/", "2006-06-01T00:00:00Z")]
assert gone["unanswered"] == [{"url": "http://gone.example/w3c/p3p.xml", "cause": "not archived"}], gone["unanswered"]
none = lines[("http://none.example/", "2006-06-01T00:00:00Z")]
assert none["unanswered"] == [] and none["policy"] == "", none
PY
holds "a capture is judged at its date; what has no capture is not archived"

# The documents read alone by the offsets an index gives: the same lines.
"$pellucin" archive "$work/dated-pages.warc" --cdx "$work/index/documents.cdxj" --cdx-base "$work" --json --data-dir "$data" >"$work/cdx.jsonl" 2>"$work/cdx.err"
cmp <(sed -E 's/"elapsedMs":[0-9]+,?//' "$work/cdx.jsonl") <(grep -F dated-pages.warc "$work/dated.jsonl" | sed -E 's/"elapsedMs":[0-9]+,?//') >"$work/out" 2>&1 &&
    grep -q "documents.cdxj:4: no CDXJ line" "$work/cdx.err" >"$work/out" 2>&1
holds "the records a CDXJ index names serve as documents"

# The same over HTTP: an archive named by URL is read as a stream, and a
# CDXJ base URL has each record fetched alone by its byte range (a server
# that answers a range with the whole file is refused).
python3 "$source_dir/tests/hosts/cli/range-server.py" "$work" >"$work/files.port" &
for _ in $(seq 100); do [[ -s "$work/files.port" ]] && break; sleep 0.1; done
files_url="http://127.0.0.1:$(cat "$work/files.port")"
env -u http_proxy -u HTTP_PROXY -u all_proxy -u ALL_PROXY "$pellucin" archive "$files_url/dated-pages.warc" --cdx "$work/index/documents.cdxj" \
    --cdx-base "$files_url" --json --data-dir "$data" >"$work/http.jsonl" 2>"$work/out" &&
    cmp <(sed -E 's/"elapsedMs":[0-9]+,?//' "$work/cdx.jsonl") <(sed -E "s/\"elapsedMs\":[0-9]+,?//; s|$files_url|$work|" "$work/http.jsonl") >"$work/out" 2>&1
holds "an archive and its CDXJ records read from a URL give the lines of the files"

# SIGTERM while the run waits for a FIFO's first writer ends it, with its
# one line and the shell's status for the signal.
mkfifo "$work/fifo"
"$pellucin" archive "$work/fifo" --json --data-dir "$data" >"$work/out" 2>&1 &
waiting=$!
(sleep 30; kill -KILL $waiting) 2>/dev/null &
watchdog=$!
sleep 1
kill -TERM $waiting
wait $waiting
status=$?
kill $watchdog 2>/dev/null
check "SIGTERM ends a run that waits for a FIFO's writer" $status 143 "$work/out" "stopped by SIGTERM after 0 pages"

# A run carried on skips the pages its output answers.
"$pellucin" archive "$work/dated-pages.warc" --json --resume "$work/resumed.jsonl" --data-dir "$data" >"$work/out" 2>&1 &&
    "$pellucin" archive "$work/dated-pages.warc" --json --resume "$work/resumed.jsonl" --data-dir "$data" >"$work/out" 2>&1 &&
    [[ $(wc -l <"$work/resumed.jsonl") -eq 4 ]] >"$work/out" 2>&1
holds "a resumed run appends no page twice"

# The two passes of a crawl: the P3P documents of each file extracted,
# the extracts concatenated, each file judged with them; the same lines as
# one run over every file.
files=("$work/dated-pages.warc" "$work/dated-documents.warc.gz" "$work/demo.warc.gz")
"$pellucin" archive "${files[@]}" --json --data-dir "$data" >"$work/one.jsonl" 2>"$work/out"
holds "one run over every file"
# Pages judged at once, two captures of one URL among them: the same lines,
# in the same order, as one at a time.
"$pellucin" archive "${files[@]}" --jobs 4 --json --data-dir "$data" >"$work/jobs.jsonl" 2>"$work/out" &&
    cmp <(sed -E 's/"elapsedMs":[0-9]+,?//' "$work/one.jsonl") <(sed -E 's/"elapsedMs":[0-9]+,?//' "$work/jobs.jsonl") >"$work/out" 2>&1
holds "--jobs 4 gives the lines of --jobs 1, in input order"
# A pipe named as a file (a FIFO, a process substitution) is read once, as
# standard input is: a second open would wait for a writer that is gone.
timeout 120 "$pellucin" archive <(cat "$work/demo.warc.gz") --json --data-dir "$data" >"$work/piped.jsonl" 2>"$work/out"
[[ $? -le 1 && $(wc -l <"$work/piped.jsonl") -eq $(wc -l <"$work/archive.jsonl") ]]
holds "a pipe named on the command line is read once, every page judged"
for i in "${!files[@]}"; do
    "$pellucin" archive extract "${files[$i]}" -o "$work/extract$i.warc.gz" --data-dir "$data" >"$work/out" 2>&1 || break
done
check "an extract says what it wrote" $? 0 "$work/out" "P3P documents of"
cat "$work"/extract?.warc.gz >"$work/p3p.warc.gz"
for file in "${files[@]}"; do
    "$pellucin" archive "$file" --documents "$work/p3p.warc.gz" --json --data-dir "$data" 2>"$work/out" || break
done >"$work/two.jsonl"
holds "the second pass, file by file"
without_time() { sed -E 's/"elapsedMs":[0-9]+,?//' "$1" | sort; }
cmp <(without_time "$work/one.jsonl") <(without_time "$work/two.jsonl") >"$work/out" 2>&1 &&
    [[ $(wc -l <"$work/one.jsonl") -gt 10 ]] >"$work/out" 2>&1
holds "the two passes give the lines of one run"
printf '%s\n' "${files[@]}" >"$work/files"
for k in 0 1; do
    "$pellucin" archive --from "$work/files" --shard $k/2 --documents "$work/p3p.warc.gz" --json --data-dir "$data" 2>"$work/out" || break
done >"$work/shards.jsonl"
cmp <(without_time "$work/one.jsonl") <(without_time "$work/shards.jsonl") >"$work/out" 2>&1
holds "two shards of the file list, with the extracts, give the lines of one run"
[[ $(python3 -c 'import gzip, sys; print(gzip.open(sys.argv[1]).read().count(b"WARC/1.0\r\n"))' "$work/p3p.warc.gz") -lt \
   $(python3 -c 'import gzip, sys; print(gzip.open(sys.argv[1]).read().count(b"WARC/1.0\r\n"))' "$work/demo.warc.gz") ]] >"$work/out" 2>&1
holds "the extract holds fewer records than the crawl"

finish
