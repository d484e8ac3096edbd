#!/usr/bin/env python3
"""End-to-end runner: runs the built tq over hand-written case files.

A case file (tests/e2e/*.t) holds any number of cases:

    # Lines before the first case are comments.
    === a short name of the case
    $ tq -Dfoo=bar -
    --- stdin
    foo
    --- stdout
    bar

The command line is either `$ tq WORDS...` (split like a shell would, run
directly with argv[0] "tq") or `$ sh: SHELL LINE` (run by /bin/sh with a `tq`
on PATH).  Sections follow, each introduced by a line `--- KIND [ARG] [OPTION...]`:

    --- env                 KEY=VALUE lines added to the environment
    --- file NAME           a file created in the case directory
    --- dir NAME            an empty directory created there
    --- stdin               standard input (default: empty)
    --- stdout / stderr     the exact expected text (default: empty)
    --- status N            the expected exit status (default 0); a negative
                            N means "killed by signal -N"
    --- check               a shell script run afterwards in the case
                            directory; it must exit 0
    --- timeout SECONDS     limit for the command (default 30)

Options of a content section:
    noeol    the content has no final newline
    escaped  backslash escapes are decoded: \\n \\t \\r \\0 \\xNN \\\\
    re       (stdout, stderr) the content is a Python regular expression that
             must match the whole output
    any      (stdout, stderr) not checked

Content runs to the next `---` or `===` line; blank lines right before a
`===` line are not part of it.  Each case runs in a fresh temporary
directory, which is its working directory, with TMPDIR=<that dir>/tmp
(created empty), LC_ALL=C unless the env section says otherwise, and the
environment variable TQ naming the binary.

Usage: run_e2e.py --tq BUILD/tq [-k SUBSTRING] [-j N] [FILE_OR_DIR...]
Ends with the line "N passed, N failed"; exit status 1 when any failed.
"""

import argparse
import concurrent.futures
import difflib
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile

CONTENT_KINDS = {"file", "stdin", "stdout", "stderr", "check", "env"}


class Case:
    def __init__(self, path, line, name):
        self.path = path
        self.line = line
        self.name = name
        self.command = None  # ("argv", [...]) or ("sh", "...")
        self.env = {}
        self.files = []  # (name, bytes)
        self.dirs = []
        self.stdin = b""
        self.stdout = ("exact", b"")
        self.stderr = ("exact", b"")
        self.status = 0
        self.check = None
        self.timeout = 30.0

    def label(self):
        return f"{os.path.basename(self.path)}:{self.line}: {self.name}"


def decode_escapes(text):
    out = bytearray()
    i = 0
    raw = text.encode("utf-8", "surrogateescape")
    while i < len(raw):
        c = raw[i]
        if c != 0x5C or i + 1 >= len(raw):
            out.append(c)
            i += 1
            continue
        n = chr(raw[i + 1])
        if n == "n":
            out.append(10)
        elif n == "t":
            out.append(9)
        elif n == "r":
            out.append(13)
        elif n == "0":
            out.append(0)
        elif n == "\\":
            out.append(0x5C)
        elif n == "x":
            out.append(int(raw[i + 2:i + 4].decode(), 16))
            i += 2
        else:
            raise ValueError(f"unknown escape \\{n}")
        i += 2
    return bytes(out)


def parse_file(path):
    cases = []
    with open(path, "rb") as f:
        lines = f.read().decode("utf-8", "surrogateescape").split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    case = None
    section = None  # (kind, args, options, start_line, content_lines)

    def finish_section():
        nonlocal section
        if section is None:
            return
        kind, args, options, start, body = section
        section = None
        if kind == "check":
            case.check = "\n".join(body) + "\n"
            return
        if kind == "env":
            for entry in body:
                if entry.strip():
                    key, _, value = entry.partition("=")
                    case.env[key] = value
            return
        text = "\n".join(body)
        if body and "noeol" not in options:
            text += "\n"
        data = decode_escapes(text) if "escaped" in options else \
            text.encode("utf-8", "surrogateescape")
        if kind == "file":
            case.files.append((args[0], data))
        elif kind == "stdin":
            case.stdin = data
        elif kind in ("stdout", "stderr"):
            if "any" in options:
                expect = ("any", b"")
            elif "re" in options:
                expect = ("re", data)
            else:
                expect = ("exact", data)
            setattr(case, kind, expect)

    def finish_case():
        nonlocal case
        finish_section()
        if case is not None:
            if case.command is None:
                raise SyntaxError(f"{path}:{case.line}: case without a command")
            cases.append(case)
        case = None

    for number, line in enumerate(lines, 1):
        if line.startswith("=== "):
            if section is not None:
                while section[4] and section[4][-1] == "":
                    section[4].pop()
            finish_case()
            case = Case(path, number, line[4:].strip())
            continue
        if case is None:
            continue
        if line.startswith("--- "):
            finish_section()
            words = line[4:].split()
            kind, rest = words[0], words[1:]
            if kind == "status":
                case.status = int(rest[0])
            elif kind == "timeout":
                case.timeout = float(rest[0])
            elif kind == "dir":
                case.dirs.append(rest[0])
            elif kind in CONTENT_KINDS:
                args = rest[:1] if kind == "file" else []
                options = set(rest[1:] if kind == "file" else rest)
                section = (kind, args, options, number, [])
            else:
                raise SyntaxError(f"{path}:{number}: unknown section {kind}")
            continue
        if section is not None:
            section[4].append(line)
        elif line.startswith("$ sh: "):
            case.command = ("sh", line[len("$ sh: "):])
        elif line.startswith("$ tq"):
            words = shlex.split(line[2:])
            case.command = ("argv", words)
        elif line.strip() and not line.startswith("#"):
            raise SyntaxError(f"{path}:{number}: text outside a section: {line!r}")
    finish_case()
    return cases


