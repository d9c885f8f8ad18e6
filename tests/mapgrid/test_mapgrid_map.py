"""MapGrid.map: the sheet of a position at the twelve scales."""

import math
import random
import struct

import pytest

from models.orbisk import MapGrid

from .test_mapgrid_properties import PARENT

SCALES = [1000000, 500000, 250000, 200000, 100000, 50000, 25000, 10000, 5000, 2000, 1000, 500]
SHEETS_PER_AXIS = dict(zip(SCALES, [1, 2, 4, 6, 12, 24, 48, 96, 192, 576, 1152, 2304]))


def bounds(d):
    return (d["north"], d["south"], d["west"], d["east"])


# (longitude, latitude, scale, new, old)
CODES = [
    # a northern position at every scale
    (116.2, 39.8, 1000000, "J50", "J-50"),
    (116.2, 39.8, 500000, "J50B001001", "J-50-A"),
    (116.2, 39.8, 250000, "J50C001002", "J-50-[2]"),
    (116.2, 39.8, 200000, "J-50-(03)", "J-50-(03)"),
    (116.2, 39.8, 100000, "J50D001005", "J-50-5"),
    (116.2, 39.8, 50000, "J50E002009", "J-50-5-C"),
    (116.2, 39.8, 25000, "J50F003018", "J-50-5-C-2"),
    (116.2, 39.8, 10000, "J50G005036", "J-50-5-(36)"),
    (116.2, 39.8, 5000, "J50H010071", "J-50-5-(36)-c"),
    (116.2, 39.8, 2000, "J50I029212", "J-50-5-(36)-c-5"),
    (116.2, 39.8, 1000, "J50J00580423", "J-50-5-(36)-c-5-3"),
    (116.2, 39.8, 500, "J50K01160845", "J-50-5-(36)-c-5-3-3"),
    # a southern position: rows still count from the edge nearer the equator
    (-58.3, -34.6, 1000000, "SI21", "SI-21"),
    (-58.3, -34.6, 500000, "SI21B002001", "SI-21-C"),
    (-58.3, -34.6, 250000, "SI21C003002", "SI-21-[10]"),
    (-58.3, -34.6, 200000, "SI-21-(20)", "SI-21-(20)"),
    (-58.3, -34.6, 100000, "SI21D008004", "SI-21-88"),
    (-58.3, -34.6, 50000, "SI21E016007", "SI-21-88-C"),
    (-58.3, -34.6, 25000, "SI21F032014", "SI-21-88-C-4"),
    (-58.3, -34.6, 10000, "SI21G063028", "SI-21-88-(52)"),
    (-58.3, -34.6, 5000, "SI21H125055", "SI-21-88-(52)-a"),
    (-58.3, -34.6, 2000, "SI21I375164", "SI-21-88-(52)-a-8"),
    (-58.3, -34.6, 1000, "SI21J07490327", "SI-21-88-(52)-a-8-1"),
    (-58.3, -34.6, 500, "SI21K14980653", "SI-21-88-(52)-a-8-1-3"),
    # the nested scales of another position
    (116.3912, 39.9073, 50000, "J50E001010", "J-50-5-B"),
    (116.3912, 39.9073, 25000, "J50F002020", "J-50-5-B-4"),
    (116.3912, 39.9073, 10000, "J50G003039", "J-50-5-(23)"),
    (116.3912, 39.9073, 5000, "J50H005077", "J-50-5-(23)-a"),
    (116.3912, 39.9073, 2000, "J50I014230", "J-50-5-(23)-a-5"),
    (116.3912, 39.9073, 1000, "J50J00270460", "J-50-5-(23)-a-5-2"),
    (116.3912, 39.9073, 500, "J50K00540919", "J-50-5-(23)-a-5-2-3"),
    # edges inside a 1:1,000,000 sheet belong to the sheet north and east
    (116.25, 38.0, 50000, "J50E012010", "J-50-65-D"),
    (116.25, 38.0, 25000, "J50F024019", "J-50-65-D-3"),
    (114, 36, 1000000, "J50", "J-50"),
    (114, 36, 500000, "J50B002001", "J-50-C"),
    # the last column of a parent's first row gets the number k
    (116.49, 39.99, 10000, "J50G001040", "J-50-5-(8)"),
    (116.4005, 39.9135, 2000, "J50I013231", "J-50-5-(23)-a-3"),
    (116.4005, 39.9135, 1000, "J50J00250461", "J-50-5-(23)-a-3-1"),
    (116.4005, 39.9135, 500, "J50K00500922", "J-50-5-(23)-a-3-1-4"),
    # a southern position on a 4-degree parallel: first row of the farther band
    (117, -8, 1000000, "SC50", "SC-50"),
    (117, -8, 500000, "SC50B001002", "SC-50-B"),
    (117, -8, 250000, "SC50C001003", "SC-50-[3]"),
    (117, -8, 200000, "SC-50-(04)", "SC-50-(04)"),
    (117, -8, 100000, "SC50D001007", "SC-50-7"),
    (117, -8, 50000, "SC50E001013", "SC-50-7-A"),
    (117, -8, 500, "SC50K00011153", "SC-50-7-(1)-a-1-1-1"),
    (117, -10, 500000, "SC50B001002", "SC-50-B"),
    (117, -10, 250000, "SC50C002003", "SC-50-[7]"),
    # rounding onto the outer edges of the 1:1,000,000 sheet
    (117, -1e-17, 500000, "SA50B001002", "SA-50-B"),
    (-1e-16, 37, 500000, "J30B002002", "J-30-D"),
    (-1e-16, 37, 200000, "J-30-(30)", "J-30-(30)"),
    (-1e-16, 37, 100000, "J30D009012", "J-30-108"),
    (-60.00000000000001, 39.8, 200000, "J-20-(06)", "J-20-(06)"),
    # 1:200,000 numbers take two digits
    (114.1, 39.9, 200000, "J-50-(01)", "J-50-(01)"),
    (119.9, 36.1, 200000, "J-50-(36)", "J-50-(36)"),
    # hemisphere and the first and last columns
    (0, 0, 1000000, "A31", "A-31"),
    (0, -0.0, 1000000, "A31", "A-31"),
    (0, -1e-300, 1000000, "SA31", "SA-31"),
    (-180, 10, 1000000, "C01", "C-01"),
    (-6, 10, 1000000, "C30", "C-30"),
]


