"""Projection.webMercator forward and inverse: bit-exactness with the formulas, the
edges, the refusals and the radius read through the class."""

import math
import random

import pytest

from . import projection_formulas as ref
from models.orbisk import Projection

wm = Projection.webMercator
R = 6378137.0


def raises_exactly(exc_type, message, call):
    with pytest.raises(exc_type) as e:
        call()
    assert type(e.value) is exc_type and str(e.value) == message


def test_bit_exact_with_the_formulas():
    rnd = random.Random(3857)
    for _ in range(3000):
        lon, lat = rnd.uniform(-180, 180), rnd.uniform(-89.9999, 90)
        xy = wm(longitude=lon, latitude=lat)
        assert xy == ref.wm_forward(lon, lat)
        assert wm(x=xy[0], y=xy[1]) == ref.wm_inverse(*xy)


def test_origin_maps_a_hair_south():
    x, y = wm(longitude=0.0, latitude=0.0)
    assert x == 0.0 and -1e-9 < y < 0
    assert wm(x=x, y=y) == (0.0, 0.0)


def test_edges():
    assert wm(longitude=180.0, latitude=0.0)[0] == math.pi * R
    assert wm(longitude=-180.0, latitude=0.0)[0] == -math.pi * R
    x, y = wm(longitude=0.0, latitude=90.0)
    assert 2.3e8 < y < 2.4e8
    assert wm(x=0.0, y=y)[1] == 90.0
    # The inverse reduces nothing.
    assert wm(x=2 * math.pi * R, y=0.0)[0] > 360.0
    assert wm(x=0.0, y=math.inf)[1] == 90.0
    assert wm(x=0.0, y=-1e300)[1] == -90.0


@pytest.mark.parametrize(
    "kwargs, exc_type, message",
    [
        ({"longitude": 0.0, "latitude": -90.0}, ValueError, "math domain error"),
        ({"x": 0.0, "y": 1e10}, OverflowError, "math range error"),
        ({}, Exception, "Invalid parameter."),
        ({"longitude": 1.0, "x": 1.0}, Exception, "Invalid parameter."),
        ({"latitude": 1.0, "y": 1.0}, Exception, "Invalid parameter."),
        (
            {"longitude": 200.0, "latitude": 100.0},
            Exception,
            "Invalid [longitude: 200.0] parameter. Should be between -180 and +180.",
        ),
        (
            {"longitude": math.nan, "latitude": 1.0},
            Exception,
            "Invalid [longitude: nan] parameter. Should be between -180 and +180.",
        ),
        (
            {"longitude": 1.0, "latitude": -math.inf},
            Exception,
            "Invalid [latitude: -inf] parameter. Should be between -90 and +90.",
        ),
    ],
)
def test_failures(kwargs, exc_type, message):
    raises_exactly(exc_type, message, lambda: wm(**kwargs))


def test_direction():
    assert wm(longitude=10.0, latitude=20.0, x=5.0, y=6.0) == wm(longitude=10.0, latitude=20.0)
    assert wm(longitude=10.0, x=5.0, y=6.0) == wm(x=5.0, y=6.0)


@pytest.mark.parametrize(
    "kwargs, name", [({"longitude": 116, "latitude": 1.0}, "longitude"), ({"x": 1.0, "y": 1}, "y")]
)
def test_interface_types(kwargs, name):
    with pytest.raises(TypeError, match=r"^Argument '%s' has incorrect type" % name):
        wm(**kwargs)


def test_radius_read_through_the_class():
    class Half(Projection):
        datum = {1984: Projection.CRS(R / 2, 0.0, "x", "x", "x")}

    x, y = Half.webMercator(longitude=10.0, latitude=20.0)
    assert (2 * x, 2 * y) == wm(longitude=10.0, latitude=20.0)
    # The radius is read before the direction is chosen.

    class Empty(Projection):
        datum = {}

    with pytest.raises(KeyError):
        Empty.webMercator()
