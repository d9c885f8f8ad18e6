"""Topology.build: the summaries of points, lines, polygons and collections."""

import math

import pytest
import shapely

from models.orbisk import Geometry, Topology

INF = math.inf


def bounds(w, s, e, n):
    return {"west": w, "south": s, "east": e, "north": n}


# --- points -----------------------------------------------------------------


@pytest.mark.parametrize(
    "coords, x, y",
    [([1, 2, 3], 1.0, 2.0), (["1.5", " 2 "], 1.5, 2.0), ([True, 2], 1.0, 2.0), ([-0.0, 5], -0.0, 5.0)],
)
def test_point_summary(coords, x, y):
    r = Topology.build({"type": "Point", "coordinates": coords})
    assert r == {"type": "Point", "centroid": {"x": x, "y": y}, "boundary": bounds(x, y, x, y)}
    assert math.copysign(1, r["centroid"]["x"]) == math.copysign(1, x)


@pytest.mark.parametrize(
    "coords, failure",
    [
        ([1], "not enough values to unpack (expected 2, got 1)"),
        ([], "not enough values to unpack (expected 2, got 0)"),
        ([[1, 2]], "float() argument must be a string or a real number, not 'list'"),
        (["a", 1], "could not convert string to float: 'a'"),
        ([None, 1], "float() argument must be a string or a real number, not 'NoneType'"),
    ],
)
def test_point_failures_are_wrapped(coords, failure):
    with pytest.raises(Exception) as e:
        Topology.build({"type": "Point", "coordinates": coords})
    assert type(e.value) is Exception
    assert str(e.value) == f"Invalid [coordinates: {coords!r}] parameter. [{failure}]"


def test_point_interrupt_is_not_wrapped():
    class Stop:
        def __float__(self):
            raise KeyboardInterrupt

    with pytest.raises(KeyboardInterrupt):
        Topology.build({"type": "Point", "coordinates": [Stop(), 1]})


@pytest.mark.parametrize(
    "coords, centroid, box",
    [
        ([[0, 0], [10, 0], [4, 0]], (4.0, 0.0), bounds(0.0, 0.0, 10.0, 0.0)),
        ([[0, 0], [2, 0]], (0.0, 0.0), bounds(0.0, 0.0, 2.0, 0.0)),  # equal distances: the first wins
        ([[1, 1, 9], ["3", 5]], (1.0, 1.0), bounds(1.0, 1.0, 3.0, 5.0)),
        ([[5, 5]], (5.0, 5.0), bounds(5.0, 5.0, 5.0, 5.0)),
    ],
)
def test_multipoint_summary(coords, centroid, box):
    r = Topology.build({"type": "MultiPoint", "coordinates": coords})
    assert r == {"type": "MultiPoint", "centroid": {"x": centroid[0], "y": centroid[1]}, "boundary": box}


def test_multipoint_members_may_be_list_subclasses():
    class V(list):
        pass

    r = Topology.build({"type": "MultiPoint", "coordinates": [V([0, 0]), V([2, 2])]})
    assert r["boundary"] == bounds(0.0, 0.0, 2.0, 2.0)


def test_empty_multipoint():
    r = Topology.build({"type": "MultiPoint", "coordinates": []})
    assert r == {"type": "MultiPoint", "centroid": {"x": None, "y": None}, "boundary": bounds(INF, INF, -INF, -INF)}


@pytest.mark.parametrize("member, printed", [(5, "5"), ([7], "[7]"), ((1, 2), "(1, 2)"), ("ab", "ab")])
def test_multipoint_bad_member(member, printed):
    with pytest.raises(Exception) as e:
        Topology.build({"type": "MultiPoint", "coordinates": [[0, 0], member, "never read"]})
    assert type(e.value) is Exception
    assert str(e.value) == f"Invalid [coordinates: {printed}] parameter."


def test_multipoint_conversion_error_is_not_wrapped():
    with pytest.raises(ValueError, match="could not convert"):
        Topology.build({"type": "MultiPoint", "coordinates": [[0, "x"]]})


def test_multipoint_distance_overflows_like_the_interpreter():
    with pytest.raises(OverflowError):
        (1e200) ** 2
    with pytest.raises(OverflowError, match="Numerical result out of range"):
        Topology.build({"type": "MultiPoint", "coordinates": [[1e200, 0], [-1e200, 0], [3e200, 0]]})


# --- lines --------------------------------------------------------------------


