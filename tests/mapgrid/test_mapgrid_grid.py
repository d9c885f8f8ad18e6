"""MapGrid.grid: the graticule of a view, produced lazily."""

import math

import pytest
from hypothesis import given, settings, strategies as st

from models.orbisk import MapGrid


def lines(records, remarks):
    return [r["coordinates"] for r in records if r["remarks"] == remarks]


def summary(*args, **kw):
    [s] = list(MapGrid.grid(*args, summary=True, **kw))
    return s


def test_whole_world_zoom_0():
    records = list(MapGrid.grid(90, -90, -180, 180))
    meridians, parallels = lines(records, "longitude"), lines(records, "latitude")
    assert [m[0][0] for m in meridians] == [float(x) for x in range(-180, 181, 6)]
    assert all(m[0][1] == -90.0 and m[1][1] == 90.0 for m in meridians)
    assert [p[0][1] for p in parallels] == [float(y) for y in range(-88, 89, 4)]
    assert all(p[0][0] == -180.0 and p[1][0] == 180.0 for p in parallels)
    assert summary(90, -90, -180, 180) == {"count": [61, 47], "step": [6.0, 4.0], "scale": 1000000}


def test_whole_world_zoom_16():
    meridians = parallels = 0
    first = last = None
    for r in MapGrid.grid(90, -90, -180, 180, 16):
        if r["remarks"] == "longitude":
            meridians += 1
            first = first or r["coordinates"][0][0]
            last_meridian = r["coordinates"][0][0]
        else:
            parallels += 1
            last = r["coordinates"][0][1]
    assert (meridians, parallels) == (138241, 103680)
    assert (first, last_meridian, last) == (-180.0, 179.99999999980793, 89.99826388908735)
    assert summary(90, -90, -180, 180, zoom=16) == {
        "count": [138241, 103681],
        "step": [0.0026041666666666665, 0.001736111111111111],
        "scale": 500,
    }


def test_worked_views():
    records = list(MapGrid.grid(40.1, 39.9, 116.2, 116.6, 9))
    assert records == [
        {"remarks": "longitude", "type": "LineString", "coordinates": [[116.5, 39.9], [116.5, 40.1]], "scale": 100000},
        {"remarks": "latitude", "type": "LineString", "coordinates": [[116.2, 40.0], [116.6, 40.0]], "scale": 100000},
    ]
    assert summary(40.1, 39.9, 116.2, 116.6, 9) == {"count": [3, 2], "step": [0.5, 0.3333333333333333], "scale": 100000}

    records = list(MapGrid.grid(30.03, 30.0, 116.0, 116.05, 14))
    assert [m[0][0] for m in lines(records, "longitude")] == [
        116.0,
        116.01041666666667,
        116.02083333333334,
        116.03125000000001,
        116.04166666666669,
    ]
    assert all(m[0][1] == 30.0 and m[1][1] == 30.03 for m in lines(records, "longitude"))
    assert [p[0][1] for p in lines(records, "latitude")] == [
        30.0,
        30.006944444444443,
        30.013888888888886,
        30.02083333333333,
        30.02777777777777,
    ]
    assert all(p[0][0] == 116.0 and p[1][0] == 116.05 for p in lines(records, "latitude"))
    assert summary(30.03, 30.0, 116.0, 116.05, 14) == {
        "count": [5, 5],
        "step": [0.010416666666666666, 0.006944444444444444],
        "scale": 2000,
    }


def test_degenerate_views():
    assert [r["coordinates"] for r in MapGrid.grid(8, 8, 12, 12)] == [[[12.0, 8.0], [12.0, 8.0]]] * 2
    assert list(MapGrid.grid(10, 10, 20, 20)) == []
    assert summary(10, 10, 20, 20) == {"count": [2, 2], "step": [6.0, 4.0], "scale": 1000000}


def test_lines_on_the_view_edges():
    xs = [m[0][0] for m in lines(MapGrid.grid(40, 36, 114.0, 120.0), "longitude")]
    assert xs == [114.0, 120.0]


def test_edge_just_inside_the_grid():
    # a north edge one rounding step above a grid line is moved onto it
    assert summary(-89.99999999999999, -90, 0, 1, zoom=8)["count"][1] == 1


