# divert, divnum and undivert: order, insertion, discarding, and the forms of
# undivert's arguments.

=== diversions left at the end come out in increasing order
$ tq
--- stdin
divert(3)three
divert(1)one
divert(2)two
divert(0)zero
divert(1)more one
--- stdout
zero
one
more one
two
three

=== undivert follows its arguments and empties what it inserts
$ tq
--- stdin
divert(1)one
divert(2)two
divert(0)dnl
undivert(2, 1)dnl
[undivert(1)undivert(2)]
--- stdout
two
one
[]

=== undivert without arguments gathers everything into the current diversion
$ tq
--- stdin
divert(1)one
divert(2)two
divert(4)four
divert(3)three
undivert[]divnum
divert(0)zero
--- stdout
zero
three
one
two
four
[]3

=== undivert ignores the current, zero, negative and unknown numbers
$ tq
--- stdin
divert(3)three
undivert(3)undivert(-1)undivert(0)undivert(7)undivert(`')dnl
divert(0)[divnum]
--- stdout
[0]
three

=== discarded output, and undivert while discarding destroys the text
$ tq
--- stdin
divert(2)two
divert(-1)gone divnum undivert(2)
divert[]divnum
undivert(2)[end]
--- stdout
[]0
[end]

=== a diversion switched to and left empty disappears
$ tq
--- stdin
divert(2)divert(3)divert(0)undivert(2)[undivert(3)]
--- stdout
[]

=== long expansions into a diversion, with and without room left in its buffer, keep their bytes and order
$ sh: r=$(head -c 5000 /dev/zero | tr '\0' -); printf 'divert(1)define(`r'"'"', `%s'"'"')r x r y r z\ndivert(0)undivert(1)' "$r" > in.tq; printf '%s x %s y %s z\n' "$r" "$r" "$r" > want; tq in.tq | cmp - want && echo same
--- stdout
same

=== undiverted text is not rescanned
$ tq
--- stdin
define(`x', `expanded')divert(1)`x' x
divert(0)undivert(1)dnl
--- stdout
x expanded

=== undivert copies files byte for byte, without expansion
$ tq
--- file data.bin escaped noeol
a\0b`define'\xff\n
--- stdin
undivert(`data.bin')define(`q', 1)q
--- stdout escaped noeol
a\0b`define'\xff\n1\n

=== a file undiverted into a diversion keeps its bytes through the diversion
$ tq
--- file data.bin escaped noeol
x\0y\n
--- stdin
divert(1)undivert(`data.bin')divert(0)[undivert(1)]
--- stdout escaped noeol
[x\0y\n]\n

=== which undivert arguments are numbers and which are file names
$ tq
--- file 1x
file 1x
--- stdin
divert(1)one
divert(0)undivert(` 1')undivert(`1x')undivert(`+1')undivert(`nope')
--- stdout
file 1x
one

--- stderr
tq:stdin:2: cannot undivert ` 1': No such file or directory
tq:stdin:2: cannot undivert `nope': No such file or directory

=== undivert of a directory
$ tq
--- dir sub
--- stdin
undivert(`sub')
--- stdout

--- stderr
tq:stdin:1: cannot undivert `sub': Is a directory

=== file names in undivert are warnings under --traditional
$ tq -G
--- file f
text
--- stdin
undivert(`f')
--- stdout

--- stderr
tq:stdin:1: non-numeric argument to builtin `undivert'

=== undivert finds files along the include path
$ tq -I lib
--- file lib/f
from lib
--- stdin
undivert(`f')dnl
--- stdout
from lib

=== divert's argument warnings
$ tq
--- stdin
divert(`')a divnum
divert(`1x')b divnum
divert(2, 3)c divnum
divert(0)divnum(1)
--- stdout
a 0
b 0
0
c 2
--- stderr
tq:stdin:1: empty string treated as 0 in builtin `divert'
tq:stdin:2: non-numeric argument to builtin `divert'
tq:stdin:3: Warning: excess arguments to builtin `divert' ignored
tq:stdin:4: Warning: excess arguments to builtin `divnum' ignored

=== tqexit drops pending diversions
$ tq
--- stdin
divert(1)lost
divert(0)kept
tqexit(0)
--- stdout
kept
