#!/usr/bin/env bash
# A survey split across machines: one input checked by one process, as four
# shards and as a shard resumed after an interruption gives the same lines,
# URL for URL. Against the demo web, served on loopback.
# Usage: survey-test.sh PELLUCIN SOURCE_DIR
source "$(dirname "$0")/lib.sh"
expect() { # description, expected status, text
    check "$1" $status "$2" "$work/out" "$3"
}
holds() { # description; passes when the command before it succeeded
    local status=$?
    [[ $status -eq 0 ]] && echo holds >>"$work/out"
    check "$1" $status 0 "$work/out" holds
}

serve_demo_web

# The demo's pages, more of their addresses, and one that is not found.
sed -n 's|^  \(http://[^ ]*/\)  .*|\1|p' "$work/web.txt" >"$work/pages" && sed -i "/slow/d" "$work/pages"
missing="$(grep -m1 plain "$work/pages")missing"
{
    cat "$work/pages"
    sed 's|$|?from=survey|' "$work/pages"
    sed 's|$|?page=2|' "$work/pages"
    echo "$missing"
} >"$work/urls.txt"
total=$(wc -l <"$work/urls.txt")

# A window plays no sound for a policy its process already had, so the
# "sound" of a line would tell what the run checked before it; with that
# sound on, a line tells only of its page, as the comparisons below need.
"$pellucin" settings cached-sound on --data-dir "$data" >/dev/null

