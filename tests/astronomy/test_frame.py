"""The observer and instant frame shared by sun and moon (and the observer
checks of the satellite operation)."""

import datetime
import json
import math
import os
import subprocess
import sys
import textwrap

import pytest

from models import orbisk

from .astro_helpers import PLACE

NAN = float("nan")


def refused(call, message):
    with pytest.raises(Exception) as e:
        call()
    assert type(e.value) is Exception
    assert str(e.value) == message


# --- Observer checks --------------------------------------------------------


@pytest.mark.parametrize("op", ["sun", "moon", "geostationarySatellite"])
@pytest.mark.parametrize("place", [(-180, 0, 0), (180, 0, 0), (0, -90, 0), (0, 90, 0), (0, 0, -10000), (0, 0, 10000)])
def test_bounds_are_inclusive(A, op, place):
    # The poles are fine for the checks (the sun's events there are None).
    getattr(A, op)(*place)


LON = "[{}] should be between [-180 ～ +180] in [longitude] parameter."
LAT = "[{}] should be between [-90 ～ +90] in [latitude] parameter."
ELE = "[{}] should be between [-10000 ～ +10000] in [elevation] parameter."


@pytest.mark.parametrize("op", ["sun", "moon", "geostationarySatellite"])
@pytest.mark.parametrize(
    "place, message",
    [
        ((180.5, 0), LON.format("180.5")),
        ((200, 0), LON.format("200.0")),
        ((-180.0001, 0), LON.format("-180.0001")),
        ((float("inf"), 0), LON.format("inf")),
        ((NAN, 0), LON.format("nan")),
        ((0, 90.5), LAT.format("90.5")),
        ((0, -91), LAT.format("-91.0")),
        ((0, NAN), LAT.format("nan")),
        ((200, NAN), LON.format("200.0")),  # longitude first
    ],
)
def test_observer_refused(A, op, place, message):
    refused(lambda: getattr(A, op)(*place), message)


@pytest.mark.parametrize("op", ["sun", "geostationarySatellite"])
@pytest.mark.parametrize("elevation, shown", [(10000.5, "10000.5"), (-10001, "-10001.0"), (NAN, "nan")])
def test_elevation_refused(A, op, elevation, shown):
    refused(lambda: getattr(A, op)(0, 0, elevation), ELE.format(shown))


@pytest.mark.parametrize("elevation", [-20000.0, 1e9, float("inf")])
def test_moon_takes_any_elevation(A, elevation):
    at = (2024, 7, 22, 14, 0, 0)
    r = A.moon(*PLACE, elevation, *at)
    assert r["Location"]["Elevation"] == elevation
    ref = A.moon(*PLACE, 0.0, *at)
    for key in ("Azimuth", "Altitude", "Distance"):
        assert r[key] == ref[key]
    assert r["Phase"] == ref["Phase"]


def test_moon_echoes_a_nan_elevation(A):
    r = A.moon(*PLACE, NAN, 2024, 7, 22, 14, 0, 0)
    assert math.isnan(r["Location"]["Elevation"])


def test_observer_needs_real_numbers(A):
    with pytest.raises(TypeError):
        A.sun("0", 0)
    with pytest.raises(TypeError):
        A.sun(0, None)
    with pytest.raises(OverflowError):
        A.moon(10**400, 0)


# --- Date fields ------------------------------------------------------------

FIELD = "[{}] should be between [{}] in [{}] parameter."


