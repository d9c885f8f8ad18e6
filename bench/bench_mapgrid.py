"""Calls per second of MapGrid.map and MapGrid.parse at the largest, a
middle and the smallest scale, against a trivial C-level call,
math.hypot(3.0, 4.0), in the same process as the floor.  Each case is timed
alternately with the floor and the best of several rounds of each is kept, so
that a busy machine disturbs both alike.

Target: every ratio within 10 (one call costs at most ten floor calls).
Run: .venv/bin/python bench/bench_mapgrid.py
"""

import math

from models.orbisk import MapGrid
from timing import best, best_each, ratio

ROUNDS = 7
NUMBER = 100_000
FLOOR = "math.hypot(3.0, 4.0)"
ENV = {"math": math, "MapGrid": MapGrid}

CASES = [
    ("map   1:1,000,000", "MapGrid.map(116.2, 39.8, 1000000)"),
    ("map   1:100,000", "MapGrid.map(116.2, 39.8, 100000)"),
    ("map   1:500", "MapGrid.map(116.2, 39.8, 500)"),
    ("parse 1:1,000,000", "MapGrid.parse('J50')"),
    ("parse 1:100,000", "MapGrid.parse('J50D001005')"),
    ("parse 1:500", "MapGrid.parse('J50K01160845')"),
    ("parse 1:100,000 old", "MapGrid.parse('J-50-5')"),
    ("parse 1:500 old", "MapGrid.parse('J-50-5-(36)-c-5-3-3')"),
]


def best_rates(stmt):
    floor, case = best_each([FLOOR, stmt], ROUNDS, NUMBER, ENV)
    return 1 / floor, 1 / case


def main():
    print(f"floor: {FLOOR}")
    worst = 0.0
    for label, stmt in CASES:
        floor, rate = best_rates(stmt)
        worst = max(worst, floor / rate)
        print(f"{label:20s} {rate / 1e6:6.2f} M calls/s   floor {floor / 1e6:6.2f} M calls/s   {ratio(floor, rate)}")
    t = best("for _ in MapGrid.grid(90, -90, -180, 180, 16): pass", rounds=3, env=ENV)
    print(f"grid zoom 16, whole world: {241921 / t / 1e6:.2f} M records/s")
    print(f"worst ratio {worst:.2f} (target: within 10)")


if __name__ == "__main__":
    main()
