"""Speed of Topology.build's label point against the geometry engine's own
label points, in this process, on the same polygons.

For each polygon: Topology.build(polygon dict) (label search, perimeter, area,
bounds) against shapely.ops.polylabel(shape(dict), 1.0) (the engine's pole of
inaccessibility at the same tolerance, from the same dictionary, without
perimeter and area) and shapely.point_on_surface(shape(dict)); then the same search written in plain Python with
heapq (what the native search replaces), and Topology.check on a set of lines.
Ratios above 1 mean orbisk is faster.

Then, in seconds: searches on hostile input that end at the cell cap, hostile
polygons of up to 1,000 vertices (finite or not; each must build within 1 s),
and comb-shaped polygons of 2k to 16k vertices; and the time from a Ctrl-C
(SIGINT sent, or _thread.interrupt_main called, by a timer thread set to fire
during the search) to the KeyboardInterrupt, counted from the moment the
timer was set to fire: a build that kept the interpreter lock would hold the
timer thread back until it returned.
"""

import math
import os
import random
import sys
import time

import shapely
import shapely.geometry
import shapely.ops

from timing import best, best_each, once, ratio

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

from models.orbisk import Topology  # noqa: E402
from tests.topology.buildcheck_model import model_label  # noqa: E402


def star(n, cx, cy, radius, seed, digits=6):
    rnd = random.Random(seed)
    ring = []
    for k in range(n):
        a = 2 * math.pi * k / n
        r = radius * (0.6 + 0.4 * rnd.random())
        ring.append([round(cx + r * math.cos(a), digits), round(cy + r * math.sin(a), digits)])
    ring.append(list(ring[0]))
    return ring


def polylabel(poly):
    return shapely.ops.polylabel(poly, 1.0)


def comb(vertices):
    """A comb of narrow teeth: 4 vertices a tooth on a base."""
    teeth = (vertices - 3) // 4
    ring = [[0, 0], [2 * teeth, 0], [2 * teeth, 10]]
    for k in range(teeth - 1, -1, -1):
        ring += [[2 * k + 1, 10], [2 * k + 1, 60], [2 * k, 60], [2 * k, 10]]
    ring.append([0, 0])
    return {"type": "Polygon", "coordinates": [ring]}


HOSTILE = [
    ("thin box 1e6 x 1e-3", [[[0, 0], [1e6, 0], [1e6, 1e-3], [0, 1e-3], [0, 0]]]),
    ("thin triangle 1e7 x 1", [[[0, 0], [1e7, 0], [1e7, 1], [0, 0]]]),
    ("spike 1e12 x 1", [[[0, 0], [1e12, 0.5], [0, 1], [0, 0]]]),
    ("vertex at infinity", [[[0, 0], [10, 0], [math.inf, 5], [0, 10], [0, 0]]]),
]


def hostile():
    """Searches that end at the cell cap: seconds per build."""
    import warnings

    print("hostile input, capped searches (s)")
    for name, rings in HOSTILE:
        g = {"type": "Polygon", "coordinates": rings}
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            print(f"  {name:28} {once(lambda: Topology.build(g)):8.3f}")


def _saw(n, length, amp, width):
    """A thin zigzag band of n vertices."""
    k = n // 2
    low = [[length * i / (k - 1), amp if i % 2 else 0.0] for i in range(k)]
    high = [[x, y + width] for x, y in low]
    return low + high[::-1] + [list(low[0])]


def _star_ring(n, r, seed=1):
    rnd = random.Random(seed)
    pts = [
        [
            r * (0.5 + 0.5 * rnd.random()) * math.cos(2 * math.pi * k / n),
            r * (0.5 + 0.5 * rnd.random()) * math.sin(2 * math.pi * k / n),
        ]
        for k in range(n)
    ]
    return pts + [list(pts[0])]


def _with(ring, k, vertex):
    ring = [list(v) for v in ring]
    ring[k] = vertex
    return ring


SMALL_HOSTILE = [
    ("-inf vertex, 4", [[[0.0, 1.0], [-math.inf, 1.0], [-200.0, 0.0], [0.0, 1.0]]]),
    ("+inf vertex, 5", [[[0, 0], [10, 0], [math.inf, 5], [0, 10], [0, 0]]]),
    ("inf vertex, 1000", [_with(_star_ring(1000, 1000.0), 500, [math.inf, 0.0])]),
    ("nan vertex, 1000", [_with(_star_ring(1000, 1000.0), 500, [math.nan, 0.0])]),
    ("radius 1e150, 1000", [_star_ring(1000, 1e150)]),
    ("denormal, 1000", [[[x * 5e-324, y * 5e-324] for x, y in _star_ring(1000, 1e6)]]),
    ("thin zigzag 1e6 x 1, 1000", [_saw(1000, 1e6, 1.0, 1e-3)]),
    ("thin zigzag 1e6 x 1, 100", [_saw(100, 1e6, 1.0, 1e-6)]),
    ("sliver 2.2e-308 x 180, 4", [[[2.2250738585072014e-308, 180.0], [0, 0], [0, 0], [0, 0]]]),
    ("sliver 1e-160 x 180, 4", [[[1e-160, 180.0], [0, 0], [0, 0], [0, 0]]]),
    ("sliver 1e16 x 60, 3", [[[0, 0], [90.0, 3], [1e16, 1e16], [0, 0]]]),
    (
        "frame 1e-4 wide, 10",
        [
            [[0, 0], [10, 0], [10, 10], [0, 10], [0, 0]],
            [[1e-4, 1e-4], [10 - 1e-4, 1e-4], [10 - 1e-4, 10 - 1e-4], [1e-4, 10 - 1e-4], [1e-4, 1e-4]],
        ],
    ),
]