@pytest.mark.parametrize("op", ["sun", "moon"])
@pytest.mark.parametrize(
    "when, message",
    [
        ((0,), FIELD.format(0, "1～9999", "year")),
        ((10000,), FIELD.format(10000, "1～9999", "year")),
        ((2024, 0), FIELD.format(0, "1～12", "month")),
        ((2024, 12.5), FIELD.format(12.5, "1～12", "month")),
        ((2024, 1, 32), FIELD.format(32, "1～31", "day")),
        ((2024, 1, 1, 23.5), FIELD.format(23.5, "0～23", "hour")),
        ((2024, 1, 1, -1), FIELD.format(-1, "0～23", "hour")),
        ((2024, 1, 1, 0, 60), FIELD.format(60, "0～59", "minute")),
        ((2024, 1, 1, 0, 0, 61.5), FIELD.format(61.5, "0～61", "second")),
        ((2024, 1, 1, 0, 0, -0.5), FIELD.format(-0.5, "0～61", "second")),
        ((2024, NAN), FIELD.format("nan", "1～12", "month")),
        ((2024, 1, 1, 0, 0, NAN), FIELD.format("nan", "0～61", "second")),
        ((0, 13), FIELD.format(0, "1～9999", "year")),  # the first failing field wins
        ((2024, True, 0), FIELD.format(0, "1～31", "day")),
    ],
)
def test_date_fields_refused(A, op, when, message):
    refused(lambda: getattr(A, op)(0, 0, 0, *when), message)


def test_observer_is_checked_before_the_date(A):
    refused(lambda: A.sun(200, 0, 0, 0), LON.format("200.0"))


@pytest.mark.parametrize("op", ["sun", "moon"])
@pytest.mark.parametrize(
    "when, error",
    [
        ((2024, 1, 1, 0, 0, 60), ValueError),
        ((2024, 1, 1, 0, 0, 60.5), ValueError),
        ((2024, 1, 1, 0, 0, 61), ValueError),
        ((2024, 6, 31), ValueError),
        ((2023, 2, 29), ValueError),
        (("2024",), TypeError),
    ],
)
def test_date_time_class_refuses(A, op, when, error):
    with pytest.raises(error):
        getattr(A, op)(0, 0, 0, *when)


@pytest.mark.parametrize(
    "second, text",
    [
        (59.9, "2024-07-22 04:00:59.899999+00:00"),
        (59.5, "2024-07-22 04:00:59.500000+00:00"),
        (12.345678, "2024-07-22 04:00:12.345677+00:00"),
        (30.5, "2024-07-22 04:00:30.500000+00:00"),
        (1.000001, "2024-07-22 04:00:01+00:00"),
        (7, "2024-07-22 04:00:07+00:00"),
    ],
)
def test_second_and_its_microseconds(A, second, text):
    assert A.sun(*PLACE, 0, 2024, 7, 22, 4, 0, second)["TimeStamp"]["UTC"] == text


def test_real_fields_are_truncated(A):
    a = A.sun(*PLACE, 0, 2024, 7.9, 22, 22.9, 0, 0)
    b = A.sun(*PLACE, 0, 2024, 7, 22, 22, 0, 0)
    assert a == b


def test_default_instant(A):
    r = A.sun(*PLACE)
    assert r["TimeStamp"]["UTC"] == "1970-01-01 00:00:00+00:00"
    assert r["Location"] == {"Longitude": PLACE[0], "Latitude": PLACE[1], "Elevation": 0.0}


def test_location_echoes_reals(A):
    r = A.sun(101, 36, 2222, 2024, 7, 22, 4, 0, 0)
    assert r["Location"] == {"Longitude": 101.0, "Latitude": 36.0, "Elevation": 2222.0}
    assert all(type(v) is float for v in r["Location"].values())


def test_result_key_order(A):
    r = A.sun(*PLACE, 0, 2024, 7, 22, 4, 0, 0)
    assert list(r) == ["Body", "TimeStamp", "Location", "Azimuth", "Altitude", "Distance", "Phase"]
    assert list(r["TimeStamp"]) == ["UTC", "ServerDateTime", "ServerTimeZone"]
    assert list(r["Location"]) == ["Longitude", "Latitude", "Elevation"]


# --- The clock --------------------------------------------------------------


def now_seconds():
    return datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0, tzinfo=None)


def parse_utc(text):
    assert text.endswith("+00:00")
    return datetime.datetime.strptime(text[:-6], "%Y-%m-%d %H:%M:%S")