@pytest.mark.parametrize(
    "coords, centroid, box, length",
    [
        ([[0, 0], [4, 0], [4, 3]], (3.5, 0.0), bounds(0.0, 0.0, 4.0, 3.0), 7.0),
        ([[0, 0], [2, 0], [2, 2], [0, 2]], (2.0, 1.0), bounds(0.0, 0.0, 2.0, 2.0), 6.0),
        ([[0, 0], [1, 0], [2, 0]], (1.0, 0.0), bounds(0.0, 0.0, 2.0, 0.0), 2.0),
    ],
)
def test_line_summary(coords, centroid, box, length):
    r = Topology.build(coords)
    assert r == {
        "type": "LineString",
        "centroid": {"x": centroid[0], "y": centroid[1]},
        "boundary": box,
        "length": length,
    }
    assert list(r) == ["type", "centroid", "boundary", "length"]


def test_line_repeated_vertices_removed_in_callers_list():
    coords = [[0, 0], [0, 0], [4, 0]]
    r = Topology.build(coords)
    assert r["centroid"] == {"x": 2.0, "y": 0.0}
    assert coords == [[0, 0], [4, 0]]


def test_line_failures():
    with pytest.raises(Exception, match=r"^The number of valid coordinates must be > 1\.$"):
        Topology.build({"type": "LineString", "coordinates": [[[0, 0], [1, 1]]]})


@pytest.mark.parametrize(
    "geometry, expected",
    [
        # Equal positions that print differently: a line of length 0 has its
        # one place as label (this once divided 0.0 by 0.0).
        (
            [[1, 2], [1.0, 2.0]],
            {
                "type": "LineString",
                "centroid": {"x": 1.0, "y": 2.0},
                "boundary": bounds(1.0, 2.0, 1.0, 2.0),
                "length": 0.0,
            },
        ),
        (
            [[1, 2], [1.0, 2.0], [1, 2.0]],
            {
                "type": "LineString",
                "centroid": {"x": 1.0, "y": 2.0},
                "boundary": bounds(1.0, 2.0, 1.0, 2.0),
                "length": 0.0,
            },
        ),
        (
            {"type": "MultiLineString", "coordinates": [[[5, 6], [5.0, 6.0]], [[-3, 0], [-3.0, 0]]]},
            {
                "type": "MultiLineString",
                "centroid": {"x": -3.0, "y": 0.0},
                "boundary": bounds(-3.0, 0.0, 5.0, 6.0),
                "length": 0.0,
            },
        ),
        (
            {"type": "MultiLineString", "coordinates": [[[0, 0], [0.0, 0.0]]]},
            {
                "type": "MultiLineString",
                "centroid": {"x": 0.0, "y": 0.0},
                "boundary": bounds(0.0, 0.0, 0.0, 0.0),
                "length": 0.0,
            },
        ),
    ],
)
def test_zero_length_lines(geometry, expected):
    assert Topology.build(geometry) == expected


def test_multiline_summary():
    r = Topology.build({"type": "MultiLineString", "coordinates": [[[0, 0], [2, 0]], [[10, 0], [10, 4]]]})
    assert r == {
        "type": "MultiLineString",
        "centroid": {"x": 10.0, "y": 2.0},
        "boundary": bounds(0.0, 0.0, 10.0, 4.0),
        "length": 6.0,
    }


def test_multiline_tie_goes_to_the_later_line():
    r = Topology.build({"type": "MultiLineString", "coordinates": [[[0, 0], [2, 0]], [[0, 5], [2, 5]]]})
    assert r["centroid"] == {"x": 1.0, "y": 5.0}
    assert r["length"] == 4.0


def test_multiline_total_is_the_builtin_sum():
    lines = [[[0, 0], [0.1, 0]], [[0, 1], [0.2, 1]], [[0, 2], [0.3, 2]]]
    r = Topology.build({"type": "MultiLineString", "coordinates": lines})
    assert r["length"] == sum([0.1, 0.2, 0.3])


# --- polygons and collections ---------------------------------------------------

SQUARE_WITH_HOLE = [
    [[0, 0], [10, 0], [10, 10], [0, 10], [0, 0]],
    [[4, 4], [6, 4], [6, 6], [4, 6], [4, 4]],
]


def test_polygon_summary_keys_and_measures():
    coords = [[list(v) for v in ring] for ring in SQUARE_WITH_HOLE]
    r = Topology.build({"type": "Polygon", "coordinates": coords})
    assert list(r) == ["centroid", "perimeter", "area", "boundary", "type"]
    assert (r["perimeter"], r["area"], r["boundary"]) == (48.0, 96.0, bounds(0.0, 0.0, 10.0, 10.0))
    assert coords == SQUARE_WITH_HOLE  # the caller's rings are untouched


