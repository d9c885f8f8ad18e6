"""Topology.area: results, the caller's lists afterwards, and failures."""

import copy
import os
import subprocess
import sys
import math

import pytest
import shapely

from models.orbisk import Projection, Topology

from . import measurement_model as model
from .measurement_helpers import assert_same, outcome, restore_in_order

SQUARE = [[0, 0], [4, 0], [4, 3], [0, 3]]
SQUARE_RESULT = {
    "area": 12.0,
    "perimeter": 14.0,
    "boundary": {"west": 0.0, "south": 0.0, "east": 4.0, "north": 3.0},
    "type": "Polygon",
}


# --------------------------------------------------------------------------
# results and in-place effects


@pytest.mark.parametrize(
    "argument, result, after",
    [
        # a bare ring: closed with its own first vertex, never reoriented
        (SQUARE, SQUARE_RESULT, SQUARE + [[0, 0]]),
        ([[0, 0], [0, 3], [4, 3], [4, 0]], SQUARE_RESULT, [[0, 0], [0, 3], [4, 3], [4, 0], [0, 0]]),
        # a clockwise polygon ring is replaced by a reversed copy
        ([[[0, 0], [0, 3], [4, 3], [4, 0], [0, 0]]], SQUARE_RESULT, [[[0, 0], [4, 0], [4, 3], [0, 3], [0, 0]]]),
        # the larger ring is swapped to the front; the hole is made clockwise
        (
            [[[0, 0], [1, 0], [1, 1], [0, 1]], [[0, 0], [10, 0], [10, 10], [0, 10]]],
            {
                "area": 99.0,
                "perimeter": 40.0,
                "boundary": {"west": 0.0, "south": 0.0, "east": 10.0, "north": 10.0},
                "type": "Polygon",
            },
            [[[0, 0], [10, 0], [10, 10], [0, 10], [0, 0]], [[0, 0], [0, 1], [1, 1], [1, 0], [0, 0]]],
        ),
        # two disjoint rings: the difference, never the sum
        (
            [[[0, 0], [5, 0], [5, 2], [0, 2]], [[10, 10], [12, 10], [12, 12], [10, 12]]],
            {
                "area": 6.0,
                "perimeter": 14.0,
                "boundary": {"west": 0.0, "south": 0.0, "east": 5.0, "north": 2.0},
                "type": "Polygon",
            },
            None,
        ),
        # two rings of equal area: the first is the outer one
        (
            [[[0, 0], [1, 0], [1, 1], [0, 1]], [[5, 5], [6, 5], [6, 6], [5, 6]]],
            {
                "area": 0.0,
                "perimeter": 4.0,
                "boundary": {"west": 0.0, "south": 0.0, "east": 1.0, "north": 1.0},
                "type": "Polygon",
            },
            [[[0, 0], [1, 0], [1, 1], [0, 1], [0, 0]], [[5, 5], [5, 6], [6, 6], [6, 5], [5, 5]]],
        ),
        # a multipolygon, even of one polygon
        (
            [[[[0, 0], [2, 0], [2, 2], [0, 2]]], [[[5, 5], [6, 5], [6, 6], [5, 6]]]],
            {
                "type": "MultiPolygon",
                "area": 5.0,
                "perimeter": 12.0,
                "boundary": {"west": 0.0, "south": 0.0, "east": 6.0, "north": 6.0},
            },
            None,
        ),
        (
            [[[[0, 0], [2, 0], [2, 2], [0, 2]]]],
            {
                "type": "MultiPolygon",
                "area": 4.0,
                "perimeter": 8.0,
                "boundary": {"west": 0.0, "south": 0.0, "east": 2.0, "north": 2.0},
            },
            None,
        ),
        # repeated vertices go; 1 and 1.0 print differently, so the ring is closed again
        ([[0, 0], [4, 0], [4, 0], [4, 3], [0, 3], [0, 0]], SQUARE_RESULT, SQUARE + [[0, 0]]),
        (
            [[1, 2], [3, 2], [3, 5], [1.0, 2.0]],
            {
                "area": 3.0,
                "perimeter": 2.0 + 3.0 + math.hypot(2, 3),
                "boundary": {"west": 1.0, "south": 2.0, "east": 3.0, "north": 5.0},
                "type": "Polygon",
            },
            [[1, 2], [3, 2], [3, 5], [1.0, 2.0], [1, 2]],
        ),
        # extra values ride along; numeric texts and truth values are numbers
        (
            [[0, 0, 7], [4, 0, 8], [4, 3, 9], [0, 3, 1]],
            SQUARE_RESULT,
            [[0, 0, 7], [4, 0, 8], [4, 3, 9], [0, 3, 1], [0, 0, 7]],
        ),
        ([["0", "0"], ["4", " 0 "], ["4", "3"], ["0", "3"]], SQUARE_RESULT, None),
        ([(0, 0), (4, 0), (4, 3), (0, 3)], SQUARE_RESULT, [(0, 0), (4, 0), (4, 3), (0, 3), (0, 0)]),
        # a dictionary: only "coordinates" is read
        ({"type": "LineString", "coordinates": [[0, 0], [4, 0], [4, 3], [0, 3]]}, SQUARE_RESULT, None),
        # text through Geometry.loads
        ("POLYGON((0 0,4 0,4 3,0 3,0 0))", SQUARE_RESULT, None),
        ('{"type": "Polygon", "coordinates": [[[0, 0], [4, 0], [4, 3], [0, 3], [0, 0]]]}', SQUARE_RESULT, None),
    ],
)
def test_plane_results(argument, result, after):
    got = Topology.area(argument, crs=0)
    assert_same(got, result)
    if after is not None:
        assert argument == after
        assert [type(v) for v in argument] == [type(v) for v in after]


