"""Astronomy.geostationarySatellite: look angles of a geostationary satellite."""

import math
import random

import pytest

from .astro_helpers import PLACE

A_AXIS, B_AXIS = 6378137.0, 6356752.314245179
ORBIT = 6378137.0 + 35766922.0


def oracle(lon, lat, elev, sat):
    """The construction's geometry as plain vectors: the ground point E on the
    meridian ellipse at geocentric latitude `lat`, the observer raised along
    the ellipse normal, the satellite on the equatorial orbit; azimuth from
    the local north, elevation angle above the plane square to the normal."""
    f, l, s = math.radians(lat), math.radians(lon), math.radians(sat)
    r = 1 / math.sqrt((math.cos(f) / A_AXIS) ** 2 + (math.sin(f) / B_AXIS) ** 2)
    E = (r * math.cos(f) * math.cos(l), r * math.cos(f) * math.sin(l), r * math.sin(f))
    n = (E[0] / A_AXIS**2, E[1] / A_AXIS**2, E[2] / B_AXIS**2)
    k = math.sqrt(sum(c * c for c in n))
    n = tuple(c / k for c in n)
    P = tuple(e + elev * c for e, c in zip(E, n))
    v = tuple(a - b for a, b in zip((ORBIT * math.cos(s), ORBIT * math.sin(s), 0.0), P))
    east = (-math.sin(l), math.cos(l), 0.0)
    north = (n[1] * east[2] - n[2] * east[1], n[2] * east[0] - n[0] * east[2], n[0] * east[1] - n[1] * east[0])

    def dot(a, b):
        return sum(x * y for x, y in zip(a, b))

    e, u, h = dot(v, east), dot(v, n), dot(v, north)
    return (
        math.degrees(math.atan2(e, h)) % 360,
        math.degrees(math.atan2(u, math.hypot(e, h))),
        math.sqrt(dot(v, v)) / 1000,
    )


def look(A, *args):
    r = A.geostationarySatellite(*args)
    return r["Azimuth"], r["Altitude"], r["Distance"]


def test_worked_example(A):
    r = A.geostationarySatellite(*PLACE, 2222, 140.0)
    assert r == {
        "Body": "Geostationary Satellite",
        "Location": {"Longitude": PLACE[0], "Latitude": PLACE[1], "Elevation": 2222.0},
        "Satellite Longitude": 140.0,
        "Azimuth": 127.2003766284867,
        "Altitude": 31.575385865111475,
        "Distance": 38447.30012331335,
    }
    assert list(r) == ["Body", "Location", "Satellite Longitude", "Azimuth", "Altitude", "Distance"]


@pytest.mark.parametrize(
    "args, expected",
    [
        (PLACE, (127.2003766284867, 31.578206863267155, 38448.46365346188)),
        ((116.4, 39.9), (145.8238057514179, 37.65432018176269, 37938.81452272337)),
        ((120.0, 30.0), (144.0592013852081, 48.611292580919965, 37144.00826629532)),
        ((160.0, 30.0), (215.9407986147919, 48.611292580919965, 37144.00826629532)),
        ((140.0, 1.0), (180.0, 88.81495155548502, 35768.07317653481)),
        ((140.0, 30.0), (180.0, 54.860992593282575, 36764.420624735605)),
        ((140.0, 45.0), (180.0, 37.98681587536773, 37910.92783500046)),
        ((120.0, 90.0), (90.0, -8.57728634799742, 42621.75850546458)),
        ((140.0, 90.0), (180.0, -8.57728634799742, 42621.75850546458)),
        ((160.0, 90.0), (270.0, -8.57728634799742, 42621.75850546458)),
        # On the equator: altitude and range as constructed; the satellite is
        # due east or west (overhead on the same meridian, reported as 180).
        ((140.0, 0.0), (180.0, 90.0, 35766.922)),
        ((120.0, 0.0), (90.0, 66.54685582938941, 36217.32728845981)),
        ((160.0, 0.0), (270.0, 66.54685582938941, 36217.32728845981)),
        # Across the 180 degree meridian the satellite is on the side of the
        # shorter arc.
        ((170.0, 45.0, 0.0, -170.0), (152.8239285201496, 34.316369064901224, 38211.59243884055)),
        ((-170.0, 45.0, 0.0, 170.0), (207.1760714798504, 34.316369064901224, 38211.59243884055)),
    ],
)
def test_look_angles(A, args, expected):
    assert look(A, *args) == expected


