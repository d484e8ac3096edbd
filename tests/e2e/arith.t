# incr, decr and eval: results, radix and width, and their messages.

=== incr and decr wrap around in 32 bits
$ tq
--- stdin
incr(`41') decr(`0') incr(`-1')
incr(`2147483647') decr(`-2147483648')
incr(`4294967297') incr(incr(`1'))
--- stdout
42 -1 0
-2147483648 2147483647
2 3

=== incr and decr warn about their argument
$ tq
--- stdin
[incr(`x')] [incr(`')] [decr()] [incr(` 5')] [incr(`5 ')]
[incr(99999999999999999999)] [incr(`1', `2')] [incr] [decr()]
define(`up', defn(`incr'))up(`z')
--- stdout
[] [1] [-1] [6] []
[0] [2] [incr] [-1]

--- stderr
tq:stdin:1: non-numeric argument to builtin `incr'
tq:stdin:1: empty string treated as 0 in builtin `incr'
tq:stdin:1: empty string treated as 0 in builtin `decr'
tq:stdin:1: leading whitespace ignored in builtin `incr'
tq:stdin:1: non-numeric argument to builtin `incr'
tq:stdin:2: numeric overflow detected in builtin `incr'
tq:stdin:2: Warning: excess arguments to builtin `incr' ignored
tq:stdin:2: empty string treated as 0 in builtin `decr'
tq:stdin:3: non-numeric argument to builtin `up'

=== eval computes in 32 bits with C precedence
$ tq
--- stdin
eval(`2+3*4') eval(`(2 + 3) * 4') eval(`2 ** 3 ** 2') eval(`10 - 4 - 3') eval(`-2 ** 2')
eval(`7 / -2') eval(`7 % -2') eval(`-7 % 2') eval(`2147483647 + 1') eval(`-2147483648 / -1')
eval(`1 << 33') eval(`-8 >> 1') eval(`0x1F + 0b101 + 017') eval(`0r36:zZ') eval(`0r1:1111') eval(`0x1|2')
eval(`0 && 1/0') eval(`1 || 1/0') eval(`!0 + ~0') eval(`+ +5') eval(`- -5')
eval(`1
 +	2')
--- stdout
14 20 512 3 4
-3 1 -1 -2147483648 -2147483648
2 -4 51 1295 4 3
0 1 0 5 5
3

=== eval writes the result in radix 1 to 36 with a minimum width
$ tq
--- stdin
eval(`255', `16') eval(`5', `2', `8') eval(`-5', `10', `3') eval(`10', `36') eval(`35', `36')
eval(`3', `1') eval(`-2', `1', `4') [eval(`0', `1', `0')] eval(`0', `1') eval(`3', `1', `5')
eval(`1', `') eval(`0', `10', `0')[eval(`0', `10', `0')] eval(`7', `10', `')
eval(`-2147483648', `16') eval(`-2147483648', `2') eval(`-2147483648', `36') eval(`-2147483648')
eval(`-1', `16', `10') eval(`2147483647', `8')
--- stdout
ff 00000101 -005 a z
111 -0011 [] 0 00111
1 0[0] 7
-80000000 -10000000000000000000000000000000 -zik0zk -2147483648
-0000000001 17777777777
--- stderr
tq:stdin:3: empty string treated as 0 in builtin `eval'

=== eval checks the radix, then the width, then the expression
$ tq
--- stdin
[eval(`1', `37')] [eval(`1', `0')] [eval(`1', `-3')] [eval(`1/0', `99')] [eval(`1', `x')]
[eval(`1', `10', `-1')] [eval(`1/0', `10', `-1')] [eval(`1', `10', `x')] [eval(`1', ` 16')]
[eval(`')] [eval()] [eval] [eval(`1', `10', `1', `4')]
define(`calc', defn(`eval'))[calc(`1', `40')] [calc(`1/0')]
--- stdout
[] [] [] [] []
[] [] [] [1]
[0] [0] [eval] [1]
[] []
--- stderr
tq:stdin:1: radix 37 in builtin `eval' out of range
tq:stdin:1: radix 0 in builtin `eval' out of range
tq:stdin:1: radix -3 in builtin `eval' out of range
tq:stdin:1: radix 99 in builtin `eval' out of range
tq:stdin:1: non-numeric argument to builtin `eval'
tq:stdin:2: negative width to builtin `eval'
tq:stdin:2: negative width to builtin `eval'
tq:stdin:2: non-numeric argument to builtin `eval'
tq:stdin:2: leading whitespace ignored in builtin `eval'
tq:stdin:3: empty string treated as 0 in builtin `eval'
tq:stdin:3: empty string treated as 0 in builtin `eval'
tq:stdin:3: Warning: excess arguments to builtin `eval' ignored
tq:stdin:4: radix 40 in builtin `calc' out of range
tq:stdin:4: divide by zero in eval: 1/0

=== eval reports one message for a bad expression and expands to nothing
$ tq
--- stdin
[eval(`1 +')][eval(`(1')][eval(`1)')][eval(`1 2')][eval(`$')][eval(`1 $')]
[eval(`a += 1')][eval(`08')][eval(`0x')][eval(`0r37:1')][eval(` ')]
[eval(`0 ** 0')][eval(`2 ** -1')][eval(`5 % 0')][eval(`1 && 1/0')][eval(`1/0 +')]
--- stdout
[][][][][][]
[][][][][]
[][][][][]
--- stderr
tq:stdin:1: bad expression in eval: 1 +
tq:stdin:1: bad expression in eval (missing right parenthesis): (1
tq:stdin:1: bad expression in eval (excess input): 1)
tq:stdin:1: bad expression in eval (excess input): 1 2
tq:stdin:1: bad expression in eval (bad input): $
tq:stdin:1: bad expression in eval (excess input): 1 $
tq:stdin:2: bad expression in eval (bad input): a += 1
tq:stdin:2: invalid number in eval: 08
tq:stdin:2: invalid number in eval: 0x
tq:stdin:2: invalid number in eval: 0r37:1
tq:stdin:2: bad expression in eval:  
tq:stdin:3: divide by zero in eval: 0 ** 0
tq:stdin:3: negative exponent in eval: 2 ** -1
tq:stdin:3: modulo by zero in eval: 5 % 0
tq:stdin:3: divide by zero in eval: 1 && 1/0
tq:stdin:3: bad expression in eval: 1/0 +

=== a forbidden operator is an error and sets the exit status
$ tq
--- stdin
[eval(`1 += 1')][eval(`++5')]
done
--- stdout
[][]
done
--- stderr
tq:stdin:1: invalid operator in eval: 1 += 1
tq:stdin:1: invalid operator in eval: ++5
--- status 1

=== a lone equals sign compares, with a warning each time it is used
$ tq
--- stdin
eval(`1 = 1') eval(`1 = 2 = 0') [eval(`1 = 1 2')]
--- stdout
1 1 []
--- stderr
tq:stdin:1: Warning: recommend ==, not =, for equality operator
tq:stdin:1: Warning: recommend ==, not =, for equality operator
tq:stdin:1: Warning: recommend ==, not =, for equality operator
tq:stdin:1: Warning: recommend ==, not =, for equality operator
tq:stdin:1: bad expression in eval (excess input): 1 = 1 2

=== radix 1 refuses a result whose length does not fit
$ tq
--- stdin
[eval(`-2147483648', `1')]
--- stdout
[]
--- stderr
tq:stdin:1: result too long in builtin `eval'

=== eval handles 100000 nested parentheses
$ sh: awk 'BEGIN { d = 100000; s = ""; for (i = 0; i < d; i++) s = s "("; s = s "6*7"; for (i = 0; i < d; i++) s = s ")"; print "eval(`" s "'"'"')" }' | tq
--- stdout
42

=== short decimal arguments converted without the library match strtol
# Numbers of one to nine digits with or without a minus sign are converted
# in line (not with TQ_NO_BULK); everything else, with its warnings, goes
# through the library both ways.
$ sh: python3 gen.py > in.tq && tq in.tq > fast 2>&1; echo "fast $?"; TQ_NO_BULK=1 tq in.tq > slow 2>&1; echo "slow $?"; cmp fast slow && echo same; grep -c overflow fast
--- file gen.py
nums = ["0", "-5", "7", "123456789", "-999999999", "1234567890", "+5", " 5", "5 ", "",
        "-", "-0", "00012", "000000000012", "99999999999999999999", "-2147483648",
        "2147483647", "--1", "12a", "1-"]
for t in nums:
    print("[%s] incr(`%s') decr(`%s') substr(`abcdefghij', `%s', `2') divert(`%s')x"
          % (t, t, t, t, t))
print("divert(`0')undivert")
--- stdout
fast 0
slow 0
same
4

=== each of the six white-space bytes before a number is warned about and skipped, in eval's expression too; undivert takes it as part of a file name
$ tq
--- stdin escaped
incr(` 1')incr(`\t1')incr(`\n1')incr(`\x0b1')incr(`\x0c1')incr(`\r1')
format(`%d%d%d%d%d%d', ` 1', `\t2', `\n3', `\x0b4', `\x0c5', `\r6')
eval(` \t\n\x0b\x0c\r7 \t\n\x0b\x0c\r+ 1')
undivert(`\t1')undivert(`\n1')undivert(`\x0b1')undivert(`\x0c1')undivert(`\r1')undivert(` 1')
--- stdout
222222
123456
8

--- stderr escaped
tq:stdin:1: leading whitespace ignored in builtin `incr'
tq:stdin:1: leading whitespace ignored in builtin `incr'
tq:stdin:1: leading whitespace ignored in builtin `incr'
tq:stdin:2: leading whitespace ignored in builtin `incr'
tq:stdin:2: leading whitespace ignored in builtin `incr'
tq:stdin:2: leading whitespace ignored in builtin `incr'
tq:stdin:3: leading whitespace ignored
tq:stdin:3: leading whitespace ignored
tq:stdin:3: leading whitespace ignored
tq:stdin:3: leading whitespace ignored
tq:stdin:3: leading whitespace ignored
tq:stdin:3: leading whitespace ignored
tq:stdin:8: cannot undivert `\t1': No such file or directory
tq:stdin:8: cannot undivert `\n1': No such file or directory
tq:stdin:9: cannot undivert `\x0b1': No such file or directory
tq:stdin:9: cannot undivert `\x0c1': No such file or directory
tq:stdin:9: cannot undivert `\r1': No such file or directory
tq:stdin:9: cannot undivert ` 1': No such file or directory
