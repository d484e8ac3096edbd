#!/usr/bin/env bash
# Checks the bash completion: each row is the words of a command line (the
# last one being completed) and the completions expected, in a directory
# holding the files a.tq and b.txt and the directory lib.
#
# Usage: completion_test.sh completion/tq.bash
set -u
source "$1"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" && mkdir lib && touch a.tq b.txt

failed=0
check() {
  local want=$1
  shift
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  _tq 2>/dev/null
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd' ')
  if [[ $got != "$want" ]]; then
    echo "FAIL: tq ${*:2} -> [$got], want [$want]"
    failed=1
  fi
}

check '--include=' tq --inc
check '--debug --debug= --debugfile --debugfile= --define=' tq --de
check '-D -E -F -G -H -I -L -P -Q -R -U -W -d -g -i -l -o -s -t' tq -
check 'a.tq b.txt lib' tq ''
check 'a.tq' tq a
check 'lib' tq -I ''
check 'lib' tq --include = ''
check '-Ilib' tq -Il
check 'a.tq' tq -F a
check 'a.tq b.txt lib' tq --debugfile ''
check 'a.tq' tq --debugfile = a
check '' tq -D ''
check '' tq --trace = ''
check '--confine' tq --conf
check '--make-deps= --make-target=' tq --make
check 'a.tq' tq --make-deps = a
check '' tq --make-target = ''
check 'a.tq' tq --call-stats = a
exit $failed
