#!/usr/bin/env python3
"""Writes the inputs of the macro-library benchmark (library_bench.sh).

Usage: library_gen.py DIR [TEMPLATES] [RECORDS]

DIR/templates.tq: TEMPLATES template macros tpl_0 ... (read after
library_core.tq and frozen with it), each with a large quoted body that
nests further quoted text, plus message texts and copies made by defn.
DIR/main.tq: RECORDS calls of rec(name, kind, template, items) in the
default quotes.  Everything is derived from the index alone, so the files,
and the output, are the same on every run.
"""
import sys

WORDS = ("alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu "
         "nu xi omicron pi rho sigma tau upsilon phi chi psi omega").split()
KINDS = ("button field label list menu link panel form image").split()
FILLER = ("this text stands for the documentation that real library macros "
          "carry in their bodies and that is read again at every call")


def word(i):
    return WORDS[i % len(WORDS)]


def template(i):
    """One template: a block whose quoted body calls the list helpers, a
    dispatch on the number of items, and notes with long quoted texts."""
    note = f"{word(i)} {FILLER} {word(i * 7)} {i}"
    return (
        f"define([tpl_{i}], [lib_block([tpl{i}], [dnl\n"
        f"lib_line([template], [{i} ]lib_shape($#)[ ]lib_upper(lib_context))dnl\n"
        f"lib_foreach([lib_item], [lib_line([item], lib_ident(lib_item)[/]lib_number(lib_item)[/]lib_upper(lib_stem(lib_item)))], $@)dnl\n"
        f"ifelse(lib_count($@), [{1 + i % 4}], [lib_line([match], [{word(i + 3)}])],\n"
        f"  [lib_note([{note} [nested [quotes] inside] {word(i + 1)}])])dnl\n"
        f"ifdef([msg_{i % 500}], [lib_line([msg], msg_{i % 500})])dnl\n"
        f"lib_note([{word(i + 2)} {FILLER}])dnl\n"
        f"])])dnl\n")


def main():
    out = sys.argv[1]
    templates = int(sys.argv[2]) if len(sys.argv) > 2 else 3000
    records = int(sys.argv[3]) if len(sys.argv) > 3 else 6000
    with open(f"{out}/templates.tq", "w") as f:
        f.write("changequote([,])dnl\n")
        for i in range(templates):
            f.write(template(i))
        for i in range(500):
            f.write(f"define([msg_{i}], [[message {i} for {word(i)}]])dnl\n")
        # Every tenth template also under a second name, a copy of the first.
        for i in range(0, templates, 10):
            f.write(f"define([tpl_copy_{i}], defn([tpl_{i}]))dnl\n")
        f.write("changequote`'dnl\n")
    with open(f"{out}/main.tq", "w") as f:
        for r in range(records):
            kind = KINDS[r % len(KINDS)]
            t = (r * 7919) % templates
            count = 1 + (r * 31) % 6
            items = ", ".join(f"{word(r + k)}-{(r + k) % 97}" for k in range(count))
            f.write(f"rec(`w{r}', `{kind}', `{t}', `{items}')dnl\n")
        f.write("divert(0)dnl\ndone: lib_counter records\n")


main()
