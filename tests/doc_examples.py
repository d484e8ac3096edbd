#!/usr/bin/env python3
"""Runs every example of the documentation and compares its exact output.

Markdown (*.md).  A fenced block whose info string is `tq`, optionally
followed by arguments, is an example: its content is standard input of
`tq ARGS` (ARGS split into words as a POSIX shell splits them, with no
expansions).  It must be followed, with only blank lines in between, by a
fenced block `out` holding the exact standard output, and may be followed by
a block `err` holding the exact standard error; without an `err` block
standard error must be empty.  Either block may add `status=N` (the expected
exit status, default 0) and `noeol` (the text has no final newline).
A block `file NAME` (with an optional `noeol`) before an example creates NAME
in that example's directory.  Every other fenced block is display only.

    ```file greet.tq
    Hello, NAME.
    ```
    ```tq -DNAME=World greet.tq
    ```
    ```out
    Hello, World.
    ```

Roff (*.1 to *.9).  Comment lines announce the next .EX/.EE block:

    .\\" tq-file: NAME            the block is the content of file NAME
    .\\" tq-example: ARGS         the block is standard input of tq ARGS
    .\\" tq-output [status=N]     the block is the exact standard output
    .\\" tq-error [status=N]      (optional) the exact standard error

`noeol` may follow tq-file, tq-output and tq-error.  Inside a block the
escapes \\e \\\\ \\- \\& \\(aq \\(ga \\(rs \\(dq \\(ti \\(ha (and their
\\[..] forms), "\\ ", \\~ and \\0 (a space), the zero-width \\| \\^ \\% and the
font changes \\fX \\f(XX \\f[..] are decoded; any other escape, and a request
line other than a comment, is reported as malformed.

Directories.  A directory operand is searched (not recursively) for *.md and
roff pages, and for programs: every NAME.tq that has a NAME.out is run as
`tq NAME.tq` (or with the words of the one line of NAME.args), in a copy of
that directory, and must write exactly NAME.out, exactly NAME.err (empty
when it is absent) and exit with 0.  Operands that do not exist are skipped.

Every example runs in a fresh directory as its working directory, with
TMPDIR=<dir>/tmp, HOME=<dir>, LC_ALL=C, no TQPATH, and argv[0] "tq".

Usage: doc_examples.py --tq BUILD/tq [--self-test] FILE_OR_DIR...
A failing example is reported as FILE:LINE with a unified diff; malformed
notation as FILE:LINE with the reason.  Ends with "N passed, N failed";
exit status 1 when anything failed.
"""

import argparse
import difflib
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

TIMEOUT_SECONDS = 30


class Malformed(Exception):
    def __init__(self, path, line, reason):
        super().__init__(f"{path}:{line}: malformed example: {reason}")


class Example:
    """One run of tq and what it must produce."""

    def __init__(self, path, line, args):
        self.path, self.line, self.args = path, line, args
        self.stdin = b""
        self.files = {}  # name -> bytes
        self.copy_dir = None  # directory copied into the scratch directory
        self.stdout = b""
        self.stderr = b""
        self.status = 0


def parse_options(words, path, line, allowed):
    """Reads `status=N` and `noeol` from an info string's words."""
    status, noeol = None, False
    for word in words:
        if word == "noeol" and "noeol" in allowed:
            noeol = True
        elif word.startswith("status=") and "status" in allowed \
                and re.fullmatch(r"status=\d+", word):
            status = int(word[len("status="):])
        else:
            raise Malformed(path, line, f"unknown option `{word}'")
    return status, noeol


def block_text(lines, noeol):
    text = "".join(line + "\n" for line in lines)
    if noeol and text.endswith("\n"):
        text = text[:-1]
    return text.encode()


def set_expected(example, kind, text, status, path, line):
    if kind == "out":
        example.stdout = text
    else:
        example.stderr = text
    if status is not None:
        if example.status not in (0, status) :
            raise Malformed(path, line, "the out and err blocks give different statuses")
        example.status = status


# ---------------------------------------------------------------- Markdown

