#!/usr/bin/env bash
# Cost of eval next to an ordinary macro call, and how it scales with the
# length of the expression.  Usage: TQ_BIN=path/to/tq bench/eval_bench.sh
set -euo pipefail
tq=${TQ_BIN:-build/tq}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Best of three wall-clock runs, in seconds.
best_of_three() {
  local best="" t0 t1 t
  for _ in 1 2 3; do
    t0=$(date +%s%N)
    "$tq" "$@" >/dev/null
    t1=$(date +%s%N)
    t=$(( (t1 - t0) / 1000 ))
    if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; fi
  done
  awk -v us="$best" 'BEGIN { printf "%.3f", us / 1e6 }'
}

calls=100000
awk -v n=$calls 'BEGIN { for (i = 0; i < n; i++) print "eval(`1+2'"'"')" }' >"$work/eval.tq"
awk -v n=$calls 'BEGIN {
  print "define(`add'"'"', `$1$2'"'"')dnl"
  for (i = 0; i < n; i++) print "add(`1'"'"', `2'"'"')" }' >"$work/macro.tq"
t_eval=$(best_of_three "$work/eval.tq")
t_macro=$(best_of_three "$work/macro.tq")
echo "$calls calls of eval(\`1+2'):              $t_eval s"
echo "$calls calls of a two-argument macro:     $t_macro s"

# The same number of terms in total, in expressions of different lengths:
# with linear evaluation the times stay close.
terms_total=1000000
for terms in 100 1000 10000; do
  awk -v n=$((terms_total / terms)) -v t=$terms 'BEGIN {
    e = "1"; for (i = 1; i < t; i++) e = e (i % 3 ? "+" : "*") (i % 7 + 1)
    for (i = 0; i < n; i++) print "eval(`" e "'"'"')" }' >"$work/terms.tq"
  echo "$((terms_total / terms)) evals of $terms terms:   $(best_of_three "$work/terms.tq") s"
done

# One expression nested 100000 parentheses deep.
awk 'BEGIN { d = 100000; s = ""
  for (i = 0; i < d; i++) s = s "("
  s = s "1"
  for (i = 0; i < d; i++) s = s ")"
  print "eval(`" s "'"'"')" }' >"$work/nested.tq"
echo "one eval nested 100000 deep:  $(best_of_three "$work/nested.tq") s"
