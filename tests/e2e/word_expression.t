# Words under a word expression, read from a file: top-level text and
# arguments are copied in bulk from the read buffer, words included, and a
# word is left to the tokenizer only where the bulk reading cannot settle
# it.  Standard input is read through its stream, a token at a time, so it
# serves as the reference where outputs are compared.

=== words that name macros are found in bulk text and in arguments
$ tq -W [_a-zA-Z0-9]+ -Dfoo=FOO -D1x=ONE in.tq
--- file in.tq
a foo b 1x foo1 (foo, 1x) foo.
define(`f', `[$1|$2]')f(a foo, 1x b)
__line__
--- stdout
a FOO b ONE foo1 (FOO, ONE) FOO.
[a FOO|ONE b]
3

=== the lookup text is the first group when it takes part, else the whole match
$ tq -W '\([a-z]+\)_*\|[0-9]+' -Dfoo=FOO -D12=TWELVE in.tq
--- file in.tq
foo__ 12 bar_ 12x _foo foo_foo
--- stdout
FOO TWELVE bar_ TWELVEx _FOO FOOFOO

=== a byte that can only begin longer words is an ordinary character
$ tq -Dfoo=FOO -D_=U in.tq
--- file in.tq
changeword(`_\([a-z]+\)')_foo _bar _ foo_foo _(_,_)
--- stdout
FOO _bar _ fooFOO _(_,_)

=== a NUL byte ends the text of a word that takes it
$ tq -W .+ -Dab=X in.tq
--- file in.tq escaped noeol
ab\n a\0b\nab
--- stdout noeol
X
 a
X

=== a word split across the end of a read buffer
# The file is read 64 KiB at a time: the name foo begins a few bytes
# before that boundary, on it, and after it.
$ sh: for n in 65533 65534 65535 65536 65537 131072; do { yes . | head -c $n; printf 'foo bar__ __line__\n'; } > in.tq; for re in '[_a-z]+' '\([a-z]+\)_*'; do tq -W "$re" -Dfoo=FOO -Dbar=BAR in.tq > file.out; tq -W "$re" -Dfoo=FOO -Dbar=BAR - < in.tq > stdin.out; if cmp -s file.out stdin.out; then echo "$n $re: $(tail -n 1 file.out)"; else echo "$n $re: differs"; fi; done; done
--- stdout
65533 [_a-z]+: .FOO bar__ 32767
65533 \([a-z]+\)_*: .FOO BAR __line__
65534 [_a-z]+: FOO bar__ 32768
65534 \([a-z]+\)_*: FOO BAR __line__
65535 [_a-z]+: .FOO bar__ 32768
65535 \([a-z]+\)_*: .FOO BAR __line__
65536 [_a-z]+: FOO bar__ 32769
65536 \([a-z]+\)_*: FOO BAR __line__
65537 [_a-z]+: .FOO bar__ 32769
65537 \([a-z]+\)_*: .FOO BAR __line__
131072 [_a-z]+: FOO bar__ 65537
131072 \([a-z]+\)_*: FOO BAR __line__

=== generated text with calls, read in bulk and a token at a time
# Expressions whose words take digits, groups, newlines, parentheses, or
# nothing at all.
$ sh: awk 'BEGIN { for (i = 0; i < 20000; i++) printf "%s w%d foo(x%d, foo) foo _bar_ (a,b)%s", (i % 7 ? "the" : "of"), i % 13, i, (i % 5 ? " " : ".\n") }' > in.tq; for re in '[_a-zA-Z0-9]+' '\([a-z]+\)[0-9_]*' '[^ ]+' '[a-z(]+' '[a-z]*'; do tq -W "$re" -Dfoo='<$1>' -Dbar=B -Dw3=W in.tq > file.out; tq -W "$re" -Dfoo='<$1>' -Dbar=B -Dw3=W - < in.tq > stdin.out; if cmp -s file.out stdin.out; then echo "$re: same, $(wc -l < file.out) lines, $(tr -cd '<' < file.out | wc -c) calls"; else echo "$re: differs"; fi; done
--- stdout
[_a-zA-Z0-9]+: same, 4000 lines, 40000 calls
\([a-z]+\)[0-9_]*: same, 4000 lines, 40000 calls
[^ ]+: same, 4000 lines, 20000 calls
[a-z(]+: same, 4000 lines, 40000 calls
[a-z]*: same, 4000 lines, 60000 calls

=== words under an expression read the same with the bulk paths off
# TQ_NO_BULK sends every byte through the tokenizer; calls in plain text
# and in arguments, nested calls and words that name no macro must expand
# the same as through the bulk scans.
$ sh: awk 'BEGIN { for (i = 0; i < 20000; i++) printf "%s w%d foo(x%d, foo(w3 bar)) foo _bar_ (a,b)%s", (i % 7 ? "the" : "of"), i % 13, i, (i % 5 ? " " : ".\n") }' > in.tq; for re in '[_a-zA-Z0-9]+' '\([a-z]+\)[0-9_]*' '[^ ]+' '[a-z(]+' '[a-z]*'; do tq -W "$re" -Dfoo='<$1>' -Dbar=B -Dw3=W in.tq > bulk.out; TQ_NO_BULK=1 tq -W "$re" -Dfoo='<$1>' -Dbar=B -Dw3=W in.tq > token.out; if cmp -s bulk.out token.out; then echo "$re: same, $(tr -cd '<' < bulk.out | wc -c) calls"; else echo "$re: differs"; fi; done
--- stdout
[_a-zA-Z0-9]+: same, 40000 calls
\([a-z]+\)[0-9_]*: same, 40000 calls
[^ ]+: same, 20000 calls
[a-z(]+: same, 20000 calls
[a-z]*: same, 60000 calls
