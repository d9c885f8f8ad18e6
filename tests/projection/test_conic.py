"""Albers equal-area and Lambert conformal conic: same interface, two cones."""

import math
import random

import pytest

from . import projection_formulas as ref
from models.orbisk import Projection

OPS = {"albers": (Projection.albers, ref.albers), "lambert": (Projection.lambert, ref.lambert)}
BOTH = pytest.mark.parametrize("name", ["albers", "lambert"])


def raises_exactly(exc_type, message, call):
    with pytest.raises(exc_type) as e:
        call()
    assert type(e.value) is exc_type and str(e.value) == message


def outcome(call):
    try:
        return call()
    except Exception as e:  # the interpreter's errors must match too
        return type(e), str(e)


def same(a, b):
    if isinstance(a, tuple) and len(a) == 2 and isinstance(a[0], float):
        return all(u == v or (u != u and v != v) for u, v in zip(a, b))
    return a == b


@BOTH
def test_bit_exact_with_the_formulas(name):
    op, formula = OPS[name]
    rnd = random.Random(name)
    for _ in range(1500):
        p = dict(
            cm=rnd.uniform(-180, 180),
            lat0=rnd.uniform(-90, 90),
            p1=rnd.uniform(-90, 90),
            p2=rnd.uniform(-90, 90),
            crs=rnd.choice([1954, 1980, 1984, 2000]),
        )
        kw = dict(centralMeridian=p["cm"], originLatitude=p["lat0"], parallel1=p["p1"], parallel2=p["p2"], crs=p["crs"])
        lon, lat = rnd.uniform(-180, 180), rnd.uniform(-90, 90)
        fwd = outcome(lambda: op(longitude=lon, latitude=lat, **kw))
        assert same(fwd, outcome(lambda: formula(lon=lon, lat=lat, **p)))
        if isinstance(fwd[0], float):
            back = outcome(lambda: op(x=fwd[0], y=fwd[1], **kw))
            assert same(back, outcome(lambda: formula(x=fwd[0], y=fwd[1], **p)))


@BOTH
def test_round_trip_with_the_defaults(name):
    op, _ = OPS[name]
    rnd = random.Random(1)
    for _ in range(500):
        # Within 115 degrees of the central meridian the cone angle stays
        # below 90 degrees, where the Lambert inverse is unique.
        lon, lat = rnd.uniform(-10, 180), rnd.uniform(-60, 85)
        x, y = op(longitude=lon, latitude=lat, centralMeridian=105.0, parallel1=25.0, parallel2=47.0)
        back = op(x=x, y=y, centralMeridian=105.0, parallel1=25.0, parallel2=47.0)
        assert abs(back[0] - lon) < 1e-9 and abs(back[1] - lat) < 1e-9


@BOTH
def test_southern_cones(name):
    op, _ = OPS[name]
    kw = dict(parallel1=-20.0, parallel2=-50.0)
    for lon, lat in [(10.0, -30.0), (-60.0, -5.0), (120.0, -75.0)]:
        x, y = op(longitude=lon, latitude=lat, **kw)
        back = op(x=x, y=y, **kw)
        assert abs(back[0] - lon) < 1e-9 and abs(back[1] - lat) < 1e-9


@BOTH
def test_origin_maps_to_zero(name):
    op, _ = OPS[name]
    assert op(longitude=0.0, latitude=0.0) == (0.0, 0.0)
    assert op(longitude=105.0, latitude=30.0, centralMeridian=105, originLatitude=30) == (0.0, 0.0)


