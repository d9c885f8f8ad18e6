"""An independent check against ephem, a high-accuracy ephemeris, on a seeded
set of places (|latitude| <= 60) and instants (1990-2050).  The formulas here
are low-precision ones, so the tolerances are those of their accuracy.

The moon's place is geocentric (no parallax), so it is set against ephem's
geocentric place and distance, from a Moon computed for the date alone.  (A
Moon computed for an observer gives the distance from the place, up to an
Earth radius shorter, and a direction shifted by the parallax, up to a
degree.)  The series has one periodic term each for longitude, latitude and
distance (no evection, no variation): over 20,000 random cases from 1990 to
2050 its place lies up to 2.6 degrees and its distance up to 7,650 km from
ephem's, inside 3 degrees and 8,000 km.  The direction is compared on the sky
after turning ephem's place into the observer's horizon with the operations'
own Earth-rotation angle (280.16 + 360.9856235 d degrees, which lags the true
sidereal angle by 0.2 degrees in 1990 to 0.75 in 2050; the sun's comparison
covers that angle) and the operation's own refraction, so that what is
measured is the lunar series itself."""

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


def observer(lon, lat, when):
    o = ephem.Observer()
    o.lon, o.lat = str(lon), str(lat)
    o.elevation = 0
    o.pressure = 0  # no refraction: the sun's altitude is the geometric one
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


def refraction(h):
    """The refraction the moon operation adds to a geometric altitude (radians)."""
    h = max(h, 0.0)
    return 0.0002967 / math.tan(h + 0.00312536 / (h + 0.08901179))


def geocentric_sky(lon, lat, when, ra, dec):
    """Azimuth and refracted altitude (degrees) of a geocentric place (ra,
    dec in radians) at the place and instant, on the operations' Earth-rotation
    angle."""
    d = (when - datetime.datetime(2000, 1, 1, 12)).total_seconds() / 86400
    H = math.radians(280.16 + 360.9856235 * d) + math.radians(lon) - ra
    phi = math.radians(lat)
    alt = math.asin(math.sin(phi) * math.sin(dec) + math.cos(phi) * math.cos(dec) * math.cos(H))
    az = math.atan2(math.sin(H), math.cos(H) * math.sin(phi) - math.tan(dec) * math.cos(phi))
    return math.degrees(az) + 180, math.degrees(alt + refraction(alt))


@pytest.mark.parametrize("lon, lat, when", cases(2, 120))
def test_moon(A, lon, lat, when):
    r = A.moon(lon, lat, 0.0, *fields(when))
    geo = ephem.Moon(ephem.Date(when))  # geocentric: computed for the date alone
    assert abs(r["Distance"] - geo.earth_distance * ephem.meters_per_au / 1000) < 8000
    az, alt = geocentric_sky(lon, lat, when, float(geo.g_ra), float(geo.g_dec))
    assert on_sky(r["Azimuth"], r["Altitude"], az, alt) < 3
    assert abs(r["Phase"]["fraction"] - geo.moon_phase) < 0.03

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
