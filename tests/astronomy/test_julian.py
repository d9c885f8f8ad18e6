"""Julian days: UTCtoJulian, JulianToUTC and the day number since J2000."""

import datetime
import math
import random

import pytest
import pytz

from .astro_helpers import utc


# --- The interpreter's own arithmetic, step by step, as the reference ------


def reference_julian(year, month, day, hour, minute, second):
    if month == 1 or month == 2:
        month = month + 12
        year = year - 1
    jd = int(365.25 * (year + 4712)) + int(30.61 * (month + 1)) + day - 63.5
    if year > 1582 or (year == 1582 and month > 10) or (year == 1582 and month == 10 and day >= 15):
        jd = jd + (2 - int(year / 100) + int(year / 400))
    jd = jd + hour / 24
    jd = jd + (minute / 60) / 24
    jd = jd + ((second / 60) / 60) / 24
    return jd


def reference_utc(julian):
    re, count = math.modf(julian + 0.5)
    if count >= 2299161:
        a = int(((count + 10) - 2268993) / 36524.25)
        count = (count + 10) + a - int((a + 3) / 4)
    Y = int(count / 365.25) - 4712
    y = Y
    while True:
        muYD = count - int((y + 4712) * 365.25) - 1
        if muYD >= 59:
            break
        y = y - 1
    m = int((muYD + 1 + 63) / 30.61) - 1
    M = m - 12 if m > 12 else m
    D = int(muYD - int(30.61 * (m + 1)) + 63 + 1)
    re, hh = math.modf(re * 24)
    re, mm = math.modf(re * 60)
    ss = re * 60
    ms = ((ss - int(ss)) * 1000) * 1000
    return datetime.datetime(Y, M, D, int(hh), int(mm), int(ss), int(ms), tzinfo=pytz.timezone("UTC"))


def test_matches_the_interpreters_arithmetic_bit_for_bit(A):
    rnd = random.Random(20240722)
    for _ in range(20000):
        fields = (
            rnd.randint(-4800, 12000),
            rnd.randint(1, 14),
            rnd.randint(1, 31),
            rnd.randint(0, 30),
            rnd.randint(0, 70),
            rnd.choice([rnd.uniform(0, 61), float(rnd.randint(0, 60))]),
        )
        jd = A.UTCtoJulian(*fields)
        assert jd.hex() == reference_julian(*fields).hex(), fields
        j = rnd.uniform(1721423.5, 5373484.49)
        assert outcome(A.JulianToUTC, j) == outcome(reference_utc, j), j


def outcome(f, *args):
    try:
        return f(*args)
    except Exception as e:
        return type(e), str(e)


def test_julian_calendar_leap_days_the_date_class_cannot_hold(A):
    # Before 1582 the Julian calendar has 29 February in 100, 200, 300...,
    # which the (proleptic Gregorian) date-time class does not.
    with pytest.raises(ValueError, match="day is out of range for month"):
        A.JulianToUTC(1757641.5)
    assert A.JulianToUTC(1757640.5) == utc(100, 2, 28)
    assert A.JulianToUTC(1757642.5) == utc(100, 3, 1)


# --- Worked values ---------------------------------------------------------


@pytest.mark.parametrize(
    "fields, expected",
    [
        ((), 2440587.5),
        ((2000, 1, 1, 12), 2451545.0),
        ((1582, 10, 15), 2299160.5),
        ((1582, 10, 4), 2299159.5),
        ((1582, 10, 5), 2299160.5),  # the skipped days read as Julian-calendar dates
        ((1582, 10, 14), 2299169.5),
        ((2024, 2, 29), 2460369.5),
        ((2023, 2, 29), 2460004.5),  # no range check: 29 February 2023 is 1 March
        ((2023, 3, 1), 2460004.5),
        ((2023, 13, 1), 2460310.5),
        ((2024, 1, 1), 2460310.5),
        ((0, 1, 1), 1721057.5),
        ((-4712, 3, 1, 12), 60.0),
        ((-4712, 1, 1, 12), 1.0),  # int(365.25 * -1) truncates to -365
        ((2024, 3, 10, 0, 6, 7), 2460379.5042476854),  # three separate time terms, not one fraction
        ((2024, 3, 10, 10, 30, 15), 2460379.937673611),
        ((2000.9,), 2451544.5),  # a real year is truncated
        ((True,), 1721423.5),  # True counts as year 1
        (((2000, 1, 1, 12, 0, 0), 5, 6, 7, 8, 9.0), 2451545.0),  # a tuple replaces the other arguments
        (((0, 1, 1, 0, 0, 0),), 1721057.5),
        (("2024-03-10T10:30:15Z",), 2460379.937673611),
    ],
)
def test_utc_to_julian(A, fields, expected):
    assert A.UTCtoJulian(*fields) == expected


