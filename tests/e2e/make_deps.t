# --make-deps=FILE and --make-target=NAME: a rule for make and ninja that
# lists every file the run read by name, once each in the order first read,
# with an empty rule for each of them.

=== nested includes, the include path, undivert and a reloaded state; missing and standard input are not listed
$ sh: tq -F base.f defs.tq && tq --make-deps=out.d -I lib -R base.f main.tq - < input.tq && cat out.d
--- file defs.tq
define(`twice', `$1 $1')dnl
--- file main.tq
include(`a.tq')sinclude(`missing.tq')undivert(`u.txt')include(`a.tq')twice(`main')
--- file a.tq
include(`b.tq')dnl
--- file lib/b.tq
b
--- file u.txt
u
--- file input.tq
twice(`stdin')
--- stdout
b
u
b
main main
stdin stdin
out: base.f main.tq a.tq lib/b.tq u.txt
base.f:
main.tq:
a.tq:
lib/b.tq:
u.txt:

=== the target: FILE without its .d, or --make-target; neither is an option error
$ sh: for args in "--make-deps=dir/page.html.d" "--make-deps=x.deps --make-target=all" "--make-deps=x.deps" "--make-deps=.d"; do echo "[$args]"; tq $args in.tq; echo "status $?"; cat dir/page.html.d x.deps .d 2>/dev/null; rm -f dir/page.html.d x.deps; done
--- file in.tq
in
--- dir dir
--- stdout
[--make-deps=dir/page.html.d]
in
status 0
dir/page.html: in.tq
in.tq:
[--make-deps=x.deps --make-target=all]
in
status 0
all: in.tq
in.tq:
[--make-deps=x.deps]
status 1
[--make-deps=.d]
status 1
--- stderr
tq: option '--make-deps=x.deps' needs '--make-target' unless FILE ends in '.d'
Try `tq --help' for more information.
tq: option '--make-deps=.d' needs '--make-target' unless FILE ends in '.d'
Try `tq --help' for more information.

=== blanks, "#" and "$" are escaped as make reads them
# make then finds the target up to date, out of date after any one file
# changes, and not broken when a listed file is deleted.
$ sh: for f in 'my file.tq' 'cost$.tq' 'a#b.tq' 'tab	x.tq' 'back\ slash.tq'; do echo "$f" > "$f"; done; tq --make-deps=out.d --make-target='my out' main.tq > 'my out' && cat out.d && printf 'include out.d\nmy\\ out:\n\t@echo rebuilt\n' > Makefile && touch -d 2020-01-01 *.tq && touch -d 2021-01-01 'my out' && make -q 'my out'; echo "up to date: $?"; for f in 'my file.tq' 'cost$.tq' 'a#b.tq' 'tab	x.tq' 'back\ slash.tq'; do touch -d 2022-01-01 "$f"; make -q 'my out'; echo "$f changed: $?"; touch -d 2020-01-01 "$f"; done; rm 'a#b.tq'; make 'my out'
--- file main.tq
include(`my file.tq')include(`cost$.tq')include(`a#b.tq')include(`tab	x.tq')include(`back\ slash.tq')
--- stdout
my\ out: main.tq my\ file.tq cost$$.tq a\#b.tq tab\	x.tq back\\\ slash.tq
main.tq:
my\ file.tq:
cost$$.tq:
a\#b.tq:
tab\	x.tq:
back\\\ slash.tq:
up to date: 0
my file.tq changed: 1
cost$.tq changed: 1
a#b.tq changed: 1
tab	x.tq changed: 1
back\ slash.tq changed: 1
rebuilt

=== written whatever the status: an error, tqexit, a fatal error; not when killed
$ sh: for f in error exit fatal killed; do tq --make-deps=$f.d $f.tq > /dev/null 2>&1; echo "$f: status $?"; cat $f.d 2>/dev/null || echo "no $f.d"; done
--- file error.tq
include(`part.tq')include(`missing.tq')
--- file exit.tq
include(`part.tq')tqexit(3)include(`never.tq')
--- file fatal.tq
include(`part.tq')len(
--- file killed.tq
include(`part.tq')syscmd(`kill -TERM $PPID')
--- file part.tq
part
--- file never.tq
never
--- stdout
error: status 1
error: error.tq part.tq
error.tq:
part.tq:
exit: status 3
exit: exit.tq part.tq
exit.tq:
part.tq:
fatal: status 1
fatal: fatal.tq part.tq
fatal.tq:
part.tq:
killed: status 143
no killed.d

=== a failed write is an error and keeps the old file
# A file size limit of 0 makes every write fail (with SIGXFSZ ignored),
# also for root; a missing directory cannot hold the temporary file.
$ sh: echo 'old: rule' > out.d; (trap '' XFSZ; ulimit -f 0; tq --make-deps=out.d in.tq); echo "status $?"; cat out.d; ls; tq --make-deps=no/such/out.d in.tq; echo "status $?"
--- file in.tq
in
--- stdout
in
status 1
old: rule
in.tq
out.d
tmp
in
status 1
--- stderr
tq: cannot write dependency file `out.d': File too large
tq: cannot write dependency file `no/such/out.d': No such file or directory

=== through a symbolic link the real file is replaced beside itself and keeps its mode, so a failed write keeps it
$ sh: mkdir d; echo 'old: rule' > d/out.d; chmod 640 d/out.d; ln -s d/out.d out.d; (trap '' XFSZ; ulimit -f 0; tq --make-deps=out.d in.tq); echo "status $?"; cat d/out.d; tq --make-deps=out.d in.tq; echo "status $?"; test -L out.d && cat out.d && stat -c %a d/out.d && ls d
--- file in.tq
in
--- stdout
in
status 1
old: rule
in
status 0
out: in.tq
in.tq:
640
out.d
--- stderr
tq: cannot write dependency file `out.d': File too large

=== a file name with a newline cannot be written in a rule and is left out
$ sh: printf 'x\n' > "$(printf 'new\nline')"; tq --make-deps=out.d in.tq; echo "status $?"; cat out.d
--- file in.tq
include(`new
line')done
--- stdout
x
done
status 0
out: in.tq
in.tq:
--- stderr
tq: cannot list `new
line' in a dependency file