def test_closing_vertex_is_the_first_vertex_itself():
    ring = [[0, 0], [4, 0], [4, 3], [0, 3]]
    Topology.area(ring, crs=0)
    assert ring[-1] is ring[0]


def test_reversed_ring_is_a_copy_and_the_old_list_keeps_its_order():
    hole = [[0, 0], [1, 0], [1, 1], [0, 1], [0, 0]]
    polygon = [[[0, 0], [0, 10], [10, 10], [10, 0], [0, 0]], hole]
    Topology.area(polygon, crs=0)
    assert polygon[1] is not hole and polygon[1] == hole[::-1]
    assert hole == [[0, 0], [1, 0], [1, 1], [0, 1], [0, 0]]
    assert polygon[1][0] is hole[-1]


def test_text_input_leaves_no_trace():
    text = "POLYGON((0 0,0 3,4 3,4 0,0 0))"
    assert_same(Topology.area(text, 0), SQUARE_RESULT)


def test_crs_outside_registry_is_the_plane_without_range_tests():
    ring = [[300, 0], [304, 0], [304, 3], [300, 3]]
    for crs in (0, 4326, -1, 10**30):
        assert Topology.area(copy.deepcopy(ring), crs)["area"] == 12.0


def test_nan_x_values_leave_infinite_bounds():
    with pytest.raises(Exception, match=r"Invalid geometric shape"):
        Topology.area([[math.nan, 0], [math.nan, 1], [math.nan, 2]], 0)


# --------------------------------------------------------------------------
# failures


class ThreeValues:
    """A vertex whose first two values come out as three."""

    def __getitem__(self, index):
        return (1.0, 2.0, 3.0)


