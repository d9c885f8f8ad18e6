"""Calls per second of MapGrid.map and MapGrid.parse at three scales, against
a trivial C-level call (math.hypot) in the same process as the floor.

Target: every ratio within 10 (the operation costs at most ten floor calls).
Run: .venv/bin/python bench/bench_mapgrid.py
"""

import math
import timeit

from models.orbisk import MapGrid

REPEAT = 5


def rate(stmt, env, number):
    best = min(timeit.repeat(stmt, globals=env, number=number, repeat=REPEAT))
    return number / best


def main():
    env = {"hypot": math.hypot, "M": MapGrid, "mapgrid_map": MapGrid.map, "parse": MapGrid.parse}
    n = 200_000
    floor = rate("hypot(3.0, 4.0)", env, n)
    print(f"floor  math.hypot(3.0, 4.0): {floor / 1e6:8.2f} M calls/s")
    cases = [
        ("map   1:1,000,000", "M.map(116.2, 39.8, 1000000)"),
        ("map   1:100,000  ", "M.map(116.2, 39.8, 100000)"),
        ("map   1:500      ", "M.map(116.2, 39.8, 500)"),
        ("parse 1:1,000,000", "M.parse('J50')"),
        ("parse 1:100,000  ", "M.parse('J50D001005')"),
        ("parse 1:500      ", "M.parse('J50K01160845')"),
        ("parse old 1:100,000", "M.parse('J-50-5')"),
        ("parse old 1:500  ", "M.parse('J-50-5-(36)-c-5-3-3')"),
    ]
    worst = 0.0
    for label, stmt in cases:
        r = rate(stmt, env, n // 2)
        ratio = floor / r
        worst = max(worst, ratio)
        print(f"{label:20s} {r / 1e6:8.2f} M calls/s   {ratio:5.2f}x the floor")
    g = rate("for _ in M.grid(90, -90, -180, 180, 16): pass", env, 1)
    print(f"grid  zoom 16, whole world: {241921 * g / 1e6:8.2f} M records/s")
    print(f"worst ratio {worst:.2f} (target: within 10)")


if __name__ == "__main__":
    main()
