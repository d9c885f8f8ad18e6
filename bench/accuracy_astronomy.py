"""Accuracy of Astronomy.sun and Astronomy.moon against ephem (the XEphem
astronomy library, whose positions are apparent ones of the date: precession,
nutation and aberration included), on seeded random places and instants from
1950 to 2100, compared as each quantity is defined:

- sun altitude: the centre's altitude without refraction (ephem with the
  air pressure set to 0), degrees; and the sun's direction: the angle
  between the directions (azimuth and altitude) that the two give, degrees;
- noon: the sun's transit nearest to orbisk's `noon`;
- sunrise and sunset: the moment the sun's centre passes through -0.833
  degrees of altitude without refraction (ephem: pressure 0, horizon
  -0:50, the centre), nearest to orbisk's event, below 60 degrees of
  latitude (where the sun rises and sets every day);
- moon altitude: the altitude with refraction as seen from the place
  (ephem's defaults: 1010 hPa, 15 degrees C), degrees; orbisk's altitude is
  the geocentric one with refraction, so the moon's parallax (up to about
  one degree) is part of the difference;
- moon distance: from the centre of the Earth, kilometres;
- moonrise and moonset: the moment the upper limb touches the horizon with
  refraction (ephem's defaults), nearest to orbisk's `Rise` and `Set`,
  below 60 degrees of latitude; orbisk searches the 24 hours after the
  instant and names an event only when it finds one there.

Each row gives the median of orbisk - ephem (its sign tells which way
orbisk leans), the 99th percentile and the largest of its size.  The sample
is seeded, so the output is the same on every run.  The table in docs/accuracy.md
comes from this script:

    .venv/bin/python bench/accuracy_astronomy.py

A seed given on the command line draws another sample of the same size (the
default is 1950), to see how far the largest sizes, each one case of its
sample, move from sample to sample:

    .venv/bin/python bench/accuracy_astronomy.py 1
"""

import datetime
import math
import random
import statistics
import sys
import textwrap

import ephem

from models.orbisk import Astronomy

SAMPLE = 1500
START = datetime.datetime(1950, 1, 1)
SPAN = (datetime.datetime(2100, 1, 1) - START).total_seconds()
KM_PER_AU = ephem.meters_per_au / 1000.0


def instants(rnd, n):
    out = []
    for _ in range(n):
        t = START + datetime.timedelta(seconds=rnd.randrange(int(SPAN)))
        out.append((rnd.uniform(-179.99, 179.99), rnd.uniform(-89.0, 89.0), t))
    return out


def stamp(text):
    """ephem's date of an orbisk time stamp (UTC text)."""
    return ephem.Date(datetime.datetime.fromisoformat(text).replace(tzinfo=None))


def observer(lon, lat, when, pressure=1010.0):
    place = ephem.Observer()
    place.lon, place.lat, place.elevation = str(lon), str(lat), 0.0
    place.pressure = pressure
    place.date = when
    return place


def nearest(step, place, when, **options):
    """The sun's event of `step` (next_rising, next_setting or next_transit)
    nearest to the ephem date `when`: the first one after half a day before
    it."""
    place.date = when - 0.5
    return step(place, ephem.Sun(), **options)


def summary(label, unit, values, digits):
    sizes = sorted(abs(v) for v in values)
    p99 = sizes[min(len(sizes) - 1, int(0.99 * len(sizes)))]
    return (label, unit, len(values), statistics.median(values), p99, sizes[-1], digits)


def separation(alt1, az1, alt2, az2):
    """The angle in degrees between two directions given in degrees."""
    alt1, az1, alt2, az2 = map(math.radians, (alt1, az1, alt2, az2))
    cosine = math.sin(alt1) * math.sin(alt2) + math.cos(alt1) * math.cos(alt2) * math.cos(az1 - az2)
    return math.degrees(math.acos(max(-1.0, min(1.0, cosine))))


