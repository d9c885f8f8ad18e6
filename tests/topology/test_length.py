"""Topology.length: results, the caller's lists afterwards, and failures."""

import copy
import math

import pytest
import shapely

from models.orbisk import Projection, Topology

from . import measurement_model as model
from .measurement_helpers import assert_same, outcome, restore_in_order


def bounds(west, south, east, north):
    return {"west": west, "south": south, "east": east, "north": north}


# --------------------------------------------------------------------------
# results and in-place effects


@pytest.mark.parametrize(
    "argument, result, after",
    [
        ([[0, 0], [3, 4]], {"length": 5.0, "boundary": bounds(0.0, 0.0, 3.0, 4.0)}, None),
        ([[0, 0], [3, 0], [3, 4], [0, 0]], {"length": 12.0, "boundary": bounds(0.0, 0.0, 3.0, 4.0)}, None),
        (
            {"type": "Polygon", "coordinates": [[[0, 0], [3, 0], [3, 4], [0, 0]]]},
            {"length": 12.0, "boundary": bounds(0.0, 0.0, 3.0, 4.0)},
            None,
        ),
        (
            {"type": "Polygon", "coordinates": [[[0, 0], [3, 0], [3, 4]]]},
            {"length": 7.0, "boundary": bounds(0.0, 0.0, 3.0, 4.0)},
            None,
        ),
        ([[[0, 0], [3, 4]], [[10, 10], [10, 12]]], {"length": 7.0, "boundary": bounds(0.0, 0.0, 10.0, 12.0)}, None),
        ([[1, 2], [1, 2], [4, 6]], {"length": 5.0, "boundary": bounds(1.0, 2.0, 4.0, 6.0)}, [[1, 2], [4, 6]]),
        ([[1, 2, 5], [1, 2, 9], [4, 6]], {"length": 5.0, "boundary": bounds(1.0, 2.0, 4.0, 6.0)}, [[1, 2, 5], [4, 6]]),
        ([[1, 2], [1.0, 2.0]], {"length": 0.0, "boundary": bounds(1.0, 2.0, 1.0, 2.0)}, [[1, 2], [1.0, 2.0]]),
        ([[1, 2], (1, 2), [4, 6]], {"length": 5.0, "boundary": bounds(1.0, 2.0, 4.0, 6.0)}, [[1, 2], (1, 2), [4, 6]]),
        ([["0", "0"], ["3", "4"]], {"length": 5.0, "boundary": bounds(0.0, 0.0, 3.0, 4.0)}, [["0", "0"], ["3", "4"]]),
        ("LINESTRING(0 0,3 4)", {"length": 5.0, "boundary": bounds(0.0, 0.0, 3.0, 4.0)}, None),
        ("MULTIPOINT(0 0,3 4)", {"length": 5.0, "boundary": bounds(0.0, 0.0, 3.0, 4.0)}, None),
        (
            {"coordinates": [[0, 0], [3, 4]], "type": "ignored"},
            {"length": 5.0, "boundary": bounds(0.0, 0.0, 3.0, 4.0)},
            None,
        ),
        ([[math.nan, 0], [math.nan, 1]], {"length": math.nan, "boundary": bounds(math.inf, 0.0, -math.inf, 1.0)}, None),
        ([[300, 95], [304, 98]], {"length": 5.0, "boundary": bounds(300.0, 95.0, 304.0, 98.0)}, None),
    ],
)
def test_plane_results(argument, result, after):
    assert_same(Topology.length(argument, crs=0), result)
    if after is not None:
        assert_same(argument, after)


def test_closed_ring_stays_closed():
    ring = [[0, 0], [3, 0], [3, 4], [0, 0]]
    Topology.length(ring, 0)
    assert ring == [[0, 0], [3, 0], [3, 4], [0, 0]]


# --------------------------------------------------------------------------
# the built-in sum and min/max, reproduced exactly


def test_totals_use_compensated_summation_like_the_builtin_sum():
    # segment lengths 1e16, 1, 1: plain additions would lose both ones
    line = [[0, 0], [1e16, 0], [1e16, 1], [1e16, 2]]
    total = Topology.length(line, 0)["length"]
    assert total == sum([1e16, 1.0, 1.0]) == 1.0000000000000002e16
    lines = [[[0, 0], [1e16, 0]], [[0, 0], [0, 1]], [[0, 0], [0, 1]]]
    assert Topology.length(lines, 0)["length"] == sum([1e16, 1.0, 1.0])
    squares = [
        [[[0, 0], [1e8, 0], [1e8, 1e8], [0, 1e8]]],
        [[[0, 0], [1, 0], [1, 1], [0, 1]]],
        [[[0, 0], [1, 0], [1, 1], [0, 1]]],
    ]
    result = Topology.area(squares, 0)
    assert result["area"] == sum([1e16, 1.0, 1.0]) and result["perimeter"] == sum([4e8, 4.0, 4.0])


