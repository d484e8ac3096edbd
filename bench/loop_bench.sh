#!/usr/bin/env bash
# A counting loop written in the macro language: `loop' compares its argument
# with the limit by ifelse and calls itself with the next value at the end of
# its expansion.  Ten times the iterations must take at most eleven times as
# long and need no more memory (the recursion is in tail position, so nothing
# accumulates).  With valgrind installed, also reports instructions per
# iteration.
# Usage: TQ_BIN=path/to/tq bench/loop_bench.sh
set -euo pipefail
tq=${TQ_BIN:-build/tq}
small=${LOOP_SMALL:-100000}
large=$((small * 10))
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

program() {
  printf '%s\n' "define(\`loop', \`ifelse(\$1, \$2, \`', \`loop(incr(\$1), \$2)')')dnl" \
    "loop(0, $1)done"
}

# Prints "cpu_seconds peak_kib" for one run: the best of three for the time,
# taken as user plus system time so that other load on the machine matters
# less than it would for wall-clock time.
measure() {
  program "$1" > "$work/in.tq"
  local best="" peak=0
  for _ in 1 2 3; do
    /usr/bin/time -f '%U %S %M' -o "$work/time" "$tq" "$work/in.tq" > "$work/out"
    grep -qx done "$work/out" || { echo "loop($1) gave the wrong output" >&2; exit 1; }
    read -r user sys kib < "$work/time"
    secs=$(awk "BEGIN{print $user + $sys}")
    if [ -z "$best" ] || awk "BEGIN{exit !($secs < $best)}"; then best=$secs; fi
    [ "$kib" -gt "$peak" ] && peak=$kib
  done
  echo "$best $peak"
}

read -r t_small m_small < <(measure "$small")
read -r t_large m_large < <(measure "$large")
echo "loop $small iterations: ${t_small}s, peak ${m_small} KiB"
echo "loop $large iterations: ${t_large}s, peak ${m_large} KiB"
status=0
# Timer resolution is 10 ms; below that the ratio says nothing.
if awk "BEGIN{exit !($t_small >= 0.05 && $t_large > 11 * $t_small)}"; then
  echo "FAIL: time grew more than elevenfold"; status=1
fi
# Allow a little slack for allocator noise, none for growth with the count.
if [ "$m_large" -gt $((m_small + m_small / 10 + 512)) ]; then
  echo "FAIL: peak memory grew with the iteration count"; status=1
fi

if command -v valgrind > /dev/null; then
  count=$((small / 10))
  program "$count" > "$work/cg.tq"
  program 0 > "$work/cg0.tq"
  instructions() {
    valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" "$tq" "$1" 2>&1 >/dev/null |
      sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
  }
  base=$(instructions "$work/cg0.tq")
  total=$(instructions "$work/cg.tq")
  echo "instructions per iteration: $(( (total - base) / count )) (over $count iterations)"
  # The same loop with one quoted argument and the limit written in the body.
  one="define(\`loop', \`ifelse(\`\$1', \`20000', , \`loop(incr(\`\$1'))')')"
  printf '%s' "$one" > "$work/one0.tq"
  printf '%s' "$one" "loop(\`0')" > "$work/one.tq"
  base=$(instructions "$work/one0.tq")
  total=$(instructions "$work/one.tq")
  echo "one-argument loop, 20000 iterations: $total instructions," \
       "$(( (total - base) / 20000 )) per iteration"
fi
exit $status
