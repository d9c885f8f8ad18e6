"""ProjectionHelper.project against pyproj's Transformer on the same geometries.

The helper goes from EPSG:4326 to the Gauss-Kruger text of
ProjectionHelper.definition (central meridian 99); pyproj's Transformer is
built from the same two systems with the traditional axis order.  Both get the
same GeoJSON-geometry dictionary and return one of the same shape: pyproj
through its own itransform over the vertices of every line, rebuilt as lists,
as a caller would write it (and, for reference, transform on two numpy
arrays with no dictionary around it: PROJ's own cost per point, the floor).
Also shown: the helper walked vertex by vertex (a level given as a generator
takes that path), and the gain of four threads over one on the same work
(the helper gives up the interpreter lock while GDAL transforms a geometry;
pyproj while it transforms numpy arrays).  Last, Web Mercator to geographic
eastings far out: GDAL brings an easting back into range one turn of the
sphere at a time, and the helper fails an easting beyond a thousand turns as
GDAL fails an out-of-range point; the cost per vertex at that edge, at the
former edge of a million turns, and near the origin.
"""

import random
import threading

import numpy as np
from pyproj import CRS, Transformer

from models.orbisk import ProjectionHelper
from timing import best_each, once, ratio

REPEAT = 7


def best(fns, n):
    """Best time per vertex of each function, in nanoseconds."""
    return [t / n * 1e9 for t in best_each(fns, REPEAT)]


def polygon(rnd, rings, per_ring):
    out = []
    for _ in range(rings):
        lon0, lat0 = rnd.uniform(96.0, 102.0), rnd.uniform(18.0, 50.0)
        ring = [[lon0 + rnd.uniform(0, 1), lat0 + rnd.uniform(0, 1)] for _ in range(per_ring - 1)]
        out.append(ring + [list(ring[0])])
    return out


def main():
    target = ProjectionHelper.definition(projection="GaussKruger", centralMeridian=99)
    helper = ProjectionHelper(targetProjection=target)
    transformer = Transformer.from_crs("EPSG:4326", CRS.from_wkt(target), always_xy=True)

    def pyproj_geometry(g):
        return {
            "type": g["type"],
            "coordinates": [[list(p) for p in transformer.itransform(ring)] for ring in g["coordinates"]],
        }

    rnd = random.Random(99)
    print("ProjectionHelper.project vs pyproj Transformer, ns per vertex (best of %d):" % REPEAT)
    for rings, per_ring in ((1, 5), (1, 100), (4, 2500), (1, 100000)):
        g = {"type": "Polygon", "coordinates": polygon(rnd, rings, per_ring)}
        n = rings * per_ring
        loops = max(1, 200000 // n)
        xs = np.array([v[0] for r in g["coordinates"] for v in r])
        ys = np.array([v[1] for r in g["coordinates"] for v in r])

        ours = helper.project(g)
        theirs = pyproj_geometry(g)
        worst = max(
            abs(a - b)
            for ra, rb in zip(ours["coordinates"], theirs["coordinates"])
            for va, vb in zip(ra, rb)
            for a, b in zip(va, vb)
        )

        slow = {"type": "Polygon", "coordinates": g["coordinates"]}

        def walked():
            for _ in range(loops):
                helper.project({"type": "Polygon", "coordinates": (r for r in slow["coordinates"])})

        t_ours, t_pyproj, t_flat, t_walk = best(
            [
                lambda: [helper.project(g) for _ in range(loops)],
                lambda: [pyproj_geometry(g) for _ in range(loops)],
                lambda: [transformer.transform(xs, ys) for _ in range(loops)],
                walked,
            ],
            n * loops,
        )
        print(
            f"  {rings} ring(s) x {per_ring:6d}: orbisk {t_ours:7.1f}  pyproj itransform {t_pyproj:7.1f}"
            f"  ratio {ratio(t_pyproj, t_ours)}  | pyproj transform on numpy arrays {t_flat:6.1f} (ratio {ratio(t_flat, t_ours, '4.2f')})"
            f"  | orbisk vertex by vertex {t_walk:7.1f}  | largest difference {worst:.1e} m"
        )

    h = ProjectionHelper(targetProjection=target)
    t_make, t_make_pyproj = (
        t * 1e6
        for t in best_each(
            [
                lambda: ProjectionHelper(targetProjection=target),
                lambda: Transformer.from_crs("EPSG:4326", CRS.from_wkt(target), always_xy=True),
            ],
            rounds=1,
            number=50,
        )
    )
    print(f"construction: orbisk {t_make:.0f} us, pyproj Transformer.from_crs {t_make_pyproj:.0f} us")
    assert h._ProjectionHelper__transformer is not None

    g = {"type": "Polygon", "coordinates": polygon(rnd, 1, 100000)}
    xs = np.array([v[0] for v in g["coordinates"][0]])
    ys = np.array([v[1] for v in g["coordinates"][0]])

    def ours():
        own = ProjectionHelper(targetProjection=target)
        return lambda: own.project(g)

    def shared():
        return lambda: helper.project(g)

    def theirs():
        own = Transformer.from_crs("EPSG:4326", CRS.from_wkt(target), always_xy=True)
        return lambda: own.transform(xs, ys)

    print(
        "threads: wall time of one thread doing the work of four over four threads doing it "
        "(1 ring x 100000, 4 rounds each, best of %d):" % REPEAT
    )
    print(
        f"  orbisk, an instance per thread {threaded(ours):4.2f}x  | orbisk, one shared instance {threaded(shared):4.2f}x"
        f"  | pyproj transform on numpy arrays, a Transformer per thread {threaded(theirs):4.2f}x"
    )

    print("Web Mercator to geographic, eastings far out, ns per vertex (10000 vertices, best of %d):" % REPEAT)
    wm = ProjectionHelper(3857, 4326)
    wm_pyproj = Transformer.from_crs("EPSG:3857", "EPSG:4326", always_xy=True)
    turn = 2 * np.pi * 6378137.0
    for label, x in (
        ("near the origin", 1.0e5),
        ("just under a thousand turns", (np.pi + 1000 * 2 * np.pi) * 6378137.0 * (1 - 1e-9)),
        ("just under a million turns", 4.0e13),
    ):
        line = {"type": "LineString", "coordinates": [[x - k * turn * 1e-6, 1.0e5] for k in range(10_000)]}
        xs = np.array([v[0] for v in line["coordinates"]])
        ys = np.array([v[1] for v in line["coordinates"]])
        t_ours, t_pyproj = best([lambda: wm.project(line), lambda: wm_pyproj.transform(xs, ys)], 10_000)
        print(f"  {label:28} ({x:8.2e} m): orbisk {t_ours:8.1f}  pyproj transform on numpy arrays {t_pyproj:8.1f}")


def threaded(make, threads=4, rounds=4):
    works = [make() for _ in range(threads)]

    def run(work):
        for _ in range(rounds):
            work()

    best = 0.0
    for _ in range(REPEAT):
        one = once(lambda: [run(w) for w in works])
        pool = [threading.Thread(target=run, args=(w,)) for w in works]

        def together():
            for t in pool:
                t.start()
            for t in pool:
                t.join()

        best = max(best, one / once(together))
    return best


if __name__ == "__main__":
    main()