@pytest.mark.parametrize("first, second", [(0.0, -0.0), (-0.0, 0.0)])
def test_joined_bounds_keep_the_first_of_equal_values_like_min_and_max(first, second):
    lines = [[[first, first], [1, 1]], [[second, second], [1, 1]]]
    got = Topology.length(lines, 0)["boundary"]
    expected = min([first, second])
    assert repr(got["west"]) == repr(expected) and repr(got["south"]) == repr(expected)
    lines = [[[-1, -1], [first, first]], [[-1, -1], [second, second]]]
    got = Topology.length(lines, 0)["boundary"]
    expected = max([first, second])
    assert repr(got["east"]) == repr(expected) and repr(got["north"]) == repr(expected)


# --------------------------------------------------------------------------
# failures


class ThreeValues:
    """A vertex whose first two values come out as three."""

    def __getitem__(self, index):
        return (1.0, 2.0, 3.0)


@pytest.mark.parametrize(
    "argument, error, message, after",
    [
        ([1, 2], Exception, "Invalid [coordinates] parameter.", None),
        ({"type": "Point", "coordinates": [1, 2]}, Exception, "Invalid [coordinates] parameter.", None),
        ([], Exception, "Invalid [coordinates] parameter.", None),
        ([[]], Exception, "Invalid [coordinates] parameter.", None),
        ({}, Exception, 'Invalid [coordinates] parameter. ["coordinates" not found]', None),
        ({"coordinates": (1, 2)}, Exception, "Invalid [coordinates] parameter.", None),
        (
            "GEOMETRYCOLLECTION(POINT(1 2))",
            Exception,
            'Invalid [coordinates] parameter. ["coordinates" not found]',
            None,
        ),
        (shapely.GeometryCollection(), Exception, 'Invalid [coordinates] parameter. ["coordinates" not found]', None),
        ([[[]]], Exception, "Invalid [coordinates] parameter.", None),
        ([[1, 2], [1, 2]], Exception, "At least 2 vertices are required in [coordinates] parameter.", [[1, 2]]),
        ([[5, 5], [5, 5], [5, 5]], Exception, "At least 2 vertices are required in [coordinates] parameter.", [[5, 5]]),
        ([[[0, 0], [1, 1], [1, 1]], 5], TypeError, "Expected list, got int", [[[0, 0], [1, 1]], 5]),
        ([[[0, 0], [1, 1], [1, 1]], None], TypeError, "Expected list, got NoneType", [[[0, 0], [1, 1]], None]),
        ([[1, 2], [3]], ValueError, "not enough values to unpack (expected 2, got 1)", [[1, 2], [3]]),
        ([[1, 2], ThreeValues()], ValueError, "too many values to unpack (expected 2)", None),
        ([[1, 2], 5], TypeError, "'int' object is not subscriptable", [[1, 2], 5]),
        ([[1, 2], ["a", 4]], ValueError, "could not convert string to float: 'a'", [[1, 2], ["a", 4]]),
        ([[1, 1], [1, 1], ["a", 4]], ValueError, "could not convert string to float: 'a'", [[1, 1], [1, 1], ["a", 4]]),
        (
            {"type": "MultiPolygon", "coordinates": [[[[0, 0], [1, 0], [1, 1], [0, 0]]]]},
            TypeError,
            "float() argument must be a string or a real number, not 'list'",
            None,
        ),
        ([[0, 0], [1e200, 0]], Exception, "[(34, 'Numerical result out of range')] in [coordinates] parameter.", None),
    ],
)
def test_failures(argument, error, message, after):
    with pytest.raises(error) as info:
        Topology.length(argument, crs=0)
    assert type(info.value) is error
    assert str(info.value) == message
    if after is not None:
        assert_same(argument, after)


def test_segment_failure_carries_the_caught_one_as_context():
    with pytest.raises(Exception) as info:
        Topology.length([[116, 39], [200, 39]], 2000)
    assert str(info.value) == (
        "[Invalid [longitude: 200.0] parameter. Should be between -180 and +180.] in [coordinates] parameter."
    )
    context = info.value.__context__
    assert type(context) is Exception and str(context).startswith("Invalid [longitude: 200.0]")
    assert info.value.__cause__ is None and not info.value.__suppress_context__


@pytest.mark.parametrize(
    "line, inner",
    [
        ([[116.0, 95.0], [117.0, 95.0]], "Invalid [latitude: 95.0] parameter. Should be between -90 and +90."),
        ([[116.0, 39.0], [-200.0, 39.0]], "Invalid [longitude: -200.0] parameter. Should be between -180 and +180."),
        ([[116.0, math.inf], [100.0, 39.0]], "math domain error"),
    ],
)
def test_projected_segment_failures_are_wrapped(line, inner):
    with pytest.raises(Exception) as info:
        Topology.length(line, 2000)
    assert type(info.value) is Exception
    assert str(info.value) == f"[{inner}] in [coordinates] parameter."


