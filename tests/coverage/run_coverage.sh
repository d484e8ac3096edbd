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
# adds for exceptions and those it proves unreachable.  The output of each
# suite is kept in OUT_DIR/*.log; the failed tests and fault findings are
# shown as they come, and every suite that failed is named again at the end
# (status 1).
set -euo pipefail
# The signal cases need the default dispositions, but a shell started in
# the background ignores SIGINT and SIGQUIT and hands that on to all it
# starts (and a shell cannot undo it): start again with them restored.
# (What sed reads is its own state, which is what the tests will inherit.)
ignored=$(sed -n 's/^SigIgn:[[:space:]]*//p' /proc/self/status 2>/dev/null || true)
if (( 0x${ignored:-0} & 0x6 )) && [ -z "${COVERAGE_SIGNALS_RESET:-}" ]; then
  COVERAGE_SIGNALS_RESET=1 exec env --default-signal=INT,QUIT bash "$0" "$@"
fi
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

# A failing test does not stop the measurement, but every suite, shard or
# run that failed or died is named again at the end, and the script then
# ends with status 1.
problems=()
how_it_ended() {  # the wait status of bash as words
  if (($1 > 128)); then echo "killed by signal $(($1 - 128))"; else echo "exit status $1"; fi
}

set -m  # background jobs without job control would start with SIGINT ignored
for suite in unit_tests support_tests; do
  echo "== $suite, in $jobs shards"
  pids=()
  for ((i = 0; i < jobs; i++)); do
    GCOV_PREFIX=$runs/$suite-$i GTEST_TOTAL_SHARDS=$jobs GTEST_SHARD_INDEX=$i \
      "$build/$suite" --gtest_brief=1 >"$out/$suite-$i.log" 2>&1 &
    pids+=($!)
  done
  for ((i = 0; i < jobs; i++)); do
    status=0
    wait "${pids[i]}" || status=$?
    log=$out/$suite-$i.log
    grep -E '^\[  FAILED  \] [^ ]+\.' "$log" | sort -u || true
    if ((status != 0)); then
      problems+=("$suite shard $i: $(how_it_ended $status), $(grep -c '^\[  FAILED  \] [^ ]*\.' "$log" || true) failed tests (see $log)")
    fi
  done
done
set +m

# run_suite NAME LOG COMMAND...: runs one suite, output in LOG; shows the
# lines that name failures (in full for fault findings) and the totals.
run_suite() {
  local name=$1 log=$2 status=0
  shift 2
  echo "== $name"
  "$@" >"$log" 2>&1 || status=$?
  awk '/^FINDING /{show = 1} /^[^ ]/ && !/^FINDING /{show = 0} show || /^FAIL /' "$log"
  tail -n 1 "$log"
  if ((status != 0)); then problems+=("$name: $(how_it_ended $status): $(tail -n 1 "$log") (see $log)"); fi
}

run_suite "end-to-end cases" "$out/e2e.log" \
  python3 "$root/tests/run_e2e.py" --tq "$out/bin/tq" -j "$jobs" "$root/tests/e2e"
run_suite "fault cases" "$out/fault_cases.log" \
  python3 "$root/tests/run_e2e.py" --tq "$out/bin/tq" -j "$jobs" "$root/tests/faults/cases.t"
run_suite "frozen round trips" "$out/frozen.log" \
  python3 "$root/tests/frozen_roundtrip.py" --tq "$out/bin/tq"
run_suite "documentation examples" "$out/doc_examples.log" \
  python3 "$root/tests/doc_examples.py" --tq "$out/bin/tq" "$root/README.md" "$root/doc" \
  "$root/examples"
run_suite "terminal input" "$out/terminal.log" \
  python3 "$root/tests/terminal_input.py" --tq "$out/bin/tq"
run_suite "fault injection" "$out/faults.log" \
  python3 "$root/tests/faults/run_faults.py" --tq "$build/tq" -j "$jobs" --coverage-dir "$runs"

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

if ((${#problems[@]})); then
  echo "== ${#problems[@]} failed, the figures above include them:"
  printf '  %s\n' "${problems[@]}"
  exit 1
fi
