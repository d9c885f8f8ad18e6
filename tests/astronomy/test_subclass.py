"""Constants and private operations are looked up on the class received, at
each use: a subclass that redefines one is seen by every operation."""

import math
import random
import subprocess
import sys
import textwrap
import types

import pytest

from models import orbisk

from .astro_helpers import PLACE, utc

SUN_AT = (*PLACE, 2222, 2024, 7, 22, 4, 0, 0)
MOON_AT = (*PLACE, 2222, 2024, 7, 22, 14, 0, 0)


def drop_time_stamps(r):
    r = dict(r)
    r.pop("TimeStamp", None)
    return r


# --- A redefinition that changes nothing takes the interpreter's road and
# --- must give the same bits as the direct one. --------------------------------


def same_rad(A):
    class Real(float):
        pass

    class SameRad(A):
        _rad = Real(math.pi / 180)  # equal, but not of the original's type

    return SameRad


def wrapped_steps(A):
    class Wrapped(A):
        pass

    for name in (
        "to2000Year",
        "rightAscension",
        "declination",
        "azimuth",
        "altitude",
        "siderealTime",
        "solarMeanAnomaly",
        "eclipticLongitude",
        "sunCoords",
    ):
        stored = "_Astronomy__" + name
        original = getattr(A, stored)
        setattr(
            Wrapped,
            stored,
            classmethod(
                lambda cls, *args, _f=original: _f.__func__(cls, *args) if hasattr(_f, "__func__") else _f(*args)
            ),
        )
    Wrapped.UTCtoJulian = staticmethod(lambda *args: A.UTCtoJulian(*args))
    Wrapped.JulianToUTC = staticmethod(lambda *args: A.JulianToUTC(*args))
    return Wrapped


@pytest.mark.parametrize("make", [same_rad, wrapped_steps])
def test_interpreter_road_gives_the_same_bits(A, make):
    Sub = make(A)
    rnd = random.Random(99)
    cases = [(SUN_AT, MOON_AT)]
    for _ in range(25):
        place = (rnd.uniform(-180, 180), rnd.uniform(-70, 70), rnd.uniform(0, 3000))
        at = (
            rnd.randint(1900, 2100),
            rnd.randint(1, 12),
            rnd.randint(1, 28),
            rnd.randint(0, 23),
            rnd.randint(0, 59),
            rnd.choice([rnd.randint(0, 59), rnd.uniform(0, 59.99)]),
        )
        cases.append(((*place, *at), (*place, *at)))
    for sun_args, moon_args in cases:
        assert Sub.sun(*sun_args) == A.sun(*sun_args)
        assert Sub.moon(*moon_args) == A.moon(*moon_args)
        assert Sub.geostationarySatellite(*sun_args[:3], 140.0) == A.geostationarySatellite(*sun_args[:3], 140.0)


def test_patched_math_module_is_used(A, monkeypatch):
    calls = []
    fake = types.ModuleType("math")
    for name in dir(math):
        if not name.startswith("_"):
            setattr(fake, name, getattr(math, name))
    fake.sin = lambda x: (calls.append(x), math.sin(x))[1]
    reference = A.sun(*SUN_AT), A.moon(*MOON_AT), A.geostationarySatellite(*PLACE, 2222)
    monkeypatch.setattr(orbisk, "math", fake)
    assert (A.sun(*SUN_AT), A.moon(*MOON_AT), A.geostationarySatellite(*PLACE, 2222)) == reference
    assert calls


def test_patched_math_module_splits_the_julian_day(A, monkeypatch):
    split = []
    fake = types.ModuleType("math")
    for name in dir(math):
        if not name.startswith("_"):
            setattr(fake, name, getattr(math, name))
    fake.modf = lambda x: (split.append(x), math.modf(x))[1]
    monkeypatch.setattr(orbisk, "math", fake)
    assert str(A.JulianToUTC(2451544.75)) == "2000-01-01 06:00:00+00:00"
    assert split == [2451545.25, 6.0, 0.0]  # the day, then the hours, then the minutes


# --- Redefinitions that change something --------------------------------------


def test_constants(A):
    class Degrees(A):
        _J20000101 = 2451546  # the epoch a day later

    # The day numbers count from a day later (the sun a day behind in its
    # orbit); the transit adds the same epoch back, so it stays on its day.
    moved, ref = Degrees.sun(*SUN_AT), A.sun(*SUN_AT)
    assert moved["Azimuth"] != ref["Azimuth"]
    assert moved["Phase"]["noon"] != ref["Phase"]["noon"]
    assert moved["Phase"]["noon"].startswith("2024-07-22 05:20")
    assert Degrees._Astronomy__to2000Year(utc(2000, 1, 1, 12)) == -1.0

    class Tilted(A):
        _alfa = 0.0  # no obliquity: the sun stays on the equator

    assert Tilted._Astronomy__sunCoords(0)[0] == 0.0
    assert Tilted.sun(0, 0, 0, 2024, 6, 21, 12, 0, 0)["Altitude"] > 89

    class Radians(A):
        _rad = 1.0

    assert Radians._Astronomy__solarMeanAnomaly(0) == 357.5291


