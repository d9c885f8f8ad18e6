"""Validation and in-place normalisation of the caller's coordinate lists."""

import math

import pytest

from models.orbisk import Geometry

from .reader_helpers import refused


def loads(kind, coords, code=-1):
    return Geometry.loads({"type": kind, "coordinates": coords}, code)


def test_point_keeps_values_after_y():
    c = [116, 39, 50]
    r = loads("Point", c)
    assert r["coordinates"] is c and c == [116.0, 39.0, 50]
    assert type(c[0]) is float and type(c[2]) is int
    tail = object()
    c = [1, 2, 3, tail]
    loads("Point", c)
    assert c[:3] == [1.0, 2.0, 3] and c[3] is tail


def test_real_x_and_y_stay_the_same_objects():
    x, y = 1.5, 2.5
    v = [x, y]
    loads("Point", v)
    assert v[0] is x and v[1] is y


# (type, coordinates before, coordinates after)
CLEAN = [
    ("LineString", [[0, 0], [0, 0], [1, 1]], [[0.0, 0.0], [1.0, 1.0]]),
    ("LineString", [[0, 0], [0.0, 0.0], [1, 1]], [[0.0, 0.0], [0.0, 0.0], [1.0, 1.0]]),
    ("LineString", [[0, 0, 1], [0, 0, 2], [1, 1]], [[0.0, 0.0, 1], [1.0, 1.0]]),
    ("LineString", [[0.0, -0.0], [0.0, 0.0]], [[0.0, -0.0], [0.0, 0.0]]),
    ("LineString", [["1", 2], [1, 2], [1, 2]], [[1.0, 2.0], [1.0, 2.0]]),
    ("LineString", [[1, 2], [1, 2], [1, 2], [1, 2], [3, 4], [3, 4], [1, 2]], [[1.0, 2.0], [3.0, 4.0], [1.0, 2.0]]),
    ("LineString", [[2**70, 1], [2**70, 1], [0, 0]], [[float(2**70), 1.0], [0.0, 0.0]]),
    ("MultiLineString", [[[0, 0], [1, 0], [1, 1]]], [[[0.0, 0.0], [1.0, 0.0], [1.0, 1.0]]]),
    ("Polygon", [[[0, 0], [1, 0], [0, 0]]], [[[0.0, 0.0], [1.0, 0.0], [0.0, 0.0]]]),
    ("Polygon", [[[0, 0], [1, 1], [1, 1], [0, 0]]], [[[0.0, 0.0], [1.0, 1.0], [0.0, 0.0]]]),
    ("Polygon", [[[0, 0], [1, 0], [1, 1], [0.0, 0.0]]], [[[0.0, 0.0], [1.0, 0.0], [1.0, 1.0], [0.0, 0.0], [0.0, 0.0]]]),
    (
        "Polygon",
        [[[0, 0, 1], [1, 0], [1, 1], [0, 0, 2]]],
        [[[0.0, 0.0, 1], [1.0, 0.0], [1.0, 1.0], [0.0, 0.0, 2], [0.0, 0.0, 1]]],
    ),
    ("MultiPoint", [[1, 2], [1, 2]], [[1.0, 2.0], [1.0, 2.0]]),
    ("MultiPoint", [[" 1.5 ", "\u300039 "], [True, False]], [[1.5, 39.0], [1.0, 0.0]]),
    ("MultiPoint", [[1, 2, 3, None]], [[1.0, 2.0, 3, None]]),
    ("MultiPoint", [], []),
    ("MultiPolygon", [[]], [[]]),
    (
        "MultiPolygon",
        [[[[0, 0], [1, 0], [1, 1]]], [[[5, 5], [6, 5], [6, 6]]]],
        [[[[0.0, 0.0], [1.0, 0.0], [1.0, 1.0], [0.0, 0.0]]], [[[5.0, 5.0], [6.0, 5.0], [6.0, 6.0], [5.0, 5.0]]]],
    ),
]


@pytest.mark.parametrize("kind, before, after", CLEAN)
def test_normalised_in_place(kind, before, after):
    r = loads(kind, before)
    assert r["coordinates"] is before
    assert repr(before) == repr(after)


def test_nan_vertices_repeat():
    nan = float("nan")
    c = [[nan, nan], [float("nan"), float("nan")], [1, 1]]
    loads("LineString", c)
    assert len(c) == 2 and math.isnan(c[0][0])


def test_closed_ring_ends_with_the_first_vertex_itself():
    ring = [[0, 0], [1, 0], [1, 1]]
    first = ring[0]
    r = loads("Polygon", [ring])
    assert len(ring) == 4 and ring[3] is first and ring[0] is first
    assert r["coordinates"][0] is ring and first == [0.0, 0.0]


def test_ring_given_closed_by_the_same_object_gets_nothing():
    v = [0, 0]
    ring = [v, [1, 0], [1, 1], v]
    loads("Polygon", [ring])
    assert len(ring) == 4 and ring[3] is v


