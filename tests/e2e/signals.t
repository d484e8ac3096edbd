# Termination signals arriving while diversions are spilled to files and
# while shell commands run.  tq is made to wait at a known point (opening
# or reading a fifo, or a command that waits for one) and the signal is
# sent only once the other end of the fifo has been opened, so the cases
# do not depend on timing.  In the shell, a process killed by signal N
# shows the status 128+N.

=== every termination signal removes the spill files and kills the run by that signal
# All signals whose default action ends the process; some by number: 16 is
# SIGSTKFLT, 35 SIGRTMIN+1 with any C library, 64 SIGRTMAX.  Core dumps are
# turned off for the ones that would leave one.
$ sh: ulimit -c 0; mkfifo fifo; yes 0123456789 | head -c 600000 > big; for s in TERM INT HUP PIPE XCPU XFSZ QUIT USR1 USR2 ALRM VTALRM PROF TRAP SYS IO 16 PWR 35 64; do sh -c '( exec 3>fifo; kill -s '$s' $$ ) >/dev/null 2>&1 & exec tq in.tq fifo 2>>err' 2>/dev/null; st=$?; left=$(ls -A tmp); echo "$s $st ${left:-clean}"; done; cat err
--- file in.tq
divert(1)undivert(`big')divert(0)dnl
--- stdout
TERM 143 clean
INT 130 clean
HUP 129 clean
PIPE 141 clean
XCPU 152 clean
XFSZ 153 clean
QUIT 131 clean
USR1 138 clean
USR2 140 clean
ALRM 142 clean
VTALRM 154 clean
PROF 155 clean
TRAP 133 clean
SYS 159 clean
IO 157 clean
16 144 clean
PWR 158 clean
35 163 clean
64 192 clean
--- timeout 30

=== a signal during a command hangs up the command and removes the spill files
$ sh: mkfifo fifo; yes 0123456789 | head -c 600000 > big; for b in syscmd esyscmd; do sed "s/BUILTIN/$b/" template > in.tq; for s in TERM INT HUP PIPE; do rm -f hup; sh -c '( exec 3<fifo; kill -s '$s' $$ ) >/dev/null 2>&1 & exec tq in.tq 2>>err' 2>/dev/null; st=$?; i=0; while [ ! -f hup ] && [ $i -lt 40 ]; do sleep 0.05; i=$((i+1)); done; left=$(ls -A tmp); echo "$b $s $st $(cat hup 2>/dev/null || echo no-hangup) ${left:-clean}"; done; done; cat err
--- file template
divert(1)undivert(`big')divert(0)dnl
BUILTIN(`trap "kill \$! 2>/dev/null; echo hung-up > hup; exit 0" HUP; sleep 5 >/dev/null 2>&1 & exec 4>fifo; wait')dnl
not reached
--- stdout
syscmd TERM 143 hung-up clean
syscmd INT 130 hung-up clean
syscmd HUP 129 hung-up clean
syscmd PIPE 141 hung-up clean
esyscmd TERM 143 hung-up clean
esyscmd INT 130 hung-up clean
esyscmd HUP 129 hung-up clean
esyscmd PIPE 141 hung-up clean
--- timeout 20

=== with --interactive an interrupt while waiting for input changes nothing
$ sh: mkfifo fifo; yes 0123456789 | head -c 600000 > big; ( exec 3>fifo; kill -s INT $$; echo "after the interrupt" >&3 ) >/dev/null 2>&1 & exec tq -i in.tq fifo > out; 
--- file in.tq
divert(1)undivert(`big')divert(0)before
--- check
test "$(head -n 2 out)" = "before
after the interrupt" && test "$(wc -c < out)" = 600027 && test -z "$(ls -A tmp)"

=== with --interactive a termination signal still cleans up
$ sh: mkfifo fifo; yes 0123456789 | head -c 600000 > big; ( exec 3>fifo; kill -s TERM $$ ) >/dev/null 2>&1 & exec tq -i in.tq fifo
--- file in.tq
divert(1)undivert(`big')divert(0)dnl
--- status -15
--- check
test -z "$(ls -A tmp)"

=== commands start with the signal state tq was given, not its temporary blocking
# Without -i a command can kill itself with any of these signals (sysval is
# the signal times 256); with -i only the interrupt stays ignored.
$ sh: tq in.tq; echo ---; tq -i in.tq
--- file in.tq
syscmd(`kill -s INT $$; echo survived INT')sysval
syscmd(`kill -s TERM $$; echo survived TERM')sysval
syscmd(`kill -s HUP $$; echo survived HUP')sysval
syscmd(`kill -s PIPE $$; echo survived PIPE')sysval
syscmd(`kill -s USR1 $$; echo survived USR1')sysval
--- stdout
512
3840
256
3328
2560
---
survived INT
0
3840
256
3328
2560

=== a reader that goes away kills the run by SIGPIPE and leaves no spill files
$ sh: yes 0123456789 | head -c 600000 > big; (tq in.tq; echo $? > status) | head -c 5; echo; cat status
--- file in.tq
divert(1)undivert(`big')undivert(`big')divert(0)dnl
--- stdout
01234
141
--- check
test -z "$(ls -A tmp)"

=== with SIGPIPE ignored a reader that goes away is a write failure
$ sh: yes 0123456789 | head -c 600000 > big; (trap '' PIPE; tq in.tq 2>err; echo $? > status) | head -c 5; echo; cat status err
--- file in.tq
divert(1)undivert(`big')undivert(`big')divert(0)dnl
--- stdout
01234
1
tq: ERROR: copying inserted file: Broken pipe
tq: write error
--- check
test -z "$(ls -A tmp)"

=== a spill file that outgrows the file-size limit kills the run by SIGXFSZ
$ sh: yes 0123456789 | head -c 600000 > big; ulimit -f 200; sh -c 'exec tq in.tq 2>err' 2>/dev/null; echo "status $?"; cat err
--- file in.tq
divert(1)undivert(`big')divert(0)not reached
--- stdout
status 153
--- check
test -z "$(ls -A tmp)"

=== an endless loop stopped by the CPU limit removes its spill files
$ sh: yes 0123456789 | head -c 600000 > big; ulimit -S -t 1; sh -c 'exec tq in.tq 2>err' 2>/dev/null; echo "status $?"; cat err
--- file in.tq
divert(1)undivert(`big')divert(-1)
define(`loop', `loop()')loop
--- stdout
status 152
--- check
test -z "$(ls -A tmp)"
--- timeout 10
