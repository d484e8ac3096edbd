# Diversions too large for memory go to files in a private directory under
# TMPDIR; however the run ends, nothing of it may remain.  "big" is 600000
# bytes, more than the memory all diversions may share.

=== spilled diversions come back whole and in order
$ sh: yes 0123456789 | head -c 600000 > big; yes abc | head -c 700000 > big2; tq in.tq > out; cat big2 big2 big big2 big2 > expected; cmp out expected && echo same
--- file in.tq
divert(3)undivert(`big')divert(1)undivert(`big2')divert(2)undivert(`big2')dnl
divert(1)undivert(`big2')divert(3)undivert(`big2')divert(2)dnl
divert(5)undivert(2)dnl
divert(0)undivert(1)dnl
--- stdout
same
--- check
test -z "$(ls -A "$TMPDIR")"

=== spill files are named after their diversion and move with undivert
$ sh: yes 0123456789 | head -c 600000 > big; tq in.tq > out; cat big big > expected; cmp out expected && echo same
--- file in.tq
divert(1)undivert(`big')divert(3)undivert(`big')dnl
divert(0)syscmd(`cd "$TMPDIR"/tq-* && ls >&2')dnl
divert(7)undivert(3)syscmd(`cd "$TMPDIR"/tq-* && ls >&2')dnl
--- stdout
same
--- stderr
tq-1
tq-3
tq-1
tq-7
--- check
test -z "$(ls -A "$TMPDIR")"

=== small diversions never create the directory
$ tq
--- stdin
divert(1)small divert(0)syscmd(`ls -A "$TMPDIR"')dnl
--- stdout noeol
small 

=== tqexit with spilled diversions leaves nothing behind
$ sh: yes 0123456789 | head -c 600000 > big; exec tq in.tq
--- file in.tq
divert(1)undivert(`big')divert(0)before
tqexit(3)
--- stdout
before
--- status 3
--- check
test -z "$(ls -A "$TMPDIR")"

=== a fatal error with spilled diversions leaves nothing behind
$ sh: yes 0123456789 | head -c 600000 > big; exec tq in.tq
--- file in.tq
divert(1)undivert(`big')divert(0)`unterminated
--- stderr re
tq:in.tq:\d+: ERROR: end of file in string
--- status 1
--- check
test -z "$(ls -A "$TMPDIR")"

=== termination signals remove the directory and kill the run
$ sh: yes 0123456789 | head -c 600000 > big; exec tq in.tq
--- file in.tq
divert(1)undivert(`big')divert(0)syscmd(`kill -TERM $PPID; sleep 5')after
--- status -15
--- check
test -z "$(ls -A "$TMPDIR")"

=== an interrupt removes the directory too
$ sh: yes 0123456789 | head -c 600000 > big; exec tq in.tq
--- file in.tq
divert(1)undivert(`big')divert(0)syscmd(`kill -INT $PPID; sleep 5')after
--- status -2
--- check
test -z "$(ls -A "$TMPDIR")"

=== with --interactive an interrupt is ignored
$ sh: yes 0123456789 | head -c 600000 > big; exec tq -i in.tq | wc -c
--- file in.tq
divert(1)undivert(`big')divert(0)syscmd(`kill -INT $PPID')after
--- stdout
600006
--- check
test -z "$(ls -A "$TMPDIR")"

=== a reader that goes away ends the run and removes the directory
$ sh: yes 0123456789 | head -c 600000 > big; tq in.tq | head -c 5; echo
--- file in.tq
divert(1)undivert(`big')undivert(`big')divert(0)dnl
--- stdout
01234
--- check
test -z "$(ls -A "$TMPDIR")"

=== an unusable TMPDIR is reported when a diversion first spills
$ sh: yes 0123456789 | head -c 600000 > big; exec tq in.tq
--- file in.tq
divert(1)undivert(`big')
--- env
TMPDIR=/proc
--- stderr re
tq: cannot create a temporary directory using template "/proc/tq-XXXXXX": .*
tq:in.tq:1: cannot create temporary file for diversion: .*
--- status 1

=== with standard input closed a spill file still never becomes descriptor 0
$ sh: yes 0123456789 | head -c 600000 > big; tq in.tq <&- | wc -c
--- file in.tq
divert(1)undivert(`big')divert(2)undivert(`big')divert(1)x
syscmd(`if test -e /proc/$PPID/fd/0; then echo taken; else echo free; fi >&2')
--- stdout
1200003
--- stderr
free
--- check
test -z "$(ls -A "$TMPDIR")"