@pytest.mark.parametrize("lon, lat, scale, new, old", CODES)
def test_codes(lon, lat, scale, new, old):
    r = MapGrid.map(lon, lat, scale)
    assert (r["new"], r["old"]) == (new, old)


# (longitude, latitude, scale, (north, south, west, east))
BOUNDS = [
    (116.2, 39.8, 1000000, (40, 36, 114, 120)),
    (116.2, 39.8, 500000, (40.0, 38.0, 114.0, 117.0)),
    (116.2, 39.8, 250000, (40.0, 39.0, 115.5, 117.0)),
    (116.2, 39.8, 200000, (40.0, 39.333333333333336, 116.0, 117.0)),
    (116.2, 39.8, 100000, (40.0, 39.666666666666664, 116.0, 116.5)),
    (116.2, 39.8, 500, (39.80034722222223, 39.798611111111114, 116.19791666666667, 116.20052083333334)),
    (-58.3, -34.6, 1000000, (-32, -36, -60, -54)),
    (-58.3, -34.6, 500000, (-34.0, -36.0, -60.0, -57.0)),
    (-58.3, -34.6, 250000, (-34.0, -35.0, -58.5, -57.0)),
    (-58.3, -34.6, 200000, (-34.0, -34.666666666666664, -59.0, -58.0)),
    (-58.3, -34.6, 100000, (-34.33333333333333, -34.666666666666664, -58.5, -58.0)),
    (-58.3, -34.2, 100000, (-34.0, -34.333333333333336, -58.5, -58.0)),
    (-58.3, -32.1, 200000, (-31.999999999999996, -32.666666666666664, -59.0, -58.0)),
    (116.3912, 39.9073, 50000, (40.0, 39.833333333333336, 116.25, 116.5)),
    (116.3912, 39.9073, 500, (39.907986111111114, 39.90625, 116.390625, 116.39322916666667)),
    (116.25, 38.0, 50000, (38.166666666666664, 38.0, 116.25, 116.5)),
    (114, 36, 500000, (38.0, 36.0, 114.0, 117.0)),
    (117, -8, 1000000, (-8, -12, 114, 120)),
    (117, -8, 500000, (-8.0, -10.0, 117.0, 120.0)),
    (117, -8, 50000, (-7.999999999999999, -8.166666666666666, 117.0, 117.25)),
    (117, -10, 500000, (-8.0, -10.0, 117.0, 120.0)),
    (-1e-16, 37, 500000, (38.0, 36.0, -3.0, 0.0)),
    (-60.00000000000001, 39.8, 200000, (40.0, 39.333333333333336, -61.0, -60.0)),
]


