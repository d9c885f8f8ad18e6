"""Writers against their peers on a 10,000-vertex polygon dictionary.

    Geometry.toWkt(g)            vs  shapely.to_wkt(shapely.geometry.shape(g))
    Geometry.dumps(g, "json")    vs  json.dumps(g)

Prints the time of each route and the ratio peer / orbisk (above 1: orbisk
is faster).  Run with `make bench` or `.venv/bin/python bench/bench_writers.py`.
"""

import json
import math
import random

import shapely
import shapely.geometry

from models.orbisk import Geometry
from timing import best_each, ratio


def polygon(n=10_000, seed=1):
    rng = random.Random(seed)
    ring = []
    for i in range(n - 1):
        a = 2 * math.pi * i / (n - 1)
        r = 1.0 + 0.05 * rng.random()
        ring.append([116.39 + r * math.cos(a), 39.91 + r * math.sin(a)])
    ring.append(list(ring[0]))
    return {"type": "Polygon", "coordinates": [ring]}


def main():
    g = polygon()
    assert sum(len(r) for r in g["coordinates"]) == 10_000
    # Same content both ways (the layouts differ: ours has no blank after commas).
    assert shapely.from_wkt(Geometry.toWkt(g)).equals(shapely.geometry.shape(g))
    assert Geometry.dumps(g, "json") == json.dumps(g)

    rows = [
        (
            "toWkt",
            lambda: Geometry.toWkt(g),
            "shapely.to_wkt(shape(g))",
            lambda: shapely.to_wkt(shapely.geometry.shape(g)),
        ),
        ("dumps json", lambda: Geometry.dumps(g, "json"), "json.dumps(g)", lambda: json.dumps(g)),
    ]
    print("10,000-vertex polygon dictionary")
    for name, ours, peer_name, peer in rows:
        t_ours, t_peer = best_each([ours, peer], rounds=7, number=20)
        print(
            f"{name:<11} orbisk {t_ours * 1e3:8.3f} ms   {peer_name:<26} {t_peer * 1e3:8.3f} ms   "
            f"ratio {ratio(t_peer, t_ours)}"
        )


if __name__ == "__main__":
    main()
