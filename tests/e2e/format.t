# The format builtin: directives, argument conversion and rejected directives.

=== format fills directives from the arguments in turn
$ tq
--- stdin
format(`%d-%s', `12', `ab')
format(`100%%')
format(`[%5d|%-5d|%05d]', 1, 2, 3)
format(`%+d,% d', 5, 5)
format(`%x %X %o %#x', 255, 255, 8, 255) format(`%x', -1) format(`%lx', -1)
format(`%.3s|%5.1f|%e', `abcdef', `3.14159', `1')
format(`[%*d]', 4, 7) format(`[%-*d]', -4, 7) format(`[%*d]', -4, 7)
format(`%.*d', 3, 7) format(`[%.d]', 0) format(`%c%c', 65, 66)
format(`%d %d', 1) format(`%d', 1, 2) changequote(`{', `}')format({%'d}, 1234567)changequote
format(`%hhd', 257) format(`%hd', 65537) format(`%g', `1e-5') format(`%s')
--- stdout
12-ab
100%
[    1|2    |00003]
+5, 5
ff FF 10 0xff ffffffff ffffffffffffffff
abc|  3.1|1.000000e+00
[   7] [7   ] [7   ]
007 [] AB
1 0 1 1234567
1 1 1e-05 

=== the expansion of format is read again
$ tq
--- stdin
define(`x', `expanded')format(`%s', `x') format(`%s', ``x'')
format(`%c%c', 120, 10)dnl
--- stdout
expanded x
expanded

=== rejected directives warn with the whole template and take no argument
$ tq
--- stdin
[format(`abc%')] [format(`%.2c', 65)] [format(`%ls', `x')] [format(`%+s', `x')]
[format(`%#d', 1)] [format(`%hf', 1)] [format(`%q')] [format(`%lld', 1)]
[format(`%ls/%s', `a', `b')]
--- stdout
[abc] [] [] []
[] [] [] [d]
[/a]
--- stderr
tq:stdin:1: Warning: unrecognized specifier in `abc%'
tq:stdin:1: Warning: unrecognized specifier in `%.2c'
tq:stdin:1: Warning: unrecognized specifier in `%ls'
tq:stdin:1: Warning: unrecognized specifier in `%+s'
tq:stdin:2: Warning: unrecognized specifier in `%#d'
tq:stdin:2: Warning: unrecognized specifier in `%hf'
tq:stdin:2: Warning: unrecognized specifier in `%q'
tq:stdin:2: Warning: unrecognized specifier in `%lld'
tq:stdin:3: Warning: unrecognized specifier in `%ls/%s'

=== numeric arguments are converted with warnings that do not name the builtin; a builtin token is empty text
$ tq
--- stdin
format(`%d', `3x') format(`%d', `') format(`%d', ` 5') format(`%d', 4294967296)
format(`%.1f', `2.5z') format(`%ld', 99999999999999999999)
[format(`%s|%d', defn(`len'), defn(`len'))]
--- stdout
3 0 5 0
2.5 9223372036854775807
[|0]
--- stderr
tq:stdin:1: non-numeric argument 3x
tq:stdin:1: empty string treated as 0
tq:stdin:1: leading whitespace ignored
tq:stdin:1: numeric overflow detected
tq:stdin:2: non-numeric argument 2.5z
tq:stdin:2: numeric overflow detected
tq:stdin:3: empty string treated as 0

=== format needs a template
$ tq
--- stdin
[format()] [format] [format(`x', `y')]
--- stdout
[] [format] [x]

=== format is an extension that --traditional removes
$ tq -G
--- stdin
format(`%d', 1)
--- stdout
format(%d, 1)

=== a directive too long to produce warns and contributes nothing
$ tq
--- stdin
[format(`a%2000000000db', 1)] [format(`%.*f', 2000000000, 1)]
--- stdout
[ab] []
--- stderr
tq:stdin:1: Warning: formatted output too long in `a%2000000000db'
tq:stdin:1: Warning: formatted output too long in `%.*f'
