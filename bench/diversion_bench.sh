#!/usr/bin/env bash
# Diverting a large text through three diversions used in turn, undiverted
# at the end, against passing the same text straight through.  The diverted
# run must stay under 20 MB of peak memory (the text goes to spill files) and
# take at most twice as long.  Then many small diversions, each spilling one
# buffer once memory is full: twice as many may take at most 2.5 times as
# long (choosing the buffer to spill and registering its file must not cost
# time in proportion to all the diversions and files there already are).
#
# Usage: TQ_BIN=build/tq bench/diversion_bench.sh [MEGABYTES]   (default 1024)
set -euo pipefail
: "${TQ_BIN:?set TQ_BIN to the tq binary}"
mb=${1:-${DIVERSION_BENCH_MB:-1024}}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work" "$mb" <<'EOF'
import sys
work, mb = sys.argv[1], int(sys.argv[2])
line = b"lorem ipsum dolor sit amet, consectetur adipiscing elit 0123456789\n"
block = line * (65536 // len(line))          # about 64 KB of plain text
blocks = mb * 1024 * 1024 // len(block)
with open(f"{work}/diverted.tq", "wb") as d, open(f"{work}/straight.tq", "wb") as s:
    for i in range(blocks):
        d.write(b"divert(%d)dnl\n" % (1 + i % 3))
        d.write(block)
        s.write(b"divert(0)dnl\n")
        s.write(block)
    d.write(b"divert(0)dnl\n")
EOF

# Prints "seconds peak_kilobytes" for one run with output to /dev/null.
measure() {
  python3 - "$@" <<'EOF'
import resource, subprocess, sys, time
start = time.monotonic()
with open("/dev/null", "wb") as null:
    status = subprocess.call(sys.argv[1:], stdout=null)
elapsed = time.monotonic() - start
if status != 0:
    sys.exit(f"tq exited with status {status}")
print(f"{elapsed:.2f} {resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss}")
EOF
}

export TMPDIR="$work"
read -r straight_s straight_kb < <(measure "$TQ_BIN" "$work/straight.tq")
read -r diverted_s diverted_kb < <(measure "$TQ_BIN" "$work/diverted.tq")
left=$(find "$work" -mindepth 1 -maxdepth 1 -type d | wc -l)

echo "text: ${mb} MB"
echo "straight through: ${straight_s} s, peak ${straight_kb} KB"
echo "three diversions: ${diverted_s} s, peak ${diverted_kb} KB"
set +e
python3 - "$straight_s" "$diverted_s" "$diverted_kb" "$left" <<'EOF'
import sys
straight, diverted, kb, left = float(sys.argv[1]), float(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
ratio = diverted / straight if straight > 0 else 0.0
print(f"time ratio: {ratio:.2f} (limit 2.00), peak memory limit 20480 KB")
ok = ratio <= 2.0 and kb < 20480 and left == 0
if left:
    print(f"{left} temporary directories left behind")
sys.exit(0 if ok else 1)
EOF
big=$?

python3 - "$TQ_BIN" "$work" <<'EOF'
import subprocess, sys, time
tq, work = sys.argv[1], sys.argv[2]
def run(n):
    with open(f"{work}/small.tq", "w") as f:
        f.write("".join("divert(%d)x " % i for i in range(1, n + 1)) + "divert(0)")
    times = []
    for _ in range(3):
        start = time.monotonic()
        subprocess.run([tq, f"{work}/small.tq"], stdout=subprocess.DEVNULL, check=True)
        times.append(time.monotonic() - start)
    return sorted(times)[1]
small, large = run(10000), run(20000)
ratio = large / small if small > 0 else 0.0
print(f"small diversions: 10,000 in {small:.2f} s, 20,000 in {large:.2f} s: ratio {ratio:.2f} (limit 2.50)")
sys.exit(0 if ratio <= 2.5 else 1)
EOF
small=$?
if [ "$big" -eq 0 ] && [ "$small" -eq 0 ]; then echo PASS; else echo FAIL; exit 1; fi
