#!/usr/bin/env python3
"""Fault injection: end-to-end cases rerun with one call failing.

For each selected case (tests/e2e/*.t format, read by the end-to-end
runner's parser) the case first runs with the fault shim preloaded, which
counts the program's calls to the allocator and to the system calls in
fault_report.h.  The case then runs again once for every chosen call N of
every class and every way that class can fail:

    alloc          ENOMEM (operator new: std::bad_alloc)
    open           EMFILE
    read           EIO; read(2) also EINTR and a short count
    write          ENOSPC; write(2) also EINTR and a short count
    close          EIO (the descriptor is closed all the same)
    fflush         EIO                  lseek   ESPIPE
    mkdtemp        EACCES               mkstemp ENOSPC
    rename         ENOSPC               unlink  EIO
    rmdir          EIO                  pipe    EMFILE
    posix_spawn    EAGAIN               waitpid ECHILD, EINTR

N takes every value up to --all-below, and a spread of --sample values above
(the first and last calls, and evenly spaced ones between).  Each run must:
- not crash, hang, or print a sanitizer or "internal error" report (unless
  the case expects one: only what the clean run did not show counts);
- for EINTR and short counts: still pass the case (the call is made again);
- for an error: either still pass the case (the program had a way round the
  failure), or print a diagnostic the clean run did not print ("tq: ..." or,
  from the allocator, "memory exhausted"), unless the failing stream is
  standard error itself.  A diagnostic should come with a non-zero status;
  the builtins whose failures are warnings by design go on with status 0,
  and such runs are listed by message at the end ("warned and went on");
- leave nothing in TMPDIR that the clean run did not leave (unless the
  failing call was the unlink or rmdir meant to remove it);
- leave a frozen-state file given with -F that existed before the run either
  as it was or complete (ending with its end line).

Only cases whose command is `$ tq ...` are used (a shell line may start other
programs and hides the program's status).  The program must be built with
the shim beside it (BUILD/libfault_shim.so); the sanitizer build is the one
to use.

Usage: run_faults.py --tq BUILD/tq [--shim LIB] [--sample N] [--all-below N]
                     [-j N] [-k SUBSTRING] [--coverage-dir DIR] [CASE_LIST]
CASE_LIST (default tests/faults/cases.txt) names cases as `FILE.t: NAME`,
FILE relative to the list's directory, NAME a substring of the case name.
Ends with "N runs, N findings"; exit status 1 when there are findings.
"""

import argparse
import concurrent.futures
import ctypes
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import run_e2e  # noqa: E402

CLASSES = ["alloc", "open", "read", "write", "close", "fflush", "lseek",
           "mkdtemp", "mkstemp", "rename", "unlink", "rmdir", "pipe",
           "posix_spawn", "waitpid"]
E = __import__("errno")
# (mode, errno): mode 'e' an error, 'i' EINTR, 's' a short count.
WAYS = {
    "alloc": [("e", E.ENOMEM)],
    "open": [("e", E.EMFILE)],
    "read": [("e", E.EIO), ("i", E.EINTR), ("s", 0)],
    "write": [("e", E.ENOSPC), ("i", E.EINTR), ("s", 0)],
    "close": [("e", E.EIO)],
    "fflush": [("e", E.EIO)],
    "lseek": [("e", E.ESPIPE)],
    "mkdtemp": [("e", E.EACCES)],
    "mkstemp": [("e", E.ENOSPC)],
    "rename": [("e", E.ENOSPC)],
    "unlink": [("e", E.EIO)],
    "rmdir": [("e", E.EIO)],
    "pipe": [("e", E.EMFILE)],
    "posix_spawn": [("e", E.EAGAIN)],
    "waitpid": [("e", E.ECHILD), ("i", E.EINTR)],
}
MODE_NAMES = {"e": "error", "i": "EINTR", "s": "short count"}
CRASH_TEXTS = [b"internal error", b"INTERNAL ERROR", b"Sanitizer", b"runtime error:",
               b"stack overflow", b"terminate called"]
MAGIC = 0x54514631


class Report(ctypes.Structure):
    """The record of fault_report.h."""
    _fields_ = [("magic", ctypes.c_uint32), ("injected", ctypes.c_uint32),
                ("fd", ctypes.c_int32), ("unused", ctypes.c_uint32),
                ("counts", ctypes.c_uint64 * 16), ("site", ctypes.c_char * 512)]


