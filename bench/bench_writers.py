"""Writers against their peers on a 10,000-vertex polygon dictionary, and
the KML reader against a plain Python read of the same element.

    Geometry.toWkt(g)            vs  shapely.to_wkt(shapely.geometry.shape(g))
    Geometry.toWkb(g)            vs  shapely.to_wkb(shapely.set_srid(shape(g), 4326), hex=True,
                                         byte_order=1, include_srid=True)
                                     (also on a 5-vertex polygon)
    Geometry.dumps(g, "json")    vs  json.dumps(g)
    Geometry.fromKml(e)          vs  plain_kml(e)
    Geometry.fromOgr(g)          vs  json.loads(g.ExportToJson())
    Geometry.toOgr(d)            vs  ogr.CreateGeometryFromJson(json.dumps(d))

plain_kml reads the element as fromKml does (lxml's find and findall, split,
float) and checks nothing, so its ratio says what fromKml's refusals of
what it would leave out cost; it is timed on a 10,000-vertex LineString
of x,y,z positions, a MultiGeometry of 1,000 Points, a Polygon with 50
holes and a single Point.  The OGR bridges are
timed on the polygon, a MultiPoint of 1,000 points (with and without a Z)
and a single Point, against OGR's own calls they make.

Prints the time of each route and the ratio peer / orbisk (above 1: orbisk
is faster).  Run with `make bench` or `.venv/bin/python bench/bench_writers.py`.
"""

import json
import math
import random

import shapely
import shapely.geometry
from lxml import etree
from osgeo import ogr

from models.orbisk import Geometry
from timing import best_each, ratio


def engine_wkb(g):
    """toWkb's text through the engine's own constructor and writer."""
    return shapely.to_wkb(shapely.set_srid(shapely.geometry.shape(g), 4326), hex=True, byte_order=1, include_srid=True)


def polygon(n=10_000, seed=1):
    rng = random.Random(seed)
    ring = []
    for i in range(n - 1):
        a = 2 * math.pi * i / (n - 1)
        r = 1.0 + 0.05 * rng.random()
        ring.append([116.39 + r * math.cos(a), 39.91 + r * math.sin(a)])
    ring.append(list(ring[0]))
    return {"type": "Polygon", "coordinates": [ring]}


def kml_vertices(element):
    return [[float(v) for v in p.split(",")] for p in element.find("coordinates").text.split()]


def kml_rings(polygon):
    return [kml_vertices(polygon.find("outerBoundaryIs/LinearRing"))] + [
        kml_vertices(r) for r in polygon.findall("innerBoundaryIs/LinearRing")
    ]


def plain_kml(e):
    """The KML reader's read of a Point, a Polygon, a LineString and a
    MultiGeometry of Points, with no look at anything else the element
    holds."""
    if e.tag == "Point":
        return {"type": "Point", "coordinates": kml_vertices(e)[0]}
    if e.tag == "Polygon":
        return {"type": "Polygon", "coordinates": kml_rings(e)}
    if e.tag == "LineString":
        return {"type": "LineString", "coordinates": kml_vertices(e)}
    return {"type": "MultiPoint", "coordinates": [kml_vertices(p)[0] for p in e.findall("Point")]}


def kml_cases():
    rng = random.Random(3)
    points = {
        "type": "MultiPoint",
        "coordinates": [[100 + 20 * rng.random(), 20 + 20 * rng.random()] for _ in range(1000)],
    }
    holes = [polygon(12, seed=10 + i)["coordinates"][0] for i in range(50)]
    line = {
        "type": "LineString",
        "coordinates": [[116.39 + i * 1e-4, 39.91 + rng.random(), 100 * rng.random()] for i in range(10_000)],
    }
    return [
        ("10,000-vertex LineString", line),
        ("MultiGeometry of 1,000 Points", points),
        ("Polygon with 50 holes", {"type": "Polygon", "coordinates": polygon(200)["coordinates"] + holes}),
        ("single Point", {"type": "Point", "coordinates": [116.39, 39.91]}),
    ]


