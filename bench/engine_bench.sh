#!/usr/bin/env bash
# Whole-program speed and memory of the expansion loop, measured side by side
# with other tools on the same generated inputs.
#
#   pass-through  50 MB of prose (no quotes, comments or macro names) through
#                 tq, against sed 's/foo/bar/g' on the same file
#   calls         1,000,000 lines "pair(alphaN, beta) gamma delta" with
#                 -Dpair='<$1|$2>', against gpp with "#define pair(a,b) <a|b>"
#   memory        peak RSS of the pass-through at 50 MB and 500 MB, and of a
#                 top-level loop of 100,000 and 1,000,000 expansions
#
# Times are medians of RUNS runs (default 5) of wall-clock time.
# Usage: TQ_BIN=build/tq [RUNS=5] bench/engine_bench.sh
set -euo pipefail

tq=${TQ_BIN:-build/tq}
runs=${RUNS:-5}
[ -x "$tq" ] || { echo "no tq binary at $tq (set TQ_BIN)" >&2; exit 1; }
for tool in sed gpp python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool (apt-get install $tool)" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "missing /usr/bin/time (apt-get install time)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Inputs.  Words are drawn from a fixed vocabulary with a fixed seed, so
# every run measures the same bytes.
python3 "$(dirname "$0")/make_prose.py" "$work"
python3 - "$work" <<'EOF'
import sys
work = sys.argv[1]
with open(f"{work}/calls.txt", "w") as f:
    for i in range(1000000):
        f.write(f"pair(alpha{i % 100}, beta) gamma delta\n")
EOF
for _ in 1 2 3 4 5 6 7 8 9 10; do cat "$work/prose50.txt"; done >"$work/prose500.txt"
{ echo '#define pair(a,b) <a|b>'; cat "$work/calls.txt"; } >"$work/calls.gpp"

loop_program() {  # a macro whose expansion ends by calling the next step
  printf 'define(`step'"'"', `ifelse(`$1'"'"', `%d'"'"', `'"'"', `step(incr($1))'"'"')'"'"')step(0)\n' "$1"
}
loop_program 100000 >"$work/loop100k.tq"
loop_program 1000000 >"$work/loop1m.tq"

# median_time CMD...: median wall-clock seconds of $runs runs, output dropped.
median_time() {
  local times=() i start end
  for ((i = 0; i < runs; i++)); do
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    times+=($(((end - start) / 1000)))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{ t[NR] = $1 } END { printf "%.3f", t[int((NR + 1) / 2)] / 1e6 }'
}

# peak_rss CMD...: peak resident set size in KiB.
peak_rss() {
  /usr/bin/time -f %M -o "$work/rss" "$@" >/dev/null
  cat "$work/rss"
}

# Make sure each comparison measures equivalent work before timing it.
out=$("$tq" "-Dpair=<\$1|\$2>" "$work/calls.txt" | sed -n 2p)
[ "$out" = "<alpha1|beta> gamma delta" ] || { echo "unexpected tq output: $out" >&2; exit 1; }
cmp -s "$work/prose50.txt" <("$tq" "$work/prose50.txt") || { echo "pass-through altered the text" >&2; exit 1; }
loop_out=$("$tq" "$work/loop100k.tq")
[ -z "$(printf '%s' "$loop_out" | tr -d '\n')" ] || { echo "unexpected loop output" >&2; exit 1; }

pass_tq=$(median_time "$tq" "$work/prose50.txt")
pass_sed=$(median_time sed 's/foo/bar/g' "$work/prose50.txt")
calls_tq=$(median_time "$tq" "-Dpair=<\$1|\$2>" "$work/calls.txt")
calls_gpp=$(median_time gpp "$work/calls.gpp")

rss50=$(peak_rss "$tq" "$work/prose50.txt")
rss500=$(peak_rss "$tq" "$work/prose500.txt")
rss_loop100k=$(peak_rss "$tq" "$work/loop100k.tq")
rss_loop1m=$(peak_rss "$tq" "$work/loop1m.tq")
loop_time=$(median_time "$tq" "$work/loop1m.tq")

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

printf '%-40s %12s %12s %8s\n' "case (median of $runs)" "tq" "other" "tq/other"
printf '%-40s %11ss %11ss %8s\n' "pass-through 50 MB vs sed" "$pass_tq" "$pass_sed" "$(ratio "$pass_tq" "$pass_sed")"
printf '%-40s %11ss %11ss %8s\n' "1M pair() calls vs gpp" "$calls_tq" "$calls_gpp" "$(ratio "$calls_tq" "$calls_gpp")"
printf '%-40s %11ss\n' "top-level loop, 1M expansions" "$loop_time"
printf '%-40s %10s KiB %10s KiB %+8d KiB\n' "peak RSS pass-through 50 / 500 MB" "$rss50" "$rss500" "$((rss500 - rss50))"
printf '%-40s %10s KiB %10s KiB %+8d KiB\n' "peak RSS loop 100k / 1M expansions" "$rss_loop100k" "$rss_loop1m" "$((rss_loop1m - rss_loop100k))"
