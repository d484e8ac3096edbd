#!/usr/bin/env bash
# A large macro library at work: library_core.tq and the templates written by
# library_gen.py (some 3,800 definitions) are frozen once, then reloaded to
# expand 5,500 records.  The run switches quotes between [ ] and the default
# about 200,000 times, reads and rescans large quoted bodies, recurses over
# argument lists with shift and $@, dispatches with ifelse and ifdef, keeps
# pushdef stacks, copies definitions with defn, calls patsubst, regexp and
# translit on short strings and writes to 300 diversions, 1.3 MB in all.
# The output is checked against its checksum before anything is timed.
#
# Usage: TQ_BIN=path/to/tq [RUNS=5] [PROFILE=1] bench/library_bench.sh
#        With valgrind installed, also the instructions of the reload run
#        (and with PROFILE set, its functions by self instructions).
set -euo pipefail
tq=${TQ_BIN:-build/tq}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

expected_sum=410b3e920c033ed5fb7cb7b7398f9ca6a8903ebe11ea974bcf556943d8820cc7
expected_head='done: 5500 records
  record = 1 BUTTON
  label = w0
    template = 0 single TPL0'

python3 "$here/library_gen.py" "$work" 3000 5500
"$tq" -F "$work/lib.frz" "$here/library_core.tq" "$work/templates.tq"
run=("$tq" -R "$work/lib.frz" "$work/main.tq")
"${run[@]}" > "$work/out.txt"
sum=$(sha256sum < "$work/out.txt" | cut -d' ' -f1)
if [ "$(head -4 "$work/out.txt")" != "$expected_head" ] || [ "$sum" != "$expected_sum" ]; then
  echo "FAIL: the library run gave other output (sha256 $sum, $(wc -c < "$work/out.txt") bytes)"
  head -4 "$work/out.txt"
  exit 1
fi

python3 - "${RUNS:-5}" "$(wc -c < "$work/out.txt")" "${run[@]}" <<'EOF'
import statistics, subprocess, sys, time
runs, size, command = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3:]
spent = []
with open("/dev/null", "wb") as null:
    for _ in range(runs):
        start = time.monotonic()
        subprocess.run(command, stdout=null, check=True)
        spent.append(time.monotonic() - start)
print(f"library run: {statistics.median(spent):.3f} s (median of {runs}), output {size} bytes")
EOF

if command -v valgrind > /dev/null; then
  valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" "${run[@]}" 2> "$work/cg.err" > /dev/null
  echo "instructions: $(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/cg.err")"
  if [ -n "${PROFILE:-}" ]; then
    callgrind_annotate --inclusive=no "$work/cg.out" > "$work/profile" 2>/dev/null
    sed -n '/file:function/,/^$/p' "$work/profile" | sed -n 3,27p
  fi
fi
