#!/usr/bin/env bash
# Start-up: an empty run, `tq /dev/null`, against `sed p /dev/null`; both
# load the locale from the environment.  Prints the medians of paired runs
# (the two commands alternate, so a change in the machine's load falls on
# both alike), hyperfine's medians when it is installed, and with valgrind
# the instructions of one run of each.
# Usage: TQ_BIN=path/to/tq [PAIRS=1000] bench/startup_bench.sh
set -euo pipefail
tq=${TQ_BIN:-build/tq}
pairs=${PAIRS:-1000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$pairs" "$tq" <<'EOF'
import os, statistics, sys, time
pairs, tq = int(sys.argv[1]), sys.argv[2]
commands = [[tq, "/dev/null"], ["sed", "p", "/dev/null"]]
null = os.open(os.devnull, os.O_WRONLY)
actions = [(os.POSIX_SPAWN_DUP2, null, 1)]

def run(argv):
    start = time.perf_counter_ns()
    pid = os.posix_spawnp(argv[0], argv, os.environ, file_actions=actions)
    _, status = os.waitpid(pid, 0)
    spent = time.perf_counter_ns() - start
    if status != 0:
        sys.exit(f"{' '.join(argv)} exited with status {status}")
    return spent

for _ in range(20):  # warm-up
    for argv in commands:
        run(argv)
times = [[], []]
for i in range(pairs):
    order = (0, 1) if i % 2 == 0 else (1, 0)
    for k in order:
        times[k].append(run(commands[k]))
tq_ms, sed_ms = (statistics.median(t) / 1e6 for t in times)
ratios = statistics.median(a / b for a, b in zip(*times))
print(f"paired runs ({pairs}): tq {tq_ms:.3f} ms, sed {sed_ms:.3f} ms, "
      f"tq/sed {tq_ms / sed_ms:.2f} (median of the pair ratios {ratios:.2f})")
EOF

# hyperfine runs one command's series after the other's, so it is run in
# rounds of 100 runs, the two commands in turns, and the medians are taken
# over all rounds.
if command -v hyperfine > /dev/null; then
  for round in $(seq 1 $(( (pairs + 99) / 100 ))); do
    if [ $((round % 2)) -eq 1 ]; then
      set -- "$tq /dev/null" "sed p /dev/null"
    else
      set -- "sed p /dev/null" "$tq /dev/null"
    fi
    hyperfine -N --warmup 10 --runs 100 --export-json "$work/h$round.json" "$@" > /dev/null 2>&1
  done
  python3 - "$tq /dev/null" "$work"/h*.json <<'EOF'
import json, statistics, sys
times = {"tq": [], "sed": []}
for name in sys.argv[2:]:
    for result in json.load(open(name))["results"]:
        times["tq" if result["command"] == sys.argv[1] else "sed"] += result["times"]
tq, sed = (statistics.median(times[k]) * 1000 for k in ("tq", "sed"))
print(f"hyperfine, rounds in turns: tq {tq:.3f} ms, sed {sed:.3f} ms, tq/sed {tq / sed:.2f}")
EOF
fi

if command -v valgrind > /dev/null; then
  instructions() {
    valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" "$@" 2>&1 >/dev/null |
      sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
  }
  echo "instructions: tq $(instructions "$tq" /dev/null), sed $(instructions sed p /dev/null)"
fi