@pytest.mark.parametrize("lon, lat, scale, expected", BOUNDS)
def test_bounds(lon, lat, scale, expected):
    b = MapGrid.map(lon, lat, scale)["boundary"]
    assert bounds(b) == expected
    # integers at 1:1,000,000, real numbers at every other scale
    assert all(type(v) is (int if scale == 1000000 else float) for v in b.values())


@pytest.mark.parametrize("scale", SCALES)
def test_result_shape(scale):
    r = MapGrid.map(116.2, 39.8, scale)
    assert list(r) == ["new", "old", "boundary"]
    assert list(r["boundary"]) == ["north", "south", "west", "east"]
    again = MapGrid.map(116.2, 39.8, scale)
    assert again == r and again is not r and again["boundary"] is not r["boundary"]


def test_arguments():
    # integers are taken as real numbers; scale defaults to 1:1,000,000
    assert MapGrid.map(116, 40) == MapGrid.map(116.0, 40.0, 1000000)
    assert MapGrid.map(latitude=39.8, scale=500, longitude=116.2)["new"] == "J50K01160845"
    assert MapGrid().map(116.2, 39.8, 5000)["old"] == "J-50-5-(36)-c"


@pytest.mark.parametrize("scale, got", [(1000000.0, "float"), (True, "bool"), (None, "NoneType"), ("500", "str")])
def test_scale_type(scale, got):
    with pytest.raises(TypeError, match=rf"^Argument 'scale' has incorrect type \(expected int, got {got}\)$"):
        MapGrid.map(116.0, 40.0, scale)


def test_position_type():
    with pytest.raises(TypeError):
        MapGrid.map("116", 40.0)
    with pytest.raises(TypeError):
        MapGrid.map(116.0, None)


LON = "] should be between [-180 ～ +180] in [longitude] parameter."
LAT = "] should be between [-90 ～ +90] in [latitude] parameter."
SCALE = (
    "] Should be one of [1000000, 500000, 250000, 200000, 100000, 50000, 25000, 10000, 5000, 2000, 1000, 500]"
    " in [scale] parameter."
)


@pytest.mark.parametrize(
    "lon, lat, scale, message",
    [
        (200, 39.8, 1000000, "[200.0" + LON),
        (-180.00000000000003, 39.8, 1000000, "[-180.00000000000003" + LON),
        (math.nan, 39.8, 1000000, "[nan" + LON),
        (math.inf, 39.8, 1000000, "[inf" + LON),
        (116.2, 95, 1000000, "[95.0" + LAT),
        (116.2, -math.inf, 1000000, "[-inf" + LAT),
        (116.2, math.nan, 1000000, "[nan" + LAT),
        # the position is tested before the scale
        (200, 39.8, 300000, "[200.0" + LON),
        (116.2, 39.8, 300000, "[300000" + SCALE),
        (116.2, 39.8, 0, "[0" + SCALE),
        (116.2, 39.8, 300, "[300" + SCALE),
        (116.2, 39.8, 20000, "[20000" + SCALE),
        (116.2, 39.8, 200, "[200" + SCALE),
        (116.2, 39.8, -500, "[-500" + SCALE),
        (116.2, 39.8, 10**30, "[" + str(10**30) + SCALE),
    ],
)
def test_refusals(lon, lat, scale, message):
    with pytest.raises(Exception) as e:
        MapGrid.map(lon, lat, scale)
    assert type(e.value) is Exception
    assert e.value.args == (message,)


