# The command line: option table and parser conventions, the order in which
# options and files are processed, help and version texts.

=== help text
$ tq --help
--- stdin
not read
--- stdout
Usage: tq [OPTION]... [FILE]...
Process macros in FILEs.  If no FILE or if FILE is `-', standard input
is read.

Mandatory or optional arguments to long options are mandatory or optional
for short options too.

Operation modes:
      --help                   display this help and exit
      --version                output version information and exit
      --confine                disable commands and temp files, confine reads
  -E, --fatal-warnings         once: warnings become errors, twice: stop
                                 execution at first error
  -i, --interactive            unbuffer output, ignore interrupts
  -P, --prefix-builtins        force a `tq_' prefix to all builtins
  -Q, --quiet, --silent        suppress some warnings for builtins
      --warn-macro-sequence[=REGEXP]
                               warn if macro definition matches REGEXP,
                                 default \$\({[^}]*}\|[0-9][0-9]+\)
  -W, --word-regexp=REGEXP     use REGEXP for macro name syntax

Preprocessor features:
  -D, --define=NAME[=VALUE]    define NAME as having VALUE, or empty
  -I, --include=DIRECTORY      append DIRECTORY to include path
      --make-deps=FILE         write the files read as a make rule to FILE
      --make-target=NAME       target of that rule (default FILE without .d)
  -s, --synclines              generate `#line NUM "FILE"' lines
  -U, --undefine=NAME          undefine NAME

Limits control:
  -g, --zub                    override -G to re-enable ZUB extensions
  -G, --traditional            suppress all ZUB extensions
  -H, --hashsize=PRIME         set symbol lookup hash table size [65537]
  -L, --nesting-limit=NUMBER   change nesting limit, 0 for unlimited [0]

Frozen state files:
  -F, --freeze-state=FILE      produce a frozen state on FILE at end
  -R, --reload-state=FILE      reload a frozen state from FILE at start

Debugging:
  -d, --debug[=FLAGS]          set debug level (no FLAGS implies `aeq')
      --debugfile[=FILE]       redirect debug and trace output to FILE
                                 (default stderr, discard if empty string)
  -l, --arglength=NUM          restrict macro tracing size
  -t, --trace=NAME             trace NAME when it is defined
      --call-stats[=FILE]      write per-macro call statistics (default stderr)

FLAGS is any of:
  a   show actual arguments
  c   show before collect, after collect and after call
  e   show expansion
  f   say current input file name
  i   show changes in input files
  l   say current input line number
  p   show results of path searches
  q   quote values as necessary, with a or e flag
  t   trace for all macro calls, not only traceon'ed
  x   add a unique macro call id, useful with c flag
  V   shorthand for all of the above flags

If defined, the environment variable `TQPATH' is a colon-separated list
of directories included after any specified by `-I'.

Exit status is 0 for success, 1 for failure, 63 for frozen file version
mismatch, or whatever value was passed to the tqexit macro.

Report bugs to: bug-tq@zub-project.org
ZUB TQ home page: <https://www.zub-project.org/software/tq/>
General help using ZUB software: <https://www.zub-project.org/gethelp/>

=== help shows the nesting limit in force when it is reached
$ tq -L 7 --help -L 9 nofile
--- stdout re
(?s).*  -L, --nesting-limit=NUMBER   change nesting limit, 0 for unlimited \[7\]\n.*

=== help before -L shows the start-up nesting limit
$ tq --help -L 7
--- stdout re
(?s).*  -H, --hashsize=PRIME         set symbol lookup hash table size \[65537\]\n  -L, --nesting-limit=NUMBER   change nesting limit, 0 for unlimited \[0\]\n.*

=== -H does not change the table size the help shows
$ tq -H 11 --help
--- stdout re
(?s).*hash table size \[65537\]\n.*

=== the version text, and --help after it is never reached
$ tq --version --help
--- stdout
tq (ZUB TQ) 1.0.0
Copyright (C) 2026 The ZUB Project.
License MIT: <https://opensource.org/licenses/MIT>.
This is free software: you are free to change and redistribute it.
There is NO WARRANTY, to the extent permitted by law.

Written by the ZUB TQ developers.