def frozen_target(case):
    """The -F file of an argv command, if any."""
    words = case.command[1]
    for i, w in enumerate(words):
        if w in ("-F", "--freeze-state") and i + 1 < len(words):
            return words[i + 1]
        for prefix in ("--freeze-state=", "-F"):
            if w.startswith(prefix) and len(w) > len(prefix):
                return w[len(prefix):]
    return None


class Run:
    """One run of a case under the shim."""

    def __init__(self, case, opts, plan=None):
        workdir, env = run_e2e.setup_case(case, opts.tq)
        try:
            fd, report_path = tempfile.mkstemp(prefix="tq-fault-")
            os.write(fd, bytes(ctypes.sizeof(Report)))
            os.close(fd)
            words = [report_path, opts.tq_real]
            if plan:
                cls, nth, mode, err = plan
                words += [cls, str(nth), mode, str(err)]
            env["TQ_FAULT"] = " ".join(words)
            env["LD_PRELOAD"] = opts.shim
            # The shim comes before the sanitizer runtime on purpose.
            env["ASAN_OPTIONS"] = "verify_asan_link_order=0:detect_leaks=0:abort_on_error=0"
            env["UBSAN_OPTIONS"] = "print_stacktrace=1"
            if opts.coverage_dir:
                env["GCOV_PREFIX"] = tempfile.mkdtemp(prefix="run-", dir=opts.coverage_dir)
            self.result = run_e2e.run_command(case, opts.tq, workdir, env)
            with open(report_path, "rb") as f:
                self.report = Report.from_buffer_copy(f.read())
            os.unlink(report_path)
            tmp = os.path.join(workdir, "tmp")
            self.leftovers = sorted(
                os.path.relpath(os.path.join(d, n), tmp)
                for d, dirs, files in os.walk(tmp) for n in dirs + files)
            self.frozen = None
            target = frozen_target(case)
            if target:
                path = os.path.join(workdir, target)
                if os.path.isfile(path):
                    with open(path, "rb") as f:
                        self.frozen = f.read()
        finally:
            shutil.rmtree(workdir, ignore_errors=True)

    def counts(self):
        return {c: self.report.counts[i] for i, c in enumerate(CLASSES)
                if self.report.counts[i]}