@pytest.mark.parametrize(
    "argument, error, message",
    [
        ({}, Exception, 'Invalid [coordinates] parameter. ["coordinates" key-name not found]'),
        ([], Exception, "Invalid [coordinates] parameter."),
        ({"coordinates": "x"}, Exception, "Invalid [coordinates] parameter."),
        ({"coordinates": []}, Exception, "Invalid [coordinates] parameter."),
        ([1, 2], TypeError, "'int' object is not subscriptable"),
        ({"type": "Point", "coordinates": [1, 2]}, TypeError, "'int' object is not subscriptable"),
        # Empty parts hold nothing to measure; nothing else is left.
        ([[]], Exception, "Invalid [coordinates] parameter."),
        ([[[]]], Exception, "Invalid [coordinates] parameter."),
        ({"type": "Polygon", "coordinates": [[]]}, Exception, "Invalid [coordinates] parameter."),
        ({"type": "MultiPoint", "coordinates": [[], []]}, Exception, "Invalid [coordinates] parameter."),
        ([{}], KeyError, "0"),
        (
            "GEOMETRYCOLLECTION(POINT(1 2))",
            Exception,
            'Invalid [coordinates] parameter. ["coordinates" key-name not found]',
        ),
        (
            shapely.GeometryCollection(),
            Exception,
            'Invalid [coordinates] parameter. ["coordinates" key-name not found]',
        ),
        (
            {"type": "GeometryCollection", "geometries": []},
            Exception,
            'Invalid [coordinates] parameter. ["coordinates" key-name not found]',
        ),
        ([[0, 0], [1, 1]], Exception, "At least 3 vertices are required in [coordinates] parameter."),
        ([[[0, 0], [1, 1], [2, 0]], 5], TypeError, "object of type 'int' has no len()"),
        ([[[0, 0], [1, 0], [1, 1]], [5, 6, 7]], TypeError, "'int' object is not subscriptable"),
        ([[[[0, 0], [1, 0], [1, 1]]], 5], TypeError, "Expected list, got int"),
        ([[[[0, 0], [1, 0], [1, 1]]], None], TypeError, "Expected list, got NoneType"),
        # A list holding anything but lists is no geometry of parts: read as it is.
        ([[[[0, 0], [1, 0], [1, 1]]], [], 5], Exception, "Invalid polygon in [coordinates] parameter."),
        ([[1, 1], [1, 1], [1, 1]], Exception, "Invalid geometric shape in [coordinates] parameter."),
        ([[0, 0], [1, 1], [2, 2]], Exception, "Invalid geometric shape in [coordinates] parameter."),
        ([[0, 0], [1], [2, 2]], ValueError, "not enough values to unpack (expected 2, got 1)"),
        ([[0, 0], ThreeValues(), [2, 2]], ValueError, "too many values to unpack (expected 2)"),
        ([[0, 0], ["a", 1], [2, 2]], ValueError, "could not convert string to float: 'a'"),
        ([[0, 0], [None, 1], [2, 2]], TypeError, "float() argument must be a string or a real number, not 'NoneType'"),
        ([[0, 0], [10**400, 1], [2, 2]], OverflowError, "int too large to convert to float"),
        ([[0, 0], [1e200, 0], [0, 1]], OverflowError, "(34, 'Numerical result out of range')"),
        (None, Exception, "[NoneType] is not a valid type in [coordinates] parameter."),
    ],
)
def test_failures(argument, error, message):
    with pytest.raises(error) as info:
        Topology.area(argument, crs=0)
    assert type(info.value) is error
    assert str(info.value) == message


@pytest.mark.parametrize("crs", [True, 2000.0, "2000", None])
def test_crs_must_be_an_int_before_anything_is_read(crs):
    ring = [[0, 0], [4, 0], [4, 3], [0, 3]]
    with pytest.raises(TypeError, match=r"Argument 'crs' has incorrect type \(expected int, got "):
        Topology.area(ring, crs)
    assert ring == [[0, 0], [4, 0], [4, 3], [0, 3]]