def test_refused_positions_print_as_repr():
    # The messages print the position as repr does, in every layout of it:
    # positional, exponent, the shortest digits of random bit patterns.
    rng = random.Random(20251214)
    values = [180.00000000000003, 1e16, 1e17, 1e22, 9999999999999998.0, 123456789012345678.0, 1.7976931348623157e308]
    while len(values) < 3000:
        x = struct.unpack("<d", rng.getrandbits(64).to_bytes(8, "little"))[0]
        if not abs(x) <= 180:
            values.append(x)
    for x in values:
        for args, tail in (((x, 39.8), LON), ((116.2, x), LAT)):
            with pytest.raises(Exception) as e:
                MapGrid.map(*args)
            assert e.value.args == ("[" + repr(x) + tail,)


# Longitude +180 would give column 61, which has no sheet: it is the east edge
# of the last column.
@pytest.mark.parametrize(
    "scale, new, old, expected",
    [
        (1000000, "J60", "J-60", (40, 36, 174, 180)),
        (500000, "J60B001002", "J-60-B", (40.0, 38.0, 177.0, 180.0)),
        (200000, "J-60-(06)", "J-60-(06)", (40.0, 39.333333333333336, 179.0, 180.0)),
        (100000, "J60D001012", "J-60-12", (40.0, 39.666666666666664, 179.5, 180.0)),
        (500, "J60K01162304", "J-60-12-(40)-d-6-4-4", None),
    ],
)
def test_longitude_180_is_the_last_column(scale, new, old, expected):
    r = MapGrid.map(180, 39.8, scale)
    assert (r["new"], r["old"]) == (new, old)
    if expected:
        assert bounds(r["boundary"]) == expected
    assert r["boundary"]["east"] == 180
    assert r == MapGrid.map(179.99999, 39.8, scale) | {"boundary": r["boundary"]}


# No sheet reaches beyond a pole: row W (88 to the pole) ends at 90, and a
# position on a pole lies in the sheet that touches it from the equator side.
@pytest.mark.parametrize("scale", SCALES)
@pytest.mark.parametrize("lat", [90, -90])
def test_sheets_end_at_the_poles(scale, lat):
    r = MapGrid.map(116.2, lat, scale)
    b = r["boundary"]
    height = min(4 / SHEETS_PER_AXIS[scale], 2)  # row W itself reaches only 2 degrees to the pole
    assert r["new"].lstrip("S").startswith("W")
    if lat > 0:
        assert b["north"] == 90 and b["south"] == pytest.approx(90 - height)
    else:
        assert b["south"] == -90 and b["north"] == pytest.approx(-90 + height)
    # the same sheet as the positions just beside the pole
    near = MapGrid.map(116.2, math.nextafter(lat, 0), scale)
    assert (near["new"], near["old"]) == (r["new"], r["old"])


def test_pole_examples():
    assert MapGrid.map(116.2, 90) == {
        "new": "W50",
        "old": "W-50",
        "boundary": {"north": 90, "south": 88, "west": 114, "east": 120},
    }
    assert MapGrid.map(116.2, -90)["boundary"] == {"north": -88, "south": -90, "west": 114, "east": 120}
    r = MapGrid.map(116.2, 90, 500000)
    assert (r["new"], r["old"], bounds(r["boundary"])) == ("W50B002001", "W-50-C", (90.0, 88.0, 114.0, 117.0))
    r = MapGrid.map(116.2, -90, 500000)
    assert (r["new"], r["old"], bounds(r["boundary"])) == ("SW50B001001", "SW-50-A", (-88.0, -90.0, 114.0, 117.0))


# ---------------------------------------------------------------------------
# A class derived from MapGrid is served by its own operations and strings.


def test_inner_calls_go_through_the_class():
    calls = []

    class Logged(MapGrid):
        @classmethod
        def map(cls, longitude, latitude, scale=1000000):
            calls.append((type(longitude), type(latitude), scale))
            r = super().map(longitude, latitude, scale)
            if scale == 100000:
                r["old"] = "X"
            return r

    assert Logged.map(116.2, 39.8, 500)["old"] == "X-(36)-c-5-3-3"
    assert calls == [(float, float, s) for s in (500, 1000, 2000, 5000, 10000, 100000)]
    calls.clear()
    assert Logged.map(116, 39, 50000)["new"] == "J50E006009"
    assert calls == [(int, int, 50000), (float, float, 100000)]


def test_inner_call_result_needs_old():
    class Broken(MapGrid):
        @classmethod
        def map(cls, longitude, latitude, scale=1000000):
            if scale == 100000:
                return {"new": "?"}
            return super().map(longitude, latitude, scale)

    with pytest.raises(KeyError):
        Broken.map(116.2, 39.8, 50000)
    assert Broken.map(116.2, 39.8, 500000)["old"] == "J-50-A"