=== the hint names the program as invoked
$ sh: "$TQ" -q
--- stderr re
\S*tq: invalid option -- 'q'\nTry `\S*tq --help' for more information\.
--- status 1

=== a libtool wrapper name: parser messages use the word as typed, the rest the bare name
$ sh: mkdir -p w/.libs && cp "$TQ" w/.libs/lt-tq && w/.libs/lt-tq nofile; w/.libs/lt-tq -q
--- stderr
tq: cannot open `nofile': No such file or directory
w/.libs/lt-tq: invalid option -- 'q'
Try `tq --help' for more information.
--- status 1

=== bad command lines: one parser message, the hint, status 1, no input read
# Each row of the table is a command line; standard input would fail the
# run if it were read: it includes a file that does not exist.
$ sh: while read -r args; do echo "[$args]"; tq $args <notes 2>&1; echo "status $?"; done <cases
--- file notes
include(`no such file')
--- file cases
--deb
--d
-q
-D
--quiet=1
--qu=1
--frozen
--reload-state
-Dx=1 -:
- -Q;
--help=x
--version=1
--- stdout
[--deb]
tq: option '--deb' is ambiguous; possibilities: '--debug' '--debugfile'
Try `tq --help' for more information.
status 1
[--d]
tq: option '--d' is ambiguous; possibilities: '--debug' '--define' '--debugfile' '--diversions'
Try `tq --help' for more information.
status 1
[-q]
tq: invalid option -- 'q'
Try `tq --help' for more information.
status 1
[-D]
tq: option requires an argument -- 'D'
Try `tq --help' for more information.
status 1
[--quiet=1]
tq: option '--quiet' doesn't allow an argument
Try `tq --help' for more information.
status 1
[--qu=1]
tq: option '--quiet' doesn't allow an argument
Try `tq --help' for more information.
status 1
[--frozen]
tq: unrecognized option '--frozen'
Try `tq --help' for more information.
status 1
[--reload-state]
tq: option '--reload-state' requires an argument
Try `tq --help' for more information.
status 1
[-Dx=1 -:]
tq: invalid option -- ':'
Try `tq --help' for more information.
status 1
[- -Q;]
tq: invalid option -- ';'
Try `tq --help' for more information.
status 1
[--help=x]
tq: option '--help' doesn't allow an argument
Try `tq --help' for more information.
status 1
[--version=1]
tq: option '--version' doesn't allow an argument
Try `tq --help' for more information.
status 1

=== -d followed by a separate word takes no flags; the word is a file
$ tq -d aeq
--- stdin
not read
--- stderr
tq: cannot open `aeq': No such file or directory
--- status 1

=== without operands, and after a bare --, standard input is read
$ sh: echo in | tq; echo in | tq --; echo in | tq -Dx -- ; echo in | tq - --
--- stdout
in
in
in
in

=== standard input named twice is read on from where it stopped
$ tq - -Din=again -
--- stdin
in
--- stdout
in

=== words after -- are files, even when they look like options
$ tq -Dfoo=bar -- -Q
--- file -Q
foo
--- stdin
not read
--- stdout
bar

=== an operand before -- stops standard input from being read
$ tq a.tq --
--- file a.tq
a
--- stdin
not read
--- stdout
a

=== files and deferred options act in command-line order
$ tq x.tq -Dfoo=bar x.tq -Ufoo x.tq -Dlen=5 y.tq
--- file x.tq
foo
--- file y.tq
len(abc) foo
--- stdout
foo
bar
foo
5 foo

=== POSIXLY_CORRECT does not stop option parsing at the first file
$ tq x.tq -Dfoo=bar x.tq
--- env
POSIXLY_CORRECT=1
--- file x.tq
foo
--- stdout
foo
bar

=== -D without a value defines empty text; a builtin's name becomes a text macro
$ tq -Dfoo -D bar= -Ddefine=D
--- stdin
[foo][bar][define(`x', `y')][x]
--- stdout
[][][D][x]

=== -U removes every definition and ignores unknown names
$ tq -Dfoo=1 -Dfoo=2 -Ufoo -Unever -Ulen
--- stdin
foo len(ab) incr(1)
--- stdout
foo len(ab) 2

