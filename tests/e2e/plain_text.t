# Top-level text that holds no macro call is copied to the output in bulk,
# straight from the input buffers.  These cases sit on the edges of that
# copy: read buffers, blocks, bytes it must leave to the tokenizer, syntax
# changes, and the line count it has to keep.

=== a macro name or a line split across the end of a read buffer
# The file is read 64 KiB at a time: the name foo and the final line begin
# a few bytes before that boundary, on it, and after it.
$ sh: for n in 65533 65534 65535 65536 65537 131072; do { yes . | head -c $n; printf 'foo __line__\n'; } > in.tq; { yes . | head -c $n; printf 'BAR %d\n' $((n / 2 + 1)); } > want; tq -Dfoo=BAR in.tq | cmp -s - want && echo "$n: same" || echo "$n: differs"; done
--- stdout
65533: same
65534: same
65535: same
65536: same
65537: same
131072: same

=== NUL bytes leave no trace, in plain text as in a word's neighbourhood
$ tq -Dfoo=bar in.tq
--- file in.tq escaped noeol
ab\0cd foo\0 x\0\n\0foo
--- stdout noeol
abcd bar x
bar

=== a macro name at the very end of a file, and the next file
$ tq -Dfoo=bar -Dfoobaz=no a.tq b.tq
--- file a.tq noeol
text foo
--- file b.tq noeol
baz foo
--- stdout noeol
text barbaz bar

=== quotes, comments and words changed in the middle of a file
$ tq -Dc=C -Dx1=X in.tq
--- file in.tq
a `b' c #c `d'
changequote([,])dnl
a `b' [c] c #d [e]
changecom(//)dnl
a #b c // [c]
changeword([[a-z0-9]+])dnl
x1 c1 c __line__
--- stdout
a b C #c `d'
a `b' c C #d [e]
a #b C // [c]
X c1 C __line__

=== the line count after bulk text, into diversions and discarded output
$ tq in.tq
--- file in.tq
one
two __line__
divert(1)three
four __line__
divert(-1)five
six
divert(0)dnl
seven __line__
undivert(1)dnl
--- stdout
one
two 2
seven 8
three
four 4

=== sync lines turned on between files
$ tq -Dfoo=bar a.tq -s b.tq
--- file a.tq
a foo
b
--- file b.tq
c foo

d
--- stdout
a bar
b
#line 1 "b.tq"
c bar

d

=== input from pipes: through a named file and through standard input
# A pipe gives its bytes in pieces of any size.
$ sh: gen() { yes 'a foo b' | head -n 50000; echo '__line__'; }; gen | tq -Dfoo=x /dev/stdin | sort | uniq -c | sed 's/^ *//'; gen | tq -Dfoo=x - | tail -n 1
--- stdout
1 50001
50000 a x b
50001

=== expansions of calls met in plain text are read again as pushed text
# The expansion goes to the output at once where it is plain text; from a
# call, quote, comment or word that may go on after it, it is pushed back
# and read at the call's location.
$ tq -Dinner=I -Douter=<inner> -Dpre=ab -Dabcd=WORD "-Dq=`a'$1b" -Dc=#c$1 "-Dsp=[$1|$2] __line__" -Dline=__line__ -Dw=x -Dxxyz=XYZ in.tq
--- file in.tq
outer pre()cd q(1) c(x)d
sp(a,
b) line(
) w()xyz w() w
--- stdout
<I> WORD a1b #cxd
[a|b] 2 3 XYZ x x

