# Failures of the world around tq: standard streams that are full, closed
# or unreadable, files that cannot be read or vanish while tq works, an
# unusable temporary directory, a debug file that cannot be written.  Runs
# as root must see the same results, so reads are made to fail by means
# that permissions cannot bypass (/proc/self/mem at offset 0, directories).

=== standard output on a full device: block writes fail at once, byte writes at exit
# Each row: the input, what it sends to standard output, and the report.
$ sh: yes 'ab cd' | head -c 200000 > words.tq; { printf '`'; yes q | head -c 40000 | tr -d '\n'; printf "'\n"; } > long.tq; yes 0123456789 | head -c 600000 > big; for f in words long memdiv spilled midrun fatal empty; do echo "== $f"; tq $f.tq 2>&1 >/dev/full; echo "status $?"; done; echo "== words, unbuffered"; tq -i words.tq 2>&1 >/dev/full; echo "status $?"
--- file memdiv.tq
divert(1)undivert(`words.tq')
--- file spilled.tq
divert(1)undivert(`big')
--- file midrun.tq
divert(1)undivert(`big')divert(0)
undivert(1)after
--- file fatal.tq
abc
define(`x', `unterminated
--- file empty.tq
define(`x', `nothing is written')dnl
--- stdout
== words
tq: write error: No space left on device
status 1
== long
tq:long.tq:1: ERROR: copying inserted file: No space left on device
tq: write error
status 1
== memdiv
tq: ERROR: copying inserted file: No space left on device
tq: write error
status 1
== spilled
tq: ERROR: copying inserted file: No space left on device
tq: write error
status 1
== midrun
tq:midrun.tq:2: ERROR: copying inserted file: No space left on device
tq: write error
status 1
== fatal
tq:fatal.tq:2: ERROR: end of file in string
tq: write error
status 1
== empty
status 0
== words, unbuffered
tq: write error
status 1
--- check
test -z "$(ls -A tmp)"

=== standard output on a full device: plain text copied in bulk fails as its words would
# Text between calls goes out in bulk; a refused bulk write is a block write
# when the text holds a word of more than 8 bytes, under either word syntax.
$ sh: yes 'ab cd' | head -c 10000 > short.tq; { yes 'ab cd' | head -c 5000; echo 'a somewhatlongword b'; yes 'ab cd' | head -c 5000; } > long.tq; for f in short long; do for w in '' '-W[a-z]+'; do echo "== $f $w"; tq $w $f.tq 2>&1 >/dev/full; echo "status $?"; done; done
--- stdout
== short 
tq: write error: No space left on device
status 1
== short -W[a-z]+
tq: write error: No space left on device
status 1
== long 
tq:long.tq:1: ERROR: copying inserted file: No space left on device
tq: write error
status 1
== long -W[a-z]+
tq:long.tq:1: ERROR: copying inserted file: No space left on device
tq: write error
status 1

=== a failing standard output after tqexit keeps tqexit's status
$ sh: for v in 5 0; do printf 'text\ntqexit(%s)\n' $v | tq 2>&1 >/dev/full; echo "status $?"; done
--- stdout
tq: write error
status 5
tq: write error
status 1

=== standard output closed: only output that is really written is an error
$ sh: for f in discarded diverted; do echo "== $f"; tq $f.tq 2>&1 >&-; echo "status $?"; done
--- file discarded.tq
divert(-1)text that goes nowhere
divert(2)undivert(2)divert(-1)more
--- file diverted.tq
divert(1)text kept for the end
--- stdout
== discarded
status 0
== diverted
tq: write error: Bad file descriptor
status 1

=== with a standard descriptor closed, files tq opens never take its place
# A spill file, a debug file or the pipe of esyscmd on descriptor 1 or 2
# would receive the output or the diagnostics meant for that descriptor.
$ sh: yes 0123456789 | head -c 600000 > big; for fd in 1 2; do echo "== $fd closed"; rm -f dbg; if [ $fd = 1 ]; then tq --debugfile=dbg -t len in.tq >&- 2>/dev/null; else tq --debugfile=dbg -t len in.tq 2>&- >/dev/null; fi; echo "status $?"; cat fds; cat dbg; done
--- file in.tq
divert(1)undivert(`big')divert(0)len(`abc', `excess')
syscmd(`for n in 1 2; do case $(readlink /proc/$PPID/fd/$n) in */dbg) l="debug file";; */tq-[0-9]*) l="spill file";; *) l=ok;; esac; echo "$n: $l"; done > fds')dnl
esyscmd(`echo piped >> fds')dnl
--- stdout
== 1 closed
status 1
1: ok
2: ok
piped
tqtrace: -1- len
== 2 closed
status 1
1: ok
2: ok
piped
tqtrace: -1- len
--- check
test -z "$(ls -A tmp)"

=== standard error full or closed: diagnostics are lost, the status says so
$ sh: for f in quiet warning; do for e in full closed; do if [ $e = full ]; then tq $f.tq 2>/dev/full; else tq $f.tq 2>&-; fi; echo "$f, $e: status $?"; done; done
--- file quiet.tq
no diagnostics
--- file warning.tq
len(`a', `b')
--- stdout
no diagnostics
quiet, full: status 0
no diagnostics
quiet, closed: status 0
1
warning, full: status 1
1
warning, closed: status 1

=== standard input closed or unreadable
# Without operands tq reads standard input; a failed read is reported when
# the input ends, and the stream's failure once more when it is closed.
$ sh: mkdir d; tq <&-; echo "status $?"; tq - <&-; echo "status $?"; tq < d; echo "status $?"
--- stdout
status 1
status 1
status 1
--- stderr
tq:stdin:1: read error
tq: error closing file: Bad file descriptor
tq:stdin:1: read error
tq: error closing file: Bad file descriptor
tq:stdin:1: read error
tq: error closing file

=== standard input closed or unreadable, named between files and twice
# Each time standard input is named its read is tried again and fails again;
# the files around it are read as usual.
$ sh: mkdir d; tq a.tq - a.tq - <&-; echo "status $?"; tq - a.tq - < d; echo "status $?"
--- file a.tq
a
--- stdout
a
a
status 1
a
status 1
--- stderr
tq:stdin:1: read error
tq:stdin:1: read error
tq: error closing file: Bad file descriptor
tq:stdin:1: read error
tq:stdin:1: read error
tq: error closing file

=== with standard input closed an input file is not handed to commands
# The file opened in place of standard input must be closed for commands,
# or a command reading its standard input would eat the rest of the file.
$ sh: { echo 'syscmd(`if read line 2>/dev/null; then echo "leaked: $line"; else echo closed; fi'"'"')dnl'; yes 'text after the command' | head -n 400; } > in.tq; tq in.tq <&- | uniq -c | sed 's/^ *//'
--- stdout
1 closed
400 text after the command

=== with standard input and error closed, both ends of a command's pipe are moved above the standard descriptors
# The pipe for esyscmd then comes back as descriptors 0 and 2: left there,
# the command's output end would be closed or become its standard error.
$ sh: tq in.tq <&- 2>&-; echo "status $?"
--- file in.tq
[esyscmd(`echo out; echo err >&2')]
--- stdout
[out
]
status 0

=== inputs whose reads fail
# Reading /proc/self/mem at offset 0 fails even for root; a directory opens
# but cannot be read.  The run goes on after each failure but ends with 1,
# except undivert, whose copy failure is fatal.
$ sh: mkdir d; for f in operand include sinclude undivert incdir; do echo "== $f"; tq $f.tq 2>&1; echo "status $?"; done; echo "== directory operand"; tq d 2>&1; echo "status $?"; echo "== failing operand, then a good one"; tq /proc/self/mem operand.tq 2>&1; echo "status $?"
--- file operand.tq
before
--- file include.tq
a include(`/proc/self/mem') b
--- file sinclude.tq
a sinclude(`/proc/self/mem') b
--- file undivert.tq
a undivert(`/proc/self/mem') b
--- file incdir.tq
a include(`d') sinclude(`d') b
--- stdout
== operand
before
status 0
== include
a tq:/proc/self/mem:1: read error
 b
status 1
== sinclude
a tq:/proc/self/mem:1: read error
 b
status 1
== undivert
a tq:undivert.tq:1: error reading inserted file: Input/output error
status 1
== incdir
a tq:incdir.tq:1: cannot open `d': Is a directory
  b
status 1
== directory operand
tq: cannot open `d': Is a directory
status 1
== failing operand, then a good one
tq:/proc/self/mem:1: read error
before
status 1

=== files that vanish or shrink while tq works
# An operand removed by an earlier one cannot be opened; an open file
# survives its removal; a file truncated under tq simply ends early.
$ sh: yes 'abcdefghij' | head -c 100000 > filler; tq first.tq second.tq; echo "status $?"; tq gone.tq; echo "status $?"; { echo 'syscmd(`: > shrink.tq'"'"')dnl'; cat filler; } > shrink.tq; tq shrink.tq > out; echo "status $?"; head -c $(wc -c < out) filler | cmp - out && test -s out && echo prefix
--- file first.tq
first syscmd(`rm second.tq')
--- file second.tq
second
--- file gone.tq
syscmd(`rm gone.tq')still read
--- stdout
first 
status 1
still read
status 0
status 0
prefix
--- stderr
tq: cannot open `second.tq': No such file or directory

=== spill files removed behind tq's back
# An open spill stream keeps its text; a spill file that has to be reopened
# by name, or a new one in a removed directory, cannot be had: the run ends
# with a fatal error and the rest of the directory is still cleaned up.
$ sh: yes 0123456789 | head -c 600000 > big; for f in open reopen newfile; do echo "== $f"; tq $f.tq 2>&1 >out; echo "status $?, $(wc -c < out) bytes out"; ls -A tmp; done
--- file open.tq
divert(1)undivert(`big')divert(0)syscmd(`rm -f $TMPDIR/*/*')dnl
--- file reopen.tq
divert(1)undivert(`big')divert(2)undivert(`big')divert(3)undivert(`big')divert(0)dnl
syscmd(`rm -f $TMPDIR/*/*')dnl
--- file newfile.tq
divert(1)undivert(`big')divert(0)syscmd(`rm -rf $TMPDIR/*')dnl
divert(2)undivert(`big')divert(0)dnl
--- stdout
== open
status 0, 600000 bytes out
== reopen
tq: cannot create temporary file for diversion: No such file or directory
status 1, 0 bytes out
== newfile
tq:newfile.tq:2: cannot create temporary file for diversion: No such file or directory
status 1, 0 bytes out

=== an unusable TMPDIR: missing or not a directory falls back to /tmp
# The spill directory's path is taken from the open spill file while tq runs.
$ sh: yes 0123456789 | head -c 600000 > big; touch plain; for t in "$PWD/missing" "$PWD/plain"; do TMPDIR=$t tq in.tq | wc -c; done; while read d; do case $d in /tmp/tq-*) test -e "$d" && echo "left behind: $d" || echo "removed /tmp/tq-..." ;; *) echo "not under /tmp: $d";; esac; done < where
--- file in.tq
divert(1)undivert(`big')divert(0)syscmd(`readlink /proc/$PPID/fd/* | sed -n "s,/tq-1\$,,p" >> where')dnl
--- stdout
600000
600000
removed /tmp/tq-...
removed /tmp/tq-...

=== a TMPDIR path too long for the spill directory or its files
# With the directory's path of L bytes the template is L+10 bytes and a
# spill file's name L+15: both must stay under the 4096-byte path limit.
$ sh: yes 0123456789 | head -c 600000 > big; for L in 4080 4085 4086; do d=$PWD; while [ $((L - ${#d})) -gt 201 ]; do d=$d/$(printf '%0200d' 0); done; d=$d/$(printf "%0$((L - ${#d} - 1))d" 0); mkdir -p "$d"; echo "== $L"; TMPDIR=$d tq in.tq 2>&1 >out; echo "status $?, $(wc -c < out) bytes out"; test -z "$(ls -A "$d")" && echo clean; done
--- file in.tq
divert(1)undivert(`big')divert(0)dnl
--- stdout
== 4080
status 0, 600000 bytes out
clean
== 4085
tq:in.tq:1: cannot create temporary file for diversion: File name too long
status 1, 0 bytes out
clean
== 4086
tq: cannot find a temporary directory, try setting $TMPDIR: Invalid argument
tq:in.tq:1: cannot create temporary file for diversion: Invalid argument
status 1, 0 bytes out
clean

=== a debug file that cannot be written or opened
# Write errors surface when the file is closed: at the next switch or at the
# end.  A debug file that cannot be opened leaves the previous stream.
$ sh: mkdir d; tq dbg.tq; echo "status $?"; tq -o /dev/full dbg.tq; echo "status $?"; tq --debugfile=/dev/full -t len nothing.tq; echo "status $?"; tq --debugfile=d -t len nothing.tq; echo "status $?"
--- file dbg.tq
traceon(`len')len(abc)
debugfile(`/dev/full')len(de)
debugfile
len(f)
debugfile(`d')len(gh)
--- file nothing.tq
no len here
--- stdout
3
2

1
2
status 1
3
2

1
2
status 1
no len here
status 0
no len here
status 0
--- stderr
tqtrace: -1- len
tq:dbg.tq:3: error writing to debug stream: No space left on device
tqtrace: -1- len
tq:dbg.tq:5: cannot set debug file `d': Is a directory
tqtrace: -1- len
tq:dbg.tq:2: error writing to debug stream: No space left on device
tq:dbg.tq:3: error writing to debug stream: No space left on device
tqtrace: -1- len
tq:dbg.tq:5: cannot set debug file `d': Is a directory
tqtrace: -1- len
tq: cannot set debug file `d': Is a directory

=== running out of descriptors
# The limit leaves room for the input file and the undiverted one, but not
# for the spill file (row 5), or not even for the undiverted file (row 4).
# A sanitizer's leak check at exit needs descriptors of its own: it is off.
$ sh: yes 0123456789 | head -c 600000 > big; for n in 4 5 6; do sh -c "ulimit -n $n; exec tq in.tq" 2>&1 >out; echo "$n: status $?, $(wc -c < out) bytes out"; ls -A tmp; done
--- file in.tq
divert(1)undivert(`big')divert(0)dnl
--- stdout
tq:in.tq:1: cannot undivert `big': Too many open files
4: status 0, 0 bytes out
tq:in.tq:1: cannot create temporary file for diversion: Too many open files
5: status 1, 0 bytes out
6: status 0, 600000 bytes out
--- env
ASAN_OPTIONS=detect_leaks=0
--- timeout 10

=== a run that spills a diversion and then runs a command ends cleanly
# Both register clean-up work for termination signals; nothing of it may
# turn a clean run into a failing one at exit.
$ sh: yes 0123456789 | head -c 600000 > big; tq in.tq | wc -c; tq in.tq > /dev/null; echo "status $?"
--- file in.tq
divert(1)undivert(`big')divert(0)syscmd(`true')dnl
--- stdout
600000
status 0
--- check
test -z "$(ls -A tmp)"