@pytest.mark.parametrize(
    "zoom, scale",
    [
        (16, 500),
        (17, 500),
        (1000, 500),
        (10**100, 500),
        (15, 1000),
        (14, 2000),
        (13, 5000),
        (12, 10000),
        (11, 25000),
        (10, 50000),
        (9, 100000),
        (8, 200000),
        (7, 250000),
        (6, 500000),
        (5, 1000000),
        (0, 1000000),
        (-3, 1000000),
        (-(10**100), 1000000),
    ],
)
def test_zoom_levels(zoom, scale):
    assert summary(40, 39, 116, 117, zoom)["scale"] == scale


def test_records():
    a, b = list(MapGrid.grid(40, 36, 114, 120)), list(MapGrid.grid(40, 36, 114, 120))
    assert a == b
    assert all(list(r) == ["remarks", "type", "coordinates", "scale"] for r in a)
    assert a[0] is not b[0] and a[0]["coordinates"] is not b[0]["coordinates"]
    assert all(type(v) is float for r in a for point in r["coordinates"] for v in point)
    # meridians first, west to east, then parallels, south to north
    assert [r["remarks"] for r in a] == ["longitude"] * 2 + ["latitude"] * 2


def test_lazy_checks():
    g = MapGrid.grid(39, 40, 116, 117)
    assert (g.__name__, g.__qualname__) == ("grid", "MapGrid.grid")
    with pytest.raises(Exception) as e:
        next(g)
    assert type(e.value) is Exception
    assert e.value.args == ("[north:39.0] should be greater than [south:40.0] in parameters.",)
    with pytest.raises(StopIteration):
        next(g)


@pytest.mark.parametrize(
    "args, message",
    [
        ((95, 0, 0, 1), "[95.0] should be between [-90 ～ +90] in [north] parameter."),
        ((math.nan, 0, 0, 1), "[nan] should be between [-90 ～ +90] in [north] parameter."),
        ((10, -90.5, 0, 1), "[-90.5] should be between [-90 ～ +90] in [south] parameter."),
        ((10, 20, 0, 1), "[north:10.0] should be greater than [south:20.0] in parameters."),
        ((10, 0, -181, 1), "[-181.0] should be between [-180 ～ +180] in [west] parameter."),
        ((10, 0, 0, math.inf), "[inf] should be between [-180 ～ +180] in [east] parameter."),
        ((10, 0, 2, 1), "[east:1.0] should be greater than [west:2.0] in parameters."),
        # the north edge is checked first
        ((95, 100, 200, -200), "[95.0] should be between [-90 ～ +90] in [north] parameter."),
    ],
)
def test_view_refusals(args, message):
    g = MapGrid.grid(*args)
    with pytest.raises(Exception) as e:
        next(g)
    assert e.value.args == (message,)


@pytest.mark.parametrize("zoom, got", [(True, "bool"), (9.0, "float"), (None, "NoneType")])
def test_zoom_type(zoom, got):
    with pytest.raises(TypeError, match=rf"^Argument 'zoom' has incorrect type \(expected int, got {got}\)$"):
        MapGrid.grid(40, 39, 116, 117, zoom)


def test_arguments():
    with pytest.raises(TypeError):
        MapGrid.grid("40", 39, 116, 117)
    with pytest.raises(OverflowError):
        MapGrid.grid(10**400, 39, 116, 117)
    with pytest.raises(TypeError):
        MapGrid.grid(40, 39, 116)
    assert list(MapGrid().grid(40, 36, 114, 120)) == list(MapGrid.grid(east=120, west=114, south=36, north=40))


@pytest.mark.parametrize("flag, is_summary", [(1, True), ("x", True), (0, False), ([], False), (None, False)])
def test_summary_truth(flag, is_summary):
    records = list(MapGrid.grid(40, 36, 114, 120, 0, flag))
    assert ("count" in records[0]) is is_summary
    assert len(records) == (1 if is_summary else 4)


def test_summary_truth_test_fails_on_first_request():
    class Odd:
        def __bool__(self):
            raise ZeroDivisionError("no truth")

    g = MapGrid.grid(40, 36, 114, 120, 0, Odd())
    with pytest.raises(ZeroDivisionError):
        next(g)
    assert list(g) == []
    # the view is checked before the truth test
    with pytest.raises(Exception, match=r"^\[north:"):
        next(MapGrid.grid(30, 36, 114, 120, 0, Odd()))


