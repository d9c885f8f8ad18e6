"""ProjectionHelper.project from several threads at once.

A geometry of plain lists of numbers goes through GDAL in one C call that
runs without the interpreter lock; GDAL's transformation object is not for
two threads at once, so calls on one instance take turns on it.  Whatever the
interleaving, every call gives what it gives alone."""

import math
import random
import threading
from concurrent.futures import ThreadPoolExecutor

from models.orbisk import ProjectionHelper

GK99 = ProjectionHelper.definition(centralMeridian=99)


def polygon(rnd, n):
    ring = [[rnd.uniform(94.0, 104.0), rnd.uniform(10.0, 50.0)] for _ in range(n - 1)]
    return {"type": "Polygon", "coordinates": [ring + [list(ring[0])]]}


def test_calls_on_one_instance_from_many_threads_give_their_own_results():
    rnd = random.Random(5)
    h = ProjectionHelper(targetProjection=GK99)
    geometries = [polygon(rnd, rnd.choice([3, 50, 4000])) for _ in range(40)]
    geometries += [{"type": "MultiPoint", "coordinates": [[100, 36, 7], [98.5, 20.25, 1, 2]]}]
    expected = [h.project(g) for g in geometries]
    start = threading.Barrier(8)

    def run(k):
        start.wait()
        order = list(range(len(geometries)))
        random.Random(k).shuffle(order)
        return [(i, h.project(geometries[i])) for i in order for _ in range(2)]

    with ThreadPoolExecutor(8) as pool:
        for results in pool.map(run, range(8)):
            for i, r in results:
                assert r == expected[i]


def test_threads_on_web_mercator_meet_its_far_eastings_alike():
    h = ProjectionHelper(3857, 4326)
    g = {"type": "LineString", "coordinates": [[1e7, 2e6], [1e308, 0.0], [-math.inf, 5.0], [3e7, 1.0]]}
    plain = {"type": "LineString", "coordinates": [[x * 1000.0, 1.0] for x in range(-20000, 20000, 7)]}
    expected = (h.project(g), h.project(plain))
    with ThreadPoolExecutor(6) as pool:
        for r in pool.map(lambda _: (h.project(g), h.project(plain)), range(60)):
            assert r == expected