FENCE = re.compile(r"^( *)(`{3,}|~{3,})(.*)$")


def new_example(path, line, argtext, content, files):
    """The example a `tq' block (or tq-example) starts, with the files given
    before it."""
    try:
        args = shlex.split(argtext)
    except ValueError as e:
        raise Malformed(path, line, f"arguments: {e}")
    example = Example(path, line, args)
    example.stdin = block_text(content, False)
    example.files = files
    return example


def markdown_blocks(path, lines):
    """Yields (line number, info words, info text, content lines) per fenced
    block and None for each non-blank line outside blocks."""
    i = 0
    while i < len(lines):
        m = FENCE.match(lines[i])
        if not m:
            if lines[i].strip():
                yield None
            i += 1
            continue
        indent, fence, info = len(m.group(1)), m.group(2), m.group(3).strip()
        start = i + 1
        content = []
        i += 1
        while True:
            if i == len(lines):
                raise Malformed(path, start, "code block is never closed")
            close = re.match(r"^ *(`{3,}|~{3,})\s*$", lines[i])
            if close and close.group(1)[0] == fence[0] and len(close.group(1)) >= len(fence):
                break
            text = lines[i]
            strip = len(text) - len(text.lstrip(" "))
            content.append(text[min(strip, indent):])
            i += 1
        i += 1
        yield (start, info, content)


def parse_markdown(path):
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    examples = []
    files = {}          # file blocks waiting for the next example
    current = None      # the example whose out/err blocks may follow
    expect = None       # "out" right after a tq block, "err" after an out block
    for block in markdown_blocks(path, lines):
        if block is None:  # prose between blocks
            if expect == "out":
                raise Malformed(path, current.line, "a `tq' block must be followed by an `out' block")
            expect = None
            continue
        line, info, content = block
        words = info.split()
        kind = words[0] if words else ""
        if expect == "out" and kind != "out":
            raise Malformed(path, current.line, "a `tq' block must be followed by an `out' block")
        if kind == "tq":
            current, files = new_example(path, line, info[2:], content, files), {}
            examples.append(current)
            expect = "out"
        elif kind in ("out", "err"):
            if expect is None or (kind == "out") != (expect == "out"):
                raise Malformed(path, line, f"an `{kind}' block without a `tq' example before it")
            status, noeol = parse_options(words[1:], path, line, ("status", "noeol"))
            set_expected(current, kind, block_text(content, noeol), status, path, line)
            expect = "err" if kind == "out" else None
        elif kind == "file":
            if len(words) < 2:
                raise Malformed(path, line, "a `file' block needs a name")
            _, noeol = parse_options(words[2:], path, line, ("noeol",))
            files[checked_name(words[1], path, line)] = block_text(content, noeol)
            expect = None
        else:
            expect = None
    if expect == "out":
        raise Malformed(path, current.line, "a `tq' block must be followed by an `out' block")
    if files:
        raise Malformed(path, len(lines), "a `file' block with no example after it")
    return examples


def checked_name(name, path, line):
    parts = name.split("/")
    if name.startswith("/") or ".." in parts or not name:
        raise Malformed(path, line, f"file name `{name}' must stay inside the example's directory")
    return name


# -------------------------------------------------------------------- Roff

ROFF_NAMED = {"aq": "'", "ga": "`", "rs": "\\", "dq": '"', "ti": "~", "ha": "^",
              "em": "--", "en": "-", "lq": '"', "rq": '"', "oq": "`", "cq": "'"}
ROFF_ESCAPE = re.compile(r"\\(f(?:\(..|\[[^\]]*\]|.)|\((..)|\[([^\]]*)\]|.|$)")


