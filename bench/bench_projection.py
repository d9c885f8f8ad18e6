"""Per-call speed of the projections through the Python interface.

Gauss-Kruger forward and inverse are compared with pyproj's Transformer
called with scalars for the same projection (transverse Mercator, scale 1,
false easting 500 km, same spheroid), in this process, on the same points.
Then calls per second for every projection.
"""

import random

from pyproj import Transformer

from models.orbisk import Projection
from timing import best, best_each, ratio

N = 20000
REPEAT = 5


def best_ns(fn):
    return best(fn, REPEAT) / N * 1e9


def main():
    rnd = random.Random(2000)
    geo = [(rnd.uniform(96.0, 102.0), rnd.uniform(18.0, 54.0)) for _ in range(N)]
    gk = Projection.gaussKruger
    plane = [gk(centralMeridian=99.0, longitude=lon, latitude=lat) for lon, lat in geo]
    plane_bare = [(e - 17000000.0, n) for e, n in plane]

    tmerc = "+proj=tmerc +k=1 +x_0=500000 +lon_0=99 +a=6378137 +rf=298.257222101 +units=m +no_defs"
    longlat = "+proj=longlat +a=6378137 +rf=298.257222101 +no_defs"
    fwd = Transformer.from_crs(longlat, tmerc, always_xy=True).transform
    inv = Transformer.from_crs(tmerc, longlat, always_xy=True).transform

    def orbisk_forward():
        for lon, lat in geo:
            gk(centralMeridian=99.0, longitude=lon, latitude=lat)

    def pyproj_forward():
        for lon, lat in geo:
            fwd(lon, lat)

    def orbisk_inverse():
        for e, n in plane:
            gk(centralMeridian=99.0, x=n, y=e)

    def pyproj_inverse():
        for e, n in plane_bare:
            inv(e, n)

    print("Gauss-Kruger per call (ns), orbisk vs pyproj.Transformer.transform with scalars:")
    for label, ours, theirs in (
        ("forward", orbisk_forward, pyproj_forward),
        ("inverse", orbisk_inverse, pyproj_inverse),
    ):
        a, b = (t / N * 1e9 for t in best_each([ours, theirs], REPEAT))
        print(f"  {label:8s} orbisk {a:7.1f}  pyproj {b:7.1f}  ratio {ratio(b, a)} faster")

    P = Projection
    wm = [P.webMercator(longitude=lon, latitude=lat) for lon, lat in geo]
    al = [
        P.albers(longitude=lon, latitude=lat, centralMeridian=105.0, parallel1=25.0, parallel2=47.0) for lon, lat in geo
    ]
    lc = [
        P.lambert(longitude=lon, latitude=lat, centralMeridian=105.0, parallel1=25.0, parallel2=47.0)
        for lon, lat in geo
    ]
    texts = [P.angle(lon) for lon, _ in geo]
    cases = {
        "zone": lambda: [P.zone(lon) for lon, _ in geo],
        "centralMeridian": lambda: [P.centralMeridian(longitude=lon) for lon, _ in geo],
        "gaussKruger forward": orbisk_forward,
        "gaussKruger forward (zone's meridian)": lambda: [gk(longitude=lon, latitude=lat) for lon, lat in geo],
        "gaussKruger inverse": orbisk_inverse,
        "webMercator forward": lambda: [P.webMercator(longitude=lon, latitude=lat) for lon, lat in geo],
        "webMercator inverse": lambda: [P.webMercator(x=x, y=y) for x, y in wm],
        "albers forward": lambda: [
            P.albers(longitude=lon, latitude=lat, centralMeridian=105.0, parallel1=25.0, parallel2=47.0)
            for lon, lat in geo
        ],
        "albers inverse": lambda: [
            P.albers(x=x, y=y, centralMeridian=105.0, parallel1=25.0, parallel2=47.0) for x, y in al
        ],
        "lambert forward": lambda: [
            P.lambert(longitude=lon, latitude=lat, centralMeridian=105.0, parallel1=25.0, parallel2=47.0)
            for lon, lat in geo
        ],
        "lambert inverse": lambda: [
            P.lambert(x=x, y=y, centralMeridian=105.0, parallel1=25.0, parallel2=47.0) for x, y in lc
        ],
        "angle to text": lambda: [P.angle(lon) for lon, _ in geo],
        "angle to degrees": lambda: [P.angle(dms=t) for t in texts],
    }
    print("Calls per second:")
    for label, fn in cases.items():
        print(f"  {label:40s} {1e9 / best_ns(fn):12,.0f}")


if __name__ == "__main__":
    main()
