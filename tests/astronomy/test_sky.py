"""The private sky steps: the sun's coordinates and the passage to horizontal
coordinates."""

import math
import random

import pytest

from .astro_helpers import utc

PI = math.pi
RAD = math.pi / 180
ALFA = RAD * 23.4397


def step(A, name):
    return getattr(A, "_Astronomy__" + name)


# --- The formulas in the interpreter's own arithmetic, as the reference -----

REFERENCE = {
    "solarMeanAnomaly": lambda d: RAD * (357.5291 + 0.98560028 * d),
    "eclipticLongitude": lambda M: (
        ((M + RAD * ((1.9148 * math.sin(M) + 0.02 * math.sin(2 * M)) + 0.0003 * math.sin(3 * M))) + RAD * 102.9372)
        + math.pi
    ),
    "rightAscension": lambda l, b: math.atan2(math.sin(l) * math.cos(ALFA) - math.tan(b) * math.sin(ALFA), math.cos(l)),
    "declination": lambda l, b: math.asin(math.sin(b) * math.cos(ALFA) + (math.cos(b) * math.sin(ALFA)) * math.sin(l)),
    "siderealTime": lambda d, lw: RAD * (280.16 + 360.9856235 * d) - lw,
    "azimuth": lambda H, phi, dec: math.atan2(math.sin(H), math.cos(H) * math.sin(phi) - math.tan(dec) * math.cos(phi)),
    "altitude": lambda H, phi, dec: math.asin(
        math.sin(phi) * math.sin(dec) + (math.cos(phi) * math.cos(dec)) * math.cos(H)
    ),
}


def test_steps_match_the_interpreters_arithmetic(A):
    rnd = random.Random(7)
    for _ in range(3000):
        d = rnd.choice([rnd.uniform(-40000, 40000), rnd.randint(-40000, 40000)])
        x, y, z = (rnd.uniform(-7, 7) for _ in range(3))
        lat = rnd.uniform(-1.5, 1.5)
        for name, args in [
            ("solarMeanAnomaly", (d,)),
            ("eclipticLongitude", (x * 30,)),
            ("rightAscension", (x, y / 5)),
            ("declination", (x, y / 5)),
            ("siderealTime", (d, x)),
            ("azimuth", (x * 9000, lat, z / 5)),
            ("altitude", (x * 9000, lat, z / 5)),
        ]:
            assert step(A, name)(*args).hex() == REFERENCE[name](*args).hex(), (name, args)
        dec, ra = step(A, "sunCoords")(d)
        L = REFERENCE["eclipticLongitude"](REFERENCE["solarMeanAnomaly"](d))
        assert (dec, ra) == (REFERENCE["declination"](L, 0), REFERENCE["rightAscension"](L, 0))


@pytest.mark.parametrize(
    "name, args, expected",
    [
        ("solarMeanAnomaly", (0,), 6.240059966692059),
        ("solarMeanAnomaly", (0.0,), 6.240059966692059),
        ("siderealTime", (0, 0), 4.889714432387314),
        ("siderealTime", (1, 0), 11.190102114826932),  # not reduced by a turn
        ("siderealTime", (0, 1), 3.889714432387314),
        ("eclipticLongitude", (0,), 4.938185716373701),
        ("sunCoords", (0,), (-0.40201257585997147, -1.3737009872343342)),
        ("declination", (PI / 2, 0), 0.40909994067971484),
        ("rightAscension", (0, 0), 0.0),
        ("declination", (0, 0), 0.0),
        ("rightAscension", (1, 0.1), 0.9350219737126316),
        ("declination", (1, 0.1), 0.4385711842278938),
        ("azimuth", (0, 0, 0), 0.0),
        ("altitude", (0, 0, 0), PI / 2),
        ("altitude", (PI, 0.5, 0.5), -0.5707963267948967),
        ("azimuth", (0, 0.7, 0), 0.0),
        ("azimuth", (PI / 2, 0.7, 0), PI / 2),
        ("azimuth", (-PI / 2, 0.7, 0), -PI / 2),
        ("azimuth", (PI, 0.7, 0), PI),
        ("azimuth", (0, 0.5, PI / 2), PI),
    ],
)
def test_worked_values(A, name, args, expected):
    assert step(A, name)(*args) == expected


def test_result_types(A):
    assert type(step(A, "sunCoords")(0)) is tuple
    assert type(step(A, "solarMeanAnomaly")(0)) is float
    assert type(step(A, "rightAscension")(1, 0)) is float


def test_chain_of_the_worked_example(A):
    d = step(A, "to2000Year")(utc(2024, 7, 22, 4))
    assert d == 8968.666666666511
    lw = -101.75232400194169 * A._rad
    phi = 36.61087110483754 * A._rad
    assert (lw, phi) == (-1.7759130753899355, 0.6389802428026692)
    assert step(A, "solarMeanAnomaly")(d) == 160.51879485806145
    assert step(A, "eclipticLongitude")(160.51879485806145) == 165.44737366153063
    dec, ra = step(A, "sunCoords")(d)
    assert (dec, ra) == (0.353763891446044, 2.1222157846151597)
    assert step(A, "siderealTime")(d, lw) == 56512.74262208024
    H = 56512.74262208024 - ra
    assert H == 56510.620406295624
    assert step(A, "azimuth")(H, phi, dec) == -0.9120891764831385
    assert step(A, "altitude")(H, phi, dec) == 1.1540239935089518


def test_sine_past_one_at_the_zenith_is_kept_in_range(A):
    # The sum comes to 1.0000000000000002 here; the arc sine of the clamped
    # value is the zenith instead of a math domain error.
    assert math.sin(0.0005) * math.sin(0.0005) + math.cos(0.0005) ** 2 > 1
    assert step(A, "altitude")(0, 0.0005, 0.0005) == PI / 2


def test_declination_at_the_pole_of_the_ecliptic_is_kept_in_range(A):
    # Latitude +-pi/2 with any longitude: the sine of the declination sits at
    # the end of its range, where rounding can go past it.
    for l in [k * 0.37 for k in range(-40, 40)]:
        for b in (PI / 2, -PI / 2):
            assert -PI / 2 <= step(A, "declination")(l, b) <= PI / 2


@pytest.mark.parametrize(
    "name, args, error",
    [
        ("solarMeanAnomaly", ("x",), TypeError),
        ("siderealTime", (0, "x"), TypeError),
        ("azimuth", (float("inf"), 0, 0), ValueError),
        ("eclipticLongitude", (float("inf"),), ValueError),
        ("rightAscension", ("x", 0), TypeError),
        ("solarMeanAnomaly", (10**400,), OverflowError),
    ],
)
def test_failures(A, name, args, error):
    with pytest.raises(error):
        step(A, name)(*args)


def test_infinite_day_numbers_compute(A):
    assert step(A, "solarMeanAnomaly")(float("inf")) == float("inf")
    assert step(A, "siderealTime")(float("inf"), 0) == float("inf")
    assert math.isnan(step(A, "altitude")(float("nan"), 0, 0))


def test_other_numbers_pass_through_the_arithmetic_steps(A):
    from fractions import Fraction

    # Exact fractions stay exact until they meet a real number.
    assert step(A, "siderealTime")(Fraction(1, 2), Fraction(1, 3)) == RAD * (280.16 + 360.9856235 * 0.5) - Fraction(
        1, 3
    )


def test_steps_are_private(A):
    assert not hasattr(A, "__to2000Year")
    assert step(A, "sunCoords").__qualname__ == "Astronomy.__sunCoords"
    assert step(A, "sunCoords").__doc__ is None