def test_corner_lookup_of_the_class():
    seen = []

    class Shifted(MapGrid):
        @classmethod
        def _MapGrid__corner1000000(cls, code):
            seen.append(code)
            return {"longitude": 0, "latitude": 0}

    r = Shifted.map(1.0, 1.0, 100000)
    assert (r["new"], r["old"]) == ("A31D009003", "A-31-99")
    assert bounds(r["boundary"]) == (1.3333333333333333, 1.0, 1.0, 1.5)
    # one corner lookup per call, the inner calls included
    assert seen == ["A31"]
    seen.clear()
    Shifted.map(116.2, 39.8, 500)
    assert seen == ["J50"] * 6


def test_code_strings_of_the_class():
    class Other(MapGrid):
        _MapGrid__mapcode = MapGrid._MapGrid__mapcode[::-1]
        _MapGrid__mapword = "WXYZ"
        _MapGrid__mapword5000 = "wxyz"
        _MapGrid__scalecode = "bcdefghijk"

    assert Other.map(116.2, 39.8) == {
        "new": "N50",
        "old": "N-50",
        "boundary": {"north": 40, "south": 36, "west": 114, "east": 120},
    }
    r = Other.map(116.2, 39.8, 5000)
    assert (r["new"], r["old"]) == ("N50h010071", "N-50-5-(36)-y")
    assert Other.map(116.2, 39.8, 500000)["old"] == "N-50-W"
    # a changed base class is seen by the next call
    saved = MapGrid._MapGrid__mapword
    try:
        MapGrid._MapGrid__mapword = "PQRS"
        assert MapGrid.map(116.2, 39.8, 50000)["old"] == "J-50-5-R"
    finally:
        MapGrid._MapGrid__mapword = saved
    assert MapGrid.map(116.2, 39.8, 50000)["old"] == "J-50-5-C"


def test_endless_redefinition():
    class Loop(MapGrid):
        @classmethod
        def map(cls, longitude, latitude, scale=1000000):
            return super().map(longitude, latitude, 500)

    with pytest.raises(RecursionError):
        Loop.map(116.2, 39.8, 500)


# A corner lookup that names a sheet the position is not in: the sheet's row
# and column run past 1 to n, and the numbers within the 1:1,000,000 sheet are
# (r - 1) * n + c as they stand (only the nested levels count by remainders).
class SouthOfCorner(MapGrid):
    @classmethod
    def _MapGrid__corner1000000(cls, code):
        return {"longitude": 114, "latitude": 40}


class LongQuarters(SouthOfCorner):
    _MapGrid__mapword = "ABCDEFGH"


@pytest.mark.parametrize(
    "cls, scale, new, old",
    [
        (SouthOfCorner, 250000, "J50C005002", "J-50-[18]"),
        (SouthOfCorner, 200000, "J-50-(39)", "J-50-(39)"),
        (SouthOfCorner, 100000, "J50D013005", "J-50-149"),
        (SouthOfCorner, 50000, "J50E026009", "J-50-149-C"),
        (LongQuarters, 500000, "J50B003001", "J-50-E"),
    ],
)
def test_numbers_of_a_redefined_corner(cls, scale, new, old):
    r = cls.map(116.2, 39.8, scale)
    assert (r["new"], r["old"]) == (new, old)


def test_quarter_letter_beyond_the_class_string():
    with pytest.raises(IndexError):
        SouthOfCorner.map(116.2, 39.8, 500000)


@pytest.mark.parametrize(
    "corner, outcome",
    [
        # a column floor far beyond the sheet is limited to the sheet like any other
        ({"longitude": 1e300, "latitude": 36}, ("J50D001001", "J-50-1", 1e300)),
        # the row (from the latitude) is worked out before the column
        ({"longitude": "x", "latitude": None}, "unsupported operand type(s) for -: 'float' and 'NoneType'"),
        ({"longitude": "x", "latitude": 36}, "unsupported operand type(s) for -: 'float' and 'str'"),
    ],
)
def test_corner_values_of_a_redefined_lookup(corner, outcome):
    class Odd(MapGrid):
        @classmethod
        def _MapGrid__corner1000000(cls, code):
            return corner

    if isinstance(outcome, str):
        with pytest.raises(TypeError) as e:
            Odd.map(116.2, 39.8, 100000)
        assert str(e.value) == outcome
    else:
        r = Odd.map(116.2, 39.8, 100000)
        assert (r["new"], r["old"], r["boundary"]["west"]) == outcome


