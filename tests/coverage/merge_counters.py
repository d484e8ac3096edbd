#!/usr/bin/env python3
"""Merges gcov counter trees into one with gcov-tool, pairwise in parallel.

Usage: merge_counters.py OUT_DIR JOBS TREE...
Each TREE holds .gcda files under the same relative paths (the object
files' directories).  A tree that gcov-tool cannot read cleanly (a run cut
short while it wrote its counters, by a file size limit for instance) is
reported and left out before merging: merged with the rest it could spoil
the sums, or make gcov-tool itself fail.
"""
import concurrent.futures
import os
import shutil
import subprocess
import sys
import tempfile


def gcov_merge(a, b, scratch):
    """Merges a and b into a new directory; returns it, or None on trouble."""
    out = tempfile.mkdtemp(dir=scratch)
    os.rmdir(out)
    res = subprocess.run(["gcov-tool", "merge", "-o", out, a, b],
                         capture_output=True, text=True)
    if res.returncode != 0 or res.stderr.strip() or not os.path.isdir(out):
        shutil.rmtree(out, ignore_errors=True)
        return None
    return out


def readable(tree, scratch):
    out = gcov_merge(tree, tree, scratch)
    if out is None:
        return False
    shutil.rmtree(out, ignore_errors=True)
    return True


def main():
    out, jobs, trees = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
    scratch = tempfile.mkdtemp(prefix="merge-", dir=os.path.dirname(os.path.abspath(out)))
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        ok = list(pool.map(lambda t: readable(t, scratch), trees))
        for tree, good in zip(trees, ok):
            if not good:
                sys.stderr.write(f"left out (damaged counters): {tree}\n")
        trees = [t for t, good in zip(trees, ok) if good]
        while len(trees) > 1:
            pairs = [(trees[i], trees[i + 1]) for i in range(0, len(trees) - 1, 2)]

            def merge_pair(pair):
                merged = gcov_merge(pair[0], pair[1], scratch)
                if merged is None:
                    sys.stderr.write(f"cannot merge {pair[1]} into the rest; left out\n")
                    return pair[0]
                return merged
            trees = list(pool.map(merge_pair, pairs)) + (trees[-1:] if len(trees) % 2 else [])
    print(f"merged {len(trees) and sum(ok)} of {len(ok)} counter trees")
    shutil.rmtree(out, ignore_errors=True)
    shutil.copytree(trees[0], out)
    shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