def test_changes_stay_when_a_later_member_fails():
    first = [[0, 0], [0, 2], [2, 2], [2, 0]]
    coordinates = [[first], 5]
    with pytest.raises(TypeError, match="Expected list, got int"):
        Topology.area(coordinates, 0)
    assert coordinates[0][0] == [[0, 0], [2, 0], [2, 2], [0, 2], [0, 0]]


def test_degenerate_second_ring_fails_after_the_swap_and_the_outer_turn():
    polygon = [[[0, 0], [1, 1], [2, 2]], [[0, 0], [0, 5], [5, 5], [5, 0]]]
    with pytest.raises(Exception, match="Invalid geometric shape"):
        Topology.area(polygon, 0)
    # the larger ring went first and was turned counter-clockwise
    assert polygon[0] == [[0, 0], [5, 0], [5, 5], [0, 5], [0, 0]]


def test_west_beyond_180_fails_after_the_ring_is_closed_and_cleaned():
    ring = [[200, 0], [201, 0], [201, 0], [201, 1]]
    with pytest.raises(Exception) as info:
        Topology.area(ring, 2000)
    assert str(info.value) == "Invalid [longitude: 200.0] parameter. Should be between -180 and +180."
    assert ring == [[200, 0], [201, 0], [201, 1], [200, 0]]


# --------------------------------------------------------------------------
# projected measurement: the same doubles as the rules computed with the
# module's own projection operations, one call per vertex

RINGS_2000 = [
    [[116.0, 39.0], [117.0, 39.0], [117.0, 40.0], [116.0, 40.0]],  # one zone, meridian 117
    [[119.0, 30.0], [121.0, 30.0], [121.0, 31.0], [119.0, 31.0]],  # two zones, mean meridian 120
    [[110.0, 30.0], [117.0, 30.0], [117.0, 40.0], [110.0, 40.0]],  # Albers
    [[110.0, -40.0], [117.0, -40.0], [117.0, -30.0], [110.0, -30.0]],  # Albers of the mirror image
    [[110.0, -5.0], [117.0, -5.0], [117.0, 5.0], [110.0, 5.0]],  # Web Mercator
    [[0.0, 51.0], [1.5, 51.0], [1.5, 52.0], [-0.5, 52.0]],  # touching the meridian 0
    [[116, 39], [117, 39], [117, 40], [116, 40]],  # integers project as reals
    [[-3.5, 10.0], [2.5, 10.0], [2.5, 11.0]],  # 6 degrees wide, two zones
    [[110.0, 0.0], [117.0, 0.0], [117.0, 10.0]],  # south on the equator: Albers
    [[110.0, -10.0], [117.0, -10.0], [117.0, 0.0]],  # north on the equator: mirrored
]


@pytest.mark.parametrize("ring", RINGS_2000)
@pytest.mark.parametrize("crs", [2000, 1954, 1980, 1984])
def test_projected_rings_match_the_rules(ring, crs):
    native_arg, model_arg = copy.deepcopy(ring), copy.deepcopy(ring)
    assert_same(outcome(Topology.area, native_arg, crs), outcome(model.area, model_arg, crs))
    assert_same(native_arg, model_arg)


def test_mirrored_ring_has_the_area_of_the_northern_one_and_keeps_its_orientation():
    north = Topology.area([[[110.0, 30.0], [117.0, 30.0], [117.0, 40.0], [110.0, 40.0]]], 2000)
    south_polygon = [[[110.0, -40.0], [117.0, -40.0], [117.0, -30.0], [110.0, -30.0]]]
    ring = south_polygon[0]
    south = Topology.area(south_polygon, 2000)
    # the mirror image sums its edges in the other order: equal to rounding
    assert south["area"] == pytest.approx(north["area"], rel=1e-14)
    assert south["perimeter"] == pytest.approx(north["perimeter"], rel=1e-14)
    assert south_polygon[0] is ring  # counter-clockwise already: not replaced