def test_julian_days_of_datetimes(A):
    # The microseconds of a date-time are not read.
    assert A.UTCtoJulian(utc(2024, 3, 10, 10, 30, 15, 999999)) == A.UTCtoJulian(2024, 3, 10, 10, 30, 15)
    assert A.UTCtoJulian(utc(2000, 1, 1, 12)) == 2451545.0
    assert A._Astronomy__to2000Year(utc(2000, 1, 1, 12)) == 0.0
    assert A._Astronomy__to2000Year(utc(1970, 1, 1)) == -10957.5


@pytest.mark.parametrize(
    "julian, text",
    [
        (2440587.5, "1970-01-01 00:00:00+00:00"),
        (2451545, "2000-01-01 12:00:00+00:00"),
        (2451544.75, "2000-01-01 06:00:00+00:00"),
        (2299160.5, "1582-10-15 00:00:00+00:00"),
        (2299159.5, "1582-10-04 00:00:00+00:00"),
        (2460369.5, "2024-02-29 00:00:00+00:00"),
        (1721423.5, "0001-01-01 00:00:00+00:00"),
        (2460379.937673611, "2024-03-10 10:30:14.999999+00:00"),
    ],
)
def test_julian_to_utc(A, julian, text):
    dt = A.JulianToUTC(julian)
    assert type(dt) is datetime.datetime and dt.tzinfo is pytz.timezone("UTC")
    assert str(dt) == text


def test_default_julian_day_is_the_unix_epoch(A):
    assert A.JulianToUTC() == utc(1970, 1, 1)


@pytest.mark.parametrize(
    "fields, text",
    [
        ((2024, 1, 1, 0, 0, 1), "2024-01-01 00:00:00.999994+00:00"),
        ((2020, 6, 21, 12, 34, 56), "2020-06-21 12:34:56.000017+00:00"),
    ],
)
def test_round_trip_lands_microseconds_off(A, fields, text):
    assert str(A.JulianToUTC(A.UTCtoJulian(*fields))) == text


