# Engine checks through small programs a user would write: lists, recursion
# over strings, long loops.  The example programs themselves, with their
# expected output, live in examples/ and are checked from there.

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
