# --confine: macro text that is not trusted runs no commands, creates and
# opens no files for writing, and reads files only within the current
# directory and the directories of the include path.  The command line stays
# trusted.

=== every builtin that reaches the system is refused; the same text runs without --confine
# sysval shows 127 after a refused command; len shows what mkstemp and
# maketemp expanded to.  ls shows the files each run created.
$ sh: tq --confine ops.tq; echo "status $?"; ls; echo ===; tq ops.tq; echo "status $?"; ls | sed 's/^\(tmp\|old\)....../\1XXXXXX/'
--- file ops.tq
syscmd(`echo ran > ran')sysval
esyscmd(`echo out')sysval
len(mkstemp(`tmpXXXXXX'))
len(maketemp(`oldXXXXXX'))
debugfile(`dbg')
--- stdout
127
127
0
0

status 1
ops.tq
tmp
===
0
out
0
9
9

status 0
dbg
oldXXXXXX
ops.tq
ran
tmp
tmpXXXXXX
--- stderr
tq:ops.tq:1: `syscmd' is disabled by --confine
tq:ops.tq:2: `esyscmd' is disabled by --confine
tq:ops.tq:3: `mkstemp' is disabled by --confine
tq:ops.tq:4: `maketemp' is disabled by --confine
tq:ops.tq:5: `debugfile' is disabled by --confine

=== other names for the same builtins are refused too
$ tq --confine -P
--- stdin
tq_define(`run', tq_defn(`tq_syscmd'))run(`echo ran')tq_sysval
tq_builtin(`esyscmd', `echo ran')tq_sysval
tq_indir(`tq_mkstemp', `tmpXXXXXX')
--- stdout
127
127

--- stderr
tq:stdin:1: `run' is disabled by --confine
tq:stdin:2: `esyscmd' is disabled by --confine
tq:stdin:3: `tq_mkstemp' is disabled by --confine
--- status 1

=== debugfile without a file name still discards and restores debug output
$ tq --confine
--- stdin
define(`x', `X')traceon(`x')debugfile(`')x debugfile x
--- stdout
X  X
--- stderr
tqtrace: -1- x

=== reads stay within the current directory and the include path
# The run's directory is work/; lib/ comes from -I and more/ from TQPATH.
# Links and ".." are followed before the check: a link that stays inside
# is read, one that leads out is refused, and so is a name that climbs out.
$ sh: ln -s ../secret work/up; ln -s "$PWD/secret" work/abs; ln -s here.tq work/alias; ln -s ../secret lib/out; cd work && tq --confine -I ../lib main.tq; echo "status $?"
--- env
TQPATH=../more
--- file secret
secret
--- file lib/inlib.tq
from lib
--- file lib/sub/deep.tq
deep in lib
--- file more/inmore.tq
from TQPATH
--- file work/here.tq
here
--- file work/main.tq
include(`here.tq')include(`alias')include(`./sub/../here.tq')dnl
include(`inlib.tq')include(`../lib/sub/deep.tq')include(`inmore.tq')dnl
undivert(`here.tq')undivert(`inlib.tq')dnl
include(`../secret')dnl
include(`up')dnl
include(`abs')dnl
include(`out')dnl
undivert(`up')dnl
sinclude(`../secret')sinclude(`up')sinclude(`out')dnl
include(`missing')dnl
[end]
--- dir work/sub
--- stdout
here
here
here
from lib
deep in lib
from TQPATH
here
from lib
[end]
status 1
--- stderr
tq:main.tq:4: `../secret' is outside the directories allowed by --confine
tq:main.tq:5: `up' is outside the directories allowed by --confine
tq:main.tq:6: `abs' is outside the directories allowed by --confine
tq:main.tq:7: `out' is outside the directories allowed by --confine
tq:main.tq:8: `up' is outside the directories allowed by --confine
tq:main.tq:10: cannot open `missing': No such file or directory

=== an include directory of / allows every file, one of a longer name only what lies beneath it
# lib2/ starts with the name of lib/ but is not inside it.
$ sh: cd work && tq --confine -I ../lib main.tq; echo "status $?"; tq --confine -I / main.tq; echo "status $?"
--- file lib/in.tq
in lib
--- file lib2/in.tq
in lib2
--- file work/main.tq
include(`../lib/in.tq')include(`../lib2/in.tq')dnl
--- stdout
in lib
status 1
in lib
in lib2
status 0
--- stderr
tq:main.tq:1: `../lib2/in.tq' is outside the directories allowed by --confine

=== with its working directory removed, a confined run reads only from the include directories that exist
$ sh: d=$PWD; mkdir gone && cd gone && rmdir ../gone && printf 'include(`in.tq'"'"')include(`%s/secret'"'"')' "$d" | tq --confine -I "$d/lib" -I nosuch; echo "status $?"
--- file lib/in.tq
in lib
--- file secret
secret
--- stdout
in lib
status 1
--- stderr re
tq:stdin:1: `/.*/secret' is outside the directories allowed by --confine

=== the command line stays trusted
# A file operand outside the directory, a debug file, and a frozen state
# written and read back, all under --confine.
$ sh: mkdir -p work && cd work && tq --confine --debugfile=../trace.log -t greet -F ../state.f ../defs.tq && tq --confine -R ../state.f ../use.tq && cat ../trace.log
--- file defs.tq
define(`greet', `hello $1')greet(`you')
--- file use.tq
greet(`again')
--- stdout
hello you
hello again
tqtrace: -1- greet