# Each run with a data directory, and so a cache, of its own, as on
# machines of its own.
survey() { # name, options...
    local name=$1
    shift
    "$pellucin" check --json --jobs 2 "${resolve[@]}" --data-dir "$work/data-$name" "$@" >"$work/$name.jsonl" 2>"$work/out"
}
urls_of() { python3 -c 'import json, sys; [print(json.loads(l)["url"]) for l in open(sys.argv[1]) if l.startswith("{") and l.endswith("}\n")]' "$1"; }
# The whole JSON lines of the files, sorted by URL; a check's time is the
# one value two runs may differ in.
merged() { cat "$@" | python3 -c '
import json, re, sys
lines = []
for line in sys.stdin:
    try:
        lines.append((json.loads(line)["url"], re.sub(r"\"elapsedMs\":[0-9]+,?", "", line)))
    except ValueError:
        pass
sys.stdout.writelines(line for _, line in sorted(lines))'; }

survey single --from "$work/urls.txt"; status=$?
expect "one process checks the whole input (one URL is not found)" 1 "1 of $total URLs could not be checked"
[[ $total -eq 22 && $(wc -l <"$work/single.jsonl") -eq $total ]] >"$work/out" 2>&1
holds "one line a URL"

for k in 0 1 2 3; do
    survey shard$k --from "$work/urls.txt" --shard $k/4
done
merged "$work"/shard?.jsonl >"$work/shards-merged"
merged "$work/single.jsonl" >"$work/single-merged"
cmp "$work/shards-merged" "$work/single-merged" >"$work/out" 2>&1
holds "four shards merged equal the single run, URL for URL"

# The documented rule, computed apart: FNV-1a 64 of the line's bytes mod N.
python3 - "$work" >"$work/out" 2>&1 <<'PY'; status=$?
import sys
work = sys.argv[1]
def fnv1a64(data):
    h = 14695981039346656037
    for b in data:
        h = ((h ^ b) * 1099511628211) % 2**64
    return h
urls = open(work + "/urls.txt").read().split("\n")[:-1]
for k in range(4):
    mine = [u for u in urls if fnv1a64(u.encode()) % 4 == k]
    import json
    got = [json.loads(l)["url"] for l in open(f"{work}/shard{k}.jsonl")]
    # Each shard keeps the input's order; the demo's URLs are written as the check writes them.
    assert got == mine, (k, got, mine)
print("same")
PY
expect "each shard holds the URLs whose hash falls in it, in input order" 0 "same"

tac "$work/urls.txt" >"$work/reversed.txt"
survey reversed --from "$work/reversed.txt" --shard 2/4
[[ $(urls_of "$work/reversed.jsonl" | sort) == $(urls_of "$work/shard2.jsonl" | sort) ]] >"$work/out" 2>&1
holds "a URL lands in the same shard whatever the input's order"

JOB_COMPLETION_INDEX=1 SLURM_ARRAY_TASK_ID=3 survey auto --from "$work/urls.txt" --shard auto/4
cmp -s <(urls_of "$work/auto.jsonl") <(urls_of "$work/shard1.jsonl") >"$work/out" 2>&1
holds "auto/N takes K from JOB_COMPLETION_INDEX first"
SLURM_ARRAY_TASK_ID=3 survey auto --from "$work/urls.txt" --shard auto/4
cmp -s <(urls_of "$work/auto.jsonl") <(urls_of "$work/shard3.jsonl") >"$work/out" 2>&1
holds "else from SLURM_ARRAY_TASK_ID"
for case in "JOB_COMPLETION_INDEX=4|JOB_COMPLETION_INDEX='4' is not a shard from 0 to 3" \
    "SLURM_ARRAY_TASK_ID=x|SLURM_ARRAY_TASK_ID='x' is not a shard from 0 to 3" \
    "UNRELATED=1|neither is set"; do
    env -u JOB_COMPLETION_INDEX -u SLURM_ARRAY_TASK_ID "${case%%|*}" \
        "$pellucin" check --from "$work/urls.txt" --shard auto/4 --json --data-dir "$data" >/dev/null 2>"$work/out"; status=$?
    expect "auto/4 with ${case%%|*}" 2 "${case#*|}"
done
for shard in 4/4 0/0 -1/4 1 a/4; do
    run check --from "$work/urls.txt" --shard "$shard"; status=$?
    expect "--shard $shard" 2 "--shard"
done

# An interrupted shard: its first whole line, then half of the next.
largest=$(for k in 0 1 2 3; do echo "$(wc -l <"$work/shard$k.jsonl") $k"; done | sort -n | tail -1 | cut -d' ' -f2)
first=$(head -1 "$work/shard$largest.jsonl")
second=$(sed -n 2p "$work/shard$largest.jsonl")
printf '%s\n%s' "$first" "${second:0:40}" >"$work/resumed-target.jsonl"
ln -s "$work/resumed-target.jsonl" "$work/resumed.jsonl"
survey resume-stdout --from "$work/urls.txt" --shard $largest/4 --resume "$work/resumed.jsonl"
[[ -L "$work/resumed.jsonl" && ! -s "$work/resume-stdout.jsonl" ]] >"$work/out" 2>&1
holds "the resumed lines go through the link the user named, not to stdout"
[[ $(grep -cxF -- "$first" "$work/resumed.jsonl") -eq 1 && $(grep -cxF -- "${second:0:40}" "$work/resumed.jsonl") -eq 1 ]] >"$work/out" 2>&1
holds "the answered URL is not checked again, and the cut line stays on a line of its own"
merged "$work/resumed.jsonl" >"$work/resumed-merged"
merged "$work/shard$largest.jsonl" >"$work/shard-merged"
cmp "$work/resumed-merged" "$work/shard-merged" >"$work/out" 2>&1
holds "the resumed shard equals the shard run at once"
for k in 0 1 2 3; do
    [[ $k -eq $largest ]] && echo "$work/resumed.jsonl" || echo "$work/shard$k.jsonl"
done | xargs cat | merged >"$work/resumed-all"
cmp "$work/resumed-all" "$work/single-merged" >"$work/out" 2>&1
holds "with the other shards, it equals the single run"

# Resumed again: only the failed URL is checked, again.
refused_shard=$(grep -l '"error"' "$work"/shard?.jsonl | head -1)
cp "$refused_shard" "$work/again-out.jsonl"
lines=$(wc -l <"$refused_shard")
survey again --from "$work/urls.txt" --shard "$(basename "$refused_shard" .jsonl | tr -dc 0-9)/4" --resume "$work/again-out.jsonl"
[[ $(wc -l <"$work/again-out.jsonl") -eq $((lines + 1)) && $(tail -1 "$work/again-out.jsonl") == *'"url":"'"$missing"'","error"'* ]] >"$work/out" 2>&1
holds "a resumed run retries the failed URL and nothing else"

survey fresh --from "$work/urls.txt" --shard 0/4 --resume "$work/absent.jsonl"
merged "$work/absent.jsonl" >"$work/absent-merged"
merged "$work/shard0.jsonl" >"$work/shard0-merged"
cmp -s "$work/absent-merged" "$work/shard0-merged" >"$work/out" 2>&1
holds "--resume creates a file that is absent"
( trap '' XFSZ; ulimit -f 1; exec "$pellucin" check --from "$work/urls.txt" --json --jobs 2 "${resolve[@]}" --data-dir "$work/data-full" \
    --resume "$work/full.jsonl" ) >"$work/out" 2>&1; status=$?
expect "a disk that fills ends the run with the file named" 1 "cannot write to $work/full.jsonl: File too large"
mkfifo "$work/fifo.jsonl"
timeout 20 "$pellucin" check --from "$work/urls.txt" --json "${resolve[@]}" --data-dir "$work/data-fifo" \
    --resume "$work/fifo.jsonl" >"$work/out" 2>&1; status=$?
expect "a FIFO cannot be resumed, and is not waited on" 1 "cannot resume $work/fifo.jsonl: not a regular file"
run check --from "$work/urls.txt" --resume "$work/absent.jsonl"; status=$?
expect "--resume needs --json" 2 "--resume"

# Lines that are no URL fail alone, each named as given with its number.
page=$(head -1 "$work/pages")
printf '%s\nftp://x/\n\xef\xbb\xbf%s\n  ftp://y/\n\xff\n%s?again\n' "$page" "$page" "$page" >"$work/bad.txt"
survey bad --from "$work/bad.txt"; status=$?
expect "the batch goes on past its bad lines" 1 "4 of 6 URLs could not be checked"
for case in "2|ftp://x/" $'3|\ufeff'"$page" "4|  ftp://y/" "5|"$'\ufffd'; do
    python3 -c 'import json, sys; line = json.loads(open(sys.argv[1]).readlines()[int(sys.argv[2]) - 1])
assert line["error"] == "line %s: \x27%s\x27 is not an http or https URL" % (sys.argv[2], sys.argv[3]), line
print("named")' "$work/bad.jsonl" "${case%%|*}" "${case#*|}" >"$work/out" 2>&1; status=$?
    expect "bad line ${case%%|*} is named as given" 0 "named"
done
[[ $(grep -c '"verdict"' "$work/bad.jsonl") -eq 2 ]] >"$work/out" 2>&1
holds "the good lines around them are checked"

# A URL whose bytes are no UTF-8 is answered by its line, which says U+FFFD.
printf '%s?q=\xff\n' "$page" >"$work/latin1.txt"
for run in 1 2; do
    survey latin1-$run --from "$work/latin1.txt" --resume "$work/latin1.jsonl"
done
[[ $(wc -l <"$work/latin1.jsonl") -eq 1 ]] >"$work/out" 2>&1
holds "a URL that is no UTF-8 is not checked again on resume"

# An argument is hashed without its trailing white space, as a line is.
shard=$(python3 -c 'import sys
def fnv(d):
    h = 14695981039346656037
    for b in d: h = ((h ^ b) * 1099511628211) % 2**64
    return h
u = sys.argv[1].encode()
n = next(n for n in range(2, 100) if fnv(u) % n != fnv(u + b" ") % n)
print(f"{fnv(u) % n}/{n}")' "$page")
survey argument "$page " --shard "$shard"
[[ $(wc -l <"$work/argument.jsonl") -eq 1 ]] >"$work/out" 2>&1
holds "an argument with trailing space lands in its URL's shard"

finish