def test_round_trip_of_every_second_of_a_day(A):
    exact = early = late = 0
    start = utc(2024, 3, 10)
    for s in range(86400):
        h, rest = divmod(s, 3600)
        back = A.JulianToUTC(A.UTCtoJulian(2024, 3, 10, h, rest // 60, rest % 60))
        delta = (back - start) // datetime.timedelta(microseconds=1) - s * 1000000
        assert back.date() == datetime.date(2024, 3, 10)
        if delta == 0:
            exact += 1
        elif delta < 0:
            early += 1
            assert delta >= -53 and back.microsecond >= 999947
        else:
            late += 1
            assert delta <= 52
    assert (exact, early, late) == (1752, 43184, 41464)


def test_midnights_come_back_exactly(A):
    days = [datetime.date(1, 1, 1) + datetime.timedelta(days=k) for k in range(0, 3652059, 13)]
    days += [datetime.date(y, 1, 1) + datetime.timedelta(days=k) for y in (1, 1582, 2000, 9997) for k in range(1000)]
    days.append(datetime.date(9999, 12, 31))
    for day in days:
        if datetime.date(1582, 10, 5) <= day <= datetime.date(1582, 10, 14):
            continue  # read as Julian-calendar dates: the Gregorian 15th to 24th
        jd = A.UTCtoJulian(day.year, day.month, day.day)
        assert jd % 1 == 0.5
        assert A.JulianToUTC(jd) == utc(day.year, day.month, day.day)


# --- Reading of `year` and failures ----------------------------------------


@pytest.mark.parametrize(
    "args, kwargs, error, message",
    [
        (((2000, 1, 1, 12, 0),), {}, ValueError, "need more than 5 values to unpack"),
        (((2000,),), {}, ValueError, "need more than 1 value to unpack"),
        (((),), {}, ValueError, "need more than 0 values to unpack"),
        (((2000, 1, 1, 12, 0, 0, 0),), {}, ValueError, "too many values to unpack (expected 6)"),
        (((2000, 1.0, 1, 12, 0, 0),), {}, TypeError, "Expected int, got float"),
        (((2000, 1, 1, True, 0, 0),), {}, TypeError, "Expected int, got bool"),
        (((2000, 1, None, 12, 0, 0),), {}, TypeError, "unsupported operand type(s) for +: 'int' and 'NoneType'"),
        (((2000, 1, 1, 12, 0, "0"),), {}, TypeError, "must be real number, not str"),
        (([2000, 1, 1, 12, 0, 0],), {}, TypeError, "not 'list'"),
        ((None,), {}, TypeError, "not 'NoneType'"),
        ((datetime.date(2000, 1, 1),), {}, TypeError, "not 'datetime.date'"),
        (
            ((2000, 1, 1, 12, 0, 0),),
            {"month": None},
            TypeError,
            "Argument 'month' has incorrect type (expected int, got NoneType)",
        ),
        ((2000, 1.0), {}, TypeError, "Argument 'month' has incorrect type (expected int, got float)"),
        ((2000, True), {}, TypeError, "Argument 'month' has incorrect type (expected int, got bool)"),
        ((2000, 1.0, 1, 0, 0, "x"), {}, TypeError, "must be real number, not str"),
    ],
)
def test_reading_failures(A, args, kwargs, error, message):
    with pytest.raises(error) as e:
        A.UTCtoJulian(*args, **kwargs)
    assert message in str(e.value)


@pytest.mark.parametrize(
    "year, shown",
    [
        (datetime.datetime(2024, 3, 10, 10, 30, 15), "2024-03-10 10:30:15"),
        (
            datetime.datetime(2024, 3, 10, 10, 30, 15, tzinfo=datetime.timezone(datetime.timedelta(hours=8))),
            "2024-03-10 10:30:15+08:00",
        ),
        (
            datetime.datetime(2024, 3, 10, 10, 30, 15, tzinfo=datetime.timezone(datetime.timedelta(0), "GMT")),
            "2024-03-10 10:30:15+00:00",
        ),
        ("2024-03-10 10:30:15", "2024-03-10 10:30:15"),
    ],
)
def test_zone_must_be_named_utc(A, year, shown):
    with pytest.raises(Exception) as e:
        A.UTCtoJulian(year)
    assert type(e.value) is Exception
    assert str(e.value) == f"[{shown}] should be UTC time zone in [year] parameter."


def test_second_may_be_an_integer(A):
    assert A.UTCtoJulian(2024, 3, 10, 10, 30, 15) == A.UTCtoJulian(2024, 3, 10, 10, 30, 15.0)


def test_unparsable_text_is_the_date_librarys_error(A):
    from dateutil.parser import ParserError

    with pytest.raises(ParserError):
        A.UTCtoJulian("not a date")


@pytest.mark.parametrize(
    "julian, error",
    [
        (float("nan"), ValueError),
        (float("inf"), OverflowError),
        (1721423.4999, ValueError),
        (5373484.5, ValueError),
        (-1.0, ValueError),
        (1e17, OverflowError),
        (1e300, OverflowError),  # ends: stepping back a year no longer changes the product
        (-1e300, OverflowError),
    ],
)
def test_julian_days_outside_the_calendar(A, julian, error):
    with pytest.raises(error):
        A.JulianToUTC(julian)


def test_year_range_message(A):
    with pytest.raises(ValueError, match="year 10000 is out of range"):
        A.JulianToUTC(5373484.5)
