# debugmode, debugfile, the debug stream and debug lines.

=== debugmode sets, adds and removes flags
$ tq
--- stdin
define(`x', `X')traceon(`x')dnl
x(1)
debugmode(`ae')x(1)
debugmode(`+q')x(1)
debugmode(`-a')x(1)
debugmode(`')x(1)
debugmode(`-')x(1)
debugmode(`+')x(1)
debugmode x(1)
debugmode(`ae')debugmode(`Z')x(1)
debugmode(`-Z')debugmode(`+aZ')x(1)
debugmode(`a', `b')x(1)
--- stdout
X
X
X
X
X
X
X
 X
X
X
X
--- stderr
tqtrace: -1- x
tqtrace: -1- x(1) -> X
tqtrace: -1- x(`1') -> `X'
tqtrace: -1- x -> `X'
tqtrace: -1- x(`1') -> `X'
tqtrace: -1- x
tqtrace: -1- x(`1') -> `X'
tqtrace: -1- x
tq:stdin:10: Debugmode: bad debug flags: `Z'
tqtrace: -1- x(1) -> X
tq:stdin:11: Debugmode: bad debug flags: `-Z'
tq:stdin:11: Debugmode: bad debug flags: `+aZ'
tqtrace: -1- x(1) -> X
tq:stdin:12: Warning: excess arguments to builtin `debugmode' ignored
tqtrace: -1- x(1)

=== debugmode(V) turns on every flag, tracing every call
$ tq
--- stdin
debugmode(`V')len(`ab')debugmode
--- stdout
2
--- stderr
tqtrace:stdin:1: -1- id 2: len ...
tqtrace:stdin:1: -1- id 2: len(`ab') -> ???
tqtrace:stdin:1: -1- id 2: len(...) -> `2'
tqtrace:stdin:1: -1- id 3: debugmode ...
tqtrace:stdin:1: -1- id 3: debugmode -> ???

--- status 0

=== debugfile appends, discards, and returns to standard error
$ tq
--- file out.log
old
--- stdin
traceon(`len')debugfile(`out.log')len(a)debugfile(`')len(bb)debugfile len(ccc)
--- stdout
12 3
--- stderr
tqtrace: -1- len
--- check
printf 'old\ntqtrace: -1- len\n' | cmp - out.log

=== discarded debug output drops the input messages too
$ tq -di
--- file inc.tq
x
--- stdin noeol
debugfile(`')include(`inc.tq')debugfile
include(`inc.tq')
--- stdout
x

x
--- stderr
tqdebug: input read from stdin
tqdebug: input read from inc.tq
tqdebug: input reverted to stdin, line 2
tqdebug: input exhausted

=== debugfile that cannot be opened keeps the previous stream
$ tq
--- stdin
traceon(`len')debugfile(`nodir/x.log')len(a)
debugfile(`a.log')debugfile(`nodir/x.log')len(b)
--- stdout
1
1
--- stderr
tq:stdin:1: cannot set debug file `nodir/x.log': No such file or directory
tqtrace: -1- len
tq:stdin:2: cannot set debug file `nodir/x.log': No such file or directory
--- check
test "$(cat a.log)" = "tqtrace: -1- len"

=== debugfile with excess arguments still switches
$ tq
--- stdin
debugfile(`d.log', `x')traceon(`len')len(a)
--- stdout
1
--- stderr
tq:stdin:1: Warning: excess arguments to builtin `debugfile' ignored
--- check
test "$(cat d.log)" = "tqtrace: -1- len"

=== a debug file that is standard output shares its buffer
$ sh: tq > out.txt
--- stdin
traceon(`len')debugfile(`out.txt')a
len(x)b
debugfile(`')len(y)c
--- check
printf 'a\ntqtrace: -1- len\n1b\n1c\n' | cmp - out.txt

=== standard error in the same file as standard output keeps the order
$ sh: tq > out.txt 2>&1
--- stdin
traceon(`len')a
len(x)b
--- check
printf 'a\ntqtrace: -1- len\n1b\n' | cmp - out.txt

=== the debug file is closed again when it names standard output's file
$ sh: tq > out.txt
--- stdin
debugfile(`out.txt')debugfile(`out.txt')debugfile(`out.txt')traceon(`len')len(x)
--- check
printf 'tqtrace: -1- len\n1\n' | cmp - out.txt

=== debug lines show the file and line per flags f and l
$ tq a.tq
--- file a.tq
debugmode(`i')include(`b.tq')dnl
debugmode(`if')include(`b.tq')dnl
debugmode(`ifl')include(`b.tq')dnl
--- file b.tq
B
--- stdout
B
B
B
--- stderr
tqdebug: input read from b.tq
tqdebug: input reverted to a.tq, line 1
tqdebug:a.tq: input read from b.tq
tqdebug:b.tq: input reverted to a.tq, line 2
tqdebug:a.tq:3: input read from b.tq
tqdebug:b.tq:2: input reverted to a.tq, line 3
tqdebug:a.tq:4: input exhausted
