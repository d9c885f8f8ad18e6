"""Geometry.fromGml against the GML package's own parse, on the same GML 3.2.

    Geometry.fromGml(x)   vs  pygml.parse(x).__geo_interface__

for a 10,000-vertex 2-D LineString and a 5,000-point MultiPoint (as the
module's toGml writes them), each given as text and as an element.  fromGml
hands the package the element after its own look at srsDimension and empty
parts, so the ratio says what that look costs.  Prints the time of each route
and the ratio package / orbisk (above 1: orbisk is faster).  Run with
`make bench` or `.venv/bin/python bench/bench_gml.py`.
"""

import math
import random

import pygml
from lxml import etree

from models.orbisk import Geometry
from timing import best_each, ratio


def line(n=10_000, seed=1):
    rng = random.Random(seed)
    return {
        "type": "LineString",
        "coordinates": [[116.39 + i * 1e-4, 39.91 + 0.05 * math.sin(i / 50) + 1e-3 * rng.random()] for i in range(n)],
    }


def multipoint(n=5_000, seed=2):
    rng = random.Random(seed)
    return {"type": "MultiPoint", "coordinates": [[100 + 20 * rng.random(), 20 + 20 * rng.random()] for _ in range(n)]}


def main():
    for label, g in (("10,000-vertex LineString", line()), ("5,000-point MultiPoint", multipoint())):
        text = etree.tostring(Geometry.toGml(g)).decode()
        element = etree.fromstring(text)
        # Both read the same geometry.
        assert Geometry.fromGml(text)["coordinates"] == [list(v) for v in g["coordinates"]]
        assert pygml.parse(text).__geo_interface__["coordinates"] == [tuple(v) for v in g["coordinates"]]
        print(label)
        for form, x in (("text", text), ("element", element)):
            t_ours, t_peer = best_each(
                [lambda: Geometry.fromGml(x), lambda: pygml.parse(x).__geo_interface__], rounds=9, number=5
            )
            print(
                f"  {form:<8} fromGml {t_ours * 1e3:8.3f} ms   pygml.parse {t_peer * 1e3:8.3f} ms   "
                f"ratio {ratio(t_peer, t_ours)}"
            )


if __name__ == "__main__":
    main()