def roff_unescape(text, path, line):
    def decode(m):
        if m.group(2) is not None or m.group(3) is not None:
            name = m.group(2) if m.group(2) is not None else m.group(3)
            if name in ROFF_NAMED:
                return ROFF_NAMED[name]
            raise Malformed(path, line, f"unknown roff character `{m.group(0)}'")
        c = m.group(1)
        if c.startswith("f"):  # a font change shows no text
            return ""
        simple = {"e": "\\", "\\": "\\", "-": "-", "&": "", " ": " ", "|": "", "^": "",
                  "%": "", "~": " ", "0": " "}
        if c in simple:
            return simple[c]
        raise Malformed(path, line, f"unknown roff escape `{m.group(0)}'")
    return ROFF_ESCAPE.sub(decode, text)


ROFF_MARK = re.compile(r'^\.\s*\\"\s*tq-(file|example|output|error)(?::?\s*(.*))?$')


def roff_blocks(path, lines):
    """Yields (kind, words/argument text, line, content lines) for every
    announced .EX/.EE block, in order."""
    i = 0
    while i < len(lines):
        m = ROFF_MARK.match(lines[i])
        if not m:
            i += 1
            continue
        kind, rest, mark_line = m.group(1), (m.group(2) or "").strip(), i + 1
        i += 1
        while i < len(lines) and not re.match(r"^\.\s*EX\b", lines[i]):
            if ROFF_MARK.match(lines[i]):
                raise Malformed(path, mark_line, f"tq-{kind} is not followed by an .EX block")
            i += 1
        if i == len(lines):
            raise Malformed(path, mark_line, f"tq-{kind} is not followed by an .EX block")
        i += 1
        content = []
        while True:
            if i == len(lines):
                raise Malformed(path, mark_line, ".EX block is never closed by .EE")
            text = lines[i]
            if re.match(r"^\.\s*EE\b", text):
                break
            if re.match(r'^[.\']\s*\\"', text):
                i += 1
                continue
            if text[:1] in (".", "'"):
                raise Malformed(path, i + 1, "a request inside an example block (write \\& before a leading . or ')")
            content.append(roff_unescape(text, path, i + 1))
            i += 1
        i += 1
        yield (kind, rest, mark_line, content)


def parse_roff(path):
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    examples, files, current, expect = [], {}, None, None
    for kind, rest, line, content in roff_blocks(path, lines):
        if expect == "out" and kind != "output":
            raise Malformed(path, current.line, "tq-example is not followed by tq-output")
        if kind == "example":
            current, files = new_example(path, line, rest, content, files), {}
            examples.append(current)
            expect = "out"
        elif kind in ("output", "error"):
            want = "out" if kind == "output" else "err"
            if expect != want:
                raise Malformed(path, line, f"tq-{kind} without a tq-example before it")
            status, noeol = parse_options(rest.split(), path, line, ("status", "noeol"))
            set_expected(current, want, block_text(content, noeol), status, path, line)
            expect = "err" if want == "out" else None
        else:  # file
            words = rest.split()
            if not words:
                raise Malformed(path, line, "tq-file needs a name")
            _, noeol = parse_options(words[1:], path, line, ("noeol",))
            files[checked_name(words[0], path, line)] = block_text(content, noeol)
            expect = None
    if expect == "out":
        raise Malformed(path, current.line, "tq-example is not followed by tq-output")
    if files:
        raise Malformed(path, len(lines), "tq-file with no tq-example after it")
    return examples


# ---------------------------------------------------------- Example programs

def program_examples(directory):
    examples = []
    for name in sorted(os.listdir(directory)):
        if not name.endswith(".tq"):
            continue
        stem = os.path.join(directory, name[:-3])
        if not os.path.exists(stem + ".out"):
            continue
        args = [name]
        if os.path.exists(stem + ".args"):
            with open(stem + ".args", encoding="utf-8") as f:
                args = shlex.split(f.read())
        example = Example(os.path.join(directory, name), 1, args)
        example.copy_dir = directory
        with open(stem + ".out", "rb") as f:
            example.stdout = f.read()
        if os.path.exists(stem + ".err"):
            with open(stem + ".err", "rb") as f:
                example.stderr = f.read()
        examples.append(example)
    return examples


# ----------------------------------------------------------------- Running

