"""Scaling of Topology.check with the size of a line network of constant
density (each line meets about the same number of others whatever the size),
from 1,000 to 100,000 lines, all five checks.  Prints the time per size, the
scaling exponent between successive sizes and over the whole range (1.0 is
linear), and the same for the peer a user would otherwise write: the lines in
shapely's STRtree, the pairs whose bounds meet from the tree, the engine's
intersection of each pair (the crossing part of the check only).  The ratio
is peer time / orbisk time (above 1: orbisk is faster, though it does all
five checks and the peer one).  Each time is the best of two or three runs.
"""

import math
import os
import random
import sys

import numpy as np
import shapely

from timing import best_each, ratio

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

from models.orbisk import Topology  # noqa: E402

SIZES = [1000, 2000, 4000, 8000, 16000, 32000, 64000, 100000]


def network(n, seed=5):
    """n lines of 6 vertices in a square of side 2 * sqrt(n): constant density."""
    rnd = random.Random(seed)
    side = 2.0 * math.sqrt(n)
    lines = []
    for _ in range(n):
        x, y = rnd.uniform(0, side), rnd.uniform(0, side)
        line = [[x, y]]
        for _ in range(5):
            x += rnd.uniform(-0.4, 0.4)
            y += rnd.uniform(-0.4, 0.4)
            line.append([x, y])
        lines.append({"type": "LineString", "coordinates": line})
    return lines


def peer(lines):
    geoms = np.array([shapely.LineString(g["coordinates"]) for g in lines])
    tree = shapely.STRtree(geoms)
    left, right = tree.query(geoms)  # pairs whose bounds meet
    keep = left < right
    common = shapely.intersection(geoms[left[keep]], geoms[right[keep]])
    return shapely.get_coordinates(common)


def exponent(n0, t0, n1, t1):
    return math.log(t1 / t0) / math.log(n1 / n0)


def main():
    rows = []
    print(f"{'lines':>8} {'check s':>9} {'exp':>6} {'peer s':>9} {'exp':>6} {'ratio':>6}")
    for n in SIZES:
        lines = network(n)
        repeat = 3 if n <= 16000 else 2
        ours, theirs = best_each([lambda: Topology.check(lines), lambda: peer(lines)], repeat)
        e1 = e2 = ""
        if rows:
            n0, o0, p0 = rows[-1]
            e1 = f"{exponent(n0, o0, n, ours):6.2f}"
            e2 = f"{exponent(n0, p0, n, theirs):6.2f}"
        rows.append((n, ours, theirs))
        print(f"{n:8d} {ours:9.3f} {e1:>6} {theirs:9.3f} {e2:>6} {ratio(theirs, ours)}", flush=True)
    (n0, o0, p0), (n1, o1, p1) = rows[0], rows[-1]
    print(
        f"scaling exponent {n0} to {n1} lines: check {exponent(n0, o0, n1, o1):.3f}, "
        f"peer {exponent(n0, p0, n1, p1):.3f}"
    )


if __name__ == "__main__":
    main()