def bench_kml():
    print("fromKml of an element")
    for label, g in kml_cases():
        e = etree.fromstring(etree.tostring(Geometry.toKml(g)))
        assert Geometry.fromKml(e) == plain_kml(e) == g
        number = 2000 if g["type"] == "Point" else 50
        t_ours, t_peer = best_each([lambda: Geometry.fromKml(e), lambda: plain_kml(e)], rounds=9, number=number)
        print(
            f"  {label:<30} fromKml {t_ours * 1e6:9.2f} us   plain_kml {t_peer * 1e6:9.2f} us   "
            f"ratio {ratio(t_peer, t_ours)}"
        )


def bench_ogr():
    print("fromOgr and toOgr")
    rng = random.Random(5)
    xy = [[100 + 20 * rng.random(), 20 + 20 * rng.random()] for _ in range(1000)]
    cases = [
        ("10,000-vertex Polygon", polygon()),
        ("MultiPoint of 1,000 points", {"type": "MultiPoint", "coordinates": xy}),
        ("MultiPoint Z of 1,000 points", {"type": "MultiPoint", "coordinates": [p + [1.0] for p in xy]}),
        ("single Point", {"type": "Point", "coordinates": [116.39, 39.91]}),
    ]
    for label, d in cases:
        g = Geometry.toOgr(d)
        assert Geometry.fromOgr(g) == json.loads(g.ExportToJson())
        number = 2000 if d["type"] == "Point" else 50
        rows = [
            ("fromOgr", lambda: Geometry.fromOgr(g), lambda: json.loads(g.ExportToJson())),
            ("toOgr", lambda: Geometry.toOgr(d), lambda: ogr.CreateGeometryFromJson(json.dumps(d))),
        ]
        for name, ours, peer in rows:
            t_ours, t_peer = best_each([ours, peer], rounds=9, number=number)
            print(
                f"  {label:<30} {name:<7} {t_ours * 1e6:9.2f} us   OGR's own {t_peer * 1e6:9.2f} us   "
                f"ratio {ratio(t_peer, t_ours)}"
            )


def main():
    g = polygon()
    assert sum(len(r) for r in g["coordinates"]) == 10_000
    # Same content both ways (the layouts differ: ours has no blank after commas).
    assert shapely.from_wkt(Geometry.toWkt(g)).equals(shapely.geometry.shape(g))
    assert Geometry.dumps(g, "json") == json.dumps(g)
    assert Geometry.toWkb(g) == engine_wkb(g)

    rows = [
        (
            "toWkt",
            lambda: Geometry.toWkt(g),
            "shapely.to_wkt(shape(g))",
            lambda: shapely.to_wkt(shapely.geometry.shape(g)),
        ),
        ("dumps json", lambda: Geometry.dumps(g, "json"), "json.dumps(g)", lambda: json.dumps(g)),
        ("toWkb", lambda: Geometry.toWkb(g), "shapely.to_wkb(set_srid(shape(g)))", lambda: engine_wkb(g)),
    ]
    print("10,000-vertex polygon dictionary")
    for name, ours, peer_name, peer in rows:
        t_ours, t_peer = best_each([ours, peer], rounds=7, number=20)
        print(
            f"{name:<11} orbisk {t_ours * 1e3:8.3f} ms   {peer_name:<34} {t_peer * 1e3:8.3f} ms   "
            f"ratio {ratio(t_peer, t_ours)}"
        )
    small = polygon(5)
    assert Geometry.toWkb(small) == engine_wkb(small)
    t_ours, t_peer = best_each([lambda: Geometry.toWkb(small), lambda: engine_wkb(small)], rounds=7, number=20000)
    print("5-vertex polygon dictionary")
    print(
        f"{'toWkb':<11} orbisk {t_ours * 1e6:8.3f} us   {'shapely.to_wkb(set_srid(shape(g)))':<34} "
        f"{t_peer * 1e6:8.3f} us   ratio {ratio(t_peer, t_ours)}"
    )
    bench_kml()
    bench_ogr()


if __name__ == "__main__":
    main()