@pytest.mark.parametrize(
    "ring, error, message",
    [
        (
            [[116.0, 95.0], [116.5, 95.0], [117.0, 96.0]],
            Exception,
            "Invalid [latitude: 95.0] parameter. Should be between -90 and +90.",
        ),
        # a ring wider than a zone along one parallel is degenerate
        (
            [[110.0, 30.0], [120.0, 30.0], [115.0, 30.0]],
            Exception,
            "Invalid geometric shape in [coordinates] parameter.",
        ),
        (
            [[110.0, 10.0], [120.0, 10.0], [120.0, -95.0]],
            Exception,
            "Invalid [latitude: -95.0] parameter. Should be between -90 and +90.",
        ),
        (
            [[110.0, 10.0], [120.0, 10.0], [120.0, 200.0]],
            Exception,
            "Invalid [parallel2: 145.71428571428572] parameter. Should be between -90 and +90.",
        ),
    ],
)
def test_projection_failures(ring, error, message):
    with pytest.raises(error) as info:
        Topology.area(ring, 2000)
    assert str(info.value) == message
    assert_same(outcome(Topology.area, copy.deepcopy(ring), 2000), outcome(model.area, copy.deepcopy(ring), 2000))


def test_ring_across_the_180th_meridian_is_not_projected_about_one_zone():
    # -180 and 180 both lie in zone 31; the band between them is measured
    # through the equal-area Albers plane (on the sphere of radius a), not in
    # the Gauss-Kruger plane of -177, which gave a thousand times the area.
    # Its cone, fitted to latitudes 70 to 80, is nearly flat: vertices every
    # degree keep the straight edges within 0.01 % of the parallels' arcs.
    south = [[lon, -80.0] for lon in range(-180, 181, 1)]
    north = [[lon, -70.0] for lon in range(180, -181, -1)]
    band = Topology.area(south + north, 2000)["area"]
    sphere = 2 * math.pi * 6378137.0**2 * (math.sin(math.radians(80)) - math.sin(math.radians(70)))
    assert band == pytest.approx(sphere, rel=5e-4)


# --------------------------------------------------------------------------
# the registry and loads are looked up when the call runs


def test_subclass_loads_is_used_for_text():
    class Sub(Topology):
        @classmethod
        def loads(cls, coordinates, code=-1):
            return {"type": "Polygon", "coordinates": [[[0, 0], [2, 0], [2, 2], [0, 2], [0, 0]]]}

    assert Sub.area("anything", 0)["area"] == 4.0
    assert Sub.area([[0, 0], [1, 0], [1, 1]], 0)["area"] == 0.5  # a list never goes through loads


def test_registry_is_read_from_the_module_projection_class(monkeypatch):
    ring = [[116.0, 39.0], [117.0, 39.0], [117.0, 40.0], [116.0, 40.0]]
    planar = Topology.area(copy.deepcopy(ring), 0)["area"]
    saved = dict(Projection.datum)
    del Projection.datum[2000]
    try:
        assert Topology.area(copy.deepcopy(ring), 2000)["area"] == planar
    finally:
        restore_in_order(Projection.datum, saved)
    monkeypatch.setitem(Projection.datum, 4490, Projection.datum[2000])
    # a registry key without Gauss-Kruger constants is refused by the projection
    with pytest.raises(Exception, match=r"^Invalid \[crs\] parameter\.$"):
        Topology.area(copy.deepcopy(ring), 4490)
    # Albers only needs the record
    wide = [[110.0, 30.0], [117.0, 30.0], [117.0, 40.0], [110.0, 40.0]]
    assert Topology.area(copy.deepcopy(wide), 4490)["area"] == Topology.area(copy.deepcopy(wide), 2000)["area"]


def test_missing_projection_class_is_a_name_error():
    import models.orbisk as orbisk

    namespace = vars(orbisk)
    saved = dict(namespace)
    del namespace["Projection"]
    try:
        with pytest.raises(NameError, match="name 'Projection' is not defined"):
            Topology.area([[0, 0], [1, 0], [1, 1]], 2000)
    finally:
        restore_in_order(namespace, saved)


