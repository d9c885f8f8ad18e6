"""Engine operations of Topology against calling shapely directly on the same
inputs.

Two kinds of input:
  engine   the caller hands engine geometries: what remains is our overhead
           (toShapely looked up on the class, the preparation where the
           operation prepares, the call) on top of the engine's own work;
  geojson  the caller hands GeoJSON dictionaries: ours reads them through
           toShapely, the peer through shapely.geometry.shape.

Prints the time of each route, the ratio orbisk / shapely (1.00: no overhead)
and the overhead per call.  Then toShapely's door on its own: toShapely of a
10,000-vertex and a 5-vertex polygon dictionary against
shapely.geometry.shape of it, and Topology.contains(polygon, point) of the
dictionaries against shape(polygon).contains(shape(point)), as the peer's
time over ours (above 1: orbisk is faster).  Run with `make bench` or
`.venv/bin/python bench/bench_engine.py`.
"""

import math
import random

import shapely
import shapely.geometry

from models.orbisk import Geometry, Topology
from timing import best_each, ratio


def ring(n, cx, cy, r, seed):
    rng = random.Random(seed)
    pts = []
    for i in range(n - 1):
        a = 2 * math.pi * i / (n - 1)
        k = r * (1.0 + 0.05 * rng.random())
        pts.append([cx + k * math.cos(a), cy + k * math.sin(a)])
    pts.append(list(pts[0]))
    return pts


def polygon(n, cx, cy, r, seed):
    return {"type": "Polygon", "coordinates": [ring(n, cx, cy, r, seed)]}


def shape(g):
    return shapely.geometry.shape(g)


def main():
    small = polygon(5, 116.4, 39.9, 1.0, 1)
    big_a = polygon(1000, 116.4, 39.9, 1.0, 2)
    big_b = polygon(1000, 117.0, 39.9, 1.0, 3)
    line = {"type": "LineString", "coordinates": ring(1000, 116.4, 39.9, 1.0, 4)[:-1]}
    point = {"type": "Point", "coordinates": [116.5, 39.95]}
    many = [polygon(20, 116 + 0.3 * (i % 10), 39 + 0.3 * (i // 10), 0.2, 10 + i) for i in range(100)]

    e_small, e_point = shape(small), shape(point)
    e_a, e_b, e_line = shape(big_a), shape(big_b), shape(line)
    e_many = [shape(g) for g in many]

    def prep_contains(a, b):
        shapely.prepare(a)
        return shapely.contains(a, b)

    def prep_xy(a, x, y):
        shapely.prepare(a)
        return shapely.intersects_xy(a, x, y)

    def prep_buffer(a, d):
        shapely.prepare(a)
        return shapely.buffer(a, d)

    # (name, input kind, ours, shapely, calls per timing)
    rows = [
        (
            "contains 5-gon/point",
            "engine",
            lambda: Topology.contains(e_small, e_point),
            lambda: prep_contains(e_small, e_point),
            20000,
        ),
        (
            "contains 5-gon/point",
            "geojson",
            lambda: Topology.contains(small, point),
            lambda: prep_contains(shape(small), shape(point)),
            5000,
        ),
        (
            "intersectsPoint 5-gon",
            "engine",
            lambda: Topology.intersectsPoint(e_small, 116.5, 39.95),
            lambda: prep_xy(e_small, 116.5, 39.95),
            20000,
        ),
        (
            "relate 5-gon/point",
            "engine",
            lambda: Topology.relate(e_small, e_point),
            lambda: shapely.relate(e_small, e_point),
            20000,
        ),
        (
            "intersection 1000/1000",
            "engine",
            lambda: Topology.intersection(e_a, e_b),
            lambda: shapely.intersection(e_a, e_b),
            50,
        ),
        (
            "intersection 1000/1000",
            "geojson",
            lambda: Topology.intersection(big_a, big_b),
            lambda: shapely.intersection(shape(big_a), shape(big_b)),
            50,
        ),
        ("buffer line 1000", "engine", lambda: Topology.buffer(e_line, 0.01), lambda: prep_buffer(e_line, 0.01), 20),
        ("unions 100 polygons", "engine", lambda: Topology.unions(e_many), lambda: shapely.union_all(e_many), 20),
        (
            "unions 100 polygons",
            "geojson",
            lambda: Topology.unions(many),
            lambda: shapely.union_all([shape(g) for g in many]),
            20,
        ),
        (
            "triangulate 1000-gon",
            "engine",
            lambda: Topology.triangulate(e_a),
            lambda: list(shapely.delaunay_triangles(e_a).geoms),
            10,
        ),
    ]

    # Same answers both ways.
    assert Topology.contains(small, point) == prep_contains(shape(small), shape(point))
    assert Topology.intersection(big_a, big_b).equals(shapely.intersection(e_a, e_b))
    assert Topology.unions(many).equals(shapely.union_all(e_many))

    print(f"{'operation':<24}{'input':<9}{'orbisk':>12}{'shapely':>12}{'ratio':>8}{'overhead':>12}")
    for name, kind, ours, peer, number in rows:
        t_ours, t_peer = best_each([ours, peer], rounds=7, number=number)
        print(
            f"{name:<24}{kind:<9}{t_ours * 1e6:10.2f}us{t_peer * 1e6:10.2f}us{ratio(t_ours, t_peer, '7.2f')}"
            f"{(t_ours - t_peer) * 1e6:10.2f}us"
        )
    door(small, point)


def door(small, point):
    """toShapely and contains on dictionaries, against shape's own reading."""
    big = polygon(10_000, 116.4, 39.9, 1.0, 5)
    assert sum(len(r) for r in big["coordinates"]) == 10_000
    for g in (big, small):
        assert Geometry.toShapely(g).equals(shape(g))
        assert Topology.contains(g, point) == shape(g).contains(shape(point))
    rows = [
        ("toShapely 10,000-gon", lambda: Geometry.toShapely(big), lambda: shape(big), 50),
        (
            "contains 10,000-gon/point",
            lambda: Topology.contains(big, point),
            lambda: shape(big).contains(shape(point)),
            50,
        ),
        ("toShapely 5-gon", lambda: Geometry.toShapely(small), lambda: shape(small), 20000),
        (
            "contains 5-gon/point",
            lambda: Topology.contains(small, point),
            lambda: shape(small).contains(shape(point)),
            5000,
        ),
    ]
    print()
    print(f"{'dictionaries':<28}{'orbisk':>12}{'shapely':>12}{'speed-up':>10}")
    for name, ours, peer, number in rows:
        t_ours, t_peer = best_each([ours, peer], rounds=7, number=number)
        print(f"{name:<28}{t_ours * 1e6:10.2f}us{t_peer * 1e6:10.2f}us{ratio(t_peer, t_ours, '9.2f')}")


if __name__ == "__main__":
    main()