@pytest.mark.parametrize(
    "kind, coords, message",
    [
        (
            "LineString",
            [[0, 0, 1], [0, 0, 2]],
            "Invalid [coordinates] parameter. The number of vertices should be greater than 1.",
        ),
        ("LineString", [], "Invalid [coordinates] parameter. The number of vertices should be greater than 1."),
        ("LineString", [[5], [6]], "Invalid [coordinates] parameter. Dimension should be greater than 1."),
        (
            "MultiLineString",
            [[[0, 0], [1, 1]], [[2, 2]]],
            "Invalid [coordinates] parameter. The number of vertices should be greater than 1.",
        ),
        (
            "Polygon",
            [[[0, 0], [1, 0]]],
            "Invalid [coordinates] parameter. The number of vertices should be greater than 2.",
        ),
        (
            "Polygon",
            [[[0, 0], [1, 1], [1, 1], [1, 1]]],
            "Invalid [coordinates] parameter. The number of vertices should be greater than 2.",
        ),
        ("Point", [], "Invalid [coordinates] parameter. Dimension should be greater than 1."),
        ("Point", [5], "Invalid [coordinates] parameter. Dimension should be greater than 1."),
        ("MultiPoint", [(1, 2)], "Invalid [coordinates] parameter. Dimension should be greater than 1."),
        ("MultiPoint", [[1, 2], 5], "Invalid [coordinates] parameter. Dimension should be greater than 1."),
        (
            "MultiPoint",
            [type("L", (list,), {})([1, 2])],
            "Invalid [coordinates] parameter. Dimension should be greater than 1.",
        ),
        (
            "MultiPolygon",
            [[[[0, 0], [1, 0], [1, 1]]], ([[0, 0], [1, 0], [1, 1]],)],
            "Invalid type in [coordinates] parameter. Should be [list]",
        ),
        ("MultiPolygon", [[([0, 0], [1, 0], [1, 1])]], "Invalid type in [coordinates] parameter. Should be [list]"),
        (
            "MultiPolygon",
            [[[[0, 0], [1, 0]]]],
            "Invalid [coordinates] parameter. The number of vertices should be greater than 2.",
        ),
        ("GeometryCollection", [1, 2], "Invalid parameter."),
        ("point", [1, 2], "Invalid parameter."),
    ],
)
def test_refusals(kind, coords, message):
    with refused(message):
        loads(kind, coords)


def test_changes_before_a_refusal_remain():
    good = [[0, 0], [0, 0], [1, 0], [1, 1]]
    with refused("Invalid [coordinates] parameter. The number of vertices should be greater than 2."):
        loads("Polygon", [good, [[0, 0], [1, 1]]])
    assert good == [[0.0, 0.0], [1.0, 0.0], [1.0, 1.0], [0.0, 0.0]]
    first = [[[0, 0], [1, 0], [1, 1]]]
    with refused("Invalid type in [coordinates] parameter. Should be [list]"):
        loads("MultiPolygon", [first, (1, 2)])
    assert first == [[[0.0, 0.0], [1.0, 0.0], [1.0, 1.0], [0.0, 0.0]]]
    line = [[0, 0, 1], [0, 0, 2]]
    with pytest.raises(Exception):
        loads("LineString", line)
    assert line == [[0, 0, 1]]


@pytest.mark.parametrize(
    "kind, coords, error, text",
    [
        ("Point", ["a", 1], ValueError, "could not convert string to float: 'a'"),
        ("Point", [None, 1], TypeError, "float() argument must be a string or a real number, not 'NoneType'"),
        ("Point", [10**400, 1], OverflowError, "int too large to convert to float"),
        ("LineString", [[0, 0], 5], TypeError, "'int' object is not subscriptable"),
        ("LineString", [[0, 0], None], TypeError, "'NoneType' object is not subscriptable"),
        ("Polygon", [[[0, 0], [1, 0], [1, 1], [1, 1]], 5], TypeError, "object of type 'int' has no len()"),
        ("Polygon", [([0, 0], [1, 0], [1, 1])], AttributeError, "'tuple' object has no attribute 'append'"),
        (
            "Polygon",
            [([0, 0], [0, 0], [1, 0], [1, 1], [0, 0])],
            TypeError,
            "'tuple' object doesn't support item deletion",
        ),
    ],
)
def test_interpreter_errors_pass_unchanged(kind, coords, error, text):
    with pytest.raises(error) as e:
        loads(kind, coords)
    assert type(e.value) is error and str(e.value) == text


def test_rings_are_not_tested_for_being_lists():
    ring = ([0, 0], [1, 0], [1, 1], [0, 0])  # closed, nothing repeated: nothing to change in it
    assert loads("Polygon", [ring])["coordinates"] == [([0.0, 0.0], [1.0, 0.0], [1.0, 1.0], [0.0, 0.0])]


def test_huge_int_repr_limit_reaches_the_caller():
    with pytest.raises(ValueError, match="Exceeds the limit"):
        loads("LineString", [[10**5000, 0], [1, 1]])
