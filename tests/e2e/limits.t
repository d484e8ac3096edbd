# Resource bounds: text that tq only passes through must not make it grow,
# work that is linear in the language must stay linear, and input nested
# deeper than the program can follow must end with a diagnostic, not a crash.

=== streamed text leaves the peak memory flat
# Each row runs with 2 MB and with 20 MB of text and compares the peak
# resident size (read from /proc at the end of the input).  Streamed text
# may cost buffers, never memory in proportion to its size.
$ sh: peak="syscmd(\`grep VmHWM /proc/\$PPID/status | tr -dc 0-9 > peak')"; mk() { yes 0123456789 | head -c $2 > data; case $1 in operand) { cat data; echo "$peak"; } ;; include) echo "include(\`data')$peak" ;; undivert) echo "undivert(\`data')$peak" ;; divert) echo "divert(1)undivert(\`data')divert(0)undivert(1)$peak" ;; discard) echo "divert(-1)include(\`data')divert(0)$peak" ;; dnl) printf 'dnl '; tr -d '\n' < data; echo; echo "$peak" ;; loop) echo "define(\`loop', \`ifelse(\$1, 0, , \`x loop(decr(\$1))')')loop($(($2 / 100)))$peak" ;; synclines) echo "include(\`data')$peak" ;; esac > in.tq; }; for row in operand include undivert divert discard dnl loop synclines; do opt=; [ $row = synclines ] && opt=-s; mk $row 2000000; tq $opt in.tq > /dev/null; small=$(cat peak); mk $row 20000000; tq $opt in.tq > /dev/null; large=$(cat peak); if [ $((large - small)) -lt 2048 ]; then echo "$row: flat"; else echo "$row: grew from $small to $large KB"; fi; done
--- stdout
operand: flat
include: flat
undivert: flat
divert: flat
discard: flat
dnl: flat
loop: flat
synclines: flat
--- check
test -z "$(ls -A tmp)"
--- timeout 60

