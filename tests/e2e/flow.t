# ifdef, ifelse, shift, dnl, errprint, tqwrap, tqexit, the location macros
# and the quote, comment and word syntax wrappers.

=== ifdef picks by whether the name has a definition
$ tq
--- stdin
ifdef(`define', `y', `n') ifdef(`nosuch', `y') ifdef(`nosuch', `y', `n')
undefine(`define')ifdef(`define', `y', `n')
traceon(`later')ifdef(`later', `y', `n')
ifdef(`x')
--- stdout
y  n
n
n

--- stderr
tq:stdin:4: Warning: too few arguments to builtin `ifdef'

=== ifelse with every argument count
$ tq
--- stdin
1[ifelse(`x')]
2[ifelse(`a', `a', `yes', `no')|ifelse(`a', `b', `yes', `no')|ifelse(`a', `b', `yes')]
3[ifelse(a, b, 1, c, c, 2, 3)|ifelse(`a', `b', `1', `c', `d', `2', `3')|ifelse(a, b, 1, c, d, 2)]
4[ifelse(`a', `b', `1', `2', `3')|ifelse(a, b, 1, c, d, 2, e, e)]
5[ifelse(`a', `b')]
--- stdout
1[]
2[yes|no|]
3[2|3|]
4[2|e]
5[]
--- stderr
tq:stdin:4: Warning: excess arguments to builtin `ifelse' ignored
tq:stdin:4: Warning: excess arguments to builtin `ifelse' ignored
tq:stdin:5: Warning: too few arguments to builtin `ifelse'

=== -Q keeps the results of ifelse with too few or excess arguments and drops the warnings
$ tq -Q
--- stdin
[ifelse(`a', `b', `1', `2', `3')|ifelse(`a', `b')]
--- stdout
[2|]

=== ifelse compares texts only up to a NUL byte
$ tq
--- stdin escaped
ifelse(`a\0x', `a\0y', `same', `different')
--- stdout
same

=== shift quotes what it keeps
$ tq
--- stdin
shift(`a', `b', `c')|shift(`a')|shift(`a', `')|
define(`q', `shift($@)')q(`x', `(y,z)', `dnl')
changequote([,])shift(1, 2)
--- stdout
b,c|||
(y,z),dnl
2
--- stderr

=== dnl discards through the newline, never expanding what it skips
$ tq
--- stdin
a dnl define(`x', `1') this is skipped
x dnl(1, 2) also skipped
dnl
b
--- stdout
a x b
--- stderr
tq:stdin:2: Warning: excess arguments to builtin `dnl' ignored

=== dnl at the end of a file without a newline
$ tq in.tq
--- file in.tq noeol
one
two dnl
--- stdout noeol
one
two 
--- stderr
tq:in.tq:2: Warning: end of file treated as newline

=== errprint writes its arguments, joined by spaces, after earlier output; a builtin token is empty text
$ sh: tq 2>&1
--- stdin
before
errprint(`a', `b', `c')errprint(`
')after
errprint(`x', defn(`len'), `y
')errprint()errprint
--- stdout
before
a b c
after
x  y
errprint
--- stderr

=== errprint with too few arguments
$ tq
--- stdin
builtin(`errprint')x
--- stdout
x
--- stderr
tq:stdin:1: Warning: too few arguments to builtin `errprint'

=== tqwrap replays the last saved text first, then what the replay saves
$ tq
--- stdin
tqwrap(`1
')tqwrap(`2
', `x')tqwrap(`tqwrap(`inner
')3
')body
--- stdout
body
3
2
 x1
inner

=== tqwrap keeps only its first argument under --traditional
$ tq -G
--- stdin noeol
tqwrap(`a', `b')tqwrap(`c')
--- stdout noeol
ca

=== tqwrap with no arguments warns
$ tq
--- stdin
builtin(`tqwrap')
--- stdout

--- stderr
tq:stdin:1: Warning: too few arguments to builtin `tqwrap'

=== tqexit skips wrap-up text and diversions
$ tq
--- stdin
tqwrap(`wrapped')divert(1)diverted
divert(0)before tqexit(3)after
--- stdout noeol
before 
--- status 3

=== tqexit statuses
$ sh: for a in '' '()' '(0)' '(7)' '(255)' '(300)' '(-1)' "(\`x')" "(\` 2')" '(2, 3)'; do echo "tqexit$a" | tq; echo "status $?"; done 2>&1
--- stdout
status 0
tq:stdin:1: empty string treated as 0 in builtin `tqexit'
status 0
status 0
status 7
status 255
tq:stdin:1: exit status out of range: `300'
status 1
tq:stdin:1: exit status out of range: `-1'
status 1
tq:stdin:1: non-numeric argument to builtin `tqexit'
status 1
tq:stdin:1: leading whitespace ignored in builtin `tqexit'
status 2
tq:stdin:1: Warning: excess arguments to builtin `tqexit' ignored
status 2

=== tqexit with 0 after an error keeps the failure
$ tq nosuch.tq -
--- stdin
tqexit(0)
--- stderr
tq: cannot open `nosuch.tq': No such file or directory
--- status 1

=== tqexit flushes a debug file before leaving
$ tq
--- stdin
debugfile(`dbg')traceon(`x')define(`x', `X')x tqexit
--- stdout noeol
X 
--- check
test "$(cat dbg)" = "tqtrace: -1- x"

=== location macros
$ tq in.tq
--- file in.tq
__file__:__line__
define(`f', `__file__')define(`l', `__line__')dnl
f l
l(1) __line__(1)
__program__
--- stdout
in.tq:1
in.tq 3
4 4
tq
--- stderr
tq:in.tq:4: Warning: excess arguments to builtin `__line__' ignored

=== __file__ on standard input is quoted
$ tq
--- stdin
define(`stdin', `oops')__file__
--- stdout
stdin

=== changequote and changecom
$ tq
--- stdin
changequote([, ])define([x], [X])[x] x
changequote({)define({y', {Y')y
changequote(<<, >>)<<y>> changequote `y'
# comment x
changecom(@@)# x @@ x
changecom x # x
changecom(/*, */)/* x */ x
--- stdout
x X
Y
y  y
# comment x
# X @@ x
 X # X
/* x */ X

=== changeword changes what a word is
$ tq
--- stdin
changeword x builtin(`changeword')
changeword(`[_a-zA-Z0-9]+')define(`1a', `one')1a
changeword(`')1a
--- stdout
changeword x 
one
1a
--- stderr
tq:stdin:1: Warning: too few arguments to builtin `changeword'

=== flow builtins with too few and too many arguments
$ tq
--- stdin
builtin(`shift')builtin(`ifdef')ifdef(`a', `b', `c', `d') __file__(1)__program__(1, 2)
changequote(`[', `]', `x')[a] changequote([`], ['], [x])changecom(`#', `
', `x')done
--- stdout
c stdintq
a done
--- stderr
tq:stdin:1: Warning: too few arguments to builtin `shift'
tq:stdin:1: Warning: too few arguments to builtin `ifdef'
tq:stdin:1: Warning: excess arguments to builtin `ifdef' ignored
tq:stdin:1: Warning: excess arguments to builtin `__file__' ignored
tq:stdin:1: Warning: excess arguments to builtin `__program__' ignored
tq:stdin:2: Warning: excess arguments to builtin `changequote' ignored
tq:stdin:2: Warning: excess arguments to builtin `changequote' ignored
tq:stdin:2: Warning: excess arguments to builtin `changecom' ignored
