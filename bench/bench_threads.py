"""Thread scaling: the same calls run one after another in one thread, then
spread over 8 threads (ThreadPoolExecutor), in this process, on the same
inputs; the results must be identical.  The ratio is serial time / threaded
time: above 1 the threads run at the same time, 1 means they wait for each
other.  The peer is the library a user would otherwise call for the same
work (the geometry engine's own operation, pyproj's geodesic polygon), called
the same two ways.

One function per operation; each prints its own lines.
"""

import math
import os
import random
import sys
from concurrent.futures import ThreadPoolExecutor

import shapely
import shapely.geometry

from timing import best, best_each, ratio

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

from models.orbisk import Projection, Topology  # noqa: E402

WORKERS = 8


def scaling(fn, inputs, repeat=3):
    """(serial seconds, threaded seconds), best of `repeat`; the two runs'
    results are compared."""
    out = {}
    with ThreadPoolExecutor(WORKERS) as pool:

        def serial():
            out["serial"] = [fn(x) for x in inputs]

        def threaded():
            out["threaded"] = list(pool.map(fn, inputs))

        times = best_each([serial, threaded], repeat)
    assert out["threaded"] == out["serial"], "threaded results differ"
    return times


def report(name, fn, inputs, peer=None, locked=None, peer_name="engine"):
    """`locked`, when given, is the part of the work that must hold the
    interpreter lock (Python code), timed alone: the threads cannot go faster
    than serial time / that time."""
    s, t = scaling(fn, inputs)
    line = f"  {name:34} serial {s * 1e3:7.1f} ms  {WORKERS} threads {t * 1e3:7.1f} ms  ratio {ratio(s, t)}"
    if locked is not None:
        bound = best(lambda: [locked(x) for x in inputs], rounds=3)
        line += f"  (bound {ratio(s, bound)})"
    if peer is not None:
        ps, pt = scaling(peer, inputs)
        line += f"  | {peer_name} {ratio(ps, pt)}"
    print(line)


# ---------------------------------------------------------------- Topology.build


def _star(n, radius, seed, cx=500000.0, cy=4400000.0):
    rnd = random.Random(seed)
    ring = []
    for k in range(n):
        a = 2 * math.pi * k / n
        r = radius * (0.6 + 0.4 * rnd.random())
        ring.append([round(cx + r * math.cos(a), 3), round(cy + r * math.sin(a), 3)])
    ring.append(list(ring[0]))
    return {"type": "Polygon", "coordinates": [ring]}


def _strip(n, length, width, seed):
    """A long winding strip (a road or river parcel), n vertices."""
    rnd = random.Random(seed)
    half = n // 2
    phase = rnd.uniform(0, 6.28)
    xs = [length * i / (half - 1) for i in range(half)]
    low = [[x, 0.1 * length * math.sin(x / length * 6.0 + phase)] for x in xs]
    high = [[x, y + width] for x, y in low]
    return {"type": "Polygon", "coordinates": [low + high[::-1] + [list(low[0])]]}


def _on_surface(g):
    p = shapely.point_on_surface(shapely.geometry.shape(g))
    return (p.x, p.y)


def build():
    print(f"Topology.build over {WORKERS} threads, 1e4-vertex polygons (16 per run); the bound is what the")
    print("engine's reading of the polygon dictionary (shapely.geometry.shape, Python code) leaves")
    cases = [
        ("stars, metres, radius 3 km", [_star(10000, 3000.0, k) for k in range(16)]),
        ("winding strips, 20 km x 5 m", [_strip(10000, 20000.0, 5.0, k) for k in range(16)]),
        ("winding strips, 2 km x 0.2 m", [_strip(10000, 2000.0, 0.2, k) for k in range(16)]),
    ]
    for name, polygons in cases:
        report(name, Topology.build, polygons, _on_surface, shapely.geometry.shape)


# ---------------------------------------------------------------- Topology.area


def _ring(rnd, n, lon0, lat0, radius):
    return [
        [
            lon0 + radius * math.cos(2 * math.pi * k / n) * (1 + 0.2 * rnd.random()),
            lat0 + radius * math.sin(2 * math.pi * k / n) * (1 + 0.2 * rnd.random()),
        ]
        for k in range(n)
    ]


def area():
    """Area and perimeter of rings of 100,000 vertices on the 2000 spheroid:
    in the Gauss-Kruger plane, the Albers plane and as geodesic polygons
    across the equator.  The peer is pyproj's geodesic polygon."""
    from pyproj import Geod

    record = Projection.datum[2000]
    geod = Geod(a=record.a, f=record.f)
    print(f"Topology.area, rings of 100,000 vertices, 16 calls, serial vs {WORKERS} threads:")
    rnd = random.Random(2000)
    for label, radius, lat in (
        ("Gauss-Kruger plane", 1.5, 39.0),
        ("Albers plane", 6.0, 35.0),
        ("geodesic polygon, across the equator", 6.0, 0.0),
    ):
        rings = [_ring(rnd, 100000, rnd.uniform(80, 120), lat, radius) for _ in range(16)]
        for r in rings:  # closed, cleaned and oriented once: every timed call finds them so
            Topology.area(r, 2000)
        lonlat = {id(r): ([p[0] for p in r], [p[1] for p in r]) for r in rings}
        report(
            label,
            lambda r: Topology.area(r, 2000),
            rings,
            peer=lambda r: geod.polygon_area_perimeter(*lonlat[id(r)]),
            peer_name="pyproj",
        )


def main():
    print(f"{os.cpu_count()} processors")
    build()
    area()


if __name__ == "__main__":
    main()
