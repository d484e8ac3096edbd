# define, pushdef, undefine, popdef, defn, builtin, indir, and the
# installation of the builtins with --prefix-builtins and --traditional.

=== define stores text; the call itself expands to nothing
$ tq
--- stdin
define(`foo', `bar')[foo]
define(`x')[x]
define(`two', `$2-$1')two(a, b)
--- stdout
[bar]
[]
b-a

=== define without parentheses is plain text
$ tq
--- stdin
define and pushdef, undefine defn
--- stdout
define and pushdef, undefine defn

=== define with too few and too many arguments
$ tq
--- stdin
define(`x', `a', `b')x
builtin(`define')
--- stdout
a

--- stderr
tq:stdin:1: Warning: excess arguments to builtin `define' ignored
tq:stdin:2: Warning: too few arguments to builtin `define'

=== --quiet removes only the argument-count messages
$ tq -Q
--- stdin
define(`x', `a', `b')x builtin(`define')undefine()defn(`nosuch')indir(`nosuch')
--- stdout
a 
--- stderr
tq:stdin:1: undefined macro `nosuch'

=== a builtin token is not a macro name
$ tq
--- stdin
define(defn(`len'), `x')pushdef(defn(`len'))builtin(defn(`len'))indir(defn(`len'))len(abc)
--- stdout
3
--- stderr
tq:stdin:1: Warning: define: invalid macro name ignored
tq:stdin:1: Warning: pushdef: invalid macro name ignored
tq:stdin:1: Warning: builtin: invalid macro name ignored
tq:stdin:1: Warning: indir: invalid macro name ignored

=== a copied builtin keeps its call flags
$ tq
--- stdin
define(`mylen', defn(`len'))mylen(`abc') mylen
define(`d2', defn(`define'))d2(`y', defn(`incr'))y(4)
define(`len', `plain $1')len len(`abc')
--- stdout
3 mylen
5
plain  plain abc

=== pushdef stacks, popdef unstacks, undefine removes all
$ tq
--- stdin
pushdef(`x', `1')pushdef(`x', `2')x popdef(`x')x popdef(`x')x
pushdef(`y', `1')pushdef(`y', `2')undefine(`y')y
define(`z', `1')pushdef(`z', `2')define(`z', `3')z popdef(`z')z
--- stdout
2 1 x
y
3 1

=== undefine and popdef take any number of names; unknown names are silent
$ tq
--- stdin
define(`a', 1)define(`b', 2)define(`c', 3)undefine(`a', `nosuch', `b', `c')a b c
pushdef(`p', 1)pushdef(`p', 2)pushdef(`q', 1)pushdef(`q', 2)popdef(`p', `q', `none')p q
popdef(`never')undefine(`never')done
--- stdout
a b c
1 1
done

=== defn quotes text definitions and concatenates them
$ tq
--- stdin
define(`a', `A$1')define(`b', `B')defn(`a', `b')
define(`show', `[$1]')show(defn(`a'))
defn(`nosuch')defn(`a', `len', `b')
--- stdout
A$1B
[A$1]
A$1B
--- stderr
tq:stdin:3: Warning: cannot concatenate builtin `len'

=== defn of a builtin becomes a whole argument
$ tq
--- stdin
define(`show', `[$1]')show(defn(`divnum'))
define(`nodef', defn(`dnl'))nodef this is gone
still here
--- stdout
[]
still here

=== undefining a builtin, then reaching it with builtin
$ tq
--- stdin
undefine(`len')len(`abc') builtin(`len', `abc')
define(`index', `mine')builtin(`index', `abc', `c')
--- stdout
len(abc) 3
2

=== builtin with unknown names and with too few arguments for the callee
$ tq
--- stdin
builtin(`nosuch')builtin(`placeholder')builtin(`index')builtin(`index', `abc')
--- stdout
0
--- stderr
tq:stdin:1: undefined builtin `nosuch'
tq:stdin:1: undefined builtin `placeholder'
tq:stdin:1: Warning: too few arguments to builtin `index'
tq:stdin:1: Warning: too few arguments to builtin `index'

=== builtin drops builtin tokens for callees that cannot take them
$ tq
--- stdin
builtin(`len', defn(`len'))
builtin(`define', `n', defn(`len'))n(`four')
--- stdout
0
4

=== indir calls any name, even one that cannot be written as a call
$ tq
--- stdin
define(`odd name', `[$0:$1]')indir(`odd name', `x')
indir(`define', `x', `y')x
traceon(`ph')indir(`nosuch')indir(`ph')
define(`self', `undefine(`self')gone')indir(`self')
indir(`undefine', `undefine')undefine(`x')x
--- stdout
[odd name:x]
y

gone
undefine(x)y
--- stderr
tq:stdin:3: undefined macro `nosuch'
tq:stdin:3: undefined macro `ph'

=== --prefix-builtins renames the builtins but not the predefined macros
$ tq -P
--- stdin
define(`x', `1')tq_define(`x', `2')x builtin
tq_builtin(`define', `y', `3')y
tq_ifdef(`__unix__', `unix ')tq_ifdef(`__zub__', `zub ')tq_ifdef(`tq___file__', `file')
tq___line__ tq_len(`ab') tq_indir(`tq_len', `abc')
--- stdout
define(x, 1)2 builtin
3
unix zub file
4 2 3

=== --traditional leaves the extensions out and defines unix
$ tq -G
--- stdin
ifdef(`unix', `yes')[unix]
ifdef(`__unix__', `yes', `no') ifdef(`__zub__', `yes', `no')
format indir builtin __file__ __line__ __program__ changeword debugmode debugfile esyscmd patsubst regexp
len(`abc') ifdef(`dumpdef', ``has dumpdef'')
--- stdout
yes[]
no no
format indir builtin __file__ __line__ __program__ changeword debugmode debugfile esyscmd patsubst regexp
3 has dumpdef

=== the predefined macros are empty
$ tq
--- stdin
[__unix__][__zub__][unix]
--- stdout
[][][unix]

=== every definition builtin called with too few arguments
$ tq
--- stdin
builtin(`pushdef')builtin(`undefine')builtin(`popdef')builtin(`defn')builtin(`builtin')builtin(`indir')done
--- stdout
done
--- stderr
tq:stdin:1: Warning: too few arguments to builtin `pushdef'
tq:stdin:1: Warning: too few arguments to builtin `undefine'
tq:stdin:1: Warning: too few arguments to builtin `popdef'
tq:stdin:1: Warning: too few arguments to builtin `defn'
tq:stdin:1: Warning: too few arguments to builtin `builtin'
tq:stdin:1: Warning: too few arguments to builtin `indir'

=== builtins that need arguments, called through indir with none, warn and expand to nothing
$ tq
--- stdin
indir(`len')indir(`incr')indir(`decr')indir(`eval')indir(`format')indir(`index')indir(`substr')
indir(`translit')indir(`regexp')indir(`patsubst')indir(`mkstemp')indir(`maketemp')
indir(`syscmd')indir(`esyscmd')sysval
--- stdout


0
--- stderr
tq:stdin:1: Warning: too few arguments to builtin `len'
tq:stdin:1: Warning: too few arguments to builtin `incr'
tq:stdin:1: Warning: too few arguments to builtin `decr'
tq:stdin:1: Warning: too few arguments to builtin `eval'
tq:stdin:1: Warning: too few arguments to builtin `format'
tq:stdin:1: Warning: too few arguments to builtin `index'
tq:stdin:1: Warning: too few arguments to builtin `substr'
tq:stdin:2: Warning: too few arguments to builtin `translit'
tq:stdin:2: Warning: too few arguments to builtin `regexp'
tq:stdin:2: Warning: too few arguments to builtin `patsubst'
tq:stdin:2: Warning: too few arguments to builtin `mkstemp'
tq:stdin:2: Warning: too few arguments to builtin `maketemp'
tq:stdin:3: Warning: too few arguments to builtin `syscmd'
tq:stdin:3: Warning: too few arguments to builtin `esyscmd'

=== empty names are names like any other
$ tq
--- stdin
define(`', `empty')indir(`')|defn(`')|undefine(`')indir(`')|
--- stdout
empty|empty||
--- stderr
tq:stdin:1: undefined macro `'