def show(data):
    text = data.decode("utf-8", "backslashreplace")
    text = "".join(c if c in "\n\t" or c.isprintable() else repr(c)[1:-1]
                   for c in text)
    return text.splitlines(keepends=True)


def compare(what, expect, actual):
    mode, data = expect
    if mode == "any":
        return None
    if mode == "re":
        pattern = data.decode("utf-8", "surrogateescape")
        if re.fullmatch(pattern, actual.decode("utf-8", "surrogateescape"), re.S):
            return None
        return (f"  {what} does not match the pattern\n"
                + "".join("    pattern| " + l for l in show(data))
                + "".join("    actual | " + l for l in show(actual)))
    if data == actual:
        return None
    diff = difflib.unified_diff(show(data), show(actual), "expected", "actual",
                                lineterm="\n")
    out = "".join("    " + (l if l.endswith("\n") else l + "\n") for l in diff)
    if not data.endswith(b"\n") or not actual.endswith(b"\n"):
        out += f"    (expected ends {data[-1:]!r}, actual ends {actual[-1:]!r})\n"
    return f"  {what} differs:\n{out}"


def setup_case(case, tq):
    """Makes the case's directory and environment; returns (workdir, env)."""
    workdir = tempfile.mkdtemp(prefix="tq-e2e-")
    os.mkdir(os.path.join(workdir, "tmp"))
    bindir = os.path.join(workdir, ".bin")
    os.mkdir(bindir)
    os.symlink(tq, os.path.join(bindir, "tq"))
    for d in case.dirs:
        os.makedirs(os.path.join(workdir, d), exist_ok=True)
    for name, data in case.files:
        full = os.path.join(workdir, name)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(data)
    env = {
        "PATH": bindir + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"),
        "HOME": workdir,
        "TMPDIR": os.path.join(workdir, "tmp"),
        "LC_ALL": "C",
        "TQ": tq,
    }
    for key in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
        if key in os.environ:
            env[key] = os.environ[key]
    for key, value in case.env.items():
        if value == "<unset>":
            env.pop(key, None)
        else:
            env[key] = value.replace("$CASE", workdir)
    return workdir, env


def run_command(case, tq, workdir, env):
    """Runs the case's command; returns (status, stdout, stderr), or None
    when it timed out."""
    kind, cmd = case.command
    if kind == "argv":
        popen_args = dict(args=["tq"] + cmd[1:], executable=tq)
    else:
        popen_args = dict(args=["/bin/sh", "-c", cmd])
    # Each case runs in a session of its own, so that a timeout stops
    # every process it started, not only the first.
    child = subprocess.Popen(**popen_args, stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             cwd=workdir, env=env, start_new_session=True,
                             restore_signals=True)
    try:
        out, err = child.communicate(case.stdin, timeout=case.timeout)
    except subprocess.TimeoutExpired:
        try:
            os.killpg(child.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        child.communicate()
        return None
    return child.returncode, out, err


def run_case(case, tq):
    workdir, env = setup_case(case, tq)
    try:
        result = run_command(case, tq, workdir, env)
        if result is None:
            return f"  timed out after {case.timeout} seconds\n"
        status, out, err = result
        problems = []
        for what, expect, actual in (("stdout", case.stdout, out),
                                     ("stderr", case.stderr, err)):
            p = compare(what, expect, actual)
            if p:
                problems.append(p)
        if status != case.status:
            problems.append(f"  exit status {status}, expected {case.status}\n")
        if case.check is not None:
            chk = subprocess.run(["/bin/sh", "-c", case.check], cwd=workdir,
                                 env=env, capture_output=True, timeout=30)
            if chk.returncode != 0:
                problems.append("  check failed:\n" + "".join(
                    "    " + l for l in show(chk.stdout + chk.stderr)))
        return "".join(problems) or None
    finally:
        shutil.rmtree(workdir, ignore_errors=True)


def collect(paths):
    files = []
    for p in paths:
        if os.path.isdir(p):
            files += sorted(os.path.join(p, n) for n in os.listdir(p)
                            if n.endswith(".t"))
        else:
            files.append(p)
    return files


def restore_default_signals():
    """The cases start tq with the default dispositions of SIGINT and
    SIGQUIT, which a shell that runs the suite in the background ignores
    and hands on: a signal ignored at exec stays ignored, one with a handler
    goes back to its default."""
    signal.signal(signal.SIGINT, signal.default_int_handler)
    signal.signal(signal.SIGQUIT, signal.SIG_DFL)


def main():
    restore_default_signals()
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--tq", required=True, help="the binary under test")
    ap.add_argument("-k", dest="filter", help="run only cases whose name contains this")
    ap.add_argument("-j", dest="jobs", type=int, default=os.cpu_count() or 2)
    ap.add_argument("paths", nargs="*",
                    default=[os.path.join(os.path.dirname(__file__), "e2e")])
    opts = ap.parse_args()
    tq = os.path.abspath(opts.tq)
    cases = []
    for path in collect(opts.paths):
        cases += parse_file(path)
    if opts.filter:
        cases = [c for c in cases if opts.filter in c.name]
    passed = failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=opts.jobs) as pool:
        results = list(pool.map(lambda c: (c, run_case(c, tq)), cases))
    for case, problem in results:
        if problem:
            failed += 1
            sys.stdout.write(f"FAIL {case.label()}\n{problem}")
        else:
            passed += 1
    print(f"{passed} passed, {failed} failed")
    return 1 if failed or not cases else 0


if __name__ == "__main__":
    sys.exit(main())