=== -s turns sync lines on only for the files after it
$ tq a.tq -s b.tq
--- file a.tq
x
define(`a', `A')dnl
y
--- file b.tq
x
define(`a', `A')dnl
y
--- stdout
x
y
#line 1 "b.tq"
x
#line 3
y

=== -I is decided by the traditional setting in force when it is read
$ sh: tq -G -I dir -g in.tq; tq -I dir -G -g in.tq; tq -I dir -G in.tq
--- dir dir
--- file dir/f
in dir
--- file in.tq
include(`f')dnl
--- stdout
in dir
--- stderr
tq:in.tq:1: cannot open `f': No such file or directory
tq:in.tq:1: cannot open `f': No such file or directory
--- status 1

=== an empty -I stands for the current directory
$ tq -I '' sub/in.tq
--- dir sub
--- file f
found
--- file sub/in.tq
include(`f')dnl
--- stdout
found

=== TQPATH is searched after -I, and not at all under -G
$ sh: tq -I first in.tq; tq -G in.tq
--- env
TQPATH=second
--- dir first
--- dir second
--- file first/f
first
--- file second/f
second
--- file second/g
only in second
--- file in.tq
include(`f')include(`g')dnl
--- stdout
first
only in second
--- stderr
tq:in.tq:1: cannot open `f': No such file or directory
tq:in.tq:1: cannot open `g': No such file or directory
--- status 1

=== -L limits nesting; 0 and negative values mean no limit
$ sh: for l in 20 0 -5 abc; do tq -L $l in.tq; done; tq -L 3 in.tq
--- file in.tq
define(`f', `ifelse($1, 0, 0, `incr(f(decr($1)))')')f(5)
--- stdout
5
5
5
5
--- stderr
tq:in.tq:1: recursion limit of 3 exceeded, use -L<N> to change it
--- status 1

=== -H accepts any number; 0 and text without digits mean the default
$ sh: tq -H 0 in.tq; tq -H abc in.tq; tq -H 1 in.tq; tq --hashsize=' 7x' in.tq
--- file in.tq
define(`a', 1)define(`b', 2)define(`c', 3)a b c
--- stdout
1 2 3
1 2 3
1 2 3
1 2 3

=== -H with a negative size cannot allocate the table
$ tq -H -1
--- stdin
not read
--- stderr
tq: memory exhausted
--- status 1

=== -l limits traced arguments; a negative value means no limit
$ sh: tq -dae -l 3 in.tq; tq -dae -l -3 in.tq; tq -dae --arglength=abc in.tq
--- file in.tq
define(`f', `$1')traceon(`f')f(`abcdefgh')
--- stdout
abcdefgh
abcdefgh
abcdefgh
--- stderr
tqtrace: -1- f(abc...) -> abc...
tqtrace: -1- f(abcdefgh) -> abcdefgh
tqtrace: -1- f(abcdefgh) -> abcdefgh

=== -d alone selects aeq; a bad letter empties the flags and the run goes on
$ sh: tq -d -t f in.tq; tq -dz -t f in.tq; tq -dz --debug -t f in.tq
--- file in.tq
define(`f', `$1')f(`x')
--- stdout
x
x
x
--- stderr
tqtrace: -1- f(`x') -> `x'
tq: bad debug flags: `z'
tqtrace: -1- f
tq: bad debug flags: `z'
tqtrace: -1- f(`x') -> `x'

=== -t marks a name before it is defined
$ tq -t foo x.tq
--- file x.tq
define(`foo', `F')foo
--- stdout
F
--- stderr
tqtrace: -1- foo

=== --debugfile applies to the input after it; an empty name discards
$ tq -t foo x.tq --debugfile=dbg x.tq --debugfile= x.tq --debugfile x.tq
--- file x.tq
define(`foo', `F')foo
--- stdout
F
F
F
F
--- stderr
tqtrace: -1- foo
tqtrace: -1- foo
--- check
test "$(cat dbg)" = "tqtrace: -1- foo"

=== -o redirects debug output for the whole run, or warns and keeps stderr
$ sh: tq -o dbg -t foo x.tq; tq -o nodir/dbg -t foo x.tq
--- file x.tq
define(`foo', `F')foo
--- stdout
F
F
--- stderr
tq: cannot set debug file `nodir/dbg': No such file or directory
tqtrace: -1- foo
--- check
test "$(cat dbg)" = "tqtrace: -1- foo"

=== -F saves the diversions instead of writing them; -R restores them
$ sh: tq -F state.f s.tq && echo saved && echo 'keep foo' | tq -R state.f -Dfoo=bar
--- file s.tq
define(`keep', `K')divert(1)diverted
divert(0)main
--- stdout
main
saved
K bar
diverted

=== -P prefixes the builtins; -W sets the word syntax
$ sh: echo 'tq_len(ab) len(ab)' | tq -P; echo 'define(`a.b'"'"', `X'"'"')a.b' | tq -W '[a-z.]+'
--- stdout
2 len(ab)
X

=== a bad -W expression leaves no word syntax in force
$ tq -W [
--- stdin
len(ab)
--- stdout
len(ab)
--- stderr
tq: bad regular expression `[': Unmatched [, [^, [:, [., or [=

=== deprecated options warn and are otherwise ignored; -e acts as -i
$ tq -B 1 -S2 -T 3 -N 4 --diversions=5 -e -Q -E
--- stdin
text
--- stdout
text
--- stderr
tq: warning: `tq -B' may be removed in a future release
tq: warning: `tq -S' may be removed in a future release
tq: warning: `tq -T' may be removed in a future release
tq: warning: `tq -N' is deprecated
tq: warning: `tq --diversions' is deprecated
tq: warning: `tq -e' is deprecated, use `-i' instead

=== a file that cannot be opened fails the run but the next one is read
$ tq missing.tq present.tq
--- file present.tq
here
--- stdout
here
--- stderr
tq: cannot open `missing.tq': No such file or directory
--- status 1

=== -i ignores interrupts
$ sh: tq -i in.tq
--- file in.tq
syscmd(`kill -INT $PPID')done
--- stdout
done