def test_far_side_of_the_equator(A):
    assert look(A, -40.0, 0.0)[1:] == (-90.0, 48523.196)


def test_elevation_moves_neither_the_azimuth(A):
    for elevation in (-10000, 0, 2222, 10000):
        assert look(A, *PLACE, elevation)[0] == 127.2003766284867


def test_south_of_the_equator_mirrors_the_north(A):
    rnd = random.Random(11)
    for _ in range(500):
        lon, sat, elev = rnd.uniform(-180, 180), rnd.uniform(-180, 180), rnd.uniform(-10000, 10000)
        lat = rnd.uniform(0.001, 90)
        az_n, alt_n, dist_n = look(A, lon, lat, elev, sat)
        az_s, alt_s, dist_s = look(A, lon, -lat, elev, sat)
        assert (alt_s, dist_s) == (alt_n, dist_n)
        assert math.isclose((az_s + az_n) % 360, 180, abs_tol=1e-9)
    az, alt, dist = look(A, PLACE[0], -PLACE[1], 2222, 140.0)
    assert (alt, dist) == (31.575385865111475, 38447.30012331335)
    assert math.isclose(az, 180 - 127.2003766284867, abs_tol=1e-12)


def test_agrees_with_the_vector_model_everywhere(A):
    rnd = random.Random(20240722)
    for _ in range(30000):
        lat = rnd.choice(
            [rnd.uniform(-90, 90), rnd.uniform(-0.01, 0.01), rnd.choice([-1, 1]) * 10 ** rnd.uniform(-15, -2)]
        )
        lon, sat = rnd.uniform(-180, 180), rnd.choice([rnd.uniform(-180, 180), 140.0])
        elev = rnd.uniform(-10000, 10000)
        if abs(lat) == 90:
            continue
        az, alt, dist = look(A, lon, lat, elev, sat)
        o_az, o_alt, o_dist = oracle(lon, lat, elev, sat)
        # The azimuth as an angle on the sky: near the zenith or the nadir it
        # says nothing.
        d_az = abs((az - o_az + 180) % 360 - 180) * math.cos(math.radians(o_alt))
        assert d_az < 1e-3, (lon, lat, elev, sat, az, o_az)
        assert abs(alt - o_alt) < 1e-8, (lon, lat, elev, sat)
        assert abs(dist - o_dist) < 1e-6, (lon, lat, elev, sat)


@pytest.mark.parametrize("lat", [1e-12, 1e-9, 3e-7, 1e-6, 5e-4, 2e-3, -1e-9, -1e-6])
@pytest.mark.parametrize("lon, sat", [(140.0, 140.0), (140.0, 140.000001), (-40.0, 140.0), (0.0, 0.0), (0.0, 90.0)])
def test_near_the_equator(A, lat, lon, sat):
    # The construction's arc cosines stay inside their range and its
    # cancellations do not take over: the answer is the geometry's.
    az, alt, dist = look(A, lon, lat, 0.0, sat)
    o_az, o_alt, o_dist = oracle(lon, lat, 0.0, sat)
    assert abs(alt - o_alt) < 1e-8 and abs(dist - o_dist) < 1e-6


def test_satellite_longitude_range(A):
    for sat in (-180, 180):
        A.geostationarySatellite(0, 0, 0, sat)
    for sat, shown in ((180.5, "180.5"), (-200, "-200.0"), (float("nan"), "nan")):
        with pytest.raises(Exception) as e:
            A.geostationarySatellite(0, 0, 0, sat)
        assert str(e.value) == f"[{shown}] should be between [-180 ～ +180] in [satelliteLongitude] parameter."
    with pytest.raises(Exception, match=r"^\[200.0\] should be between \[-180 ～ \+180\] in \[longitude\]"):
        A.geostationarySatellite(200, 0, 0, 200)


def test_defaults_and_conversion(A):
    assert A.geostationarySatellite.__defaults__ == (0.0, 140.0)
    r = A.geostationarySatellite(120, 30, 0, 140)
    assert r["Satellite Longitude"] == 140.0 and type(r["Satellite Longitude"]) is float
    with pytest.raises(TypeError):
        A.geostationarySatellite(120, 30, None)
