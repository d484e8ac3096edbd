#!/usr/bin/env python3
"""Merges gcov counter trees into one with gcov-tool, pairwise in parallel.

Usage: merge_counters.py OUT_DIR JOBS TREE...
Each TREE holds .gcda files under the same relative paths (the object
files' directories).  A tree gcov-tool cannot merge (a run killed while it
wrote its counters) is reported and left out.
"""
import concurrent.futures
import os
import shutil
import subprocess
import sys
import tempfile


def merge(a, b, scratch):
    out = tempfile.mkdtemp(dir=scratch)
    os.rmdir(out)
    res = subprocess.run(["gcov-tool", "merge", "-o", out, a, b],
                         capture_output=True, text=True)
    if res.returncode == 0 and os.path.isdir(out):
        return out
    # Keep the side that merges with itself (the other one is damaged).
    check = tempfile.mkdtemp(dir=scratch)
    os.rmdir(check)
    ok = subprocess.run(["gcov-tool", "merge", "-o", check, a, a],
                        capture_output=True).returncode == 0
    bad, good = (b, a) if ok else (a, b)
    sys.stderr.write(f"left out {bad}: {res.stderr.strip().splitlines()[-1][:160]}\n")
    return good


def main():
    out, jobs, trees = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
    scratch = tempfile.mkdtemp(prefix="merge-", dir=os.path.dirname(os.path.abspath(out)))
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        while len(trees) > 1:
            pairs = [(trees[i], trees[i + 1]) for i in range(0, len(trees) - 1, 2)]
            merged = list(pool.map(lambda p: merge(p[0], p[1], scratch), pairs))
            trees = merged + (trees[-1:] if len(trees) % 2 else [])
    shutil.rmtree(out, ignore_errors=True)
    shutil.copytree(trees[0], out)
    shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