# ---------------------------------------------------------------------------
# Positions on sheet lines: one call names one sheet (its old code, new code
# and bounds), and the sheets of one position at two scales nest.  Each scale
# rounded the position on its own, so a position a rounding step from an
# edge could fall north of it at one scale and south of it at another; the
# old code, built from the parents' rows, then named a neighbour.


class Faithful(MapGrid):
    """Every step through the class: the path a derived class takes."""

    @classmethod
    def map(cls, longitude, latitude, scale=1000000):
        return super().map(longitude, latitude, scale)


def one_sheet_nested(cls, lon, lat, scale):
    """Checks the sheet of (lon, lat) at `scale` and each coarser scale of
    its parent chain: the codes read back to the result's bounds, and each
    sheet lies within its parent's."""
    r = cls.map(lon, lat, scale)
    b = r["boundary"]
    assert MapGrid.parse(r["new"])["boundary"] == b, (lon, lat, scale, r)
    assert MapGrid.parse(r["old"])["boundary"] == b, (lon, lat, scale, r)
    while scale in PARENT:
        scale = PARENT[scale]
        p = cls.map(lon, lat, scale)["boundary"]
        # the child's edges are the parent's arithmetic to the last bit or inside it
        assert p["south"] - 1e-12 <= b["south"] and b["north"] <= p["north"] + 1e-12, (lon, lat, scale)
        assert p["west"] - 1e-12 <= b["west"] and b["east"] <= p["east"] + 1e-12, (lon, lat, scale)
        b = p
    return r


@pytest.mark.parametrize(
    "lon, lat, scale, new, old",
    [
        # gave the old code B-57-13-(57)-c-1, a sheet 0.02 degrees farther north
        (156.0, 7.333333333333333, 2000, "B57I097001", "B-57-25-(1)-a-1"),
        (97.43558507176539, -4.666666666666667, 2000, "SB47I097138", "SB-47-27-(7)-b-3"),
        (97.43558507176539, -4.666666666666667, 1000, "SB47J01930276", "SB-47-27-(7)-b-3-2"),
        (97.43558507176539, -4.666666666666667, 500, "SB47K03850552", "SB-47-27-(7)-b-3-2-2"),
        # 1:5,000 put this one a row north of its 1:2,000 sheet
        (0.0, -1.1666666666666667, 5000, "SA31H057001", "SA-31-37-(33)-a"),
        (0.0, -1.1666666666666667, 2000, "SA31I169001", "SA-31-37-(33)-a-1"),
    ],
)
@pytest.mark.parametrize("cls", [MapGrid, Faithful])
def test_rounding_steps_from_sheet_lines(cls, lon, lat, scale, new, old):
    r = one_sheet_nested(cls, lon, lat, scale)
    assert (r["new"], r["old"]) == (new, old)
    assert r["boundary"]["south"] <= lat <= r["boundary"]["north"]


@pytest.mark.parametrize("scale", SCALES[1:])
@pytest.mark.parametrize("hemisphere", [1, -1])
def test_positions_on_sheet_lines(scale, hemisphere):
    """Positions exactly on the edges and corners of sheets, taken from the
    sheets' own bounds, at every scale and in both hemispheres."""
    rnd = random.Random(scale * hemisphere)
    for _ in range(300):
        lon, lat = rnd.uniform(-180, 180), hemisphere * rnd.uniform(0, 88)
        b = MapGrid.map(lon, lat, scale)["boundary"]
        for x, y in ((b["west"], b["south"]), (b["west"], b["north"]), (lon, b["south"]), (b["east"], lat)):
            if -180 <= x <= 180 and -90 <= y <= 90:
                one_sheet_nested(MapGrid, x, y, scale)
    b = MapGrid.map(lon, lat, scale)["boundary"]
    assert one_sheet_nested(Faithful, b["west"], b["south"], scale) == MapGrid.map(b["west"], b["south"], scale)
