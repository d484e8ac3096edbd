"""Writes DIR/prose50.txt: 50 MB of generated prose with no quotes, comments
or macro names, the same bytes on every run (the pass-through input of the
engine and standard-input benchmarks).

Usage: python3 bench/make_prose.py DIR
"""
import random
import sys

rng = random.Random(1)
vocab = ["the", "a", "of", "and", "river", "stone", "light", "quiet", "morning",
         "ran", "over", "under", "field", "was", "it", "long", "green", "bright",
         "wind", "house", "road", "small", "people", "went", "again", "slowly"]
lines = []
for _ in range(20000):
    words = [rng.choice(vocab) for _ in range(rng.randint(4, 14))]
    lines.append(" ".join(words) + ("." if rng.random() < 0.7 else ""))
block = ("\n".join(lines) + "\n").encode()
target = 50 * 1000 * 1000
with open(f"{sys.argv[1]}/prose50.txt", "wb") as f:
    written = 0
    while written + len(block) <= target:
        f.write(block)
        written += len(block)
    f.write(block[: target - written])
