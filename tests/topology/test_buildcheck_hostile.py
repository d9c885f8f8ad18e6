"""Hostile input for build and check: values whose conversion changes the very
lists being read, odd results from redefined operations, deep nesting and a
bounded random fuzz.  Every call must raise or return, never crash."""

import random

import pytest

from models.orbisk import Geometry, Topology


class Clearing:
    """A number whose conversion empties the list it was found in."""

    def __init__(self, target, value=1.0):
        self.target = target
        self.value = value

    def __float__(self):
        self.target.clear()
        return self.value


def test_point_conversion_clears_its_list():
    coords = [0, 0]
    coords[0] = Clearing(coords)
    r = Topology.build({"type": "Point", "coordinates": coords})
    assert r["centroid"] == {"x": 1.0, "y": 0.0}


def test_multipoint_conversion_clears_the_member_list():
    members = [[0, 0], [1, 1], [2, 2]]
    members[0][0] = Clearing(members)
    r = Topology.build({"type": "MultiPoint", "coordinates": members})
    assert r["type"] == "MultiPoint"


def test_dictionary_dropped_during_point_conversion():
    g = {"type": "Point", "coordinates": [0, 0]}
    g["coordinates"][0] = Clearing(g)
    assert Topology.build(g)["centroid"] == {"x": 1.0, "y": 0.0}


def test_check_conversion_clears_the_line():
    line = [[0, 0], [0, 0], [1, 1], [1, 1]]
    line[1][0] = Clearing(line, 0.0)
    with pytest.raises(IndexError):
        Topology.check([{"type": "LineString", "coordinates": line}], 1)


def test_check_conversion_clears_the_points():
    holder = {"type": "MultiPoint", "coordinates": [[0, 0], [0, 0]]}
    holder["coordinates"][0][0] = Clearing(holder["coordinates"], 0.0)
    assert Topology.check([holder], 1) == {"point": [{"flag": "Overlap", "type": "Point", "coordinates": [0.0, 0.0]}]}


def test_check_conversion_clears_the_geometry_list():
    geometries = [{"type": "Point", "coordinates": [0, 0]}, {"type": "Point", "coordinates": [0, 0]}]

    class T(Topology):
        @classmethod
        def loads(cls, coordinates, code=-1):
            geometries.clear()
            return {"type": "Point", "coordinates": [5, 5]}

    geometries.insert(0, "POINT (5 5)")
    r = T.check(geometries, 1)
    assert r is None


def test_redefined_operations_returning_odd_values():
    class T(Topology):
        @classmethod
        def getXY(cls, geometry, endpoint=True):
            return iter([(1, 2), (1, 2)])

        @classmethod
        def unions(cls, geometries, gridSize=None, axis=None, srid=None):
            return None

    r = T.check([{"type": "LineString", "coordinates": [[0, 0], [3, 3]]}])
    assert r == {"line": [{"flag": "PseudoNode", "type": "Point", "coordinates": [1, 2]}]}

    class U(Topology):
        @classmethod
        def getXY(cls, geometry, endpoint=True):
            return [[1, 2]]

    with pytest.raises(TypeError, match="unhashable"):
        U.check([{"type": "LineString", "coordinates": [[0, 0], [3, 3]]}], 2)

    class V(Topology):
        @classmethod
        def length(cls, coordinates, crs=2000):
            return {"length": "long", "boundary": {}}

    with pytest.raises(TypeError):
        V.build([[0, 0], [1, 1]])


def test_deeply_nested_collections():
    g = {"type": "Point", "coordinates": [1, 2]}
    for _ in range(100000):
        g = {"type": "GeometryCollection", "geometries": [g]}
    with pytest.raises(RecursionError):
        Topology.check([g])


def test_deeply_nested_point_coordinates():
    deep = [1]
    for _ in range(100000):
        deep = [deep]
    with pytest.raises((RecursionError, Exception)):
        Topology.build({"type": "Point", "coordinates": deep})
    with pytest.raises(Exception):
        Topology.build(deep)


def _value(rnd):
    return rnd.choice([0, 1, -1, 0.5, -0.0, float("nan"), float("inf"), 1e308, "1", "x", None, [], [1], True, (1, 2)])


def _vertex(rnd):
    return [_value(rnd) for _ in range(rnd.choice([0, 1, 2, 2, 2, 3]))] if rnd.random() < 0.9 else _value(rnd)


def _coords(rnd, depth):
    if depth == 0:
        return _vertex(rnd)
    return [_coords(rnd, depth - 1) for _ in range(rnd.randint(0, 5))]


TYPES = [
    "Point",
    "MultiPoint",
    "LineString",
    "MultiLineString",
    "Polygon",
    "MultiPolygon",
    "GeometryCollection",
    None,
    "x",
]


def _geometry(rnd, depth=0):
    t = rnd.choice(TYPES)
    if t == "GeometryCollection" and depth < 3:
        return {"type": t, "geometries": [_geometry(rnd, depth + 1) for _ in range(rnd.randint(0, 3))]}
    return {"type": t, "coordinates": _coords(rnd, rnd.randint(0, 3))}


@pytest.mark.filterwarnings("ignore::RuntimeWarning")
def test_fuzz_never_crashes():
    rnd = random.Random(1214)
    outcomes = set()
    for _ in range(1500):
        g = _geometry(rnd)
        for call in (
            lambda: Topology.build(g),
            lambda: Topology.check([g, _geometry(rnd)], rnd.choice([31, 1, 2, 8, 16, -1])),
        ):
            try:
                call()
                outcomes.add("ok")
            except (Exception, RecursionError) as e:  # every failure is an ordinary exception
                outcomes.add(type(e).__name__)
    assert "ok" in outcomes


def test_geometry_module_still_sound_after_fuzz():
    assert Geometry.loads([1, 2]) == {"type": "Point", "coordinates": [1.0, 2.0]}
