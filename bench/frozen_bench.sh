#!/usr/bin/env bash
# Freezing and reloading a large state: 100,000 definitions (some with
# pushdef stacks and builtins under other names) and 50 MB of text in five
# diversions, then the same at twice the size.  Freezing and reloading must
# take time linear in the size (the doubled state at most 2.6 times as long),
# and reloading the definitions must be at least five times faster than
# reading the source file that made them.
#
# Usage: TQ_BIN=build/tq [RUNS=5] bench/frozen_bench.sh [DEFINITIONS] [MEGABYTES]
#        (default 100000 and 50; each figure is a median of RUNS runs)
set -euo pipefail
: "${TQ_BIN:?set TQ_BIN to the tq binary}"
defs=${1:-100000}
mb=${2:-50}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TMPDIR="$work"

# Writes NAME.tq: the definitions, then MB megabytes of diversion text;
# NAME-defs.tq holds the definitions alone, and NAME-long.tq the same names
# with bodies of the length and shape definition files usually have (nested
# quotes, a dnl comment line per macro).
generate() {
  python3 - "$work/$1" "$2" "$3" <<'EOF'
import sys
base, defs, mb = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
lines = []
for i in range(defs):
    if i % 10 == 0:
        lines.append(b"pushdef(`m%d', `older body %d')dnl\n" % (i, i))
    if i % 50 == 0:
        lines.append(b"define(`b%d', defn(`len'))dnl\n" % i)
    lines.append(b"pushdef(`m%d', `body of macro %d with $1 and some text')dnl\n" % (i, i))
definitions = b"".join(lines)
with open(base + "-defs.tq", "wb") as f:
    f.write(definitions)
with open(base + "-long.tq", "wb") as f:
    for i in range(defs):
        f.write(b"dnl m%d($1, $2): joins its arguments, quoting the result\n" % i)
        f.write(b"define(`m%d', `ifelse(`$#', `0', ``$0'', `$1', `', `m%d_empty(`$2')', "
                b"`[$1|$2] `nested `quoted' text' for macro %d, long like real ones')')dnl\n"
                % (i, i, i))
line = b"lorem ipsum dolor sit amet, consectetur adipiscing elit 0123456789\n"
block = line * (65536 // len(line))
blocks = mb * 1024 * 1024 // len(block)
with open(base + ".tq", "wb") as f:
    f.write(definitions)
    for i in range(blocks):
        f.write(b"divert(%d)dnl\n" % (1 + i % 5))
        f.write(block)
    f.write(b"divert(0)dnl\n")
EOF
}

# Median seconds of RUNS runs (default 5) of each command, standard output
# to /dev/null.  Commands are separated by "::" and run in turns, so a change
# in the machine's load falls on all of them alike.
medians() {
  python3 - "${RUNS:-5}" "$@" <<'EOF'
import statistics, subprocess, sys, time
runs, commands, current = int(sys.argv[1]), [], []
for word in sys.argv[2:] + ["::"]:
    if word == "::":
        commands.append(current)
        current = []
    else:
        current.append(word)
times = [[] for _ in commands]
with open("/dev/null", "wb") as null:
    for _ in range(runs):
        for command, spent in zip(commands, times):
            start = time.monotonic()
            status = subprocess.call(command, stdout=null)
            spent.append(time.monotonic() - start)
            if status != 0:
                sys.exit(f"tq exited with status {status}")
print(" ".join(f"{statistics.median(spent):.3f}" for spent in times))
EOF
}

generate one "$defs" "$mb"
generate two $((2 * defs)) $((2 * mb))

read -r freeze1 freeze2 < <(medians "$TQ_BIN" -F "$work/one.frz" "$work/one.tq" :: \
                                    "$TQ_BIN" -F "$work/two.frz" "$work/two.tq")
read -r reload1 reload2 < <(medians "$TQ_BIN" -R "$work/one.frz" /dev/null :: \
                                    "$TQ_BIN" -R "$work/two.frz" /dev/null)
"$TQ_BIN" -F "$work/one-defs.frz" "$work/one-defs.tq"
read -r source_defs reload_defs < <(medians "$TQ_BIN" "$work/one-defs.tq" :: \
                                            "$TQ_BIN" -R "$work/one-defs.frz" /dev/null)
"$TQ_BIN" -F "$work/one-long.frz" "$work/one-long.tq"
read -r source_long reload_long < <(medians "$TQ_BIN" "$work/one-long.tq" :: \
                                            "$TQ_BIN" -R "$work/one-long.frz" /dev/null)
size1=$(stat -c %s "$work/one.frz")
size2=$(stat -c %s "$work/two.frz")

echo "state: $defs definitions and $mb MB of diversions, frozen file $size1 bytes"
echo "freeze: ${freeze1} s; reload: ${reload1} s"
echo "doubled state ($size2 bytes): freeze ${freeze2} s; reload ${reload2} s"
echo "definitions alone: from source ${source_defs} s, reloaded ${reload_defs} s"
echo "definitions with typical bodies: from source ${source_long} s, reloaded ${reload_long} s"

python3 - "$freeze1" "$freeze2" "$reload1" "$reload2" "$source_defs" "$reload_defs" \
    "$source_long" "$reload_long" <<'EOF'
import sys
f1, f2, r1, r2, src, rel, src_long, rel_long = map(float, sys.argv[1:])
ok = True
# Small absolute times are dominated by start-up; grant them 50 ms.
for what, a, b in (("freeze", f1, f2), ("reload", r1, r2)):
    ratio = (b + 0.05) / (a + 0.05)
    print(f"{what} growth for twice the state: {ratio:.2f}x")
    if ratio > 2.6:
        print(f"FAIL: {what} is not linear in the size of the state")
        ok = False
for what, a, b in (("short", src, rel), ("typical", src_long, rel_long)):
    speedup = a / max(b, 0.001)
    print(f"reloading definitions with {what} bodies is {speedup:.1f}x faster than their source")
    if speedup < 5:
        print(f"FAIL: reloading {what} definitions is less than five times faster than the source")
        ok = False
sys.exit(0 if ok else 1)
EOF
