#!/usr/bin/env bash
# Runs every fuzz target for a while on a scratch copy of its seed corpus.
# Usage: tests/fuzz/run_fuzz.sh BUILD_DIR SECONDS
# A target that finds a crash stops with a non-zero status and leaves the
# input as crash-* in the current directory.
set -euo pipefail
build=$1
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
for target in program frozen regex expression format; do
  bin="$build/${target}_fuzz"
  [ -x "$bin" ] || { echo "missing $bin"; status=1; continue; }
  mkdir -p "$scratch/$target"
  if [ -d "$here/corpus/$target" ]; then cp -r "$here/corpus/$target/." "$scratch/$target/"; fi
  echo "== ${target}_fuzz for ${seconds}s"
  if ! "$bin" "$scratch/$target" -max_total_time="$seconds" -timeout=20 \
       -rss_limit_mb=4096 -max_len=4096 -close_fd_mask=3 -print_final_stats=1 \
       2>"$scratch/$target.log"; then
    tail -n 60 "$scratch/$target.log"
    status=1
  else
    grep -E '^stat::number_of_executed_units|^Done' "$scratch/$target.log" || true
  fi
done
exit $status
