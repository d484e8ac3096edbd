#!/usr/bin/env bash
# Instruction counts under callgrind for the workloads whose speed a change
# to the reading and writing paths could move: the calls case, prose
# pass-through (named file, redirected standard input and a pipe), the
# counting loop, prose under a word expression and a frozen-state reload.
# Instructions rather than seconds, so that two builds compare on a shared
# machine.  Several binaries side by side:
#
#   bench/instructions_bench.sh build-before/tq build/tq
#
# prints one row per workload and one column of millions of instructions per
# binary.
set -euo pipefail
command -v valgrind >/dev/null || { echo "missing valgrind" >&2; exit 1; }
[ $# -ge 1 ] || { echo "usage: $0 TQ_BINARY..." >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TMPDIR="$work"

python3 - "$work" <<'EOF'
import random, sys
work = sys.argv[1]
rng = random.Random(1)
vocab = ["the", "a", "of", "and", "river", "stone", "light", "quiet", "morning",
         "ran", "over", "under", "field", "was", "it", "long", "green", "bright",
         "wind", "house", "road", "small", "people", "went", "again", "slowly"]
lines = []
while sum(len(l) + 1 for l in lines) < 1000 * 1000:
    words = [rng.choice(vocab) for _ in range(rng.randint(4, 14))]
    lines.append(" ".join(words) + ("." if rng.random() < 0.7 else ""))
with open(f"{work}/prose.txt", "w") as f:
    f.write("\n".join(lines) + "\n")
with open(f"{work}/calls.txt", "w") as f:
    for i in range(100000):
        f.write(f"pair(alpha{i % 100}, beta) gamma delta\n")
with open(f"{work}/defs.tq", "w") as f:
    for i in range(100000):
        if i % 10 == 0:
            f.write(f"pushdef(`m{i}', `older body {i}')dnl\n")
        f.write(f"pushdef(`m{i}', `body of macro {i} with $1 and some text')dnl\n")
EOF
printf '%s\n' "define(\`loop', \`ifelse(\$1, \$2, \`', \`loop(incr(\$1), \$2)')')dnl" \
  "loop(0, 10000)done" >"$work/loop.tq"
"$1" -F "$work/defs.frz" "$work/defs.tq" >/dev/null

# count CMD...: instructions (millions) of one run under callgrind.
count() {
  valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" "$@" 2>&1 >/dev/null |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p' |
    awk '{ printf "%.2f", $1 / 1e6 }'
}

row() {
  local name=$1 shape=$2 tq line
  shift 2
  line=$(printf '%-28s' "$name")
  for tq in "${bins[@]}"; do
    case $shape in
      file) line+=$(printf ' %10s' "$(count "$tq" "$@")") ;;
      stdin) line+=$(printf ' %10s' "$(count "$tq" <"$1")") ;;
      pipe) line+=$(printf ' %10s' "$(cat "$1" | count "$tq")") ;;
    esac
  done
  echo "$line"
}

bins=("$@")
printf '%-28s' "workload (M instructions)"
for tq in "${bins[@]}"; do printf ' %10s' "$(basename "$(dirname "$tq")")"; done
echo
row "calls (100,000 lines)" file "-Dpair=<\$1|\$2>" "$work/calls.txt"
row "prose 1 MB, named file" file "$work/prose.txt"
row "prose 1 MB, stdin redirected" stdin "$work/prose.txt"
row "prose 1 MB, pipe" pipe "$work/prose.txt"
row "counting loop (10,000)" file "$work/loop.tq"
row "prose 1 MB, -W expression" file -W '[_a-zA-Z0-9]+' "$work/prose.txt"
row "frozen reload (100,000)" file -R "$work/defs.frz" /dev/null