def test_latitude_beyond_90_between_distant_points_is_measured_on_the_geodesic():
    assert math.isfinite(Topology.length([[100.0, 95.0], [110.0, 95.0]], 2000)["length"])


def test_a_base_exception_is_not_wrapped():
    class Interrupting:
        def __float__(self):
            raise KeyboardInterrupt

    class Quiet(float):
        pass

    line = [[0, 0], [Quiet(1.0), 1]]
    assert Topology.length(line, 0)["length"] == math.sqrt(2)
    with pytest.raises(KeyboardInterrupt):
        Topology.length([[0, 0], [Interrupting(), 1]], 0)


@pytest.mark.parametrize("crs", [True, 2000.0, "2000", None])
def test_crs_must_be_an_int_before_anything_is_read(crs):
    line = [[1, 2], [1, 2], [4, 6]]
    with pytest.raises(TypeError, match=r"Argument 'crs' has incorrect type \(expected int, got "):
        Topology.length(line, crs)
    assert line == [[1, 2], [1, 2], [4, 6]]


# --------------------------------------------------------------------------
# on the spheroid: the same doubles as the rules computed with the module's
# own projection operations, one call per vertex

LINES = [
    [[116.1, 39.5], [117.9, 40.2]],  # one zone: meridian 117
    [[119.5, 30.0], [120.5, 30.0]],  # two zones: mean meridian 120
    [[114.0, 30.0], [120.0, 30.0]],  # exactly 6 degrees: mean meridian 117
    [[110.0, 30.0], [117.0, 30.0]],  # 7 degrees: the geodesic
    [[179.0, 0.0], [-179.0, 0.0]],  # across the 180th meridian: the geodesic
    [[5.9, 30.0], [6.1, 30.0]],
    [[116.0, 39.0], [116.0, 39.0], [117, 40]],
    [[100, 30], [120, 40], [121, 41], [0, 0], [10, 0], [0, 0], [179, 0]],
    [[-75.5, -33.0], [-70.25, -30.5], [-60, -20]],
]


@pytest.mark.parametrize("line", LINES)
@pytest.mark.parametrize("crs", [2000, 1954, 1980, 1984])
def test_spheroid_lines_match_the_rules(line, crs):
    native_arg, model_arg = copy.deepcopy(line), copy.deepcopy(line)
    assert_same(outcome(Topology.length, native_arg, crs), outcome(model.length, model_arg, crs))
    assert_same(native_arg, model_arg)


def test_plane_of_the_6_degree_boundary_is_within_a_metre_of_the_geodesic():
    assert Topology.length([[5.9, 30.0], [6.1, 30.0]], 2000)["length"] == pytest.approx(19297.25, abs=1.0)


def test_registry_is_read_from_the_module_projection_class(monkeypatch):
    line = [[116.1, 39.5], [117.9, 40.2]]
    saved = dict(Projection.datum)
    del Projection.datum[2000]
    try:
        assert Topology.length(copy.deepcopy(line), 2000) == Topology.length(copy.deepcopy(line), 0)
    finally:
        restore_in_order(Projection.datum, saved)
    monkeypatch.setattr(Projection.datum[2000], "f", 0.01)
    geodesic = [[0.0, 0.0], [100.0, 10.0]]
    assert_same(
        outcome(Topology.length, copy.deepcopy(geodesic), 2000), outcome(model.length, copy.deepcopy(geodesic), 2000)
    )


def test_missing_projection_class_is_wrapped():
    import models.orbisk as orbisk

    namespace = vars(orbisk)
    saved = dict(namespace)
    del namespace["Projection"]
    try:
        with pytest.raises(Exception, match=r"^\[name 'Projection' is not defined\] in \[coordinates\] parameter\.$"):
            Topology.length([[0, 0], [1, 1]], 2000)
    finally:
        restore_in_order(namespace, saved)


class Registry(dict):
    """A registry that is no exact dictionary: its membership test is Python
    code, so the lookups are repeated for every segment."""

    def __contains__(self, key):
        return dict.__contains__(self, key)


@pytest.mark.parametrize(
    "line", [[[116.1, 39.5], [117.9, 40.2], [100, 30], [0, 0], [170, 10]], [[0, 0], [3, 4], [3, 4], [6, 8]]]
)
@pytest.mark.parametrize("crs", [0, 2000])
def test_registry_of_another_mapping_type(monkeypatch, line, crs):
    monkeypatch.setattr(Projection, "datum", Registry(Projection.datum))
    for operation in ("length", "area"):
        native_arg, model_arg = copy.deepcopy(line), copy.deepcopy(line)
        assert_same(
            outcome(getattr(Topology, operation), native_arg, crs), outcome(getattr(model, operation), model_arg, crs)
        )
        assert_same(native_arg, model_arg)