def run_example(tq, example):
    """Returns None when the example passes, else the report text."""
    with tempfile.TemporaryDirectory(prefix="tq-doc-") as scratch:
        work = os.path.join(scratch, "work")
        if example.copy_dir:
            shutil.copytree(example.copy_dir, work)
        else:
            os.mkdir(work)
        for name, content in example.files.items():
            target = os.path.join(work, name)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            with open(target, "wb") as f:
                f.write(content)
        os.mkdir(os.path.join(scratch, "tmp"))
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": "C",
               "TMPDIR": os.path.join(scratch, "tmp"), "HOME": scratch}
        try:
            result = subprocess.run(["tq"] + example.args, executable=tq, cwd=work,
                                    env=env, input=example.stdin, capture_output=True,
                                    timeout=TIMEOUT_SECONDS)
        except subprocess.TimeoutExpired:
            return f"{example.path}:{example.line}: example timed out after {TIMEOUT_SECONDS} s\n"
    report = []
    for what, want, got in (("stdout", example.stdout, result.stdout),
                            ("stderr", example.stderr, result.stderr)):
        if want != got:
            diff = difflib.unified_diff(
                want.decode(errors="replace").splitlines(keepends=True),
                got.decode(errors="replace").splitlines(keepends=True),
                f"expected {what}", f"actual {what}")
            report.append("".join(line if line.endswith("\n") else line + "\n\\ No newline\n"
                                  for line in diff))
    if result.returncode != example.status:
        report.append(f"exit status {result.returncode}, expected {example.status}\n")
    if not report:
        return None
    command = shlex.join(["tq"] + example.args)
    return f"{example.path}:{example.line}: example `{command}' failed\n" + "".join(report)


def collect(operand):
    """Returns (examples, malformed reports) for one operand."""
    if not os.path.exists(operand):
        return [], []
    paths = [operand]
    examples, errors = [], []
    if os.path.isdir(operand):
        paths = [os.path.join(operand, n) for n in sorted(os.listdir(operand))]
        examples += program_examples(operand)
    for path in paths:
        try:
            if path.endswith(".md"):
                examples += parse_markdown(path)
            elif re.search(r"\.[1-9]$", path):
                examples += parse_roff(path)
        except Malformed as e:
            errors.append(str(e) + "\n")
    return examples, errors


def run_all(tq, operands, out):
    passed = failed = 0
    for operand in operands:
        examples, errors = collect(operand)
        for error in errors:
            out.write(error)
            failed += 1
        for example in examples:
            report = run_example(tq, example)
            if report is None:
                passed += 1
            else:
                out.write(report)
                failed += 1
    out.write(f"{passed} passed, {failed} failed\n")
    return failed == 0


# --------------------------------------------------------------- Self-test