@BOTH
@pytest.mark.parametrize(
    "kwargs, message",
    [
        ({"crs": 0}, "Invalid [crs] parameter."),
        ({"crs": 4326, "centralMeridian": 200}, "Invalid [crs] parameter."),
        ({"crs": 1, "centralMeridian": 200}, "Invalid [crs] parameter."),
        ({"centralMeridian": 200}, "Invalid [centralMeridian: 200.0] parameter. Should be between -180 and +180."),
        (
            {"centralMeridian": 200, "originLatitude": 100},
            "Invalid [centralMeridian: 200.0] parameter. Should be between -180 and +180.",
        ),
        ({"originLatitude": math.nan}, "Invalid [originLatitude: nan] parameter. Should be between -90 and +90."),
        (
            {"parallel1": -90.5, "parallel2": 100},
            "Invalid [parallel1: -90.5] parameter. Should be between -90 and +90.",
        ),
        ({"parallel2": math.inf}, "Invalid [parallel2: inf] parameter. Should be between -90 and +90."),
        ({}, "Invalid parameter."),
        ({"longitude": 1.0, "x": 1.0}, "Invalid parameter."),
        (
            {"longitude": 200.0, "latitude": 100.0},
            "Invalid [longitude: 200.0] parameter. Should be between -180 and +180.",
        ),
        ({"longitude": 1.0, "latitude": -90.5}, "Invalid [latitude: -90.5] parameter. Should be between -90 and +90."),
    ],
)
def test_failures(name, kwargs, message):
    raises_exactly(Exception, message, lambda: OPS[name][0](**kwargs))


@BOTH
@pytest.mark.parametrize(
    "kwargs, name_",
    [
        ({"longitude": 100, "latitude": 1.0}, "longitude"),
        ({"crs": "wgs84"}, "crs"),
        ({"crs": True}, "crs"),
        ({"x": 1.0, "y": 2}, "y"),
    ],
)
def test_interface_types(name, kwargs, name_):
    with pytest.raises(TypeError, match=r"^Argument '%s' has incorrect type" % name_):
        OPS[name][0](**kwargs)


@BOTH
def test_real_parameters_are_converted_first(name):
    with pytest.raises(TypeError, match="must be real number, not str"):
        OPS[name][0](longitude=100, parallel1="20")
    # Integers are accepted for the projection parameters.
    assert OPS[name][0](longitude=110.0, latitude=30.0, centralMeridian=105) == OPS[name][0](
        longitude=110.0, latitude=30.0, centralMeridian=105.0
    )


@BOTH
def test_longitude_difference_is_not_reduced(name):
    op, formula = OPS[name]
    x, y = op(longitude=-170.0, latitude=30.0, centralMeridian=170.0)
    assert (x, y) == formula(lon=-170.0, lat=30.0, cm=170.0)
    # 340 degrees west rather than 20 degrees east.
    near = op(longitude=10.0, latitude=30.0, centralMeridian=-10.0)
    assert abs(x - near[0]) > 1.0


@BOTH
def test_spheroids_and_registry(name):
    op, _ = OPS[name]
    results = {crs: op(longitude=110.0, latitude=30.0, crs=crs) for crs in (1954, 1980, 1984, 2000)}
    assert len(set(results.values())) == (4 if name == "lambert" else 3)

    class Own(Projection):
        datum = {2000: Projection.CRS(2 * 6378137.0, Projection.datum[2000].f, "x", "x", "x")}

    x, y = getattr(Own, name)(longitude=110.0, latitude=30.0)
    x0, y0 = op(longitude=110.0, latitude=30.0)
    assert abs(x - 2 * x0) < 1e-6 and abs(y - 2 * y0) < 1e-6
    raises_exactly(Exception, "Invalid [crs] parameter.", lambda: getattr(Own, name)(crs=1984))


def test_albers_scales_with_the_radius():
    x, y = Projection.albers(longitude=110.0, latitude=30.0, crs=1954)
    x0, y0 = Projection.albers(longitude=110.0, latitude=30.0, crs=2000)
    assert abs(x / x0 - 6378245 / 6378137) < 1e-14 and abs(y / y0 - 6378245 / 6378137) < 1e-14


