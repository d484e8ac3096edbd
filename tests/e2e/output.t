# Sync lines and failures of standard output.

=== sync lines name the file, then follow the line numbers
$ tq -s a.tq
--- file a.tq
x
define(`e', `')e()dnl
y
--- stdout
#line 1 "a.tq"
x
#line 3
y

=== standard input is named stdin
$ tq -s
--- stdin
one
two
--- stdout
#line 1 "stdin"
one
two

=== an included file is named as the search found it, and its end names the includer again
$ tq -s -I lib main.tq
--- file main.tq
start
include(`inc.tq')dnl
end
--- file lib/inc.tq
inside
--- stdout
#line 1 "main.tq"
start
#line 1 "lib/inc.tq"
inside
#line 3 "main.tq"
end

=== a multi-line string advances the count; arguments make no sync lines
$ tq -s f.tq
--- file f.tq
`a
b'
define(`ignore')ignore(`c
d')dnl
e
--- stdout
#line 1 "f.tq"
a
b
#line 5
e

=== switching diversions names the file again at the next line start
$ tq -s f.tq
--- file f.tq
one divert(1)two divert(0)three
four
--- stdout noeol
#line 1 "f.tq"
one three
#line 2 "f.tq"
four
two 
=== sync lines start with the first file after -s
$ tq a.tq -s b.tq
--- file a.tq
define(`x', `X')dnl
no newline`'dnl
--- file b.tq
x
--- stdout
no newline#line 1 "b.tq"
X

=== a block that a full device refuses ends the run at once
$ sh: yes 0123456789 | head -c 20000 > big; tq in.tq > /dev/full
--- file in.tq
undivert(`big')
--- stderr
tq:in.tq:1: ERROR: copying inserted file: No space left on device
tq: write error
--- status 1

=== bytes written one by one fail at the final close
$ sh: echo small | tq > /dev/full
--- stderr
tq: write error: No space left on device
--- status 1