=== work that is linear in the input stays fast
# A quadratic slip in any of these turns a fraction of a second into minutes.
$ sh: big() { head -c $1 /dev/zero | tr '\0' a; }; row() { name=$1; shift; if timeout 10 tq "$@" > out 2>&1; then echo "$name: $(tail -c 40 out | paste -sd'|')"; else echo "$name: failed or too slow"; fi; }; { printf 'len(patsubst(`'; big 1000000; printf "', \`a', \`bb'))\n"; } > patsubst.tq; row patsubst patsubst.tq; for p in 'a*b' '\(a\|aa\)*b' '[^b]*b'; do { printf 'regexp(`'; big 1000000; printf "', \`%s')\n" "$p"; } > regexp.tq; row "regexp $p" regexp.tq; done; { printf 'index(`'; big 1000000; printf "', \`"; big 1000; printf "b')\n"; } > index.tq; row index index.tq; { printf 'len(translit(`'; big 10000000; printf "', \`a-z', \`A-Z'))\n"; } > translit.tq; row translit translit.tq; big 1000000 > word.tq; echo >> word.tq; row "long word" word.tq; row "long word, -W" -W '[a-z]+' word.tq; row pushdef pushdef.tq; row tqwrap tqwrap.tq; { printf 'define(`f'"'"', `len(`$@'"'"')'"'"')f('; yes 1, | head -n 100000 | tr -d '\n'; printf '1)\n'; } > args.tq; row '$@' args.tq; python3 -c "print(''.join('define(\`m%d\', %d)' % (i, i) for i in range(200000)) + 'm7')" > defines.tq; row defines defines.tq
--- file pushdef.tq
define(`n', `ifelse($1, 0, , `pushdef(`x', $1)n(decr($1))')')n(100000)x
define(`p', `ifelse($1, 0, , `popdef(`x')p(decr($1))')')p(99999)x
--- file tqwrap.tq
define(`c', 0)tqwrap(`c')dnl
define(`n', `ifelse($1, 0, , `tqwrap(`define(`c', incr(c))')n(decr($1))')')n(100000)dnl
--- stdout
patsubst: 2000000
regexp a*b: -1
regexp \(a\|aa\)*b: -1
regexp [^b]*b: -1
index: -1
translit: 10000000
long word: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa
long word, -W: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa
pushdef: 1|100000
tqwrap: 100000
$@: 400003
defines: 7
--- timeout 120

=== many small diversions
# Past the memory limit every new diversion spills one buffer: all of them
# come back in order and every spill file is gone afterwards.  (How long the
# spilling takes is measured in bench/diversion_bench.sh, not here.)
$ sh: python3 -c "print(''.join('divert(%d)x ' % i for i in range(1, 20001)) + 'divert(0)')" > in.tq; tq in.tq | wc -c
--- stdout
40001
--- check
test -z "$(ls -A tmp)"
--- timeout 30

=== input nested deeper than the program can follow
# Parentheses and quotes only count their depth, and the expression parser
# must not recurse without bound either; nested macro calls do recurse, so
# they end with the stack-overflow message, or at the -L limit.
$ sh: nest() { python3 -c 'import sys; n = int(sys.argv[1]); sys.stdout.write(sys.argv[2] * n + sys.argv[3] + sys.argv[4] * n)' "$@"; }; row() { name=$1; shift; timeout 20 tq "$@" > out 2>&1; echo "$name: status $?: $(tail -c 100 out | tr -d '\\' | paste -sd'|')"; }; { printf 'len('; nest 1000000 '(' x ')'; printf ')'; } > parens.tq; row parens parens.tq; { printf 'len('; nest 1000000 '`' x "'"; printf ')'; } > quotes.tq; row quotes quotes.tq; { printf 'eval('; nest 1000000 '(' 1 ')'; printf ')'; } > eval.tq; row "eval parentheses" eval.tq; { printf 'eval('; nest 1000000 '-(' 1 ')'; printf ')'; } > negate.tq; row "eval negations" negate.tq; { printf 'eval('; nest 1000000 '~' 1 ''; printf ')'; } > complement.tq; row "eval complements" complement.tq; nest 100000 'len(' x ')' > calls.tq; row calls calls.tq; row "calls, -L" -L 1000 calls.tq; { printf 'regexp(`a'"'"', `'; nest 1000 '\(' a '\)'; printf "', \`[\\\\1]')"; } > groups.tq; row "regexp groups" groups.tq
--- stdout
parens: status 0: 2000001
quotes: status 0: 1999999
eval parentheses: status 0: 1
eval negations: status 0: 1
eval complements: status 0: 1
calls: status 1: tq: stack overflow
calls, -L: status 1: tq:calls.tq:1: recursion limit of 1000 exceeded, use -L<N> to change it
regexp groups: status 0: [a]
--- timeout 120

=== nested calls as deep as an ordinary stack allows
# Every level of nested calls keeps the frames of the call, its argument and
# its token on the stack, so a frame that grows costs depth: 20,000 levels
# fit in 8 MB with room to spare (the sanitizer build's frames are larger).
$ sh: n=20000; ldd "$TQ" | grep -q libasan && n=2000; python3 -c 'import sys; n = int(sys.argv[1]); sys.stdout.write("define(`f'"'"', `$1'"'"')" + "f(" * n + "x" + ")" * n + "\n")' $n > in.tq; ulimit -s 8192; tq in.tq; echo "status $?"
--- stdout
x
status 0
--- timeout 20

=== a regular expression nested too deep is refused, not followed
$ sh: python3 -c 'import sys; n = 100000; sys.stdout.write("regexp(`a'"'"', `" + "\\(" * n + "a" + "\\)" * n + "'"'"')")' > in.tq; tq in.tq 2>&1 | tail -c 30
--- stdout
': Regular expression too big
--- timeout 20

=== back-references on a few thousand bytes still give an answer
# Patterns with back-references need backtracking; on a subject of a few
# thousand bytes that has no match the search must still say so (-1), not
# give up with a matching error.
$ sh: for n in 1000 2000 5000; do s=$(head -c $n /dev/zero | tr '\0' a); sed "s/SUBJECT/$s/g" template > in.tq; printf '%s: %s\n' $n "$(timeout 10 tq in.tq 2>&1 | paste -sd'|')"; done
--- file template
regexp(`SUBJECT', `\(a\)\1*b') regexp(`SUBJECT', `\(a*\)\1b') len(patsubst(`SUBJECT', `\(a\)\1*b', `X'))
--- stdout
1000: -1 -1 1000
2000: -1 -1 2000
5000: -1 -1 5000
--- timeout 60