@pytest.mark.parametrize("op", ["sun", "moon"])
def test_all_fields_none_take_the_clock(A, op):
    before = now_seconds()
    r = getattr(A, op)(*PLACE, 0, None, None, None, None, None, None)
    after = now_seconds()
    text = r["TimeStamp"]["UTC"]
    assert "." not in text  # whole seconds of the reading
    assert before <= parse_utc(text) <= after


def test_some_fields_none(A):
    before = now_seconds()
    r = A.sun(*PLACE, 0, None, 3, 4, 5, 6, 7)
    after = now_seconds()
    year = int(r["TimeStamp"]["UTC"][:4])
    assert before.year <= year <= after.year
    assert r["TimeStamp"]["UTC"][4:] == "-03-04 05:06:07+00:00"


def test_clock_is_read_once_per_call(A, monkeypatch):
    reads = []

    class Counting(datetime.datetime):
        @classmethod
        def now(cls, tz=None):
            reads.append(1)
            return datetime.datetime.now(tz)

    monkeypatch.setattr(orbisk, "datetime", Counting)
    A.sun(*PLACE, 0, 2024, 7, 22, 4, 0, 0)
    assert len(reads) == 1
    A.moon(*PLACE, 0, None, None, None, None, None, None)
    assert len(reads) == 2


# --- The host's time zone, in a subprocess with TZ set ----------------------

SCRIPT = textwrap.dedent("""
    import json, sys, datetime
    import pytz
    from dateutil import tz
    from models import orbisk
    out = []
    for fields in json.loads(sys.argv[1]):
        sec = fields[5]
        dt = datetime.datetime(*fields[:5], int(sec), int(((sec - int(sec)) * 1000) * 1000),
                               tzinfo=pytz.timezone("UTC"))
        try:
            server = dt.astimezone(tz.tzlocal())
            want = [str(server), server.tzname()]
        except Exception as e:
            want = [type(e).__name__]
        got = []
        for op in ("sun", "moon"):
            try:
                stamp = getattr(orbisk.Astronomy, op)(0.0, 0.0, 0.0, *fields)["TimeStamp"]
                got.append([stamp["ServerDateTime"], stamp["ServerTimeZone"]])
            except Exception as e:
                got.append([type(e).__name__])
        out.append([want, got])
    print(json.dumps(out))
""")

INSTANTS = [
    (2024, 7, 22, 4, 0, 0),
    (2024, 1, 15, 23, 59, 30.25),
    (2024, 3, 10, 6, 59, 59),
    (2024, 3, 10, 7, 0, 0),
    (2024, 11, 3, 5, 30, 0),
    (2024, 11, 3, 6, 30, 0),
    (1988, 7, 1, 0, 0, 0),
    (1, 1, 2, 0, 0, 0),
    (9999, 12, 30, 0, 0, 0),
]


def run_in_zone(zone, instants=INSTANTS):
    env = dict(os.environ, TZ=zone)
    done = subprocess.run([sys.executable, "-c", SCRIPT, json.dumps(instants)], env=env, capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout)


@pytest.mark.parametrize(
    "zone", ["UTC", "Asia/Shanghai", "Asia/Kolkata", "Etc/GMT+5", "America/New_York", "Australia/Lord_Howe"]
)
def test_server_time_is_the_date_librarys_local_time(zone):
    for want, got in run_in_zone(zone):
        assert got == [want, want]


def test_server_time_of_the_worked_example_east_of_greenwich():
    (want, got), *_ = run_in_zone("Asia/Shanghai")
    assert got[0] == ["2024-07-22 12:00:00+08:00", "CST"]


@pytest.mark.parametrize(
    "zone, instant",
    [
        ("Etc/GMT+5", (1, 1, 1, 0, 0, 0)),
        ("America/New_York", (1, 1, 1, 3, 0, 0)),
        ("Asia/Shanghai", (9999, 12, 31, 20, 0, 0)),
    ],
)
def test_local_time_outside_the_calendar_overflows(zone, instant):
    assert run_in_zone(zone, [instant]) == [[["OverflowError"], [["OverflowError"], ["OverflowError"]]]]
