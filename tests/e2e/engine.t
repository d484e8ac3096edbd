# The expansion loop: macros from the command line, argument collection,
# body substitution, rescanning, the nesting limit and runaway recursion.

=== -D macros take arguments and their results are rescanned
$ tq -Dpair=<$1|$2> -Dgreet=Hello "-Dtwice=$1 $1" -Dempty
--- stdin
pair(greet, world) twice(`greet') [empty] pair
--- stdout
<Hello|world> Hello Hello [] <|>

=== -U removes user macros and builtins alike
$ tq -Dfoo=bar -Ufoo -Udefine -Unosuch
--- stdin
foo define(`x', `y')x
--- stdout
foo define(x, y)x

=== -D and -U apply in command-line order
$ tq -Ufoo -Dfoo=one -Dfoo=two
--- stdin
foo
--- stdout
two

=== a call without parentheses, and a blank before the parenthesis
$ tq -Dfoo=<$#:$1>
--- stdin
foo foo (x) foo() foo(x)
--- stdout
<0:> <0:> (x) <1:> <1:x>

=== only leading blanks of an argument are removed
$ tq -Dshow=[$1][$2]
--- stdin escaped
show(  a , \t\n b )show(
a,	
b)
--- stdout escaped
[a ][b ][a][b]

=== parentheses nest; quotes and comments protect commas and parentheses
$ tq -Dshow=[$1][$2][$#]
--- stdin
show((a,b),c) show(`a,b') show(f(x, (y)), ((z)))
show(# (, ) comment
, x)
--- stdout
[(a,b)][c][2] [a,b][][1] [f(x, (y))][((z))][2]
[# (, ) comment
][x][2]

=== a macro call inside an argument is rescanned as part of that argument
$ tq -Dshow=[$1][$2] "-Dcomma=`,'" -Dab=a,b -Dopen=(
--- stdin
show(ab) show(x-comma-y) show(q`'ab) show(open,x))
--- stdout
[a][b] [x-,-y][] [qa][b] [(,x)][]

=== nested calls that start inside an unfinished argument keep it intact
$ tq -Dinner=<$1> -Douter=[$1][$2]
--- stdin
outer(pre inner(x inner(y) z) post, second inner(3))
outer(inner(a)inner(b), inner())
--- stdout
[pre <x <y> z> post][second <3>]
[<a><b>][<>]

=== body references
$ tq "-Dall=($*)($@)($#)(`$0')" -Dref=$1-$2-$# -Dten=$10 -Dodd=$$1${1}$x$
--- stdin
all(a,b) all ref(x) ten(1,2,3,4,5,6,7,8,9,tenth) odd(v)
--- stdout
(a,b)(a,b)(2)(all) ()()(0)(all) x--1 tenth $v${1}$x$

=== --traditional reads one digit after the dollar sign
$ tq -G -Dten=$10
--- stdin
ten(1,2,3,4,5,6,7,8,9,tenth)
--- stdout
10

=== bodies substituted from their kept pieces match bodies read afresh
# A body called again is substituted from the pieces it was read into
# (not with TQ_NO_BULK).  Every kind of reference, bodies of more pieces
# than are kept, more bodies than there are places to keep them, bodies
# replaced by others of the same length, pushdef stacks and definitions
# copied with defn, with and without -G, must come out the same.
$ sh: python3 gen.py > in.tq && for g in '' -G; do tq $g in.tq > fast$g 2>&1; echo "fast $?"; TQ_NO_BULK=1 tq $g in.tq > slow$g 2>&1; echo "slow $?"; cmp fast$g slow$g && echo same; done; cmp fast fast-G > /dev/null || echo "-G differs"; wc -l < fast
--- file gen.py
import random
rng = random.Random(5)
# The name comes out quoted, or it would be called again.
refs = ["`$0'", "$1", "$2", "$3", "$9", "$10", "$12", "$#", "$*", "$@", "$", "$$", "$x",
        "$$1", "${1}", "`$0'$1"]
texts = ["a", "<", "-", " ", ",", "(x)", "`q'", "long text here"]

def body():
    parts = [rng.choice(refs if rng.random() < 0.5 else texts)
             for _ in range(rng.randint(0, 40 if rng.random() < 0.2 else 8))]
    return "".join(parts)

def call(name):
    args = ",".join(rng.choice(["", "p", "q r", "`s,t'", "1", "``m1''"])
                    for _ in range(rng.randint(0, 12)))
    return name + ("(" + args + ")" if rng.random() < 0.9 else "")

print("changecom(`@@')dnl")
names = ["m%d" % i for i in range(700)]
for n in names:
    print("define(`%s', `%s')dnl" % (n, body()))
for step in range(4000):
    n = rng.choice(names[:40] if rng.random() < 0.7 else names)
    x = rng.random()
    if x < 0.05:
        old = body()
        print("define(`%s', `%s')dnl" % (n, "".join(rng.choice("abc") for _ in old) or "$1"))
    elif x < 0.08:
        print("pushdef(`%s', `%s')dnl" % (n, body()))
    elif x < 0.10:
        print("popdef(`%s')dnl" % n)
    elif x < 0.12:
        print("define(`copy', defn(`%s'))copy(1,2)" % n)
    else:
        print(call(n))
--- stdout
fast 0
slow 0
same
fast 0
slow 0
same
-G differs
3602

=== long names and arguments of 64 KiB and more, in place and collected, bulk and token paths alike
# A call's arguments are copied for a builtin that wants them ended by NULs
# (the copies of over 64 KiB are let go after the call), and a name of more
# than 16 bytes is copied whole into the arguments the token loop collects.
$ sh: python3 gen.py > in.tq && tq in.tq > bulk 2> bulk.err; echo "bulk $?"; TQ_NO_BULK=1 tq in.tq > token 2> token.err; echo "token $?"; cmp bulk token && cmp bulk.err token.err && echo same; cut -c1-12 bulk; cat bulk.err
--- file gen.py
big = "x" * 70000
long = "a_macro_with_a_rather_long_name"
print("define(`" + long + "', `len(`$0')[$1|$2]')dnl")
print("define(`big', `" + big + "')define(`big2', `" + big + "', `" + big + "')dnl")
print("len(big) len(defn(`big2'))")
print(long + "(define(`q', `r')q, `two')")
print(long + "(`one', `" + "y" * 70000 + "')")
for i in range(3):
    print("define(`big', `" + big + str(i) + "')len(big)")
print(long + "(`a' #c,\n x)")
--- stdout
bulk 0
token 0
same
70000 70000
31[r|two]
31[one|yyyyy
70001
70001
70001
31[a #c,
 x|]
tq:in.tq:2: Warning: excess arguments to builtin `define' ignored

=== a redefinition during a call takes effect for later calls only
$ tq
--- stdin
define(`f', `old($1)')f(define(`f', `new($1)'))f(2)
define(`g', `[$1]')g(undefine(`g')x)g(y)
--- stdout
old()new(2)
[x]g(y)

=== a macro that redefines itself in its body
$ tq
--- stdin
define(`once', `first`'define(`once', `later')')once once once
--- stdout
first later later

=== builtin tokens in arguments
$ tq
--- stdin
define(`x', defn(`len'))x(`abc')
define(`y', `a'defn(`len'))y
define(`z', defn(`len')`b')z
define(`w', defn(`len')defn(`len'))[w]
len(defn(`len'))
--- stdout
3
a
b
[]
0
--- stderr
tq:stdin:2: Warning: cannot concatenate builtin tokens
tq:stdin:3: Warning: cannot concatenate builtin tokens
tq:stdin:4: Warning: cannot concatenate builtin tokens

=== a builtin that needs parentheses is copied as its name without them
$ tq
--- stdin
define len ifelse.
--- stdout
define len ifelse.

=== end of input inside an argument list is fatal where the argument began
$ tq -Dfoo=x
--- stdin
foo(a,
`b',
--- stdout
--- stderr
tq:stdin:2: ERROR: end of file in argument list
--- status 1

=== end of input in an argument with a call in it, after arguments over lines
$ tq -Dfoo=x
--- stdin
foo(a,
`b',
 c foo(x) d
--- stdout
--- stderr
tq:stdin:2: ERROR: end of file in argument list
--- status 1

=== end of input in an argument list of a named file
$ tq -Dfoo=x in.tq
--- file in.tq
text foo(
--- stdout noeol
text 
--- stderr
tq:in.tq:1: ERROR: end of file in argument list
--- status 1

=== the nesting limit counts calls made while collecting arguments
$ tq -L 2 -Da=[$1] -Db=[$1] -Dc=[$1]
--- stdin
a(b(x)) a(b(c(x)))
--- stdout noeol
[[x]] 
--- stderr
tq:stdin:1: recursion limit of 2 exceeded, use -L<N> to change it
--- status 1

=== a macro that calls itself at the end of its expansion is not nested
$ tq -L 2
--- stdin
define(`walk', `ifelse(`$#', `1', `end', `.walk(shift($@))')')walk(1,2,3,4,5,6,7,8,9,10,11,12)
--- stdout
...........end

=== runaway recursion ends with the limit message
$ tq -L 100 -Dfoo=foo(foo)
--- stdin
foo
--- stderr
tq:stdin:1: recursion limit of 100 exceeded, use -L<N> to change it
--- status 1

=== runaway recursion without a limit ends with a stack overflow
$ tq -Dfoo=foo(foo)
--- stdin
foo
--- stderr
tq: stack overflow
--- status 1
--- timeout 60

=== a long top-level loop of expansions completes
$ tq
--- stdin
define(`count', `ifelse(`$1', `20000', `done', `count(incr($1))')')count(0)
--- stdout
done

=== sync lines follow the lines the tokens came from
$ tq -s in.tq
--- file in.tq
x
define(`f', `one
two')dnl
f
y
--- stdout
#line 1 "in.tq"
x
#line 4
one
#line 4
two
y

=== NUL bytes in the input are not copied
$ tq -Dshow=[$1]
--- stdin escaped
a\0b show(c\0d) `e\0f'
--- stdout
ab [cd] e

=== calls are numbered in order, traced or not; nesting shows in the level
$ tq -Da=x -Db=y -tb -dx
--- stdin
a b a(b) b
--- stdout
x y x y
--- stderr
tqtrace: -1- id 2: b
tqtrace: -2- id 4: b
tqtrace: -1- id 5: b

=== a call runs at the location of its name, and the location comes back after it
$ tq
--- stdin
len(

`a', `b') len(`a',
`b')
define(`f', `[$1]')f(
__line__) __line__
--- stdout
1 1
[6] 6
--- stderr
tq:stdin:1: Warning: excess arguments to builtin `len' ignored
tq:stdin:3: Warning: excess arguments to builtin `len' ignored