def sun_rows(rnd):
    altitude, direction, noon, rise, sets = [], [], [], [], []
    decades = {1950: [], 2020: [], 2090: []}
    for lon, lat, t in instants(rnd, SAMPLE):
        got = Astronomy.sun(lon, lat, 0.0, t.year, t.month, t.day, t.hour, t.minute, t.second)
        place = observer(lon, lat, t, pressure=0.0)
        sun = ephem.Sun(place)
        altitude.append(got["Altitude"] - sun.alt / ephem.degree)
        direction.append(separation(got["Altitude"], got["Azimuth"], sun.alt / ephem.degree, sun.az / ephem.degree))
        decades.get(t.year // 10 * 10, []).append(direction[-1])
        when = stamp(got["Phase"]["noon"])
        noon.append((when - nearest(ephem.Observer.next_transit, place, when)) * 86400)
        if abs(lat) < 60:
            place.horizon = "-0:50"
            for key, step, out in (
                ("sunrise", ephem.Observer.next_rising, rise),
                ("sunset", ephem.Observer.next_setting, sets),
            ):
                when = stamp(got["Phase"][key])
                out.append((when - nearest(step, place, when, use_center=True)) * 86400)
    rows = [
        summary("Sun altitude", "degree", altitude, 2),
        summary("Sun direction (angle between the two)", "degree", direction, 2),
        summary("Sun's noon (transit)", "s", noon, 0),
        summary("Sunrise, below 60° of latitude", "s", rise, 0),
        summary("Sunset, below 60° of latitude", "s", sets, 0),
    ]
    return rows, {decade: statistics.fmean(v) for decade, v in decades.items()}


def moon_rows(rnd):
    altitude, distance, rise, sets = [], [], [], []
    only_one = total = 0
    margin = 0.0  # the largest distance of such an event from the window's ends, in hours
    for lon, lat, t in instants(rnd, SAMPLE):
        got = Astronomy.moon(lon, lat, 0.0, t.year, t.month, t.day, t.hour, t.minute, t.second)
        place = observer(lon, lat, t)
        moon = ephem.Moon(place)
        altitude.append(got["Altitude"] - moon.alt / ephem.degree)
        distance.append(got["Distance"] - moon.earth_distance * KM_PER_AU)
        if abs(lat) >= 60:
            continue
        for key, step, out in (("Rise", ephem.Observer.next_rising, rise), ("Set", ephem.Observer.next_setting, sets)):
            place.date = t
            try:
                following = step(place, ephem.Moon())
            except (ephem.AlwaysUpError, ephem.NeverUpError):
                following = None
            in_window = following is not None and following - ephem.Date(t) <= 1.0
            total += 1
            when = None if got["Phase"][key] is None else stamp(got["Phase"][key])
            if (when is None) == in_window:
                only_one += 1
                hours = ((following if when is None else when) - ephem.Date(t)) * 24
                margin = max(margin, min(abs(hours), abs(hours - 24)))
            if when is None:
                continue
            place.date = when - 0.5
            out.append((when - step(place, ephem.Moon())) * 86400 / 60)
    rows = [
        summary("Moon altitude", "degree", altitude, 2),
        summary("Moon distance", "km", distance, 0),
        summary("Moonrise, below 60° of latitude", "min", rise, 1),
        summary("Moonset, below 60° of latitude", "min", sets, 1),
    ]
    return rows, (only_one, total, margin)


def main(seed=1950):
    rnd = random.Random(seed)
    sun, decades = sun_rows(rnd)
    moon, (only_one, total, margin) = moon_rows(rnd)
    drift = (decades[1950] + decades[2090] - 2 * decades[2020]) / 140
    print("| Quantity (orbisk - ephem) | unit | cases | median | 99th percentile of the size | largest size |")
    print("|---|---|---|---|---|---|")
    for label, unit, n, median, p99, worst, digits in sun + moon:
        print(f"| {label} | {unit} | {n} | {median:+.{digits}f} | {p99:.{digits}f} | {worst:.{digits}f} |")
    print()
    print(
        textwrap.fill(
            f"The sun's direction is off by {decades[1950]:.2f}° on average in the 1950s, {decades[2020]:.2f}° in"
            f" the 2020s and {decades[2090]:.2f}° in the 2090s: the error grows by about {drift:.3f}° a year away from"
            f" the 2020s. Of {total} moonrises and moonsets that orbisk or"
            f" ephem finds within the 24 hours after the instant (below 60° of latitude), {only_one} are found by"
            f" only one of the two, each within {math.ceil(margin * 60)} minutes of the window's start or end.",
            width=105,
        )
    )


if __name__ == "__main__":
    main(*map(int, sys.argv[1:2]))
