#!/usr/bin/env bash
# Instruction counts under callgrind for the workloads that guard the engine's
# speed: calls, prose, the counting loop, prose under a word expression,
# patsubst and the reload of a frozen state.  Instruction counts do not
# depend on the machine's load, so two binaries can be compared in any order.
#
#   calls      100,000 lines "pair(alphaN, beta) gamma delta", -Dpair='<$1|$2>'
#   prose      1 MB of prose (no quotes, comments or macro names)
#   stdin      the same prose on redirected standard input
#   pipe       the same prose through a pipe
#   loop       a macro counting to 10,000 by ifelse and incr, calling itself
#   words      the same prose under -W '[_a-zA-Z0-9]+'
#   patsubst   [0-9]+ -> <\&> over a 1 MB subject
#   reload     -R of a frozen state of 100,000 short definitions
#
# Usage: bench/instructions_bench.sh TQ_BINARY...   (one column per binary)
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 TQ_BINARY..." >&2; exit 2; }
command -v valgrind >/dev/null || { echo "missing valgrind" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'PY'
import random, sys
work = sys.argv[1]
rng = random.Random(1)
vocab = ["the", "a", "of", "and", "river", "stone", "light", "quiet", "morning",
         "ran", "over", "under", "field", "was", "it", "long", "green", "bright",
         "wind", "house", "road", "small", "people", "went", "again", "slowly"]
out, n = [], 0
while n < 1000 * 1000:
    line = " ".join(rng.choice(vocab) for _ in range(rng.randint(4, 14)))
    line += ("." if rng.random() < 0.7 else "") + "\n"
    out.append(line)
    n += len(line)
open(f"{work}/prose.txt", "w").write("".join(out))
with open(f"{work}/calls.txt", "w") as f:
    for i in range(100000):
        f.write(f"pair(alpha{i % 100}, beta) gamma delta\n")
open(f"{work}/loop.tq", "w").write(
    "define(`loop', `ifelse($1, $2, `', `loop(incr($1), $2)')')dnl\nloop(0, 10000)done\n")
rng = random.Random(7)
vocab = ["alpha", "beta", "gamma", "x", "12", "3456", "7", "delta", "2024", "order"]
lines, size = [], 0
while size < 1000 * 1000:
    line = " ".join(rng.choice(vocab) for _ in range(rng.randint(3, 12)))
    lines.append(line)
    size += len(line) + 1
open(f"{work}/patsubst.tq", "w").write(
    "patsubst(`" + "\n".join(lines) + "\n" + "', `[0-9]+', `<\\&>')")
with open(f"{work}/defs.tq", "wb") as f:
    for i in range(100000):
        if i % 10 == 0:
            f.write(b"pushdef(`m%d', `older body %d')dnl\n" % (i, i))
        if i % 50 == 0:
            f.write(b"define(`b%d', defn(`len'))dnl\n" % i)
        f.write(b"pushdef(`m%d', `body of macro %d with $1 and some text')dnl\n" % (i, i))
PY

count() {  # count TQ ARGS...: instructions of one run
  valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" "$@" 2>&1 >/dev/null |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}

printf '%-10s' case; for tq in "$@"; do printf ' %14s' "$(basename "$tq")"; done; echo
for case in calls prose stdin pipe loop words patsubst reload; do
  printf '%-10s' "$case"
  for tq in "$@"; do
    case $case in
      calls) n=$(count "$tq" '-Dpair=<$1|$2>' "$work/calls.txt") ;;
      prose) n=$(count "$tq" "$work/prose.txt") ;;
      stdin) n=$(count "$tq" <"$work/prose.txt") ;;
      pipe) n=$(cat "$work/prose.txt" | count "$tq") ;;
      loop) n=$(count "$tq" "$work/loop.tq") ;;
      words) n=$(count "$tq" -W '[_a-zA-Z0-9]+' "$work/prose.txt") ;;
      patsubst) n=$(count "$tq" "$work/patsubst.tq") ;;
      reload) "$tq" -F "$work/defs.frz" "$work/defs.tq"
              n=$(count "$tq" -R "$work/defs.frz" /dev/null) ;;
    esac
    printf ' %14s' "$n"
  done
  echo
done