=== an expansion that opens a string ends the run at the call's line
$ tq "-Dbad=[`$1" in.tq
--- file in.tq
a
bad(x,
y)
--- stdout noeol
a
[
--- stderr
tq:in.tq:2: ERROR: end of file in string
--- status 1

=== the bulk paths, the token path and sync lines give the same output
# The bulk paths (plain text, whole arguments, calls made from plain text,
# expansions copied straight out) are compared on generated calls (nested
# and quoted arguments, calls inside arguments, newlines, up to twelve
# arguments, long lines that move calls across the read buffers) with the
# token path, which TQ_NO_BULK forces and sync lines force too: output,
# messages and line numbers must come out the same all three ways.
$ sh: python3 gen.py > in.tq && tq in.tq > bulk 2> bulk.err; echo "bulk $?"; TQ_NO_BULK=1 tq in.tq > token 2> token.err; echo "token $?"; tq -s in.tq 2> sync.err | grep -v '^#line' > sync; cmp bulk token && cmp bulk.err token.err && cmp bulk sync && cmp bulk.err sync.err && test -s bulk && test -s bulk.err && echo same
--- file defs.tq
define(`two', `<$1|$2>')define(`all', `[$#:$*:$@:$10$11]')dnl
define(`zero', `(`$0')')define(`ln', `$1@__line__')define(`nest', `two($2, $1)')dnl
define(`tail', `$1x')define(`xx', `XX')define(`empty', `')define(`x1', `X1')dnl
--- file gen.py
import random
rng = random.Random(7)
words = ["alpha", "beta", "x1", "gamma_2", "two_", "Two"]

def arg(depth):
    parts = []
    if rng.random() < 0.2:
        parts.append(rng.choice([" ", "\t", "\n ", "  "]))
    for _ in range(rng.randint(0, 3)):
        r = rng.random()
        if r < 0.4:
            parts.append(rng.choice(words))
        elif r < 0.5:
            parts.append(rng.choice(["-", " ", "<>", "\n", "|"]))
        elif r < 0.6:
            parts.append(rng.choice(["`a,(b)' ", "`q, r'"]))
        elif r < 0.7 and depth < 2:
            parts.append("(" + arg(depth + 1) + ", " + arg(depth + 1) + ")")
        elif r < 0.8 and depth < 2:
            parts.append(call(depth + 1))
        elif r < 0.85:
            parts.append("#c\n")
        else:
            parts.append(str(rng.randint(0, 99)))
    return "".join(parts)

def call(depth):
    name = rng.choice(["two", "all", "zero", "ln", "nest", "tail", "empty"])
    if rng.random() < 0.1:
        return name + rng.choice(["", " ", "()", " (x)"])
    n = rng.choice([1, 2, 2, 2, 3, 9, 10, 12])
    return name + "(" + ",".join(arg(depth) for _ in range(n)) + ")"

out = [open("defs.tq").read().rstrip("\n")]
for i in range(4000):
    line = []
    for _ in range(rng.randint(0, 6)):
        line.append(call(0) if rng.random() < 0.5 else rng.choice(words + [" ", ".", ", "]))
    if rng.random() < 0.02:
        line.append("y" * rng.randint(1000, 30000))  # long lines move calls across read buffers
    out.append(" ".join(line) + " __line__")
print("\n".join(out))
--- stdout
bulk 0
token 0
same

=== quoted arguments and calls in arguments, bulk and token paths alike
# The bulk scan of an argument takes quoted strings whole and makes the
# calls it meets itself; an argument made of one quoted string is taken in
# place.  Strings over lines (the line numbers after them), strings with a
# NUL, strings left open at the end of an expansion, calls whose expansion
# ends inside the argument, names that need an argument list and have
# none, traced calls, quotes changed inside an argument and a left quote
# that begins comments must come out the same with TQ_NO_BULK.
$ sh: python3 gen.py > in.tq && tq -tshow in.tq > bulk 2> bulk.err; echo "bulk $?"; TQ_NO_BULK=1 tq -tshow in.tq > token 2> token.err; echo "token $?"; cmp bulk token && cmp bulk.err token.err && echo same; grep -c . bulk; grep -c show bulk.err
--- file gen.py
import random
rng = random.Random(3)
defs = """define(`two', `<$1|$2>')define(`show', `{$1}')define(`id', `$1')dnl
define(`half', `two(`h',')define(`lq', ``'')define(`nl', `
')define(`at', `__line__')dnl
"""

def quoted(depth):
    parts = []
    for _ in range(rng.randint(0, 4)):
        x = rng.random()
        if x < 0.4:
            # A NUL ends a string's text: only where no quote is open.
            parts.append(rng.choice(["a", "b c", ",", "(", ")", "\n", "two(x,y)", "$1"]
                                    + ["\0"] * (depth == 0)))
        elif x < 0.6 and depth < 3:
            parts.append("`" + quoted(depth + 1) + "'")
        else:
            parts.append(rng.choice(["at ", "id ", "w" * rng.randint(1, 20)]))
    return "`" + "".join(parts) + "'"

def arg(depth):
    parts = [rng.choice(["", " ", "\n  "])]
    for _ in range(rng.randint(0, 3)):
        x = rng.random()
        if x < 0.35:
            parts.append(quoted(0))
        elif x < 0.5 and depth < 2:
            parts.append(call(depth + 1))
        elif x < 0.6:
            parts.append(rng.choice(["ifelse", "define", "incr", "at", "lq", "nl"]) + " ")
        elif x < 0.7 and depth < 2:
            parts.append("(" + arg(depth + 1) + ")")
        else:
            parts.append(rng.choice(["x", " ", "-", "\n", "y z"]))
    return "".join(parts)

def call(depth):
    name = rng.choice(["two", "show", "id", "half"])
    if name == "half":
        return "half" + arg(depth) + ")"
    return name + "(" + ",".join(arg(depth) for _ in range(rng.randint(1, 3))) + ")"

out = [defs]
for i in range(2500):
    line = [call(0) for _ in range(rng.randint(1, 3))]
    if i % 500 == 250:
        line.append("changequote(`[', `]')show([a[b]c], [x]) two([[q]], changequote`'`r')")
    if i % 500 == 400:
        line.append("changecom(`!')changequote(`!', `?')show(a?b, two(c, d))changecom`'"
                    "changequote`'changecom(`#')")
    out.append(" ".join(line) + " at")
print("\n".join(out))
print("show(`never closed")
--- stdout
bulk 1
token 1
same
3651
1966

=== calls in arguments whose expansions go straight into the argument, bulk and token paths alike
# The expansion of a call in an argument, of a text macro or of a builtin
# that makes nothing but its expansion, is made at the end of the argument
# (or set aside and taken in) and stays there as far as it is plain text;
# the rest (a call, a quote, a comma or parenthesis, a word that may go on)
# is read again as pushed text.  Traced calls are pushed as before.  Both
# must match TQ_NO_BULK, translit sets of ranges after text included.
$ sh: python3 gen.py > in.tq && for t in '' -tid; do tq $t in.tq > bulk 2> bulk.err; echo "bulk $?"; TQ_NO_BULK=1 tq $t in.tq > token 2> token.err; echo "token $?"; cmp bulk token && cmp bulk.err token.err && echo same; done; grep -c . bulk
--- file gen.py
import random
rng = random.Random(11)
print("""define(`two', `<$1|$2>')define(`id', `$1')define(`abcdef', `JOINED')dnl
define(`wrap', `[$1]')define(`pair', `$1,$2')define(`open', `(')define(`call', `id(q)')dnl""")
pieces = ["incr(3)", "decr(`7')", "len(`abc,d')", "substr(`x,(y)', 1)", "eval(2*3)",
          "ifelse(a,a,`x,y',z)", "ifelse(a,b,no,`(p,q)')", "ifelse(a,a,`two(1,2)')",
          "ifelse(a,a,``quoted'')", "substr(`abc', 0)def", "index(`abc', `c')",
          "translit(`a,b', `,', `;')", "format(`%d,%s', 5, `s')", "shift(a,b,c)",
          "ifdef(`id', `yes, id')", "id(x)", "wrap(y z)", "pair(1,2)", "open x)", "call",
          "id(incr(1))", "two(len(xy), id(`,'))", "regexp(`abc', `b', `\\&,')",
          "patsubst(`a b', ` ', `(,)')", "id(ifelse(a,a,`abc')def)", "incr(1)a",
          "translit(`hello', `a-z', `A-Z')", "translit(`abcd', `abc', `z-x')"]

def arg(depth):
    parts = [rng.choice(["", " ", "\n "])]
    for _ in range(rng.randint(1, 3)):
        x = rng.random()
        if x < 0.6:
            parts.append(rng.choice(pieces))
        elif x < 0.75 and depth < 2:
            parts.append(call(depth + 1))
        else:
            parts.append(rng.choice(["x", " ", "-", "(x)", "(open))"]))
    return "".join(parts)

def call(depth):
    name = rng.choice(["two", "id", "wrap"])
    return name + "(" + ",".join(arg(depth) for _ in range(rng.randint(1, 3))) + ")"

for i in range(1500):
    print(" ".join(call(0) for _ in range(rng.randint(1, 3))))
--- stdout
bulk 0
token 0
same
bulk 0
token 0
same
1649

=== builtins that read their arguments where they lie, bulk and token paths alike
# A builtin that makes nothing but its expansion reads the arguments taken
# whole where they lie in the input, ended in place, and its expansion
# pushed back leaves the block they lie in alone.  Calls in a file and in
# pushed text, text right after them, expansions that are calls of such
# builtins again, expansions longer than the text before the arguments
# they read, warnings that name the builtin, traced calls and a loop long
# enough to show a pile-up of blocks must match TQ_NO_BULK.
$ sh: python3 gen.py > in.tq && for t in '' -tifelse; do tq $t in.tq > bulk 2> bulk.err; echo "bulk $?"; TQ_NO_BULK=1 tq $t in.tq > token 2> token.err; echo "token $?"; cmp bulk token && cmp bulk.err token.err && echo same; done; grep -c . bulk; grep -c Warning bulk.err
--- file gen.py
import random
rng = random.Random(17)
print("""define(`id', `$1')define(`two', `<$1|$2>')dnl
define(`count', `ifelse(`$1', `300', `end', `count(incr(`$1'))')')dnl""")
calls = ["ifelse(`a', `a', `yes', `no')", "ifelse(a,b,`no',`ifelse(c,c,`deep')')",
         "ifelse(`x',`x',`incr(41)')", "incr(`9')", "decr(12)", "incr(`x')", "incr()",
         "eval(`2*21')", "len(`four')", "index(`hay', `y')", "substr(`abcdef', 2, 3)",
         "translit(`abc', `b', `B')", "format(`%s-%d', `f', 7)", "shift(`a', `b', c)",
         "ifdef(`id', `def', `undef')", "ifelse(`one')", "ifelse(a, b)",
         "regexp(`abc', `b')", "patsubst(`a-b', `-', `+')", "incr(1, 2)",
         "ifelse(`a', `a', `two(1,2)', `')", "ifelse(,,`id(`q')')",
         # Expansions longer than the text before the arguments they read.
         "patsubst(`a-b-c-d', `-', `<==================>')", "format(`%40s|%s', `x', `y')",
         "shift(`a', b, c, d, e, f, g, h)"]
out = []
for i in range(400):
    c = rng.choice(calls)
    x = rng.random()
    if x < 0.3:
        c = "id(`" + c + "')"
    elif x < 0.5:
        c = "two(" + c + ", " + rng.choice(calls) + ")"
    out.append(c + rng.choice(["", " after", "(", ",", "\n"]))
print(" ".join(out))
print("count(`0')")
--- stdout
bulk 0
token 0
same
bulk 0
token 0
same
88
34
