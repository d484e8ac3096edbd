# include and sinclude, and the search along -I and TQPATH.

=== include reads the file before the rest of the input
$ tq
--- file f.tq
define(`greet', `hello $1')dnl
in f
--- stdin
before include(`f.tq')greet(`you') after
--- stdout
before in f
hello you after

=== a file in an include directory is named by its path
$ tq -I lib -dp
--- file lib/sub/f.tq
[__file__]
--- stdin
include(`sub/f.tq')dnl
--- stdout
[lib/sub/f.tq]
--- stderr
tqdebug: path search for `sub/f.tq' found `lib/sub/f.tq'

=== trailing slashes on directories are not doubled
$ tq -I lib// -I /
--- file lib/f.tq
[__file__]
--- stdin
include(`f.tq')dnl
--- stdout
[lib/f.tq]

=== -I directories come before TQPATH, whose empty elements mean .
$ tq -I first
--- file first/a.tq
first a
--- file second/a.tq
second a
--- file second/b.tq
second b
--- file cwd/c.tq
cwd c
--- env
TQPATH=second::other
--- stdin
include(`a.tq')include(`b.tq')include(`c.tq')dnl
--- stdout
first a
second b
--- stderr
tq:stdin:1: cannot open `c.tq': No such file or directory
--- status 1

=== a directory under the name itself is skipped for a file along the path
$ tq -I lib
--- dir f.tq
--- file lib/f.tq
[__file__]
--- stdin
include(`f.tq')dnl
--- stdout
[lib/f.tq]

=== a name found nowhere reports why the name itself failed
$ tq -I lib
--- dir lib
--- dir d
--- stdin
include(`d')include(`nothere')include(`/nonexistent/x')dnl
sinclude(`d')sinclude(`nothere')[done]
--- stdout
[done]
--- stderr
tq:stdin:1: cannot open `d': Is a directory
tq:stdin:1: cannot open `nothere': No such file or directory
tq:stdin:1: cannot open `/nonexistent/x': No such file or directory
--- status 1

=== sinclude is silent and leaves the status alone
$ tq
--- stdin
sinclude(`nothere')[ok]
--- stdout
[ok]

=== argument counts
$ tq
--- file f.tq
f
--- stdin
include[]include()sinclude()include(`f.tq', `x')dnl
--- stdout
include[]f
--- stderr
tq:stdin:1: cannot open `': No such file or directory
tq:stdin:1: Warning: excess arguments to builtin `include' ignored
--- status 1

=== a call without arguments only warns, and not under --quiet
$ sh: echo "builtin(\`include')builtin(\`sinclude')" | tq; echo "builtin(\`include')" | tq -Q
--- stdout


--- stderr
tq:stdin:1: Warning: too few arguments to builtin `include'
tq:stdin:1: Warning: too few arguments to builtin `sinclude'

=== no include path under --traditional
$ tq -I lib -G -I lib2
--- file lib/a.tq
a
--- file lib2/a.tq
a2
--- env
TQPATH=lib
--- stdin
include(`a.tq')
--- stdout

--- stderr
tq:stdin:1: cannot open `a.tq': No such file or directory
--- status 1