def test_multipolygon_of_one_polygon_with_a_hole():
    r = Topology.build({"type": "MultiPolygon", "coordinates": [[list(map(list, ring)) for ring in SQUARE_WITH_HOLE]]})
    assert list(r) == ["type", "centroid", "boundary", "perimeter", "area"]
    assert (r["perimeter"], r["area"]) == (40.0, 96.0)


def test_multipolygon_label_in_the_largest():
    a = [[[0, 0], [2, 0], [2, 2], [0, 2], [0, 0]]]
    b = [[[10, 10], [14, 10], [14, 14], [10, 14], [10, 10]]]
    r = Topology.build({"type": "MultiPolygon", "coordinates": [a, b]})
    assert 10 < r["centroid"]["x"] < 14 and 10 < r["centroid"]["y"] < 14
    assert (r["area"], r["perimeter"], r["boundary"]) == (20.0, 24.0, bounds(0.0, 0.0, 14.0, 14.0))


def test_multipolygon_tie_goes_to_the_later_polygon():
    a = [[[0, 0], [2, 0], [2, 2], [0, 2], [0, 0]]]
    b = [[[10, 0], [12, 0], [12, 2], [10, 2], [10, 0]]]
    r = Topology.build({"type": "MultiPolygon", "coordinates": [a, b]})
    assert r["centroid"] == {"x": 11.0, "y": 1.0}


def test_multipolygon_in_projected_metres():
    ring = [[500000, 4000000], [501000, 4000000], [501000, 4002000], [500000, 4002000], [500000, 4000000]]
    r = Topology.build({"type": "MultiPolygon", "coordinates": [[ring]]})
    assert r["area"] == 2000000.0
    assert r["perimeter"] == 6000.0


def test_collection_summary():
    g = {
        "type": "GeometryCollection",
        "geometries": [{"type": "Point", "coordinates": [0, 0]}, {"type": "Point", "coordinates": [2, 2]}],
    }
    assert Topology.build(g) == {
        "type": "GeometryCollection",
        "centroid": {"x": 1.0, "y": 1.0},
        "boundary": bounds(0.0, 0.0, 2.0, 2.0),
    }


def test_collection_text_and_engine_object():
    gc = shapely.GeometryCollection([shapely.Point(0, 0), shapely.LineString([(0, 0), (4, 0)])])
    r = Topology.build(gc)
    assert r["type"] == "GeometryCollection"
    assert r["centroid"] == {"x": 2.0, "y": 0.0}
    assert Topology.build(gc.wkt) == r


def test_collection_goes_through_to_shapely_on_the_class():
    seen = []

    class T(Topology):
        @classmethod
        def toShapely(cls, geometry, srid=4326):
            seen.append(srid)
            return Geometry.toShapely(geometry, srid)

    T.build({"type": "GeometryCollection", "geometries": [{"type": "Point", "coordinates": [1, 1]}]})
    assert seen == [None]


def test_measurement_is_looked_up_on_the_class_with_crs_zero():
    seen = []

    class T(Topology):
        @classmethod
        def length(cls, coordinates, crs=2000):
            seen.append(("length", crs))
            return Topology.length(coordinates=coordinates, crs=crs)

        @classmethod
        def area(cls, coordinates, crs=2000):
            seen.append(("area", crs))
            return Topology.area(coordinates=coordinates, crs=crs)

    T.build([[0, 0], [1, 0]])
    T.build({"type": "MultiPolygon", "coordinates": [[[[0, 0], [1, 0], [1, 1], [0, 0]]]]})
    assert seen == [("length", 0), ("area", 0)]


def test_walk_short_of_half_the_reported_length():
    class T(Topology):
        @classmethod
        def length(cls, coordinates, crs=2000):
            return {"length": 100.0, "boundary": {}}

    with pytest.raises(Exception) as e:
        T.build([[0, 0], [3, 4]])
    assert type(e.value) is Exception and str(e.value) == "Invalid [coordinates] parameter."
    assert T.build({"type": "LineString", "coordinates": [[0, 0], [300, 400]]})["centroid"] == {"x": 30.0, "y": 40.0}


@pytest.mark.parametrize(
    "geometry",
    [
        [[-221.0, -200.0], [-399, -333, -76.3], [150.0, math.nan, -200.0], [0.0, 0.0], [-221.0, -200.0]],
        {"type": "MultiLineString", "coordinates": [[[0, 0], [math.nan, 1]], [[0, 0], [1, 1]]]},
    ],
)
def test_line_of_no_measurable_length(geometry):
    # A length that is not a number leaves no half way to walk to: the
    # coordinates are refused (this once divided by zero).
    with pytest.raises(Exception) as e:
        Topology.build(geometry)
    assert type(e.value) is Exception and str(e.value) == "Invalid [coordinates] parameter."
