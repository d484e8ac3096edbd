# syscmd, esyscmd, sysval, mkstemp and maketemp.

=== sysval shows exit codes, signals times 256, and 0 when nothing ran
$ tq
--- stdin
sysval syscmd(`exit 3')sysval syscmd(`exit 255')sysval
syscmd(`kill -9 $$')sysval syscmd(`')sysval syscmd(`exit 1')syscmd sysval
syscmd(`exit 2')syscmd()sysval sysval(`ignored')
--- stdout
0 3 255
2304 0 syscmd 1
0 0
--- stderr

=== syscmd with too many arguments runs only the first
$ tq
--- stdin
syscmd(`echo one', `echo two')sysval
--- stdout
one
0
--- stderr
tq:stdin:1: Warning: excess arguments to builtin `syscmd' ignored

=== a command the shell cannot find
$ tq
--- stdin
syscmd(`no-such-command-here')sysval
esyscmd(`no-such-command-here')sysval
--- stdout
127
127
--- stderr re
[^\n]*no-such-command-here[^\n]*\ntq: syscmd subprocess failed\n[^\n]*no-such-command-here[^\n]*

=== a command beginning with a dash reaches the shell as a command
$ sh: chmod +x ./-n; PATH=.:$PATH tq in.tq
--- file -n
echo dash-command
--- file in.tq
syscmd(`-n')sysval
--- stdout
dash-command
0

=== output before syscmd comes first, through a pipe and into a file
$ sh: tq in.tq | cat; tq in.tq > out; cat out
--- file in.tq
before
divert(1)held
divert(0)syscmd(`echo from the shell')after
--- stdout
before
from the shell
after
held
before
from the shell
after
held

=== syscmd's command reads the input tq has not consumed
$ sh: tq - < in.tq
--- file in.tq
syscmd(`read line; echo "shell read [$line]"')
this line is tq's again
--- stdout
shell read []
this line is tq's again

=== esyscmd expands to the command's output, rescanned
$ tq
--- stdin
[esyscmd(`printf abc')]
[esyscmd(`echo hi; exit 5')]sysval
define(`x', `X')esyscmd(`echo x')
esyscmd(`kill -TERM $$')sysval esyscmd(`')sysval
--- stdout
[abc]
[hi
]5
X

3840 0

=== esyscmd collects output of any size before waiting
$ sh: tq in.tq | wc -c
--- file in.tq
esyscmd(`head -c 30000000 /dev/zero | tr "\0" a; echo')sysval
--- stdout re
\s*30000003

=== mkstemp creates an owner-only file and expands to its quoted name
$ tq
--- stdin
mkstemp(`dnl.')
changequote([,])mkstemp([sub/dnl.XXXXXXXX])
--- dir sub
--- stdout re
dnl\.[A-Za-z0-9]{6}\nsub/dnl\.XX[A-Za-z0-9]{6}
--- check
set -- dnl.?????? sub/dnl.XX??????
[ -f "$1" ] && [ -f "$2" ] && [ ! -s "$1" ]
[ "$(stat -c %a "$1")" = 600 ]

=== mkstemp completes the template to six X's
$ tq
--- stdin
mkstemp(`a')
mkstemp(`bXX')
mkstemp(`cXXXXXXX')
mkstemp(`XX')
--- stdout re
a[A-Za-z0-9]{6}\nb[A-Za-z0-9]{6}\ncX[A-Za-z0-9]{6}\n[A-Za-z0-9]{6}

=== mkstemp failure warns with status 0 and expands to nothing
$ sh: tq in.tq; echo "status $?"; tq -E -E in.tq; echo "status $?"
--- file in.tq
[mkstemp(`/nonexistent/fooXXXXXX')] [maketemp(`/nonexistent/x')]
--- stdout
[] []
status 0
[] []
status 1
--- stderr
tq:in.tq:1: mkstemp: cannot create tempfile `/nonexistent/fooXXXXXX': No such file or directory
tq:in.tq:1: maketemp: cannot create tempfile `/nonexistent/x': No such file or directory
tq:in.tq:1: mkstemp: cannot create tempfile `/nonexistent/fooXXXXXX': No such file or directory
tq:in.tq:1: maketemp: cannot create tempfile `/nonexistent/x': No such file or directory

=== maketemp under --traditional puts the process id in place of the X's
$ sh: echo $$ > pid; exec tq -G in.tq > out
--- file in.tq
maketemp(`fooXXXXXX')
maketemp(`fooXX')
maketemp(`XXXX')
maketemp(`abc')
maketemp(`X')
maketemp(`aXXXXXXXXXXXXXXXXXXX')
--- stderr
tq:in.tq:1: recommend using mkstemp instead
tq:in.tq:2: recommend using mkstemp instead
tq:in.tq:3: recommend using mkstemp instead
tq:in.tq:4: recommend using mkstemp instead
tq:in.tq:5: recommend using mkstemp instead
tq:in.tq:6: recommend using mkstemp instead
--- check
p=$(cat pid)
two=$(printf %s "$p" | tail -c 2)
three=$(printf %s "$p" | tail -c 3)
printf 'foo%06d\nfoo%s\nX%s\nabc\nX\na%019d\n' "$p" "$two" "$three" "$p" > want
cmp want out && [ -z "$(ls | grep -v -e pid -e out -e want -e in.tq -e tmp)" ]

=== maketemp without --traditional is mkstemp
$ tq
--- stdin
maketemp(`fooXX')
--- stdout re
foo[A-Za-z0-9]{6}
--- check
ls foo?????? >/dev/null

=== SIGTERM while a command runs: children hung up, spill files removed
$ tq in.tq
--- file in.tq
divert(1)esyscmd(`head -c 700000 /dev/zero | tr "\0" a')divert(0)dnl
syscmd(`ls -A tmp > during; trap "echo hung up > hup; exit" HUP; kill -TERM $PPID; sleep 10 & wait')
--- status -15
--- check
for i in 1 2 3 4 5 6 7 8 9 10; do [ -f hup ] && break; sleep 0.2; done
[ -f hup ] && [ -s during ] && [ -z "$(ls -A tmp)" ]
