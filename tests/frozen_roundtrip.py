#!/usr/bin/env python3
"""Round-trip property test for frozen state files.

For many random macro states (pushdef stacks of text and builtin
definitions, builtins bound to other names, changed quotes and comments,
text in several diversions, some large enough to be spilled to files) it
checks that

    tq state.tq probe.tq

and

    tq -F s.frz state.tq   followed by   tq -R s.frz probe.tq

give the same standard output and the same standard error.  The probe dumps
every definition, calls every name, pops every stack level by level and
calls the names again, so the reloaded stacks must match the originals in
content and order; the diversions come out at the end of both runs.

Usage: frozen_roundtrip.py --tq BUILD/tq [--seeds N] [--first-seed S]
A failing case is kept in a directory whose name is printed.
"""

import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile

# The state is written under these quotes; no generated text contains a
# brace, so quoting is always exact.
STATE_LEFT, STATE_RIGHT = "{{", "}}"

FINAL_QUOTES = [("`", "'"), ("[", "]"), ("<<", ">>"), ("{{", "}}")]
# None: comments off.  A begin without end means the end is a newline.
FINAL_COMMENTS = [("#", None), ("//", None), ("<!--", "-->"), None]

# Builtins that are harmless to call with no arguments: they may warn, but
# they change nothing the rest of the probe depends on.
SAFE_BUILTINS = ["len", "index", "substr", "translit", "incr", "eval", "ifdef",
                 "ifelse", "defn", "format", "divnum", "regexp"]

# Body text: never a brace (the state's quotes), never a macro name.
FILLER_WORDS = ["alpha", "beta", "gamma", "w1", "w_2", "x9", "zeta"]
FILLER_PUNCT = [" ", " ", "\n", ",", "(", ")", "$1", "$#", "$@", "#", "'", "`",
                "[", "]", "<", ">", "-", "+", "*", "!", "\t", "/", "."]
# Lines of diversion text: anything but braces.
DIVERSION_CHARS = "abcdefghijklmnopqrstuvwxyz0123456789 ,()#$`'[]<>\t-+*!/.\n"


def random_body(rng):
    parts = []
    for _ in range(rng.randint(0, 12)):
        parts.append(rng.choice(FILLER_WORDS) if rng.random() < 0.5 else rng.choice(FILLER_PUNCT))
    return "".join(parts)


def quoted(text):
    return STATE_LEFT + text + STATE_RIGHT


def random_block(rng, size):
    # Repeating a random chunk keeps generation fast for big diversions.
    if size == 0:
        return ""
    chunk = "".join(rng.choice(DIVERSION_CHARS) for _ in range(min(size, 997)))
    reps, rest = divmod(size, len(chunk))
    return chunk * reps + chunk[:rest]


def make_case(rng):
    """Returns (state source, probe source)."""
    names = ["m%d" % i for i in range(rng.randint(1, 40))]
    out = ["changequote(`%s', `%s')dnl\n" % (STATE_LEFT, STATE_RIGHT)]
    for _ in range(rng.randint(len(names), 4 * len(names))):
        name = rng.choice(names)
        verb = rng.choice(["define", "pushdef", "pushdef", "pushdef"])
        if rng.random() < 0.15:
            value = "defn(%s)" % quoted(rng.choice(SAFE_BUILTINS))
        else:
            value = quoted(random_body(rng))
        out.append("%s(%s, %s)dnl\n" % (verb, quoted(name), value))
        if rng.random() < 0.05:
            out.append("popdef(%s)dnl\n" % quoted(name))
    # A name that only carries a trace mark is not part of the state.
    if rng.random() < 0.5:
        out.append("traceon(%s)dnl\n" % quoted("ghost"))

    # Diversions: several numbers, appended to in random order; one may be
    # large enough to spill.
    for _ in range(rng.randint(0, 8)):
        number = rng.choice([1, 2, 3, 5, 9, 12, -1])
        size = rng.choice([0, 1, 10, 200, 5000])
        out.append("divert(%d)%s" % (number, quoted(random_block(rng, size))))
    if rng.random() < 0.5:
        out.append("divert(%d)%s" % (rng.choice([2, 7]), quoted(random_block(rng, 524288 + rng.randint(1, 100000)))))
    final_div = rng.choice([0, 0, 1, 3, 7, -1])
    out.append("divert(%d)dnl\n" % final_div)

    left, right = rng.choice(FINAL_QUOTES)
    comments = rng.choice(FINAL_COMMENTS)
    if comments is None:
        out.append("changecom\n")
    elif comments[1] is None:
        out.append("changecom(%s)dnl\n" % quoted(comments[0]))
    else:
        out.append("changecom(%s, %s)dnl\n" % (quoted(comments[0]), quoted(comments[1])))
    out.append("changequote(`%s', `%s')dnl\n" % (left, right))

    def q(text):
        return left + text + right

    probe = ["divnum\n", "dumpdef\n"]
    for level in range(6):
        for name in names:
            probe.append("[%s%d:" % (name, level))
            probe.append(name)
            probe.append("]\n")
        probe.append("dumpdef(%s)\n" % ", ".join(q(n) for n in names))
        for name in names:
            probe.append("popdef(%s)" % q(name))
        probe.append("\n")
    return "".join(out), "".join(probe)


def run(tq, args, cwd):
    result = subprocess.run([tq] + args, cwd=cwd, capture_output=True, timeout=120)
    return result.returncode, result.stdout, result.stderr


def check_case(tq, seed, workdir):
    rng = random.Random(seed)
    state, probe = make_case(rng)
    with open(os.path.join(workdir, "state.tq"), "w") as f:
        f.write(state)
    with open(os.path.join(workdir, "probe.tq"), "w") as f:
        f.write(probe)

    direct = run(tq, ["state.tq", "probe.tq"], workdir)
    frozen = run(tq, ["-F", "s.frz", "state.tq"], workdir)
    reloaded = run(tq, ["-R", "s.frz", "probe.tq"], workdir)
    problems = []
    if frozen[0] != 0 or frozen[2]:
        problems.append("freezing failed: status %d, %r" % (frozen[0], frozen[2][:300]))
    if direct[0] != reloaded[0]:
        problems.append("status %d direct, %d reloaded" % (direct[0], reloaded[0]))
    if direct[1] != frozen[1] + reloaded[1]:
        problems.append("standard output differs")
    if direct[2] != reloaded[2]:
        problems.append("standard error differs")
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tq", required=True)
    parser.add_argument("--seeds", type=int, default=60)
    parser.add_argument("--first-seed", type=int, default=1)
    args = parser.parse_args()
    tq = os.path.abspath(args.tq)

    failures = 0
    for seed in range(args.first_seed, args.first_seed + args.seeds):
        workdir = tempfile.mkdtemp(prefix="frozen-roundtrip-")
        env_tmp = os.path.join(workdir, "tmp")
        os.mkdir(env_tmp)
        os.environ["TMPDIR"] = env_tmp
        problems = check_case(tq, seed, workdir)
        if problems:
            failures += 1
            print("seed %d: %s (case kept in %s)" % (seed, "; ".join(problems), workdir))
        else:
            shutil.rmtree(workdir)
    print("%d seeds, %d failed" % (args.seeds, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
