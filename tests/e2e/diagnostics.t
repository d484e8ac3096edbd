# Diagnostics, the run status and the exit status.

=== a warning points at the line where the macro name was read
$ tq w.tq
--- file w.tq
a

incr(1,
2)
after
--- stdout
a

2
after
--- stderr
tq:w.tq:3: Warning: excess arguments to builtin `incr' ignored

=== -E once: the run finishes but fails
$ tq -E w.tq
--- file w.tq
incr(1, 2)
after
--- stdout
2
after
--- stderr
tq:w.tq:1: Warning: excess arguments to builtin `incr' ignored
--- status 1

=== -E twice: the first warning ends the run
$ tq -E --fatal-warnings w.tq
--- file w.tq
before
incr(1, 2)
after
--- stdout
before
--- stderr
tq:w.tq:2: Warning: excess arguments to builtin `incr' ignored
--- status 1

=== -Q drops the argument-count warnings, so -E has nothing to count
$ sh: tq -Q w.tq; echo "status $?"; tq -Q -E w.tq; echo "status $?"
--- file w.tq
incr(1, 2) ifdef(`x') done
--- stdout
2  done
status 0
2  done
status 0

=== -Q leaves other warnings alone
$ tq -Q -E
--- stdin
indir(`nosuch')
--- stdout

--- stderr
tq:stdin:1: undefined macro `nosuch'
--- status 1

=== a warning while -D options are applied has no location
$ tq --warn-macro-sequence -Dfoo=$12 -Dbar
--- stdin
[foo]
--- stdout
[]
--- stderr
tq: Warning: definition of `foo' contains sequence `$12'

=== output written before a warning comes before it
$ sh: tq w.tq 2>&1
--- file w.tq
before
incr(1, 2)after
--- stdout
before
tq:w.tq:2: Warning: excess arguments to builtin `incr' ignored
2after

=== a fatal error ends the run at once with status 1
$ tq
--- stdin
x`abc
--- stdout noeol
x
--- stderr
tq:stdin:1: ERROR: end of file in string
--- status 1

=== tqexit: its value, or the run status when it is 0
$ sh: echo 'tqexit(7)' | tq; echo "status $?"; echo 'include(nosuch)tqexit(0)' | tq 2>/dev/null; echo "status $?"; echo 'tqexit(0)' | tq -E; echo "status $?"
--- stdout
status 7
status 1
status 0

=== writing to a full device is reported at exit
$ sh: echo text | tq >/dev/full
--- stderr re
tq: write error(: No space left on device)?
--- status 1

=== a closed standard output is not an error when nothing was written
$ sh: tq in.tq >&-
--- file in.tq
define(`x', `y')dnl
--- stdout

=== a closed standard output is an error once output is written
$ sh: tq in.tq >&-
--- file in.tq
text
--- stderr
tq: write error: Bad file descriptor
--- status 1

=== a seekable standard input is left just after what was read
$ sh: (tq; echo "[rest:]"; cat) < in.txt
--- file in.txt
a
tqexit
unread
--- stdout
a
[rest:]

unread

=== unbounded recursion ends with the stack-overflow message
$ tq
--- stdin
define(`f', `f(f($1))')f(1)
--- stderr
tq: stack overflow
--- status 1
--- timeout 60

=== with a nesting limit the same recursion stops at the limit
$ tq -L 100
--- stdin
define(`f', `f(f($1))')f(1)
--- stderr
tq:stdin:1: recursion limit of 100 exceeded, use -L<N> to change it
--- status 1

=== a failing standard error fails the run silently
$ sh: echo 'incr(1, 2)' | tq 2>/dev/full
--- stdout
2
--- status 1

=== a fatal signal names the program as invoked and ends with status 2
$ tq
--- stdin
syscmd(`kill -SEGV $PPID')syscmd(`kill -ABRT $PPID')
--- stderr
tq: internal error detected; please report this bug to <bug-tq@zub-project.org>: Segmentation fault
--- status 2

=== spilled diversions do not outlive a crash or a stack overflow
$ sh: head -c 600000 /dev/zero | tr '\0' x > big.txt; tq crash.tq; echo "status $?"; ls -A tmp; tq deep.tq; echo "status $?"; ls -A tmp
--- file crash.tq
divert(1)include(`big.txt')divert(0)syscmd(`ls $TMPDIR | wc -l')syscmd(`kill -SEGV $PPID')
--- file deep.tq
divert(1)include(`big.txt')divert(0)syscmd(`ls $TMPDIR | wc -l')define(`f', `f(f($1))')f(1)
--- stdout
1
status 2
1
status 1
--- stderr
tq: internal error detected; please report this bug to <bug-tq@zub-project.org>: Segmentation fault
tq: stack overflow
