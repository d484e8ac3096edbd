# The input stack: files, pushed-back text, line numbers, the wrap-up text,
# and the i debug flag.

=== a last line without newline is read as is, then the next file follows
$ tq a.tq b.tq
--- file a.tq noeol
a1
a2
--- file b.tq noeol
b1
--- stdout noeol
a1
a2b1

=== __line__ in an included file counts its own lines, then the outer resumes
$ tq a.tq
--- file a.tq
1 __line__
2 __line__
3 __line__
4
5
6
include(`b.tq')__line__ __file__
8 __line__
--- file b.tq
b __line__ __file__
b __line__
--- stdout
1 1
2 2
3 3
4
5
6
b 1 b.tq
b 2
7 a.tq
8 8

=== an expansion with newlines keeps the line of the call
$ tq
--- stdin
define(`two', `x
y __line__
z __line__')
line4
two __line__
__line__
--- stdout

line4
x
y 5
z 5 5
6

=== dnl at the end of an included file without newline eats the including line
# A word runs on into the including file, so a blank follows the include.
$ tq a.tq
--- file a.tq
before include(`b.tq') rest of line
after
--- file b.tq noeol
inner dnl
--- stdout
before inner after

=== wrap-up text is read last saved first, and in a further pass when saved then
$ tq
--- stdin
tqwrap(`first
')tqwrap(`second
tqwrap(`third
')')main
--- stdout
main
second
first
third

=== debug flag i traces files being pushed and dropped
$ tq --debug=i a.tq
--- file a.tq
1
include(`b.tq')x
3
--- file b.tq
b
--- stdout
1
b
x
3
--- stderr
tqdebug: input read from a.tq
tqdebug: input read from b.tq
tqdebug: input reverted to a.tq, line 2
tqdebug: input exhausted

=== a builtin token from defn is read as one unit
$ tq
--- stdin
define(`d', defn(`define'))d(`x', `X')x
--- stdout
X

=== standard input named more than once is read on from where it stopped
# A pipe's end stays met; a file is read on after a command has added to it
# (the command's flush puts the offset back, which clears the end).
$ sh: printf 'one\n' | tq - mid.tq - last.tq -; echo "status $?"; printf 'first\n' > in.txt; tq - grow.tq - < in.txt; echo "status $?"
--- file mid.tq
mid
--- file last.tq
last
--- file grow.tq
syscmd(`echo added >> in.txt')dnl
--- stdout
one
mid
last
status 0
first
added
status 0

=== a command and the next reader of a standard input file see exactly the unread rest
# Standard input is read ahead a buffer at a time; syscmd, esyscmd and the
# end of the run put the offset back to the first byte not consumed.  A
# pipe cannot be put back: the rest is what was not read ahead.
$ sh: (tq; echo "status $?"; cat) < exit.tq; tq < cmd.tq; tq < ecmd.tq; printf 'x syscmd(`cat'"'"') y\nz\n' | tq | wc -c
--- file exit.tq
before
tqexit(3)after the call
last line
--- file cmd.tq
a syscmd(`cat')b
rest define(`z', `Z')z
--- file ecmd.tq
[esyscmd(`head -c 4 | tr -d "\n"')]
abcdef
--- stdout
before
status 3
after the call
last line
a b
rest define(`z', `Z')z
[]abcdef
7