def test_help_text_examples_hold():
    # the worked examples of the help texts of area and length
    import models.orbisk as orbisk

    for op in (Topology.area, Topology.length):
        lines = [ln.strip()[2:] for ln in op.__doc__.splitlines() if ln.strip().startswith("# ")]
        examples = [(q[4:], a) for q, a in zip(lines, lines[1:]) if q.startswith(">>> ")]
        assert examples
        for call, expected in examples:
            assert repr(eval(call, {"orbisk": orbisk})) == expected


# --------------------------------------------------------------------------
# long rings, measured without the interpreter's lock


def long_ring(n, lon0, lat0, radius, wobble=0.0):
    return [
        [
            lon0 + radius * math.cos(2 * math.pi * k / n) * (1 + wobble * math.sin(37 * k)),
            lat0 + radius * math.sin(2 * math.pi * k / n) * (1 + wobble * math.cos(41 * k)),
        ]
        for k in range(n)
    ]


LONG_RINGS = [
    (long_ring(3000, 116, 39, 1.5), 2000),  # Gauss-Kruger
    (long_ring(3000, 100, 35, 6), 1980),  # Albers, checked by its scales
    (long_ring(3000, 100, 35, 6, 0.1), 1954),  # Albers, checked by the geodesic polygon
    (long_ring(3000, 100, 0, 6), 1984),  # a geodesic polygon across the equator
    (long_ring(3000, 100, 0, 6), 0),  # the plane
    (long_ring(3000, 116, 39, 1.5) + [[116.5, 95.0]], 2000),  # a latitude out of range, met without the lock
]


def test_long_rings_in_threads_measure_as_alone_and_as_the_rules():
    from concurrent.futures import ThreadPoolExecutor

    expected = [outcome(model.area, copy.deepcopy(ring), crs) for ring, crs in LONG_RINGS]
    assert expected[-1] == ("error", "Exception", "Invalid [latitude: 95.0] parameter. Should be between -90 and +90.")
    with ThreadPoolExecutor(len(LONG_RINGS)) as pool:
        for _ in range(3):
            got = list(pool.map(lambda rc: outcome(Topology.area, copy.deepcopy(rc[0]), rc[1]), LONG_RINGS))
            assert_same(got, expected)


def test_a_long_measurement_is_interrupted_by_a_signal():
    # In a process of its own: _thread.interrupt_main from a timer thread
    # while the main thread measures a clockwise ring of a million vertices
    # (about half a second of work without the lock) again and again.  Stopped
    # inside the measurement, the caller's polygon still holds its ring;
    # after it, the ring would have been replaced by its reversed copy.  The
    # interpreter's switch interval is made too long to matter, so the timer
    # thread runs only when the main thread gives the lock up itself: inside
    # the measurement, not in the loop's own Python code.
    # The child answers Ctrl-C as an interactive interpreter does even where
    # it was started with SIGINT ignored (a background job of a script).
    code = """if True:
        import math, signal, sys, threading, _thread
        signal.signal(signal.SIGINT, signal.default_int_handler)
        sys.setswitchinterval(1000.0)
        from models.orbisk import Topology
        n = 1000000
        ring = [[116 + 1.5 * math.cos(-2 * math.pi * k / n), 39 + 1.5 * math.sin(-2 * math.pi * k / n)]
                for k in range(n)]
        threading.Timer(0.2, _thread.interrupt_main).start()
        try:
            while True:
                polygon = [ring]
                Topology.area(polygon, 2000)
        except KeyboardInterrupt:
            print("inside" if polygon[0] is ring else "after")
    """
    out = subprocess.run(
        [sys.executable, "-c", code],
        capture_output=True,
        text=True,
        timeout=120,
        check=True,
        env=dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path)),
    )
    assert out.stdout.strip() == "inside"
