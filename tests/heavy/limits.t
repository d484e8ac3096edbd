# Cases that need gigabytes of memory and disk and take seconds each; not
# part of `make check`, run by `make check-heavy`.

=== an argument longer than INT_MAX bytes is cut to INT_MAX bytes with a warning
$ sh: yes 0123456789 | head -c 2147483660 > big; tq in.tq
--- file in.tq
len(include(`big'))
--- stdout
2147483647
--- stderr
tq:in.tq:1: truncating macro `len' argument to INT_MAX bytes
--- timeout 300