def test_constants_of_other_number_types(A):
    from fractions import Fraction

    class Exact(A):
        _J20000101 = Fraction(2451545)

    d = Exact._Astronomy__to2000Year(utc(2000, 1, 1, 12))
    assert d == 0 and type(d) is float


def test_private_steps(A):
    class South(A):
        _Astronomy__azimuth = classmethod(lambda cls, H, phi, dec: 0.0)

    assert South.sun(*SUN_AT)["Azimuth"] == 180.0
    assert South.moon(*MOON_AT)["Azimuth"] == 180.0

    class Flat(A):
        _Astronomy__sunCoords = classmethod(lambda cls, d: (0.0, 0.0))

    assert Flat.sun(0, 0, 0, 2024, 7, 22, 4, 0, 0)["Altitude"] != A.sun(0, 0, 0, 2024, 7, 22, 4, 0, 0)["Altitude"]

    class Shifted(A):
        # The sun's day number two days early: the events follow the steps.
        _Astronomy__to2000Year = classmethod(lambda cls, date: A._Astronomy__to2000Year(date) - 2)

    assert Shifted.sun(*SUN_AT)["Phase"]["noon"].startswith("2024-07-20")


def test_julian_conversions_are_looked_up(A):
    seen = []

    class Logged(A):
        @staticmethod
        def JulianToUTC(julian=2440587.5):
            seen.append(julian)
            return A.JulianToUTC(julian)

    r = Logged.sun(*SUN_AT)
    assert len(seen) == 14
    assert r == A.sun(*SUN_AT) | {"TimeStamp": r["TimeStamp"]}
    seen.clear()
    Logged.moon(*MOON_AT)
    assert len(seen) >= 4  # the hour samples and the two events

    class Text(A):
        JulianToUTC = staticmethod(lambda julian=0: "at %.3f" % julian)

    assert Text.sun(*SUN_AT)["Phase"]["noon"] == "at 2460513.723"


def test_sample_fields_must_be_integers(A):
    import datetime

    class Loose(A):
        @staticmethod
        def JulianToUTC(julian=2440587.5):
            d = A.JulianToUTC(julian)
            return types.SimpleNamespace(
                year=float(d.year),
                month=d.month,
                day=d.day,
                hour=d.hour,
                minute=d.minute,
                second=d.second,
                microsecond=d.microsecond,
            )

    with pytest.raises(TypeError, match="^Expected int, got float$"):
        Loose.moon(*MOON_AT)
    assert datetime  # the sun only prints what it gets
    assert Loose.sun(*SUN_AT)["Phase"]["noon"].startswith("namespace(")


def test_event_order_follows_the_interpreters_sort_whatever_the_comparisons_answer(A):
    # An epoch of a number type of its own makes every Julian day of the
    # events such a number; here their "<" answers by turns, no order at all.
    # The events are then ordered as the interpreter's sort orders them for
    # the same answers, and the call neither fails nor reads past its list.
    def fickle_type():
        answers = iter(range(10**6))

        class Fickle(float):
            def __add__(self, other):
                return Fickle(float(self) + other)

            __radd__ = __add__

            def __sub__(self, other):
                return Fickle(float(self) - other)

            def __rsub__(self, other):
                return Fickle(other - float(self))

            def __lt__(self, other):
                return next(answers) % 2 == 1

        return Fickle

    class Fickle(A):
        _J20000101 = fickle_type()(2451545)

    listed = ["noon", "midnight"] + [name for row in A._sunshine for name in row[1:]]
    probe = fickle_type()
    expected = sorted(listed, key=lambda name: probe(0))
    assert list(Fickle.sun(*SUN_AT)["Phase"]) == expected
    assert expected != sorted(listed, key=listed.index)  # the answers did reorder


def test_rebound_before_the_first_call():
    # A fresh interpreter whose first astronomy call comes after the class's
    # constants and an operation were rebound: the rebound values count, and
    # an equal value of the constant's own type counts as the original.
    script = textwrap.dedent("""
        import math
        from models import orbisk
        A = orbisk.Astronomy
        A._rad = 1.0
        A._J20000101 = 0
        A._Astronomy__azimuth = classmethod(lambda cls, H, phi, dec: 0.0)
        print(A._Astronomy__solarMeanAnomaly(0), A._Astronomy__to2000Year((2000, 1, 1, 12, 0, 0)),
              A.sun(0, 0, 0, 2024, 7, 22, 4, 0, 0)["Azimuth"])
        A._rad = math.pi / 180
        del orbisk.Astronomy
        print(A._Astronomy__solarMeanAnomaly(0))
    """)
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    assert done.stdout.split() == ["357.5291", "2451545.0", "180.0", "6.240059966692059"]
