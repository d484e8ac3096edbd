#!/usr/bin/env bash
# Line and branch coverage of the whole test run: the unit tests, the
# end-to-end cases, the frozen-file round trip and the fault-injection run.
#
# Usage: tests/coverage/run_coverage.sh BUILD_DIR OUT_DIR [JOBS]
# BUILD_DIR is configured with -DTQ_COVERAGE=ON.  Every process writes its
# counters into a directory of its own (GCOV_PREFIX): the unit tests and the
# program link the same objects, and runs in parallel would otherwise mix or
# lose counts in shared counter files.  The directories are merged with
# gcov-tool, then gcovr writes OUT_DIR/summary.txt (per file) and
# OUT_DIR/index.html.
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
cat >"$out/bin/tq" <<WRAP
#!/usr/bin/env bash
export GCOV_PREFIX=\$(mktemp -d "$runs/tq-XXXXXXXX")
exec -a tq "$build/tq" "\$@"
WRAP
chmod +x "$out/bin/tq"

echo "== unit tests, in $jobs shards"
pids=()
for ((i = 0; i < jobs; i++)); do
  GCOV_PREFIX=$runs/unit-$i GTEST_TOTAL_SHARDS=$jobs GTEST_SHARD_INDEX=$i \
    "$build/unit_tests" --gtest_brief=1 >"$out/unit-$i.log" 2>&1 &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid" || echo "unit tests failed (see $out/unit-*.log)"; done
echo "== end-to-end cases"
python3 "$root/tests/run_e2e.py" --tq "$out/bin/tq" -j "$jobs" "$root/tests/e2e" | tail -n 1
python3 "$root/tests/run_e2e.py" --tq "$out/bin/tq" -j "$jobs" "$root/tests/faults/cases.t" | tail -n 1
python3 "$root/tests/frozen_roundtrip.py" --tq "$out/bin/tq" | tail -n 1
echo "== fault injection"
python3 "$root/tests/faults/run_faults.py" --tq "$build/tq" -j "$jobs" \
  --coverage-dir "$runs" | tail -n 1 || true

echo "== merging $(ls "$runs" | wc -l) counter directories"
# Each directory holds the counters under the build's absolute path.
merged=$out/merged
first=1
for dir in "$runs"/*; do
  tree=$dir$build
  [ -d "$tree" ] || continue
  if [ $first = 1 ]; then
    cp -r "$tree" "$merged"
    first=0
  else
    gcov-tool merge -o "$merged.new" "$merged" "$tree" >/dev/null 2>&1
    rm -rf "$merged"
    mv "$merged.new" "$merged"
  fi
done
# The merged counters go back beside the objects, where gcov looks.
(cd "$merged" && find . -name '*.gcda' -exec cp --parents {} "$build" \;)

cd "$root"
gcovr --root "$root" --object-directory "$build" --filter "$root/src/" --filter "$root/lib/" \
  --exclude-unreachable-branches --exclude-throw-branches \
  --txt "$out/summary.txt" --html-details "$out/index.html" --print-summary
