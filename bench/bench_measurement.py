"""Speed of Topology.area and Topology.length against the routes a user
would otherwise take, on the same inputs in this process:

- geographiclib (pure Python): Geodesic.Inverse per segment, and
  PolygonArea for a polygon's area and perimeter;
- pyproj (PROJ's geodesic in C): Geod.line_length and
  Geod.polygon_area_perimeter with whole coordinate arrays.

Both peers work on geodesic edges; orbisk measures in the Gauss-Kruger or
Albers plane (the latter only where it holds 1% of the geodesic polygon,
which for rings of many short edges a bound on the cone's scales tells and
otherwise the polygon itself), or along the geodesic for rings wider than a
zone across the equator and for segments more than 6 degrees apart, so the
numbers agree to the tolerances of the reference tests, not bit for bit.  orbisk closes, cleans and orients the caller's
rings in place; the rings are measured once before timing, so every timed
call finds them closed and oriented and changes nothing, and the peers get
the very same vertices.  Ratios above 1 mean orbisk is faster.
"""

import random

from geographiclib.geodesic import Geodesic
from geographiclib.polygonarea import PolygonArea
from pyproj import Geod

from models.orbisk import Projection, Topology
from timing import best, best_each, ratio

REPEAT = 5
RECORD = Projection.datum[2000]
GEOD = Geod(a=RECORD.a, f=RECORD.f)
GEODESIC = Geodesic(RECORD.a, RECORD.f)


def ring(rnd, n, lon0, lat0, radius):
    import math

    return [
        [
            lon0 + radius * math.cos(2 * math.pi * k / n) * (1 + 0.2 * rnd.random()),
            lat0 + radius * math.sin(2 * math.pi * k / n) * (1 + 0.2 * rnd.random()),
        ]
        for k in range(n)
    ]


def line(rnd, n, lon0, lat0, step):
    pts, lon, lat = [], lon0, lat0
    for _ in range(n):
        pts.append([lon, lat])
        lon += rnd.uniform(-step, step)
        lat = max(-80.0, min(80.0, lat + rnd.uniform(-step, step)))
    return pts


def compare(label, ours, peers):
    a, *others = best_each([ours] + [fn for _, fn in peers], REPEAT)
    parts = []
    for (name, _), b in zip(peers, others):
        parts.append(f"{name} {b * 1e3:8.3f} ms  ratio {ratio(b, a, '6.1f')}")
    print(f"  {label:34s} orbisk {a * 1e3:8.3f} ms | " + " | ".join(parts))


def main():
    rnd = random.Random(2000)

    print("Area and perimeter (crs 2000) of polygons:")
    for label, n, radius, count in (
        ("small rings, 8 vertices (x2000)", 8, 0.3, 2000),
        ("zone-wide rings, 100 vertices (x200)", 100, 2.0, 200),
        ("Albers rings, 1000 vertices (x20)", 1000, 5.0, 20),
        ("one ring of 100000 vertices", 100000, 1.5, 1),
        ("wider than a zone, 100 vertices (x200)", 100, 6.0, 200),
        ("across the equator, 8 vertices (x2000)", 8, 8.0, 2000),
        ("across the equator, 100 vertices (x200)", 100, 8.0, 200),
        ("across the equator, 1000 vertices (x20)", 1000, 8.0, 20),
    ):
        if "equator" in label:
            rings = [ring(rnd, n, rnd.uniform(80, 120), rnd.uniform(-2, 2), radius) for _ in range(count)]
        else:
            rings = [ring(rnd, n, rnd.uniform(80, 120), rnd.uniform(20, 50), radius) for _ in range(count)]
        for r in rings:
            Topology.area(r, 2000)
        lonlat = [([p[0] for p in r], [p[1] for p in r]) for r in rings]

        def ours():
            for r in rings:
                Topology.area(r, 2000)

        def pyproj_area():
            for lons, lats in lonlat:
                GEOD.polygon_area_perimeter(lons, lats)

        def geographiclib_area():
            for r in rings:
                p = PolygonArea(GEODESIC)
                for x, y in r:
                    p.AddPoint(y, x)
                p.Compute()

        peers = [("pyproj", pyproj_area)]
        if n * count <= 20000:
            peers.append(("geographiclib", geographiclib_area))
        compare(label, ours, peers)

    print("Length (crs 2000) of lines:")
    for label, n, step, count in (
        ("short lines, 10 vertices (x2000)", 10, 0.05, 2000),
        ("lines of 1000 vertices (x20)", 1000, 0.01, 20),
        ("geodesic hops, 7-20 deg (x2000)", 2, None, 2000),
    ):
        if step is None:
            lines = []
            for _ in range(count):
                lon, lat = rnd.uniform(-170, 150), rnd.uniform(-60, 60)
                lines.append([[lon, lat], [lon + rnd.uniform(7, 20), lat + rnd.uniform(-10, 10)]])
        else:
            lines = [line(rnd, n, rnd.uniform(80, 120), rnd.uniform(20, 50), step) for _ in range(count)]
        lonlat = [([p[0] for p in ln], [p[1] for p in ln]) for ln in lines]

        def ours():
            for ln in lines:  # no repeated vertices: nothing to clean
                Topology.length(ln, 2000)

        def pyproj_length():
            for lons, lats in lonlat:
                GEOD.line_length(lons, lats)

        def geographiclib_length():
            for ln in lines:
                for (x1, y1), (x2, y2) in zip(ln, ln[1:]):
                    GEODESIC.Inverse(y1, x1, y2, x2, Geodesic.DISTANCE)

        compare(label, ours, [("pyproj", pyproj_length), ("geographiclib", geographiclib_length)])

    print("Planar (crs 0) area and length of 2000 rings of 100 vertices:")
    rings = [ring(rnd, 100, 0, 0, 1000.0) for _ in range(2000)]
    for r in rings:
        Topology.area(r, 0)

    def plane_area():
        for r in rings:
            Topology.area(r, 0)

    def plane_length():
        for r in rings:
            Topology.length(r, 0)

    print(f"  area {best(plane_area, REPEAT) * 1e3:.3f} ms, length {best(plane_length, REPEAT) * 1e3:.3f} ms")


if __name__ == "__main__":
    main()
