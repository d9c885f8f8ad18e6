"""An independent check against ephem, a high-accuracy ephemeris, on a seeded
set of places (|latitude| <= 60) and instants (1990-2050).  The formulas here
are low-precision ones, so the tolerances are those of their accuracy.

The moon's series has one periodic term each for longitude, latitude and
distance (no evection, no variation), and its position is geocentric (no
parallax) while ephem's is seen from the place: over 3000 random cases its
position lies up to 4.4 degrees and its distance up to 13,200 km from
ephem's.  Those two tolerances are set just above that (5 degrees,
15,000 km); they still catch a wrong term, sign or unit."""
import datetime
import math
import random

import ephem
import pytest

UTC = datetime.timezone.utc


def cases(seed, n):
    rnd = random.Random(seed)
    out = []
    for _ in range(n):
        t = datetime.datetime(1990, 1, 1) + datetime.timedelta(seconds=rnd.randrange(60 * 365 * 86400))
        out.append((rnd.uniform(-180, 180), rnd.uniform(-60, 60), t))
    return out


def observer(lon, lat, when, pressure=0.0):
    o = ephem.Observer()
    o.lon, o.lat = str(lon), str(lat)
    o.elevation = 0
    o.pressure = pressure
    o.date = ephem.Date(when)
    return o


def on_sky(az1, alt1, az2, alt2):
    """Angle between two directions given as azimuth and altitude, degrees."""
    a1, h1, a2, h2 = map(math.radians, (az1, alt1, az2, alt2))
    c = math.sin(h1) * math.sin(h2) + math.cos(h1) * math.cos(h2) * math.cos(a1 - a2)
    return math.degrees(math.acos(max(-1.0, min(1.0, c))))


def parse(text):
    return datetime.datetime.fromisoformat(text).replace(tzinfo=None)


def fields(t):
    return t.year, t.month, t.day, t.hour, t.minute, t.second


@pytest.mark.parametrize("lon, lat, when", cases(1, 150))
def test_sun(A, lon, lat, when):
    r = A.sun(lon, lat, 0.0, *fields(when))
    sun = ephem.Sun(observer(lon, lat, when))
    assert abs(r["Altitude"] - math.degrees(sun.alt)) < 0.5
    assert on_sky(r["Azimuth"], r["Altitude"], math.degrees(sun.az), math.degrees(sun.alt)) < 0.5

    # Sunrise and sunset of the same solar day: the sun's centre at -0.833
    # degrees, without refraction on either side.
    phase = r["Phase"]
    o = observer(lon, lat, when)
    o.horizon = "-0.833"
    noon = ephem.Date(parse(phase["noon"]))
    for key, find in (("sunrise", o.previous_rising), ("sunset", o.next_setting)):
        if phase[key] is None:
            continue
        try:
            t = find(ephem.Sun(), start=noon, use_center=True).datetime()
        except (ephem.AlwaysUpError, ephem.NeverUpError):
            continue
        assert abs((parse(phase[key]) - t).total_seconds()) < 4 * 60, key


@pytest.mark.parametrize("lon, lat, when", cases(2, 120))
def test_moon(A, lon, lat, when):
    r = A.moon(lon, lat, 0.0, *fields(when))
    o = observer(lon, lat, when, pressure=1010)
    moon = ephem.Moon(o)
    assert on_sky(r["Azimuth"], r["Altitude"], math.degrees(moon.az), math.degrees(moon.alt)) < 5
    assert abs(r["Distance"] - moon.earth_distance * ephem.meters_per_au / 1000) < 15000
    assert abs(r["Phase"]["fraction"] - moon.moon_phase) < 0.03

    # Rise and set: the centre's refracted geocentric altitude at +0.133
    # degrees is, seen from the place, about the horizontal parallax lower.
    parallax = math.degrees(math.asin(6378.137 / r["Distance"]))
    o = observer(lon, lat, when)
    o.horizon = str(-(0.35 + parallax))
    window = (when, when + datetime.timedelta(hours=24))
    margin = datetime.timedelta(minutes=30)
    for key, find in (("Rise", o.next_rising), ("Set", o.next_setting)):
        try:
            t = find(ephem.Moon(), use_center=True).datetime()
        except (ephem.AlwaysUpError, ephem.NeverUpError):
            t = None
        if t is None or not (window[0] + margin < t < window[1] - margin):
            continue  # none, or too near the ends of the search window to compare
        assert r["Phase"][key] is not None, key
        assert abs((parse(r["Phase"][key]) - t).total_seconds()) < 20 * 60, key
