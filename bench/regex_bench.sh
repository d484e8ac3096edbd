#!/usr/bin/env bash
# Whole-program speed of the regular-expression engine.
#
#   pathological  regexp of \(a*\)*b and \(a\|aa\)*c against 30,000 "a"
#                 bytes (no match; a backtracking engine takes for ever);
#                 limit 50 ms each
#   patsubst      [0-9]+ -> <\&> over a 10 MB text, against
#                 sed -E 's/[0-9]+/<&>/g' on the same text (limit: twice sed's
#                 time), and over ten times the text (limit: eleven times)
#   word          one 1 MB and one 4 MB word read with a word expression
#                 (the tokenizer's one-byte-longer whole-word tests); the
#                 4 MB word should take about four times as long
#   prose         pass-through of 50 MB of prose (lower-case words, blanks,
#                 full stops, newlines) under -W '[_a-zA-Z0-9]+', against the
#                 built-in word syntax (limit: three times)
#
# Times are medians of RUNS runs (default 5) of wall-clock time, in ms.
# Usage: TQ_BIN=build/tq [RUNS=5] bench/regex_bench.sh
set -euo pipefail

tq=${TQ_BIN:-build/tq}
runs=${RUNS:-5}
[ -x "$tq" ] || { echo "no tq binary at $tq (set TQ_BIN)" >&2; exit 1; }
for tool in sed python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'EOF'
import random, sys
work = sys.argv[1]
rng = random.Random(7)
vocab = ["alpha", "beta", "gamma", "x", "12", "3456", "7", "delta", "2024", "order"]
lines, size = [], 0
while size < 10 * 1000 * 1000:
    line = " ".join(rng.choice(vocab) for _ in range(rng.randint(3, 12)))
    lines.append(line)
    size += len(line) + 1
text = "\n".join(lines) + "\n"
open(f"{work}/text10.txt", "w").write(text)
open(f"{work}/text100.txt", "w").write(text * 10)
for name in ("10", "100"):
    body = open(f"{work}/text{name}.txt").read()
    # The subject is quoted once; it has no quote characters of its own.
    open(f"{work}/patsubst{name}.tq", "w").write(
        "patsubst(`" + body + "', `[0-9]+', `<\\&>')")
a = "a" * 30000
open(f"{work}/star.tq", "w").write("regexp(`" + a + "', `\\(a*\\)*b')\n")
open(f"{work}/alt.tq", "w").write("regexp(`" + a + "', `\\(a\\|aa\\)*c')\n")
open(f"{work}/word1.txt", "w").write("q" * (1 << 20) + "\n")
open(f"{work}/word4.txt", "w").write("q" * (4 << 20) + "\n")
words = ["alpha", "beta", "gamma", "delta", "lorem", "ipsum", "dolor", "sit", "amet", "tq",
         "macro", "text", "the", "of", "and"]
rng = random.Random(1)
out, n = [], 0
while n < 50 * 1024 * 1024:
    line = " ".join(rng.choice(words) for _ in range(12)) + ".\n"
    out.append(line)
    n += len(line)
open(f"{work}/prose.txt", "w").write("".join(out))
EOF

# median_ms CMD...: runs CMD $runs times, prints the median wall time in ms.
median_ms() {
  python3 - "$runs" "$@" <<'EOF'
import subprocess, sys, time
runs = int(sys.argv[1]); cmd = sys.argv[2:]
times = []
for _ in range(runs):
    t = time.perf_counter()
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)
    times.append((time.perf_counter() - t) * 1000)
times.sort()
print(f"{times[len(times) // 2]:.0f}")
EOF
}

verdict() {  # verdict OK-CONDITION
  if python3 -c "import sys; sys.exit(0 if $1 else 1)"; then echo "ok"; else echo "TOO SLOW"; fi
}

echo "locale: ${LC_ALL:-${LC_CTYPE:-${LANG:-C}}}"
for case in star alt; do
  out=$("$tq" "$work/$case.tq")
  [ "$out" = "-1" ] || { echo "$case: wrong answer: $out" >&2; exit 1; }
  ms=$(median_ms "$tq" "$work/$case.tq")
  echo "pathological $case: $ms ms (limit 50) $(verdict "$ms <= 50")"
done

"$tq" "$work/patsubst10.tq" >"$work/tq.out"
sed -E 's/[0-9]+/<&>/g' "$work/text10.txt" >"$work/sed.out"
cmp -s "$work/tq.out" "$work/sed.out" || { echo "patsubst: output differs from sed" >&2; exit 1; }
tq10=$(median_ms "$tq" "$work/patsubst10.tq")
sed10=$(median_ms sed -E 's/[0-9]+/<&>/g' "$work/text10.txt")
tq100=$(median_ms "$tq" "$work/patsubst100.tq")
echo "patsubst 10 MB: tq $tq10 ms, sed $sed10 ms, ratio" \
  "$(python3 -c "print(f'{$tq10 / $sed10:.2f}')") (limit 2) $(verdict "$tq10 <= 2 * $sed10")"
echo "patsubst 100 MB: tq $tq100 ms, ratio to 10 MB" \
  "$(python3 -c "print(f'{$tq100 / $tq10:.2f}')") (limit 11) $(verdict "$tq100 <= 11 * $tq10")"

w1=$(median_ms "$tq" -W '[a-z][a-z]*' "$work/word1.txt")
w4=$(median_ms "$tq" -W '[a-z][a-z]*' "$work/word4.txt")
echo "word 1 MB: $w1 ms, 4 MB: $w4 ms, ratio" \
  "$(python3 -c "print(f'{$w4 / max($w1, 1):.2f}')") (linear: about 4) $(verdict "$w4 <= 6 * max($w1, 1)")"

"$tq" -W '[_a-zA-Z0-9]+' "$work/prose.txt" | cmp -s - "$work/prose.txt" ||
  { echo "prose: output differs from the input" >&2; exit 1; }
pw=$(median_ms "$tq" -W '[_a-zA-Z0-9]+' "$work/prose.txt")
pb=$(median_ms "$tq" "$work/prose.txt")
echo "prose 50 MB: -W $pw ms, built-in words $pb ms, ratio" \
  "$(python3 -c "print(f'{$pw / max($pb, 1):.2f}')") (limit 3) $(verdict "$pw <= 3 * max($pb, 1)")"
