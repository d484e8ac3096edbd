#!/usr/bin/env bash
# The cost of --call-stats on the counting loop (a macro that compares its
# argument with a limit by ifelse and calls itself with incr: three calls a
# step).  Runs without and with the statistics in turns and prints the
# median CPU time (user + system) of each and their ratio; the goal is at
# most 2.
# Usage: TQ_BIN=path/to/tq [RUNS=9] [STEPS=300000] bench/call_stats_bench.sh
set -euo pipefail
tq=${TQ_BIN:-build/tq}
runs=${RUNS:-9}
steps=${STEPS:-300000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf '%s\n' "define(\`loop', \`ifelse(\$1, \$2, \`', \`loop(incr(\$1), \$2)')')dnl" \
  "loop(0, $steps)done" > "$work/loop.tq"

cpu() {
  /usr/bin/time -f '%U %S' -o "$work/time" "$@" > "$work/out" 2> /dev/null
  grep -qx done "$work/out" || { echo "the loop gave the wrong output" >&2; exit 1; }
  awk '{ print $1 + $2 }' "$work/time"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

: > "$work/off"
: > "$work/on"
for _ in $(seq "$runs"); do
  cpu "$tq" "$work/loop.tq" >> "$work/off"
  cpu "$tq" --call-stats="$work/stats" "$work/loop.tq" >> "$work/on"
done
off=$(median < "$work/off")
on=$(median < "$work/on")
echo "counting loop, $steps steps: ${off}s without, ${on}s with --call-stats" \
  "(ratio $(awk "BEGIN { printf \"%.2f\", $on / $off }"), medians of $runs)"
