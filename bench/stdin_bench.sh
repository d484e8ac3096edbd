#!/usr/bin/env bash
# 50 MB of prose (the pass-through input of engine_bench.sh) read three
# ways: a named file, redirected standard input and a pipe, by tq and by
# sed 's/foo/bar/g'.  All commands run in turns, RUNS times (default 7), so
# a change in the machine's load falls on all alike; the table shows the
# median wall-clock seconds.  More tq binaries may be given to compare.
#
# Usage: bench/stdin_bench.sh [TQ_BINARY...]   (default build/tq)
set -euo pipefail
[ $# -ge 1 ] || set -- build/tq
command -v sed >/dev/null || { echo "missing sed" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 "$(dirname "$0")/make_prose.py" "$work"
for tq in "$@"; do
  "$tq" "$work/prose50.txt" | cmp -s - "$work/prose50.txt" || { echo "$tq changed the prose" >&2; exit 1; }
done

python3 - "$work/prose50.txt" "${RUNS:-7}" "$@" <<'PY'
import statistics, subprocess, sys, time
prose, runs, bins = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
tools = [(b, [b]) for b in bins] + [("sed", ["sed", "s/foo/bar/g"])]
ways = {
    "named file": lambda cmd: (cmd + [prose], None, None),
    "stdin redirected": lambda cmd: (cmd, open(prose, "rb"), None),
    "pipe": lambda cmd: (cmd, None, ["cat", prose]),
}
times = {(t, w): [] for t, _ in tools for w in ways}
with open("/dev/null", "wb") as null:
    for _ in range(runs):
        for w, shape in ways.items():
            for t, cmd in tools:
                argv, stdin, feeder = shape(cmd)
                start = time.monotonic()
                if feeder:
                    f = subprocess.Popen(feeder, stdout=subprocess.PIPE)
                    subprocess.run(argv, stdin=f.stdout, stdout=null, check=True)
                    f.stdout.close()
                    f.wait()
                else:
                    subprocess.run(argv, stdin=stdin, stdout=null, check=True)
                times[(t, w)].append(time.monotonic() - start)
                if stdin:
                    stdin.close()
print("| input | " + " | ".join(t for t, _ in tools) + " |")
print("|---|" + "---|" * len(tools))
for w in ways:
    print(f"| {w} | " + " | ".join(f"{statistics.median(times[(t, w)]):.3f} s" for t, _ in tools) + " |")
PY
