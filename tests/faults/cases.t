# Cases for the fault-injection run (run_faults.py) where the end-to-end
# suite needs a shell line: spilled diversions, frozen files, and deaths by
# a signal with a spill file to remove, files replaced at the end.  Same
# format as tests/e2e/*.t.

=== diversions larger than memory spill to files and come back in order
$ tq in.tq
--- file in.tq
define(`t', `0123456789
')define(`dbl', `$1$1')define(`big', `dbl(dbl(dbl(dbl(dbl(dbl(dbl(dbl(dbl(dbl(dbl(dbl(dbl(dbl(dbl(t)))))))))))))))')dnl
divert(2)big`'divert(1)big`'divert(3)undivert(2)divert(0)dnl
first
undivert(1)dnl
--- stdout re noeol
first
(0123456789
){65536}

=== a reloaded state frozen over an existing file
$ tq -R base.frz -F state.frz in.tq
--- file base.frz
# frozen by hand
V1
Q1,1
[]
F6,6
definedefine
F6,6
divertdivert
T4,6
basegot $1
D1,11
saved text

D0,0

# End of frozen state file
--- file state.frz
the old state
--- file in.tq
define([more], [base([x]) done])more
divert(2)two
--- stdout
got x done
--- check
grep -q "^T4,6" state.frz && grep -q '^two' state.frz

=== a crash while a diversion is spilled leaves no spill file behind
$ tq in.tq
--- file in.tq
define(`t', `0123456789
')define(`dbl', `$1$1')define(`big', `dbl(dbl(dbl(dbl(dbl(dbl(dbl(dbl(dbl(dbl(dbl(dbl(dbl(dbl(dbl(t)))))))))))))))')dnl
divert(1)big`'divert(2)big`'divert(0)syscmd(`find "$TMPDIR" -type f | wc -l; kill -SEGV $PPID')
--- stdout
1
--- stderr
tq: internal error detected; please report this bug to <bug-tq@zub-project.org>: Segmentation fault
--- status 2
--- check
test -z "$(ls -A tmp)"

=== a termination signal while a diversion is spilled removes the spill file
$ tq in.tq
--- file in.tq
define(`t', `0123456789
')define(`dbl', `$1$1')define(`big', `dbl(dbl(dbl(dbl(dbl(dbl(dbl(dbl(dbl(dbl(dbl(dbl(dbl(dbl(dbl(t)))))))))))))))')dnl
divert(1)big`'divert(2)big`'divert(0)syscmd(`find "$TMPDIR" -type f | wc -l; kill -TERM $PPID')
--- stdout
1
--- status -15
--- check
test -z "$(ls -A tmp)"

=== a dependency file and call statistics written over existing files
$ tq --make-deps=out.d --call-stats=stats in.tq
--- file in.tq
include(`part.tq')done
--- file part.tq
part
--- file out.d
old: rule
--- file stats
old statistics
--- stdout
part
done
--- check
test "$(cat out.d)" = "out: in.tq part.tq
in.tq:
part.tq:" && grep -q ' include$' stats