def test_albers_defaults_example():
    x, y = Projection.albers(longitude=10.0, latitude=30.0)
    assert 9.3e5 < x < 9.5e5 and 3.2e6 < y < 3.4e6
    back = Projection.albers(x=x, y=y)
    assert abs(back[0] - 10.0) < 1e-12 and abs(back[1] - 30.0) < 1e-12


@pytest.mark.parametrize(
    "kwargs, exc_type, message",
    [
        # Symmetric parallels: n = 0, even without coordinates.
        ({"parallel1": 10.0, "parallel2": -10.0}, ZeroDivisionError, "float division by zero"),
        ({"parallel1": 0.0, "parallel2": 0.0}, ZeroDivisionError, "float division by zero"),
        # The far pole of the cone does not invert.
        ({"x": 0.0, "y": Projection.albers(longitude=0.0, latitude=-90.0)[1]}, ValueError, "math domain error"),
        ({"x": 1e8, "y": 1e8}, ValueError, "math domain error"),
    ],
)
def test_albers_interpreter_errors(kwargs, exc_type, message):
    raises_exactly(exc_type, message, lambda: Projection.albers(**kwargs))


def test_albers_tangent_cone():
    x, y = Projection.albers(longitude=10.0, latitude=30.0, parallel1=40.0, parallel2=40.0)
    assert (x, y) == ref.albers(lon=10.0, lat=30.0, p1=40.0, p2=40.0)


def lambert_apex():
    # y of the apex is the radius of the origin parallel.
    return ref.lambert(lon=0.0, lat=90.0)[1]


@pytest.mark.parametrize(
    "kwargs, exc_type, message",
    [
        ({"parallel1": 30.0, "parallel2": 30.0}, ZeroDivisionError, "float division by zero"),
        ({"parallel1": 20.0, "parallel2": -20.0}, ZeroDivisionError, "float division by zero"),
        ({"parallel1": 90.0}, ValueError, "math domain error"),
        ({"parallel2": 90.0}, ZeroDivisionError, "float division by zero"),
        ({"parallel1": -20.0, "parallel2": -50.0, "originLatitude": 90.0}, ValueError, "math domain error"),
        ({"parallel1": -20.0, "parallel2": -50.0, "longitude": 0.0, "latitude": 90.0}, ValueError, "math domain error"),
        ({"x": 5.0, "y": lambert_apex()}, ZeroDivisionError, "float division by zero"),
        ({"x": 0.0, "y": lambert_apex()}, ZeroDivisionError, "float division by zero"),
    ],
)
def test_lambert_interpreter_errors(kwargs, exc_type, message):
    raises_exactly(exc_type, message, lambda: Projection.lambert(**kwargs))


def test_lambert_poles():
    x, y = Projection.lambert(longitude=30.0, latitude=90.0)
    assert x == 0.0 and y == lambert_apex()
    assert Projection.lambert(longitude=0.0, latitude=90.0, originLatitude=90.0) == (0.0, 0.0)
    x, y = Projection.lambert(longitude=30.0, latitude=-90.0)
    assert math.isfinite(x) and math.isfinite(y) and abs(y) > 1e8
    x, y = Projection.lambert(longitude=30.0, latitude=-90.0, parallel1=-20.0, parallel2=-50.0)
    assert math.isfinite(x) and math.isfinite(y)
    assert all(map(math.isfinite, Projection.lambert(longitude=30.0, latitude=10.0, parallel1=-90.0)))


def test_lambert_nan_inverse():
    lon, lat = Projection.lambert(x=math.nan, y=1.0)
    assert math.isnan(lon) and math.isnan(lat)


def test_lambert_beyond_half_turn_comes_back_elsewhere():
    x, y = Projection.lambert(longitude=179.0, latitude=30.0, centralMeridian=-179.0)
    lon, _ = Projection.lambert(x=x, y=y, centralMeridian=-179.0)
    assert abs(lon - 179.0) > 1.0
