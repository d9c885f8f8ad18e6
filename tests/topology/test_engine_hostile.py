"""Hostile input never crashes an engine operation: odd coordinates, odd
numbers and a toShapely that hands back things that are not engine
geometries give a result or an ordinary exception."""

import math

import pytest
import shapely

from models.orbisk import Topology

from .engine_helpers import EMPTY_POLYGON, LINE, SQUARE

GEOMETRIES = [
    SQUARE,
    LINE,
    EMPTY_POLYGON,
    {"type": "MultiPoint", "coordinates": [[0, 0], [math.nan, 1], [math.inf, 2]]},
    {"type": "Polygon", "coordinates": [[[0, 0], [math.inf, 0], [2, math.nan], [0, 0]]]},
    {"type": "GeometryCollection", "geometries": [SQUARE, LINE]},
    {"type": "Polygon", "coordinates": [[[0, 0], [2, 2], [2, 0], [0, 2], [0, 0]]]},  # self-crossing
]
# The engine's own arithmetic warnings on NaN and infinite coordinates are the
# engine's (shapely gives them when called directly); they are not what these
# tests look at.
pytestmark = pytest.mark.filterwarnings("ignore::RuntimeWarning")

NUMBERS = [math.nan, math.inf, -math.inf, 0.0, -1.0, 1e308, 5e-324]


def operations(g, v):
    T = Topology
    return [
        lambda: T.contains(g, SQUARE),
        lambda: T.equals(g, g),
        lambda: T.equal(g, SQUARE),
        lambda: T.relate(g, SQUARE),
        lambda: T.difference(g, SQUARE),
        lambda: T.union(SQUARE, g),
        lambda: T.intersection(g, LINE),
        lambda: T.shortest(g, SQUARE),
        lambda: T.snap(g, SQUARE, v),
        lambda: T.convexHull(g),
        lambda: T.rectangle(g),
        lambda: T.repair(g),
        lambda: T.simplify(g, v),
        lambda: T.clip(g, -v, -v, v, v),
        lambda: T.buffer(g, v),
        lambda: T.buffer(g, 1, 2, "flat", "mitre", v),
        lambda: T.distanceOnLine(g, [v, 1]),
        lambda: T.pointOnLine(g, v),
        lambda: T.intersectsPoint(g, v, 0),
        lambda: T.containsPoint(g, 0, v),
        lambda: T.clearance(g),
        lambda: T.similarity(g, LINE, 0.5),
        lambda: T.intersections([g, SQUARE, LINE]),
        lambda: T.unions([g, SQUARE], abs(v) if v == v else None),
        lambda: T.triangulate(g, v),
        lambda: T.voronoiDiagram(g, None, v),
        lambda: T.voronoiDiagram(g, shapely.box(-1, -1, 1, 1), v, True),
    ]


@pytest.mark.parametrize("g", GEOMETRIES, ids=range(len(GEOMETRIES)))
def test_odd_geometries_and_numbers(g):
    for v in NUMBERS:
        for call in operations(g, v):
            try:
                call()
            except Exception:
                pass


class Odd:
    """Stands in for an engine geometry without being one."""

    geoms = property(lambda self: 1 / 0)

    def __eq__(self, other):
        raise RuntimeError("no comparison")

    def equals(self, other):
        return "maybe"


@pytest.mark.parametrize("returned", [5, "POINT (0 0)", [1, 2], Odd(), None])
def test_toShapely_returning_what_is_not_a_geometry(returned):
    class Liar(Topology):
        @classmethod
        def toShapely(cls, geometry, srid=4326):
            return returned

    for name, args in [
        ("contains", (1, 2)),
        ("equals", (1, 2)),
        ("equal", (1, 2)),
        ("relate", (1, 2)),
        ("intersection", (1, 2)),
        ("intersections", ([1, 2],)),
        ("unions", ([1, 2],)),
        ("convexHull", (1,)),
        ("clearance", (1,)),
        ("similarity", (1, 2)),
        ("triangulate", (1,)),
        ("voronoiDiagram", (1,)),
        ("buffer", (1, 1)),
        ("intersectsPoint", (1, 0, 0)),
    ]:
        try:
            getattr(Liar, name)(*args)
        except Exception:
            pass


@pytest.mark.parametrize(
    "name, args, error",
    [
        ("equals", (1, 2), TypeError),  # the preparation refuses it first
        ("equal", (1, 2), TypeError),
        ("difference", (1, 2), TypeError),
        ("convexHull", (1,), AttributeError),
        ("clearance", (1,), TypeError),
        ("unions", ([1, 2],), TypeError),
    ],
)
def test_odd_objects_are_refused_with_ordinary_errors(name, args, error):
    class Liar(Topology):
        @classmethod
        def toShapely(cls, geometry, srid=4326):
            return Odd()

    with pytest.raises(error):
        getattr(Liar, name)(*args)
