# len, index, substr, translit, regexp and patsubst: results, fallbacks and
# messages.

=== len counts bytes
$ tq
--- stdin escaped
len(`') len(`abc') len(`h\xc3\xa9') len(`a
b')
--- stdout
0 3 3 3

=== index finds the first occurrence
$ tq
--- stdin
index(`hello world', `wor') index(`abc', `') index(`abc', `x') index(`aaab', `ab')
[index(`abc')] [index(`abc', `b', `c')]
--- stdout
6 0 -1 2
[0] [1]
--- stderr
tq:stdin:2: Warning: too few arguments to builtin `index'
tq:stdin:2: Warning: excess arguments to builtin `index' ignored

=== substr cuts by offset and count
$ tq
--- stdin
[substr(`hello', `1', `3')] [substr(`hello', `2')] [substr(`hello', `-1')]
[substr(`hello', `5')] [substr(`hello', `1', `0')] [substr(`hello', `3', `99')]
[substr(`hello', `1', `2147483647')] [substr(`hello', `0', `-2')] [substr(`hello')]
[substr(`hello', `x')] [substr(`hello', `1', `2x')] [substr(`hello', `')]
--- stdout
[ell] [llo] []
[] [] [lo]
[ello] [] [hello]
[] [] [hello]
--- stderr
tq:stdin:3: Warning: too few arguments to builtin `substr'
tq:stdin:4: non-numeric argument to builtin `substr'
tq:stdin:4: non-numeric argument to builtin `substr'
tq:stdin:4: empty string treated as 0 in builtin `substr'

=== translit maps, deletes and expands ranges
$ tq
--- stdin
translit(`hello', `lo', `01') translit(`hello', `lo', `0') translit(`hello', `l') translit(`abc', `a-c', `A-C')
translit(`abcd', `abca', `1234') translit(`a-b', `-') translit(`banana', `a-c', `A')
translit(`hello', `a-z', `z-a') translit(`a-b-c', `a-', `xy') translit(`abcde', `a-c-e', `1-5')
translit(`', `abc', `x') translit(`abc', `') translit(`xyz', `z-x', `123') [translit(`abc')] translit(`a-b', `ab-', `xy-') translit(`a-b', `-a', `_A')
translit(`-abc', `-ab', `123') translit(`a-c', `abc', `-xy')
--- stdout
he001 he00 heo ABC
123d ab AnAnA
svool xybyc 12345
 abc 321 [abc] x-y A_b
123c --y
--- stderr
tq:stdin:4: Warning: too few arguments to builtin `translit'

=== regexp gives the offset or the expanded template
$ tq
--- stdin
regexp(`Hello big world', `\<[a-z]\w+') regexp(`abc', `x') regexp(`abc', `\(b\)', `[\1]')
[regexp(`abc', `x', `y')] regexp(`aXbX', `X\'') regexp(`foo(bar)', `(\(.*\))', `\1-\&')
[regexp(`abc', `\(x\)*\(b\)', `<\1|\2>')] [regexp(`abc')] regexp(`', `^$')
regexp(`a+b', `a\+b') regexp(`a{2}', `a{2}') regexp(`x|y', `x|y') regexp(`(x)', `(x)')
--- stdout
6 -1 [b]
[] 3 bar-(bar)
[<|b>] [0] 0
0 0 0 0
--- stderr
tq:stdin:3: Warning: too few arguments to builtin `regexp'

=== patsubst replaces every match
$ tq
--- stdin
patsubst(`abc', `x*', `-') patsubst(`hello world', `o', `0') patsubst(`abc', `b')
patsubst(`abc', `^', `>') patsubst(`abc', `$', `<') patsubst(`a b  c', ` +', `_')
patsubst(`John Smith', `\(\w+\) \(\w+\)', `\2, \1') patsubst(`aaa', `a*', `x')
patsubst(`one
two', `^', `> ')
[patsubst(`abc')] patsubst(`2024-01-15', `\([0-9]+\)-\([0-9]+\)-\([0-9]+\)', `\3.\2.\1')
--- stdout
-a-b-c- hell0 w0rld ac
>abc abc< a_b_c
Smith, John xx
> one
> two
[abc] 15.01.2024
--- stderr
tq:stdin:6: Warning: too few arguments to builtin `patsubst'

=== searches after the first keep the characters before them in view
$ tq
--- stdin
patsubst(`aaa', `^a', `X') patsubst(`foo bar', `\<', `|')
patsubst(`a.b.c', `\b', `|') patsubst(`xx', `\Bx', `Y')
changequote(`[', `]')patsubst([abab], [\`ab], [X]) patsubst([abab], [b\'], [X])
--- stdout
Xaa |foo |bar
|a|.|b|.|c| xY
Xab abaX

=== bad patterns: regexp's message has a colon, patsubst's has none
$ tq
--- stdin
[regexp(`abc', `\(')] [patsubst(`abc', `\(')] [regexp(`abc', `a\)')]
[patsubst(`abc', `[a')] [regexp(`abc', `a\')] [regexp(`abc', `\(a\)\2')]
[patsubst(`abc', `[[.xy.]]')] [regexp(`abc', `[b-[=c=]]')]
--- stdout
[] [] []
[] [] []
[] []
--- stderr
tq:stdin:1: bad regular expression: `\(': Unmatched ( or \(
tq:stdin:1: bad regular expression `\(': Unmatched ( or \(
tq:stdin:1: bad regular expression: `a\)': Unmatched ) or \)
tq:stdin:2: bad regular expression `[a': Unmatched [, [^, [:, [., or [=
tq:stdin:2: bad regular expression: `a\': Trailing backslash
tq:stdin:2: bad regular expression: `\(a\)\2': Invalid back reference
tq:stdin:3: bad regular expression `[[.xy.]]': Invalid collation character
tq:stdin:3: bad regular expression: `[b-[=c=]]': Invalid range end

=== replacement templates: escapes, missing groups, trailing backslash
$ tq
--- stdin
regexp(`abc', `b', `[\&\\\n]') regexp(`abc', `\(b\)', `\1\2\1')
patsubst(`abab', `\(a\)', `<\3>') regexp(`abc', `b', `x\')
regexp(`abc', `b', `\0') patsubst(`abc', `b', `\0')
--- stdout
[b\n] bb
<>b<>b x
b abc
--- stderr
tq:stdin:1: Warning: sub-expression 2 not present
tq:stdin:2: Warning: sub-expression 3 not present
tq:stdin:2: Warning: sub-expression 3 not present
tq:stdin:2: Warning: trailing \ ignored in replacement
tq:stdin:3: Warning: \0 will disappear, use \& instead in replacements

=== group positions follow the longest-leftmost rules
$ tq
--- stdin
regexp(`abc', `\(a\|ab\)\(bc\|c\)', `\1,\2') regexp(`aaa', `\(a\|aa\)*', `\1')
regexp(`xyzy', `x\(\(y\)\|z\)*', `\1,\2') [regexp(`b', `\(a*\)*', `\1')]
--- stdout
ab,c a
y,y []

=== pathological patterns answer at once
$ sh: python3 -c 'print("regexp(`" + "a" * 30000 + "'"'"', `\\(a*\\)*b'"'"') regexp(`" + "a" * 30000 + "'"'"', `\\(a\\|aa\\)*c'"'"')")' | "$TQ"
--- stdout
-1 -1
--- timeout 5

=== characters of a multi-byte encoding are matched whole
$ tq
--- env
LC_ALL=C.UTF-8
--- stdin escaped
regexp(`x\xc3\xa9y', `x.y') regexp(`\xc3\xa9t\xc3\xa9', `t.$', `[\\&]') patsubst(`a\xc3\xa9b', `[^ab]', `_')
regexp(`-\xc3\xa9t\xc3\xa9-', `\\w+', `<\\&>') patsubst(`\xc3\xa9\xc3\xa9a', `\xc3\xa9*', `X')
--- stdout escaped
0 [t\xc3\xa9] a_b
<\xc3\xa9t\xc3\xa9> XXaX

=== compiled patterns kept for reuse match as freshly compiled ones
# Patterns are compiled once and kept for the next calls with the same
# pattern text (not with TQ_NO_BULK): more patterns than are kept, some the
# prefix of another or differing only past a NUL-free common part, bad ones,
# back-references, empty matches and a subject too long to keep its pattern
# must give the same output and messages both ways.
$ sh: python3 gen.py > in.tq && tq in.tq > kept 2> kept.err; echo "kept $?"; TQ_NO_BULK=1 tq in.tq > fresh 2> fresh.err; echo "fresh $?"; cmp kept fresh && cmp kept.err fresh.err && test -s kept.err && echo same; grep -c . kept
--- file gen.py
import random
rng = random.Random(11)
patterns = ["a", "a*", "ab", "abc", "[0-9]+", "[0-9]", "\\(b\\)\\1", "\\(a\\|b\\)+c",
            "x*", "^", "$", "[a-c]*z", "\\([a-z]\\)\\([0-9]\\)", "b+", "[", "\\(",
            "[^a-z]", "c$"]
subjects = ["aabbc", "abc123", "bbbc", "zz9", "a1b2c3", "", "xyzzy", "cab"]
print("changequote({,})dnl")
for i in range(3000):
    p = rng.choice(patterns)
    s = rng.choice(subjects)
    if rng.random() < 0.5:
        print("{%d} patsubst({%s}, {%s}, {<\\&|\\1>})" % (i, s, p))
    else:
        print("{%d} regexp({%s}, {%s}) regexp({%s}, {%s}, {\\2\\1})" % (i, s, p, s, p))
    if i % 1000 == 999:
        print("len(patsubst({%s}, {a*}, {-}))" % ("ab" * 40000)[:70000])
--- stdout
kept 0
fresh 0
same
3003