def test_generator_protocol():
    g = MapGrid.grid(40, 36, 114, 120)
    assert iter(g) is g
    first = g.send(None)
    assert first["coordinates"] == [[114.0, 36.0], [114.0, 40.0]]
    assert g.send("ignored")["coordinates"] == [[120.0, 36.0], [120.0, 40.0]]
    g.close()
    assert list(g) == []


def test_generator_in_a_reference_cycle_is_collected():
    import gc
    import weakref

    class Flag:
        def __bool__(self):
            return False

    flag = Flag()
    g = MapGrid.grid(40, 36, 114, 120, 0, flag)
    flag.generator = g  # the generator holds the flag, the flag holds the generator
    alive = weakref.ref(flag)
    del flag, g
    gc.collect()
    assert alive() is None


# ---------------------------------------------------------------------------
# The arithmetic agrees with the interpreter's own: ceil and floor without a
# sign of zero, float floor division, max and min, repeated addition.

STEPS = {0: (1000000, 6.0, 4.0), 9: (100000, 0.5, 4 / 12), 14: (2000, 6 / 576, 4 / 576), 16: (500, 6 / 2304, 4 / 2304)}


def python_grid(north, south, west, east, zoom, summary):
    scale, dlng, dlat = STEPS[zoom]
    n, s = math.ceil(north / dlat) * dlat, math.floor(south / dlat) * dlat
    w, e = math.floor(west / dlng) * dlng, math.ceil(east / dlng) * dlng
    if summary:
        yield {"count": [int((e - w) // dlng + 1), int((n - s) // dlat + 1)], "step": [dlng, dlat], "scale": scale}
        return
    lng = w
    while lng <= e:
        if west <= lng <= east:
            yield {
                "remarks": "longitude",
                "type": "LineString",
                "coordinates": [[lng, max(s, south)], [lng, min(n, north)]],
                "scale": scale,
            }
        lng += dlng
    lat = s
    while lat <= n:
        if south <= lat <= north:
            yield {
                "remarks": "latitude",
                "type": "LineString",
                "coordinates": [[max(w, west), lat], [min(e, east), lat]],
                "scale": scale,
            }
        lat += dlat


def signed(records):
    # equal as the interpreter prints them (-0.0 and 0.0 differ)
    return repr(records)


@settings(max_examples=300, deadline=None)
@given(
    st.floats(-90, 90),
    st.floats(0, 1.5),
    st.floats(-180, 180),
    st.floats(0, 1.5),
    st.sampled_from(sorted(STEPS)),
    st.booleans(),
)
def test_same_as_python(south, height, west, width, zoom, summary):
    north, east = min(90.0, south + height), min(180.0, west + width)
    if zoom == 0:
        north, east = min(90.0, south + height * 20), min(180.0, west + width * 30)
    got = list(MapGrid.grid(north, south, west, east, zoom, summary))
    assert signed(got) == signed(list(python_grid(north, south, west, east, zoom, summary)))


@pytest.mark.parametrize(
    "view", [(0.0, -0.0, -0.0, 0.0), (-0.0, -0.0, -0.0, -0.0), (-0.5, -1.0, -0.3, -0.1), (4.0, -4.0, -6.0, 6.0)]
)
def test_signed_zeros_as_python(view):
    for zoom in (0, 9):
        for flag in (False, True):
            assert signed(list(MapGrid.grid(*view, zoom, flag))) == signed(list(python_grid(*view, zoom, flag)))


# The truth test of `summary` runs inside the first request; closing or
# throwing into the generator from there is refused, as for any running
# generator, instead of ending it under the request.
@pytest.mark.parametrize("action", ["close", "throw"])
def test_generator_reached_from_its_own_truth_test(action):
    refused = []

    class Flag:
        def __bool__(self):
            try:
                self.g.close() if action == "close" else self.g.throw(KeyError("x"))
            except ValueError as e:
                refused.append(str(e))
            return True

    flag = Flag()
    flag.g = MapGrid.grid(40, 36, 114, 120, 16, flag)
    assert list(flag.g) == [{"count": [2305, 2305], "step": [6 / 2304, 4 / 2304], "scale": 500}]
    assert refused == ["generator already executing"]
