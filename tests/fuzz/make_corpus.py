#!/usr/bin/env python3
"""Writes seed corpora for the fuzz targets from the end-to-end cases.

program/: every case's standard input and input files, each prefixed with
          an option-set byte (0), as the program target reads them.
frozen/:  every frozen file that a case writes or reads (files named *.f).
Usage: make_corpus.py [E2E_DIR] [OUT_DIR]
"""
import hashlib
import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(here))
import run_e2e  # noqa: E402


def save(directory, data):
    os.makedirs(directory, exist_ok=True)
    name = hashlib.sha1(data).hexdigest()[:16]
    with open(os.path.join(directory, name), "wb") as f:
        f.write(data)


def main():
    e2e = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(here), "e2e")
    out = sys.argv[2] if len(sys.argv) > 2 else os.path.join(here, "corpus")
    for path in run_e2e.collect([e2e]):
        for case in run_e2e.parse_file(path):
            texts = [case.stdin] + [data for _, data in case.files]
            for data in texts:
                if data and len(data) <= 4096:
                    save(os.path.join(out, "program"), b"\0" + data)
            for name, data in case.files:
                if name.endswith(".f") and len(data) <= 4096:
                    save(os.path.join(out, "frozen"), data)


if __name__ == "__main__":
    main()
