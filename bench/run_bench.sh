#!/usr/bin/env bash
# Runs every whole-program benchmark script (bench/*_bench.sh) against the
# optimised build, then the unit benchmarks when they were built.
# Usage: bench/run_bench.sh BUILD_DIR
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
export TQ_BIN="$(cd "$build" && pwd)/tq"
for script in "$here"/*_bench.sh; do
  [ -e "$script" ] || continue
  echo "== $(basename "$script")"
  bash "$script"
done
if [ -x "$build/unit_bench" ]; then "$build/unit_bench"; fi