SELF_TEST_CASES = [
    # (file name, content, lines the report must contain, passed, failed)
    ("good.md",
     "Text.\n\n```file inc.tq\ndefine(`X', `ex')dnl\n```\n"
     "```tq -DY=why inc.tq -\n`'X Y\n```\n\n```out\nex why\n```\n"
     "```tq -E\nlen(1,2)dnl\n```\n```out noeol\n1\n```\n"
     "```err status=1\ntq:stdin:1: Warning: excess arguments to builtin `len' ignored\n```\n"
     "```sh\n$ display only\n```\n",
     [], 2, 0),
    ("wrong.md",
     "Intro\n\n```tq\nlen(abc)\n```\n```out\n4\n```\n",
     ["wrong.md:3: example `tq' failed", "-4", "+3"], 0, 1),
    ("stderr.md",
     "```tq\nlen(1,2)\n```\n```out\n1\n```\n",
     ["stderr.md:1: example", "+tq:stdin:1: Warning: excess arguments"], 0, 1),
    ("status.md",
     "```tq\ntqexit(3)\n```\n```out\n```\n",
     ["status.md:1: example", "exit status 3, expected 0"], 0, 1),
    ("no_out.md",
     "One\n\nTwo\n```tq\nx\n```\nprose\n```out\nx\n```\n",
     ["no_out.md:4: malformed example: a `tq' block must be followed by an `out' block"], 0, 1),
    ("stray.md",
     "```out\nx\n```\n",
     ["stray.md:1: malformed example: an `out' block without a `tq' example before it"], 0, 1),
    ("page.1",
     ".TH X 1\n.\\\" tq-file: a.tq\n.EX\n\\&.x\\e\\-\\(aq\n.EE\n"
     ".PP\n.\\\" tq-example: a.tq\n.EX\n.EE\nproduces\n.\\\" tq-output\n.EX\n"
     "\\&.x\\\\-'\n.EE\n"
     ".\\\" tq-example:\n.EX\nchangequote([,])\\fB[a`b]\\fR\n.EE\n.\\\" tq-output\n.EX\na\\(gab\n.EE\n"
     ".\\\" tq-example: -E\n.EX\nlen(1,2)\n.EE\n.\\\" tq-output status=1\n.EX\n1\n.EE\n"
     ".\\\" tq-error\n.EX\ntq:stdin:1: Warning: excess arguments to builtin \\(galen\\(aq ignored\n.EE\n",
     [], 3, 0),
    ("bad.1",
     ".TH X 1\n.SH E\n.\\\" tq-example: -DA=1\n.EX\nA\n.EE\n.\\\" tq-output\n.EX\n2\n.EE\n",
     ["bad.1:3: example `tq -DA=1' failed", "-2", "+1"], 0, 1),
    ("lonely.1",
     ".TH X 1\n.\\\" tq-example:\n.EX\nA\n.EE\n",
     ["lonely.1:2: malformed example: tq-example is not followed by tq-output"], 0, 1),
]


def self_test(tq):
    ok = True
    with tempfile.TemporaryDirectory(prefix="tq-doc-self-") as root:
        for name, content, wanted, want_passed, want_failed in SELF_TEST_CASES:
            path = os.path.join(root, name)
            with open(path, "w", encoding="utf-8") as f:
                f.write(content)
            out = Capture()
            run_all(tq, [path], out)
            text = out.text.replace(root + "/", "")
            problems = [w for w in wanted if w not in text]
            if not text.endswith(f"{want_passed} passed, {want_failed} failed\n"):
                problems.append(f"the counts {want_passed} passed, {want_failed} failed")
            if problems:
                ok = False
                sys.stdout.write(f"self-test {name}: report lacks {problems!r}:\n{text}")
        # A directory of programs: one right, one wrong.
        progs = os.path.join(root, "progs")
        os.mkdir(progs)
        for fname, content in (("a.tq", "include(`b.inc')\n"), ("b.inc", "define(`Q', `q')Q\n"),
                               ("a.out", "q\n\n"), ("c.tq", "eval(2+2)\n"), ("c.args", "-DZ c.tq\n"),
                               ("c.out", "5\n")):
            with open(os.path.join(progs, fname), "w") as f:
                f.write(content)
        out = Capture()
        run_all(tq, [progs, os.path.join(root, "absent.md")], out)
        text = out.text.replace(root + "/", "")
        if not ("progs/c.tq:1: example `tq -DZ c.tq' failed" in text
                and text.endswith("1 passed, 1 failed\n")):
            ok = False
            sys.stdout.write(f"self-test progs: unexpected report:\n{text}")
    sys.stdout.write("self-test: " + ("ok" if ok else "FAILED") + "\n")
    return ok


class Capture:
    def __init__(self):
        self.text = ""

    def write(self, s):
        self.text += s


def main():
    parser = argparse.ArgumentParser(description="Run the examples of the documentation.")
    parser.add_argument("--tq", required=True, help="the tq binary")
    parser.add_argument("--self-test", action="store_true",
                        help="first check that this runner reports wrong and malformed examples")
    parser.add_argument("operands", nargs="*", metavar="FILE_OR_DIR")
    args = parser.parse_args()
    tq = os.path.abspath(args.tq)
    ok = True
    if args.self_test:
        ok = self_test(tq)
    ok = run_all(tq, args.operands, sys.stdout) and ok
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
