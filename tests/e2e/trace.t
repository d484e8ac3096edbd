# Trace lines for macro calls, traceon and traceoff, and dumpdef.

=== -t with the default flags shows quoted arguments and expansion
$ tq -t foo -d
--- stdin
define(`foo', `x')foo(1,2) foo foo()
--- stdout
x x x
--- stderr
tqtrace: -1- foo(`1', `2') -> `x'
tqtrace: -1- foo -> `x'
tqtrace: -1- foo(`') -> `x'

=== -t without flags shows only the name
$ tq -t foo
--- stdin
define(`foo', `x')foo(1,2)
--- stdout
x
--- stderr
tqtrace: -1- foo

=== a name traced before it is defined stays undefined until then, and is not frozen
$ sh: tq -t foo in.tq && tq -t foo -F s.frz /dev/null && grep -c foo s.frz
--- file in.tq
ifdef(`foo', yes, no) [defn(`foo')] dumpdef(`foo')[foo] define(`foo', F)foo
--- stdout
no [] [foo] F
0
--- stderr
tq:in.tq:1: undefined macro `foo'
tqtrace: -1- foo
--- status 1

=== an empty expansion has no arrow
$ tq -t e -dae
--- stdin
define(`e')e(a)
--- stdout

--- stderr
tqtrace: -1- e(a)

=== three lines per call with c, and the call id with x
$ tq -t foo -dacex
--- stdin
define(`foo', `[$1]')foo(a)foo
--- stdout
[a][]
--- stderr
tqtrace: -1- id 2: foo ...
tqtrace: -1- id 2: foo(a) -> ???
tqtrace: -1- id 2: foo(...) -> [a]
tqtrace: -1- id 3: foo ...
tqtrace: -1- id 3: foo -> ???
tqtrace: -1- id 3: foo -> []

=== nested calls show their level and come first
$ tq -dtae
--- stdin
define(`f', `<$1>')f(f(x))
--- stdout
<<x>>
--- stderr
tqtrace: -1- define(f, <$1>)
tqtrace: -2- f(x) -> <x>
tqtrace: -1- f(<x>) -> <<x>>

=== file and line in trace lines
$ tq -dfl -t len in.tq
--- file in.tq
a
len(`abc')
--- stdout
a
3
--- stderr
tqtrace:in.tq:2: -1- len

=== --arglength limits arguments and expansion, with dots at the limit
$ tq -l 3 -dtaeq
--- stdin
define(`x', `abcdef')x(abcdef, abc, ab)
--- stdout
abcdef
--- stderr
tqtrace: -1- define(`x', `abc...')
tqtrace: -1- x(`abc...', `abc...', `ab') -> `abc...'

=== builtin tokens show as their names
$ tq -dtaeq
--- stdin
define(`mydef', defn(`define'))
--- stdout

--- stderr
tqtrace: -2- defn(`define')
tqtrace: -1- define(`mydef', <define>)

=== traceon before the definition; traceoff removes the placeholder
$ tq -dae
--- stdin
traceon(`foo')define(`foo', `F')foo
traceoff(`foo')foo
traceon(`ghost')traceoff(`ghost', `nosuch')dumpdef(`ghost')
--- stdout
F
F

--- stderr
tqtrace: -1- foo -> F
tq:stdin:3: undefined macro `ghost'

=== traceon without arguments marks only the names that exist
$ tq -de
--- stdin
define(`old', `O')traceon define(`new', `N')old new traceoff old
--- stdout
 O N  O
--- stderr
tqtrace: -1- define
tqtrace: -1- old -> O
tqtrace: -1- traceoff

=== traceon with no arguments, then traceoff with none, removes placeholders
$ tq -de
--- stdin
traceon(`p')traceon traceoff dumpdef(`p')define(`p', `P')p
--- stdout
  P
--- stderr
tqtrace: -1- traceoff
tq:stdin:1: undefined macro `p'

=== tracing survives undefine and popdef
$ tq -dae
--- stdin
traceon(`m')define(`m', `1')undefine(`m')define(`m', `2')m
pushdef(`m', `3')popdef(`m')m
--- stdout
2
2
--- stderr
tqtrace: -1- m -> 2
tqtrace: -1- m -> 2

=== a traced debugmode discards its own line
$ tq -t debugmode -dae
--- stdin
debugmode(`ae')x
--- stdout
x
--- stderr

--- status 0

=== dumpdef lists sorted definitions on the debug stream
$ tq
--- stdin
define(`b', `bee')define(`A', `$1')define(`_u', `')define(`mylen', defn(`len'))dnl
dumpdef(`mylen', `b', `A', `_u', `nosuch', `b')dnl
debugmode(`q')dumpdef(`b')changequote([, ])dumpdef([b])dnl
--- stderr
tq:stdin:2: undefined macro `nosuch'
A:	$1
_u:	
b:	bee
b:	bee
mylen:	<len>
b:	`bee'
b:	[bee]

=== dumpdef without arguments lists everything that is defined
$ tq -G
--- stdin
undefine(`unix')traceon(`ghost')define(`Zed', `z')dumpdef
--- stdout

--- stderr
Zed:	z
changecom:	<changecom>
changequote:	<changequote>
decr:	<decr>
define:	<define>
defn:	<defn>
divert:	<divert>
divnum:	<divnum>
dnl:	<dnl>
dumpdef:	<dumpdef>
errprint:	<errprint>
eval:	<eval>
ifdef:	<ifdef>
ifelse:	<ifelse>
include:	<include>
incr:	<incr>
index:	<index>
len:	<len>
maketemp:	<maketemp>
mkstemp:	<mkstemp>
popdef:	<popdef>
pushdef:	<pushdef>
shift:	<shift>
sinclude:	<sinclude>
substr:	<substr>
syscmd:	<syscmd>
sysval:	<sysval>
tqexit:	<tqexit>
tqwrap:	<tqwrap>
traceoff:	<traceoff>
traceon:	<traceon>
translit:	<translit>
undefine:	<undefine>
undivert:	<undivert>

=== dumpdef is never limited by --arglength
$ tq -l 2
--- stdin
define(`long', `abcdef')dumpdef(`long')
--- stdout

--- stderr
long:	abcdef

=== dumpdef into a discarded stream still warns
$ tq
--- stdin
debugfile(`')define(`x', 1)dumpdef(`x', `y')
--- stdout

--- stderr
tq:stdin:1: undefined macro `y'

=== a traced dumpdef lists before its own trace line
$ tq -t dumpdef -dae
--- stdin
define(`x', `1')dumpdef(`x')
--- stdout

--- stderr
x:	1
tqtrace: -1- dumpdef(x)
