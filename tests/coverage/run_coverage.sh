#!/usr/bin/env bash
# Line and branch coverage of the whole test run: the unit tests (of the
# program and of the support library), the end-to-end cases, the examples of
# the documentation, the terminal and frozen-file round-trip checks and the
# fault-injection run.
#
# Usage: tests/coverage/run_coverage.sh BUILD_DIR OUT_DIR [JOBS]
# BUILD_DIR is configured with -DTQ_COVERAGE=ON.  Every process writes its
# counters into a directory of its own (GCOV_PREFIX): the unit tests and the
# program link the same objects, and runs in parallel would otherwise mix or
# lose counts in shared counter files.  The directories are merged with
# gcov-tool (merge_counters.py), then gcovr writes OUT_DIR/summary.txt (per
# file) and OUT_DIR/index.html.  Branches are counted without those gcc
# adds for exceptions and those it proves unreachable.
set -euo pipefail
build=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
jobs=${3:-4}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
runs=$out/runs
rm -rf "$runs" "$out/merged" "$out/bin"
mkdir -p "$runs" "$out/bin"
find "$build" -name '*.gcda' -delete

# The program as the tests see it: each start gets a fresh counter directory.
cc -O2 -o "$out/bin/tq" -DRUNS="\"$runs\"" -DPROGRAM="\"$build/tq\"" "$here/counter_dir.c"

set -m  # background jobs without job control would start with SIGINT ignored
for suite in unit_tests support_tests; do
  echo "== $suite, in $jobs shards"
  pids=()
  for ((i = 0; i < jobs; i++)); do
    GCOV_PREFIX=$runs/$suite-$i GTEST_TOTAL_SHARDS=$jobs GTEST_SHARD_INDEX=$i \
      "$build/$suite" --gtest_brief=1 >"$out/$suite-$i.log" 2>&1 &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid" || echo "$suite failed (see $out/$suite-*.log)"; done
done
set +m
echo "== end-to-end cases"
# (A failing case is shown but does not stop the measurement: the
# unoptimised coverage build needs more stack per nested call.)
python3 "$root/tests/run_e2e.py" --tq "$out/bin/tq" -j "$jobs" "$root/tests/e2e" \
  | grep -E '^FAIL|passed' || true
python3 "$root/tests/run_e2e.py" --tq "$out/bin/tq" -j "$jobs" "$root/tests/faults/cases.t" \
  | tail -n 1 || true
python3 "$root/tests/frozen_roundtrip.py" --tq "$out/bin/tq" | tail -n 1 || true
python3 "$root/tests/doc_examples.py" --tq "$out/bin/tq" "$root/README.md" "$root/doc" \
  "$root/examples" | tail -n 1 || true
python3 "$root/tests/terminal_input.py" --tq "$out/bin/tq" | tail -n 1 || true
echo "== fault injection"
python3 "$root/tests/faults/run_faults.py" --tq "$build/tq" -j "$jobs" \
  --coverage-dir "$runs" | tail -n 1 || true

echo "== merging $(ls "$runs" | wc -l) counter directories"
# Each directory holds the counters under the build's absolute path.
merged=$out/merged
trees=()
for dir in "$runs"/*; do
  [ -d "$dir$build" ] && trees+=("$dir$build")
done
python3 "$here/merge_counters.py" "$merged" "$jobs" "${trees[@]}"
# The merged counters go back beside the objects, where gcov looks.
(cd "$merged" && find . -name '*.gcda' -exec cp --parents {} "$build" \;)
rm -rf "$runs"

cd "$root"
gcovr --root "$root" --object-directory "$build" --filter "$root/src/" --filter "$root/lib/" \
  --exclude-unreachable-branches --exclude-throw-branches \
  --txt "$out/summary.txt" --html-details "$out/index.html" --print-summary \
  "$build/CMakeFiles"
