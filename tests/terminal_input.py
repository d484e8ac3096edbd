#!/usr/bin/env python3
"""tq reading a terminal, checked under a pseudo-terminal.

A person typing at tq must see each line's output before typing the next,
end the input with a single end-of-file key press (even when tq had to look
past the last byte typed, for a parenthesis after a macro name), and with
-i see output at once even when standard output is a pipe.

Usage: terminal_input.py --tq BUILD/tq
"""

import argparse
import os
import pty
import select
import subprocess
import sys
import termios
import time

EOF_KEY = b"\x04"
WAIT = 10.0  # seconds before a missing output or exit counts as a failure


class Session:
    """tq with a terminal on standard input, and standard output on the
    terminal as well or on a pipe."""

    def __init__(self, tq, args, output_on_terminal):
        self.master, slave = pty.openpty()
        attrs = termios.tcgetattr(slave)
        attrs[3] &= ~termios.ECHO  # only tq's output comes back
        termios.tcsetattr(slave, termios.TCSANOW, attrs)
        if output_on_terminal:
            self.out = self.master
            stdout = slave
        else:
            self.out, stdout = os.pipe()
        self.proc = subprocess.Popen([tq] + args, stdin=slave, stdout=stdout,
                                     stderr=subprocess.PIPE, close_fds=True)
        os.close(slave)
        if stdout != slave:
            os.close(stdout)
        self.seen = b""

    def type(self, data):
        os.write(self.master, data)

    def expect(self, text):
        """Waits until the output so far ends with text (after the terminal's
        newline translation)."""
        want = text.encode().replace(b"\n", b"\r\n") if self.out == self.master else text.encode()
        deadline = time.monotonic() + WAIT
        while not self.seen.endswith(want):
            left = deadline - time.monotonic()
            ready, _, _ = select.select([self.out], [], [], max(left, 0))
            if not ready:
                raise AssertionError(f"waited for {want!r}, have {self.seen!r}")
            try:
                chunk = os.read(self.out, 4096)
            except OSError:
                chunk = b""
            if not chunk:
                raise AssertionError(f"output ended before {want!r}, have {self.seen!r}")
            self.seen += chunk

    def finish(self):
        """The exit status; fails when tq is still waiting for input."""
        try:
            status = self.proc.wait(timeout=WAIT)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            raise AssertionError("tq still reading after one end-of-file key press")
        err = self.proc.stderr.read()
        os.close(self.master)
        if self.out != self.master:
            os.close(self.out)
        if err:
            raise AssertionError(f"unexpected diagnostics {err!r}")
        return status


def line_at_a_time(tq):
    s = Session(tq, [], output_on_terminal=True)
    s.type(b"define(`hi', `hello $1')dnl\n")
    s.type(b"hi(world)\n")
    s.expect("hello world\n")
    s.type(b"hi\n")
    s.expect("hello \n")
    s.type(EOF_KEY)
    return s.finish()


def end_after_peek(tq):
    # "hi" typed without a newline and sent by the first key press: tq must
    # look for a parenthesis after it, and that read meets the end.
    s = Session(tq, [], output_on_terminal=True)
    s.type(b"define(`hi', `hello')dnl\n")
    s.type(b"hi")
    s.type(EOF_KEY)
    time.sleep(0.2)
    s.type(EOF_KEY)
    s.expect("hello")
    return s.finish()


def stdin_twice(tq):
    # Standard input named twice: the second read starts where the first
    # ended, so one end of input ends both.
    s = Session(tq, ["-", "-"], output_on_terminal=True)
    s.type(b"one\n")
    s.expect("one\n")
    s.type(EOF_KEY)
    return s.finish()


def interactive_to_pipe(tq):
    s = Session(tq, ["-i"], output_on_terminal=False)
    s.type(b"define(`hi', `hello')dnl\n")
    s.type(b"hi there\n")
    s.expect("hello there\n")
    s.type(EOF_KEY)
    return s.finish()


CASES = [line_at_a_time, end_after_peek, stdin_twice, interactive_to_pipe]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tq", required=True)
    args = parser.parse_args()
    failed = 0
    for case in CASES:
        try:
            status = case(args.tq)
            if status != 0:
                raise AssertionError(f"exit status {status}")
            print(f"ok {case.__name__}")
        except AssertionError as e:
            failed += 1
            print(f"FAIL {case.__name__}: {e}")
    print(f"{len(CASES) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
