# Lexical syntax: quoted strings, comments, words, and the run-time changes of
# quotes, comments and word syntax.

=== quotes lose one level, inner levels stay
$ tq
--- stdin
`quoted' ``two' `levels''
define(`x', `X')`x' x ``x''
--- stdout
quoted `two' `levels'
x X `x'

=== changequote with brackets, one argument, none, and quoting off
$ tq
--- stdin
changequote([,])[a[b]c] `x'
changequote[a]b' `c'
changequote(`[')[a]b' `c'
changequote(,)`e' 'f
--- stdout
a[b]c `x'
[a]b' c
a]b `c'
`e' 'f

=== equal quote delimiters never nest
$ tq
--- stdin
define(`a', `A')changequote(|,|)|a||b|a
--- stdout
abA

=== a partly matched multi-byte left quote is given back
$ tq
--- stdin
define(`x', `X')changequote(<<<, >)<<x <<<x>
--- stdout
<<X x

=== comments pass through unchanged and do not expand
$ tq
--- stdin
define(`c', `C')c # c `c' (
c
--- stdout
C # c `c' (
C

=== changecom: none switches comments off, one argument runs to end of line
$ tq
--- stdin
define(`c', `C')changecom# c len`q'
changecom(//)c // c
# c
changecom(/*, */)c /* c
c */ c
--- stdout
# C lenq
C // c
# C
C /* c
c */ C

=== words, digits and high bytes
$ tq
--- stdin escaped
define(`abc', `W')abc123_ 123abc abc\xe9abc _abc
--- stdout escaped
abc123_ 123W W\xe9W _abc

=== a NUL byte outside quotes ends a word and is not output
$ tq
--- stdin escaped
define(`a', `A')a\0a
--- stdout
AA

=== end of input inside a string is fatal where the string began
$ tq a.tq
--- file a.tq
1
2
3
4 `open
5
--- stdout noeol
1
2
3
4 
--- stderr
tq:a.tq:4: ERROR: end of file in string
--- status 1

=== end of input inside a comment is fatal where the comment began
$ tq
--- stdin
x
changecom(<!--, -->)y <!-- never
closed
--- stdout noeol
x
y 
--- stderr
tq:stdin:2: ERROR: end of file in comment
--- status 1

=== word expression: only the matched bytes form a word
$ tq --word-regexp=[a-z]+
--- stdin
define(`oo', `OO')Foo
--- stdout
FOO

=== word expression with a subexpression looks up its text, outputs the word
$ tq
--- stdin
define(`foo', `FOO')changeword(`\([a-z]+\)_*')foo__ bar_ _foo Foo
--- stdout
FOO bar_ _FOO Foo

=== a word expression whose words begin with a prefix
# "_" can only begin a word: alone it is an ordinary character.
$ tq
--- stdin
define(`foo', `FOO')define(`_', `U')changeword(`_\([a-z]+\)')_foo _bar _ foo_foo
--- stdout
FOO _bar _ fooFOO

=== the default word expression selects the built-in syntax
$ tq --word-regexp=[_a-zA-Z][_a-zA-Z0-9]*
--- stdin
define(`a1', `X')a1
--- stdout
X

=== a bad word expression at start-up leaves no words at all
$ tq --word-regexp=[a
--- stdin
define(`a', `A')a
--- stdout
define(a, A)a
--- stderr
tq: bad regular expression `[a': Unmatched [, [^, [:, [., or [=

=== a bad changeword keeps the syntax in force
$ tq
--- stdin
define(`a', `A')changeword(`\(')a
--- stdout
A
--- stderr
tq:stdin:1: bad regular expression `\(': Unmatched ( or \(

=== a word runs on from an expansion into the text after it
# The result of e is read again before the rest of the line, one character
# at a time, so its last word and the name after it form one word.
$ tq
--- stdin
define(`e', `z')e()len(`ab') e()`'len(`ab')
--- stdout
zlen(ab) z2

=== quoted strings read in bulk and a byte at a time give the same output
# The bulk scan steps over the bytes of a quoted string that begin no
# quote, eight at a time; TQ_NO_BULK reads them a byte at a time.  Nested
# quotes at every offset of a word, strings over many lines and across read
# buffers, equal quotes, multi-byte quotes with partial matches, and the
# line of a call after them must come out the same both ways, as must the
# message of a string left open.
$ sh: python3 gen.py > in.tq && tq in.tq > bulk 2> bulk.err; echo "bulk $?"; TQ_NO_BULK=1 tq in.tq > token 2> token.err; echo "token $?"; cmp bulk token && cmp bulk.err token.err && echo same; grep -c . bulk; cat bulk.err
--- file gen.py
import random
rng = random.Random(5)
quotes = [("`", "'"), ("[", "]"), ("|", "|"), ("<<", ">>"), ("{-", "-}"), ("!", "?!")]

def text(l, r, depth):
    parts = []
    for _ in range(rng.randint(0, 12)):
        x = rng.random()
        if x < 0.5:
            parts.append("abcdefghijklmnopqrstuvwxyz,()$ \n"[rng.randint(0, 32):][:rng.randint(0, 17)])
        elif x < 0.7 and depth < 4 and l != r:  # equal quotes do not nest
            parts.append(l + text(l, r, depth + 1) + r)
        elif x < 0.8:
            parts.append(rng.choice(["<x", "{x", "-x", ">x", "?x"]))  # a delimiter begun, not ended
        else:
            parts.append("w" * rng.randint(1, 40))
    return "".join(parts)

out = ["define(`show', `($1)')dnl"]
for i in range(3000):
    l, r = rng.choice(quotes)
    out.append("changequote(`%s', `%s')dnl" % (l, r) if l != "`" else "changequote`'dnl")
    body = text(l, r, 1)
    if rng.random() < 0.01:
        body += "q" * rng.randint(20000, 70000)
    out.append("show(%s%s%s) line __line__ %s%s%s" % (l, body, r, l, text(l, r, 1), r))
    out.append("changequote`'dnl")
out.append("changequote([,])dnl")
out.append("[open [nested] and never closed")
print("\n".join(out))
--- stdout
bulk 1
token 1
same
23676
tq:in.tq:30282: ERROR: end of file in string
