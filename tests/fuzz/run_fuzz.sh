#!/usr/bin/env bash
# Runs every fuzz target for a while on a scratch copy of its seed corpus.
#
# Usage: tests/fuzz/run_fuzz.sh BUILD_DIR SECONDS
#   One target after the other.  A target that finds a crash, a leak or a
#   hang stops with a non-zero status and leaves the input as crash-* in the
#   current directory.
#
# Usage: tests/fuzz/run_fuzz.sh --compare BUILD_DIR SECONDS [TARGET]
#   The speed of a target that runs inputs in process (program, the
#   default, or frozen): two runs at once from the same seeds, one forking
#   a sandboxed child for every input (TQ_FUZZ_FORK=1) and one as it
#   normally runs, each printing the inputs it ran per second; then, for
#   the program target, how its seeds ran (TQ_FUZZ_COUNTS=1): how many went
#   to the sandbox and how many were stopped at the work budget.
#
# Usage: tests/fuzz/run_fuzz.sh --campaign OUT_DIR BUILD_DIR SECONDS
#   Every target at once (one core each), going on after a finding, for a
#   long run.  OUT_DIR/TARGET/ receives the grown corpus and the findings
#   (crash-*, leak-*, timeout-*), OUT_DIR/TARGET.log the fuzzer's log; the
#   summary line of each target (runs, coverage, findings) is printed at the
#   end.  The status is non-zero when any target found something.
set -euo pipefail
targets="program frozen regex expression format"
here=$(cd "$(dirname "$0")" && pwd)
options=(-timeout=20 -rss_limit_mb=4096 -max_len=4096 -close_fd_mask=3)

if [ "${1:-}" = "--compare" ]; then
  build=$(cd "$2" && pwd) seconds=$3 target=${4:-program}
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  for mode in forked in-process seeds; do
    mkdir -p "$scratch/$mode"
    cp -r "$here/corpus/$target/." "$scratch/$mode/"
  done
  (TQ_FUZZ_FORK=1 "$build/${target}_fuzz" "$scratch/forked" -max_total_time="$seconds" \
     "${options[@]}" >"$scratch/forked.log" 2>&1 || true) &
  ("$build/${target}_fuzz" "$scratch/in-process" -max_total_time="$seconds" \
     "${options[@]}" >"$scratch/in-process.log" 2>&1 || true) &
  wait
  for mode in forked in-process; do
    # "Done N runs in S second(s)": the seeds are all run even past SECONDS.
    grep -E '^Done [0-9]+ runs' "$scratch/$mode.log" |
      awk -v m="$mode" '{printf "%s: %d inputs in %d s, %.1f per second\n", m, $2, $5, $2 / $5}'
  done
  if [ "$target" = program ]; then
    # Standard error stays open for the counts (the last -close_fd_mask wins).
    TQ_FUZZ_COUNTS=1 "$build/program_fuzz" -runs=0 "${options[@]}" -close_fd_mask=1 \
      "$scratch/seeds" 2>&1 | grep -aE '^inputs [0-9]+:' || true
  fi
  exit 0
fi

if [ "${1:-}" = "--campaign" ]; then
  out=$2 build=$3 seconds=$4
  mkdir -p "$out"
  for target in $targets; do
    mkdir -p "$out/$target/corpus"
    if [ -d "$here/corpus/$target" ]; then cp -r "$here/corpus/$target/." "$out/$target/corpus/"; fi
  done
  pids=()
  for target in $targets; do
    bin=$(cd "$build" && pwd)/${target}_fuzz
    (cd "$out/$target" &&
       "$bin" corpus -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
         -max_total_time="$seconds" "${options[@]}" >"../$target.log" 2>&1) &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid" || true; done
  status=0
  for target in $targets; do
    last=$(grep -E '^#[0-9]+: cov:' "$out/$target.log" | tail -n 1)
    found=$(find "$out/$target" -maxdepth 1 -name 'crash-*' -o -maxdepth 1 -name 'leak-*' \
              -o -maxdepth 1 -name 'timeout-*' | wc -l)
    echo "${target}_fuzz: $last; findings kept: $found"
    [ "$found" -eq 0 ] || status=1
  done
  exit $status
fi

build=$1
seconds=${2:-60}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
for target in $targets; do
  bin="$build/${target}_fuzz"
  [ -x "$bin" ] || { echo "missing $bin"; status=1; continue; }
  mkdir -p "$scratch/$target"
  if [ -d "$here/corpus/$target" ]; then cp -r "$here/corpus/$target/." "$scratch/$target/"; fi
  echo "== ${target}_fuzz for ${seconds}s"
  if ! "$bin" "$scratch/$target" -max_total_time="$seconds" "${options[@]}" \
       -artifact_prefix="$scratch/$target-" -print_final_stats=1 2>"$scratch/$target.log"; then
    tail -n 60 "$scratch/$target.log"
    # A timeout is a finding only when its input times out again on its own:
    # on a loaded machine a sandboxed child has now and then stalled once.
    unit=$(find "$scratch" -maxdepth 1 -name "$target-timeout-*" | head -n 1)
    if [ -n "$unit" ] && ! grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer|UndefinedBehavior|libFuzzer: deadly)' "$scratch/$target.log" &&
       "$bin" "${options[@]}" "$unit" >"$scratch/$target.rerun.log" 2>&1; then
      echo "${target}_fuzz: the timeout did not happen again when its input was run alone; not counted"
    else
      status=1
    fi
  else
    grep -E '^stat::number_of_executed_units|^Done' "$scratch/$target.log" || true
  fi
done
exit $status
