# Small programs a user would write: loops, recursion over lists and
# strings, and macros that define macros.  The same programs are in
# examples/.

=== a counting loop
$ tq count.tq
--- file count.tq
dnl A counting loop.  `for' expands its body with the variable set to each
dnl value from the start to the limit; it calls itself at the very end of its
dnl expansion, so the loop runs in constant nesting depth however long it is.
define(`for', `ifelse(eval($2 > $3), 1, `',
`pushdef(`$1', `$2')$4`'popdef(`$1')for(`$1', incr($2), $3, `$4')')')dnl
for(`i', 1, 5, `i squared is eval(i * i)
')dnl
--- stdout
1 squared is 1
2 squared is 4
3 squared is 9
4 squared is 16
5 squared is 25

=== foreach over a list
$ tq foreach.tq
--- file foreach.tq
dnl A foreach over a list: foreach(`var', `body', item, ...) expands the body
dnl once per item.  shift re-quotes what it keeps, so the items and the body
dnl are never expanded before their turn.
define(`foreach', `define(`$1', `$3')$2`'ifelse(`$#', `3', `',
`foreach(`$1', `$2', shift(shift(shift($@))))')')dnl
foreach(`fruit', `- fruit
', apple, banana, cherry)dnl
--- stdout
- apple
- banana
- cherry

=== macros that define macros
$ tq makers.tq
--- file makers.tq
dnl Macros that define macros.  defcounter(`name') makes a counter `name'
dnl and a macro `next_name' that advances it.  The inner quotes keep incr from
dnl running when next_name is defined: it runs each time next_name is called.
define(`defcounter', `define(`$1', 0)define(`next_$1', `define(`$1', incr($1))$1')')dnl
defcounter(`tick')dnl
next_tick next_tick next_tick, now tick
dnl alias(`new', `old') gives a builtin a second name; the copy keeps the
dnl builtin's own rules, so `size' without parentheses stays plain text.
define(`alias', `define(`$1', defn(`$2'))')dnl
alias(`size', `len')dnl
size(`four') size
--- stdout
1 2 3, now 3
4 size

=== the demo
$ tq demo.tq
--- file demo.tq
define(`greeting', `Hello, $1!')dnl
greeting(`world')
dnl Recursion: reverse a word one character at a time.  The empty quotes
dnl end the word that the inner call leaves behind, so that it does not run
dnl on into the name substr.
define(`reverse', `ifelse(len(`$1'), 0, `', `reverse(substr(`$1', 1))`'substr(`$1', 0, 1)')')dnl
reverse(`stressed') is stressed reversed.
dnl A loop that calls itself at the end of its expansion.
define(`countdown', `ifelse($1, 0, `liftoff', `$1 countdown(decr($1))')')dnl
countdown(5)
dnl Macros that make macros: each call defines a new, named constant.
define(`constant', `define(`$1', `$2')`$1' is $1')dnl
constant(`answer', 42); answer * 2 = eval(answer * 2)
dnl Text saved for the end of the input.
tqwrap(`That was tq.
')dnl
Quotes keep a name from being called: `greeting'.
--- stdout
Hello, world!
desserts is stressed reversed.
5 4 3 2 1 liftoff
answer is 42; 42 * 2 = 84
Quotes keep a name from being called: greeting.
That was tq.

=== foreach does not expand an item before its turn
$ tq
--- stdin
define(`foreach', `define(`$1', `$3')$2`'ifelse(`$#', `3', `',
`foreach(`$1', `$2', shift(shift(shift($@))))')')dnl
define(`n', 0)define(`bump', `define(`n', incr(n))n')dnl
foreach(`x', `[x]', `bump', `bump', `a,b')
--- stdout
[1][2][a,b]

=== string reversal by recursion
$ tq
--- stdin
define(`reverse', `ifelse(len(`$1'), 0, `', `reverse(substr(`$1', 1))`'substr(`$1', 0, 1)')')dnl
reverse(`stressed') [reverse(`')] reverse(`a') reverse(`Hello world')
--- stdout
desserts [] a dlrow olleH

=== a loop of many iterations runs at constant depth
$ tq -L 10
--- stdin
define(`loop', `ifelse($1, $2, `', `loop(incr($1), $2)')')dnl
loop(0, 20000)done
--- stdout
done