def small_hostile():
    """Polygons of up to 1,000 vertices: seconds per build (target 1 s)."""
    import warnings

    print("hostile polygons of up to 1,000 vertices (s, target 1)")
    worst = 0.0
    for name, rings in SMALL_HOSTILE:
        g = {"type": "Polygon", "coordinates": rings}
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")

            def run():
                try:
                    Topology.build(g)
                except Exception:  # refused input counts as built
                    pass

            t = once(run)
        worst = max(worst, t)
        print(f"  {name:28} {t:8.3f}")
    print(f"  {'worst':28} {worst:8.3f}")


def combs():
    print("comb-shaped polygons (s)")
    for n in (2000, 4000, 8000, 16000):
        g = comb(n)
        print(f"  {n:6d} vertices {once(lambda: Topology.build(g)):8.3f}")


def _strip(n, length, width):
    half = n // 2
    low = [[length * i / (half - 1), 0.1 * length * math.sin(6.0 * i / (half - 1))] for i in range(half)]
    high = [[x, y + width] for x, y in low]
    return {"type": "Polygon", "coordinates": [low + high[::-1] + [list(low[0])]]}


def interrupts():
    """Ctrl-C during a long build: time from the moment the timer was set to
    fire to the KeyboardInterrupt (target 100 ms)."""
    import _thread
    import signal
    import threading
    import warnings

    print("Ctrl-C latency during a search (ms from the planned signal; the timer thread's own delay in brackets)")
    # Each signal is set to fire while the search runs (after the engine has
    # read the polygon).
    cases = [(name, {"type": "Polygon", "coordinates": rings}, 0.03) for name, rings in HOSTILE]
    cases.append(("comb, 40k vertices", comb(40000), 0.1))
    cases.append(("thin strip, 1e5 vertices", _strip(100000, 1e5, 0.1), 0.4))
    sends = [
        ("SIGINT", lambda: signal.pthread_kill(threading.main_thread().ident, signal.SIGINT)),
        ("interrupt_main", _thread.interrupt_main),
    ]
    for name, g, delay in cases:
        for how, send in sends:
            fired = []

            def fire():
                fired.append(time.perf_counter())
                send()

            timer = threading.Timer(delay, fire)
            t0 = time.perf_counter()
            timer.start()
            try:
                with warnings.catch_warnings():
                    warnings.simplefilter("ignore")
                    Topology.build(g)
                done = time.perf_counter()
                try:  # the build ended first: the signal is handled here
                    timer.join()
                    time.sleep(0.05)
                except KeyboardInterrupt:
                    pass
                print(f"  {name:28} {how:15} ended after {1000 * (done - t0):8.1f} ms, before the signal could act")
            except KeyboardInterrupt:
                caught = time.perf_counter()
                timer.join()
                planned = t0 + delay
                print(f"  {name:28} {how:15} {1000 * (caught - planned):8.2f} [{1000 * (fired[0] - planned):6.2f}]")


def main():
    cases = [
        ("county, degrees, 40 vertices", [star(40, 116.4, 39.9, 0.5, 1)], 2000),
        ("province, degrees, 400 vertices", [star(400, 113.0, 34.0, 4.0, 2)], 200),
        ("parcel, metres, 12 vertices", [star(12, 500000.0, 4400000.0, 40.0, 3, 3)], 500),
        ("district, metres, 200 vertices", [star(200, 500000.0, 4400000.0, 3000.0, 4, 3)], 20),
        (
            "square with a hole, 30 units",
            [[[0, 0], [30, 0], [30, 30], [0, 30], [0, 0]], [[12, 12], [18, 12], [18, 18], [12, 18], [12, 12]]],
            200,
        ),
    ]
    print(
        f"{'polygon':34} {'build us':>10} {'polylabel':>10} {'ratio':>7} {'on_surface':>10} {'ratio':>7} "
        f"{'py model':>10} {'ratio':>7}"
    )
    for name, rings, repeat in cases:
        g = {"type": "Polygon", "coordinates": rings}
        r = Topology.build(g)
        m = model_label(g)
        assert {k: r[k] for k in m} == m, name
        ours, pl, pos = (
            t * 1e6
            for t in best_each(
                [
                    lambda: Topology.build(g),
                    lambda: polylabel(shapely.geometry.shape(g)),
                    lambda: shapely.point_on_surface(shapely.geometry.shape(g)),
                ],
                number=repeat,
            )
        )
        model = best(lambda: model_label(g), number=max(1, repeat // 10)) * 1e6
        print(
            f"{name:34} {ours:10.1f} {pl:10.1f} {ratio(pl, ours, '6.2f')} {pos:10.1f} {ratio(pos, ours, '6.2f')} "
            f"{model:10.1f} {ratio(model, ours, '6.2f')}"
        )

    print()
    hostile()
    print()
    small_hostile()
    print()
    combs()
    print()
    interrupts()

    # Check: 200 lines of a road-like network.
    rnd = random.Random(9)
    lines = []
    for k in range(200):
        x, y = rnd.uniform(0, 10), rnd.uniform(0, 10)
        lines.append(
            {"type": "LineString", "coordinates": [[x + i * 0.01, y + rnd.uniform(-0.01, 0.01)] for i in range(20)]}
        )
    ours = best(lambda: Topology.check(lines), number=5)
    print(f"\ncheck, 200 lines x 20 vertices: {ours * 1e3:.2f} ms per call")


if __name__ == "__main__":
    main()