def choose(count, opts):
    if count <= opts.all_below:
        return list(range(1, count + 1))
    k = opts.sample
    picks = {1, 2, count - 1, count}
    for i in range(k):
        picks.add(1 + (count - 1) * i // (k - 1))
    return sorted(p for p in picks if 1 <= p <= count)


def new_diagnostic(err, clean_err, cls):
    """The first diagnostic line the clean run did not print, or None."""
    known = set(clean_err.splitlines())
    for line in err.splitlines():
        if line in known:
            continue
        if line.startswith(b"tq:") or (cls == "alloc" and line == b"memory exhausted"):
            return line
    return None


def passes(case, result):
    """Whether a run's result is what the case expects."""
    status, out, err = result
    return (status == case.status and not run_e2e.compare("stdout", case.stdout, out)
            and not run_e2e.compare("stderr", case.stderr, err))


def complete_frozen(data):
    return data is not None and data.endswith(b"# End of frozen state file\n")


def judge(case, clean, run, plan):
    """(problems, warned): the problems of one faulted run as text, or None;
    warned is the new diagnostic of a run that warned and went on."""
    cls, nth, mode, err = plan
    if run.result is None:
        return "hung (timed out)", None
    status, out, errout = run.result
    c_status, c_out, c_err = clean.result
    problems = []
    warned = None
    # (A case may expect a signal or a crash report; only new ones count.)
    if status < 0 and status != c_status:
        problems.append(f"killed by signal {-status}")
    for text in CRASH_TEXTS:
        if text in errout and text not in c_err:
            problems.append(f"stderr has {text.decode()!r}")
    same = passes(case, run.result)
    if mode in "is":
        if not same:
            problems.append("the case fails, although the call only has to be made again")
    elif not same:
        diagnostic = new_diagnostic(errout, c_err, cls)
        if not diagnostic and run.report.fd != 2:
            # (A failure of standard error itself has nowhere to be told.)
            problems.append("the case fails without a diagnostic of its own")
        elif status == 0 and diagnostic:
            warned = diagnostic
    extra = sorted(set(run.leftovers) - set(clean.leftovers))
    # A file that could not be removed stays, and has been reported.
    if extra and cls not in ("unlink", "rmdir"):
        problems.append("left in TMPDIR: " + " ".join(extra))
    target = frozen_target(case)
    if target:
        before = dict(case.files).get(target)
        if before is not None and run.frozen != before and not complete_frozen(run.frozen):
            problems.append(f"frozen file {target} is neither the old one nor complete")
    if not problems:
        return None, warned
    lines = "".join("    " + l.decode("utf-8", "backslashreplace") + "\n"
                    for l in errout.splitlines()[:6])
    return "; ".join(problems) + f" (status {status})\n" + lines, None


def symbolize(site):
    """Function and line of each OBJECT+0xOFFSET of the failing call's callers."""
    out = []
    for frame in site.split():
        obj, _, offset = frame.rpartition("+")
        try:
            res = subprocess.run(["addr2line", "-f", "-C", "-i", "-e", obj, offset],
                                 capture_output=True, text=True, timeout=20)
            names = res.stdout.split("\n")
            fn, where = names[0], names[1] if len(names) > 1 else "?"
            out.append(f"{fn} at {os.path.basename(where)}")
        except (OSError, subprocess.SubprocessError):
            out.append(frame)
    return " <- ".join(out)


def select_cases(list_path):
    base = os.path.dirname(os.path.abspath(list_path))
    wanted = []
    with open(list_path) as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            file, _, name = line.partition(":")
            wanted.append((os.path.normpath(os.path.join(base, file.strip())), name.strip()))
    parsed = {}
    cases = []
    for path, name in wanted:
        if path not in parsed:
            parsed[path] = run_e2e.parse_file(path)
        found = [c for c in parsed[path] if name in c.name]
        if not found:
            raise SystemExit(f"{path}: no case named like {name!r}")
        for c in found:
            if c.command[0] != "argv":
                raise SystemExit(f"{c.label()}: only `$ tq` cases can be used")
        cases += found
    return cases


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--tq", required=True)
    ap.add_argument("--shim", help="default: libfault_shim.so beside the binary")
    ap.add_argument("--sample", type=int, default=12)
    ap.add_argument("--all-below", type=int, default=40)
    ap.add_argument("-j", dest="jobs", type=int, default=4)
    ap.add_argument("-k", dest="filter")
    ap.add_argument("--coverage-dir",
                    help="give each run of a coverage build its own counter directory here")
    ap.add_argument("list", nargs="?",
                    default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "cases.txt"))
    opts = ap.parse_args()
    opts.tq = os.path.abspath(opts.tq)
    opts.tq_real = os.path.realpath(opts.tq)
    opts.shim = os.path.abspath(opts.shim or os.path.join(os.path.dirname(opts.tq),
                                                          "libfault_shim.so"))
    cases = select_cases(opts.list)
    if opts.filter:
        cases = [c for c in cases if opts.filter in c.name]

    findings = []
    warnings = {}  # the messages of runs that warned, went on and ended with 0
    runs = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=opts.jobs) as pool:
        cleans = list(pool.map(lambda c: (c, Run(c, opts)), cases))
        jobs = []
        for case, clean in cleans:
            problem = None
            if clean.report.magic != MAGIC:
                problem = "the shim did not count (is it built, and the binary dynamic?)"
            elif clean.result is None:
                problem = "timed out"
            elif not passes(case, clean.result):
                problem = "the output or status is not the expected one"
            if problem:
                findings.append(f"{case.label()}: clean run under the shim fails: {problem}")
                continue
            counts = clean.counts()
            print(f"{case.label()}: " + " ".join(f"{c}={n}" for c, n in counts.items()),
                  flush=True)
            for cls, n in counts.items():
                for mode, err in WAYS[cls]:
                    for nth in choose(n, opts):
                        plan = (cls, nth, mode, err)
                        jobs.append((case, clean, plan,
                                     pool.submit(Run, case, opts, plan)))
        for case, clean, plan, future in jobs:
            run = future.result()
            if not run.report.injected:
                # A short count of a one-byte call, a call not reached, or
                # one the sanitizer runtime made.
                continue
            runs += 1
            problem, warned = judge(case, clean, run, plan)
            if warned:
                message = re.sub(rb"^tq:[^ ]*: ", b"", warned).decode("utf-8", "replace")
                warnings[message] = warnings.get(message, 0) + 1
            if problem:
                cls, nth, mode, err = plan
                how = MODE_NAMES[mode] + (f" {E.errorcode[err]}" if mode == "e" else "")
                site = symbolize(run.report.site.decode(errors="replace"))
                findings.append(f"{case.label()}: {cls} call {nth} ({how}), from {site}:\n"
                                f"  {problem}")
    for message, n in sorted(warnings.items()):
        print(f"warned and went on ({n} runs): {message}")
    for f in findings:
        sys.stdout.write("FINDING " + f + ("" if f.endswith("\n") else "\n"))
    print(f"{runs} runs, {len(findings)} findings")
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
