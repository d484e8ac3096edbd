# --warn-macro-sequence: every new text definition is searched for a
# regular expression and each match is reported.

=== the default expression finds multi-digit and braced references in order
$ tq --warn-macro-sequence
--- stdin
define(`foo', `$10 and ${x}')foo(1,2,3,4,5,6,7,8,9,ten)
--- stdout
ten and ${x}
--- stderr
tq:stdin:1: Warning: definition of `foo' contains sequence `$10'
tq:stdin:1: Warning: definition of `foo' contains sequence `${x}'

=== definitions reloaded from a frozen file are searched too, at the line of their text
$ tq --warn-macro-sequence -R s.frz
--- file s.frz
V1
T3,9
foo$10 and x
T3,2
barok
--- stderr
tq:s.frz:3: Warning: definition of `foo' contains sequence `$10'

=== one-digit references and unclosed braces are not reported
$ tq --warn-macro-sequence
--- stdin
define(`a', `$1 ${ $9')define(`b', `$123$')pushdef(`b', `${}$00')dnl
--- stderr
tq:stdin:1: Warning: definition of `b' contains sequence `$123'
tq:stdin:1: Warning: definition of `b' contains sequence `${}'
tq:stdin:1: Warning: definition of `b' contains sequence `$00'

=== a given expression; matches do not overlap
$ tq --warn-macro-sequence=abc
--- stdin
define(`m', `xabcabcx')define(`n', `ababc')dnl
--- stderr
tq:stdin:1: Warning: definition of `m' contains sequence `abc'
tq:stdin:1: Warning: definition of `m' contains sequence `abc'
tq:stdin:1: Warning: definition of `n' contains sequence `abc'

=== an expression that matches the empty text reports only real matches
$ tq --warn-macro-sequence=x*
--- stdin
define(`m', `axxbxc')define(`e', `')dnl
--- stderr
tq:stdin:1: Warning: definition of `m' contains sequence `xx'
tq:stdin:1: Warning: definition of `m' contains sequence `x'

=== -D definitions are checked, except those given without a value
$ tq --warn-macro-sequence -Dp=$12 -Dq -Dr= -Ds=${a}
--- stderr
tq: Warning: definition of `p' contains sequence `$12'
tq: Warning: definition of `s' contains sequence `${a}'

=== without the option, or with an empty value, nothing is searched
$ sh: tq -Dp='$12' --warn-macro-sequence= - && printf 'define(`q'"'"', `${x}'"'"')' | tq
--- stdin
define(`m', `$10')dnl

=== builtin definitions are not checked
$ tq --warn-macro-sequence=.
--- stdin
define(`x', defn(`define'))pushdef(`y', defn(`len'))dnl

=== a bad expression ends the run before any input is read
$ tq --warn-macro-sequence=[ -Dx=y
--- stdin
x
--- stderr re
tq: --warn-macro-sequence: bad regular expression `\[': .+
--- status 1
