# --call-stats[=FILE]: one row per macro called, with its calls, total and
# self time, the bytes its expansions produced and the deepest nesting at
# which it ran.  Times vary from run to run: check.awk checks only that they
# are there and ordered (largest self time first, total never below self)
# and prints the rest, which is known exactly.

=== a recursive program: counts, bytes and depths
# fact(3) runs at depth 1; each further fact is called inside the argument
# of the eval that its caller's expansion produced, one level deeper, and
# each decr inside the argument of that fact.
$ sh: tq --call-stats=stats fact.tq > /dev/null && head -1 stats && awk -f check.awk stats | sort
--- file fact.tq
define(`fact', `ifelse($1, 0, 1, `eval($1 * fact(decr($1)))')')dnl
fact(3)
--- file check.awk
# Prints "name calls bytes depth" for each row and the totals, and a line
# for each thing out of order.
NR == 1 { next }
{
  if ($2 !~ /^[0-9]+\.[0-9][0-9][0-9][0-9][0-9][0-9]$/ || $3 !~ /^[0-9]+\.[0-9][0-9][0-9][0-9][0-9][0-9]$/)
    print "bad time in " $0
  if ($6 == "(total)") {
    print "(total)", $1, $4, $5
    if ($1 != calls || $4 != bytes || $5 != depth) print "totals do not add up"
    if ($2 != $3) print "total times differ"
    if ($3 - self > 0.0000011 * rows || self - $3 > 0.0000011 * rows) print "total self time is not the sum"
    next
  }
  print $6, $1, $4, $5
  if (rows > 0 && $3 > last) print "not sorted at " $6
  if ($2 < $3) print "total below self for " $6
  last = $3; rows++; calls += $1; bytes += $4; self += $3
  if ($5 > depth) depth = $5
}
--- stdout
     calls        total         self        bytes  depth  name
(total) 16 244 5
decr 3 3 5
define 1 0 1
dnl 1 0 1
eval 3 3 3
fact 4 168 4
ifelse 4 70 4

=== written to standard error by default, and after tqexit and fatal errors
# At the end the calls still under way are counted as ended: len is open
# when tqexit ends the run inside its argument, and when the input ends in
# the middle of the last call's arguments.
$ sh: for f in exit fatal; do tq --call-stats $f.tq 2>stats >/dev/null; echo "$f: status $?"; awk -f check.awk stats | sort; done
--- file exit.tq
define(`stop', `len(tqexit(3))')stop
--- file fatal.tq
define(`f', `len($1)')f(`x')len(
--- file check.awk
$1 == "calls" || /^tq:/ { next }
{ print $6, $1, $4, $5 }
--- stdout
exit: status 3
(total) 4 14 2
define 1 0 1
len 1 0 1
stop 1 14 1
tqexit 1 0 2
fatal: status 1
(total) 4 7 1
define 1 0 1
f 1 6 1
len 2 1 1

=== names with blanks, control bytes, backslashes or parentheses are escaped
# The word syntax makes such names callable; the rows are sorted by name.
$ sh: tq -W "$(printf '[a-z][a-z ]*\\|q[\\()\177]')" --call-stats in.tq 2>&1 >/dev/null | awk 'NR > 1 { print $6 }' | LC_ALL=C sort
--- file in.tq escaped
define(`my mac', `X')my mac
define(`q\\', `1')define(`q(', `2')define(`q)', `3')define(`q\x7f', `4')q\\ q( q) q\x7f
--- stdout
(total)
define
my\x20mac
q\x28
q\x29
q\x5c
q\x7f

=== a statistics file that cannot be written fails the run
$ tq --call-stats=no/such/stats
--- stdin
x
--- stdout
x
--- stderr
tq: cannot write call statistics to `no/such/stats': No such file or directory
--- status 1
