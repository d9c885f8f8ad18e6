"""ProjectionHelper.project checked against pyproj (PROJ driven independently of GDAL)."""

import random

import pytest
from pyproj import CRS, Transformer

from models.orbisk import ProjectionHelper

D = ProjectionHelper.definition

CASES = [
    # (source, target, source scale, target scale, tolerance in target units, source box)
    (None, D(centralMeridian=99), 1, 1, 1e-6, (96, 18, 102, 54)),
    (
        None,
        D(projection="GaussKruger", crs=1954, centralMeridian=117, falseEasting=20500000),
        1,
        1,
        1e-6,
        (114, 20, 120, 50),
    ),
    (None, D(projection="Lambert", crs=2000), 1, 1, 1e-6, (75, 18, 135, 54)),
    (
        None,
        D(projection="Albers", crs=1984, centralMeridian=110.0, standard_parallel_1=25, standard_parallel_2=47),
        1,
        1,
        1e-6,
        (75, 18, 135, 54),
    ),
    (4326, 3857, 1, 1, 1e-6, (-179, -80, 179, 80)),
    (4326, D(projection="WebMercator", crs=1984), 1, 1000, 1e-9, (-179, -80, 179, 80)),
    (D(centralMeridian=99), 4326, 1000, 1, 1e-9, (300.0, 2000.0, 700.0, 6000.0)),
]


def pyproj_crs(value):
    if value is None:
        return CRS.from_epsg(4326)
    if isinstance(value, int):
        return CRS.from_epsg(value)
    return CRS.from_wkt(value)


@pytest.mark.parametrize("source, target, ss, ts, tol, box", CASES)
def test_against_pyproj(source, target, ss, ts, tol, box):
    helper = ProjectionHelper(source, target, ss, ts)
    transformer = Transformer.from_crs(pyproj_crs(source), pyproj_crs(target), always_xy=True)
    rnd = random.Random(repr((source, target)))
    w, s, e, n = box
    line = [[rnd.uniform(w, e), rnd.uniform(s, n)] for _ in range(200)]
    got = helper.project({"type": "LineString", "coordinates": line})["coordinates"]
    for (x, y), (gx, gy) in zip(line, got):
        ex, ey = transformer.transform(x * ss, y * ss)
        assert abs(gx - ex / ts) <= tol and abs(gy - ey / ts) <= tol, (x, y)
