"""Astronomy.moon: position, illumination and phase, rise and set."""

import datetime
import math

import pytest

from .astro_helpers import PLACE

RAD = math.pi / 180
ALFA = RAD * 23.4397


def test_worked_example(A):
    r = A.moon(*PLACE, 2222, 2024, 7, 22, 14, 0, 0)
    assert list(r) == ["Body", "TimeStamp", "Location", "Azimuth", "Altitude", "Distance", "Phase"]
    assert r["Body"] == "Moon"
    assert r["TimeStamp"]["UTC"] == "2024-07-22 14:00:00+00:00"
    assert r["Location"]["Elevation"] == 2222.0
    assert r["Azimuth"] == 120.79256273582314
    assert r["Altitude"] == 5.8997720191911736
    assert r["Distance"] == 369969.80133619666
    assert r["Phase"] == {
        "parallacticAngle": -47.37708070122644,
        "fraction": 0.9833872391333955,
        "phaseName": "残月",
        "angle": 88.17110226541216,
        "Rise": "2024-07-23 13:58:53.804315+00:00",
        "Set": "2024-07-22 23:49:05.982344+00:00",
        "AlwaysUp": False,
        "AlwaysDown": False,
    }
    assert list(r["Phase"]) == [
        "parallacticAngle",
        "fraction",
        "phaseName",
        "angle",
        "Rise",
        "Set",
        "AlwaysUp",
        "AlwaysDown",
    ]


def test_illumination_depends_on_the_instant_only(A):
    at = (2024, 7, 22, 14, 0, 0)
    a, b = A.moon(0, 0, 0, *at)["Phase"], A.moon(-120.5, 61, 0, *at)["Phase"]
    for key in ("fraction", "phaseName", "angle"):
        assert a[key] == b[key]


def test_second_fraction_moves_only_the_time_stamp(A):
    a = A.moon(*PLACE, 0, 2024, 7, 22, 14, 0, 30.5)
    b = A.moon(*PLACE, 0, 2024, 7, 22, 14, 0, 30)
    assert a["TimeStamp"]["UTC"].endswith("30.500000+00:00")
    del a["TimeStamp"], b["TimeStamp"]
    assert a == b


@pytest.mark.parametrize(
    "when, got",
    [
        ((2024.0, 7, 22, 14, 0, 0), "float"),
        ((2024, 7, 22, 14, 0.0, 0), "float"),
        ((2024, True, 22, 14, 0, 0), "bool"),
    ],
)
def test_date_fields_must_be_exact_integers(A, when, got):
    with pytest.raises(TypeError, match=f"^Expected int, got {got}$"):
        A.moon(*PLACE, 0, *when)


# --- Phase names ------------------------------------------------------------


def reference_phase_number(A, at):
    """The phase number from the day number, in the interpreter's arithmetic."""
    d = A._Astronomy__to2000Year(datetime.datetime(*at, tzinfo=datetime.timezone.utc))
    L = RAD * (218.316 + 13.176396 * d)
    M = RAD * (134.963 + 13.064993 * d)
    F = RAD * (93.272 + 13.229350 * d)
    l = L + (RAD * 6.289) * math.sin(M)
    b = (RAD * 5.128) * math.sin(F)
    mra = A._Astronomy__rightAscension(l, b)
    mdec = A._Astronomy__declination(l, b)
    mdist = 385001 - 20905 * math.cos(M)
    sdec, sra = A._Astronomy__sunCoords(d)
    sdist = 149598000
    phi = math.acos(
        max(-1.0, min(1.0, math.sin(sdec) * math.sin(mdec) + (math.cos(sdec) * math.cos(mdec)) * math.cos(sra - mra)))
    )
    inc = math.atan2(sdist * math.sin(phi), mdist - sdist * math.cos(phi))
    angle = math.atan2(
        math.cos(sdec) * math.sin(sra - mra),
        math.sin(sdec) * math.cos(mdec) - (math.cos(sdec) * math.sin(mdec)) * math.cos(sra - mra),
    )
    phase = 0.5 + ((0.5 * inc) * (-1 if angle < 0 else 1)) / math.pi
    return int(phase * 360 + 0.5)


# The waning windows mirror the waxing ones about the full moon.
WINDOWS = [
    (12, "朔日"),
    (84, "上峨嵋月"),
    (96, "上弦月"),
    (168, "凸月"),
    (192, "满月"),
    (264, "残月"),
    (276, "下弦月"),
    (348, "下峨嵋月"),
    (361, "晦日"),
]


def expected_name(p):
    return next(name for bound, name in WINDOWS if p < bound)


def test_phase_names_over_a_lunation(A):
    seen = set()
    start = datetime.datetime(2024, 8, 1)
    for k in range(0, 31 * 24, 3):
        t = start + datetime.timedelta(hours=k)
        at = (t.year, t.month, t.day, t.hour, 0, 0)
        p = reference_phase_number(A, at)
        assert A.moon(0, 0, 0, *at)["Phase"]["phaseName"] == expected_name(p), (at, p)
        seen.add(expected_name(p))
    assert seen == {name for _, name in WINDOWS}


@pytest.mark.parametrize(
    "at, p, name",
    [
        ((2024, 8, 26, 9, 0, 0), 268, "下弦月"),  # close to three quarters: the last quarter
        ((2024, 8, 12, 15, 0, 0), 91, "上弦月"),
        ((2024, 7, 22, 14, 0, 0), 195, "残月"),
    ],
)
def test_quarters(A, at, p, name):
    assert reference_phase_number(A, at) == p
    assert A.moon(0, 0, 0, *at)["Phase"]["phaseName"] == name


@pytest.mark.parametrize(
    "p, name",
    [
        (11, "朔日"),
        (12, "上峨嵋月"),
        (83, "上峨嵋月"),
        (84, "上弦月"),
        (95, "上弦月"),
        (96, "凸月"),
        (167, "凸月"),
        (168, "满月"),
        (191, "满月"),
        (192, "残月"),
        (263, "残月"),
        (264, "下弦月"),
        (270, "下弦月"),
        (275, "下弦月"),
        (276, "下峨嵋月"),
        (347, "下峨嵋月"),
        (348, "晦日"),
    ],
)
def test_window_bounds(A, p, name):
    # Find an instant of 2024 whose phase number is p and check its name.
    start = datetime.datetime(2024, 1, 11)
    for k in range(0, 24 * 60 * 60, 10):
        t = start + datetime.timedelta(minutes=k)
        at = (t.year, t.month, t.day, t.hour, t.minute, 0)
        if reference_phase_number(A, at) == p:
            assert A.moon(0, 0, 0, *at)["Phase"]["phaseName"] == name
            return
    pytest.fail(f"no instant with phase number {p} in the span")


# --- Rise and set -----------------------------------------------------------


def offset_hours(text, at):
    t = datetime.datetime.fromisoformat(text)
    return (t - datetime.datetime(*at, tzinfo=datetime.timezone.utc)).total_seconds() / 3600


@pytest.mark.parametrize(
    "place, at, rise, set_, up, down",
    [
        # The moon stays up, or down, for the whole 24 hours: no event, no clock time.
        ((0, 80), (2024, 6, 7, 0, 0, 0), None, None, True, False),
        ((0, -80), (2024, 6, 7, 0, 0, 0), None, None, False, True),
        # Every sampled altitude above the offset: up, wherever the last
        # parabola's vertex lies.
        ((0, 85), (2024, 1, 1, 12, 0, 0), None, None, True, False),
        ((0, -80), (2024, 1, 1, 0, 0, 0), None, None, False, True),
        # One crossing only.
        ((0, -80), (2024, 6, 28, 0, 0, 0), None, "2024-06-28 11:55:02", False, False),
        # Two zeros in one step: the set is the lower one.
        ((0, -67.5), (2024, 4, 25, 0, 0, 0), "2024-04-25 13:35:27", "2024-04-25 12:16:11", False, False),
    ],
)
def test_rise_and_set(A, place, at, rise, set_, up, down):
    phase = A.moon(*place, 0, *at)["Phase"]
    for key, want in (("Rise", rise), ("Set", set_)):
        if want is None:
            assert phase[key] is None
        else:
            assert phase[key].startswith(want + ".") and phase[key].endswith("+00:00")
    assert (phase["AlwaysUp"], phase["AlwaysDown"]) == (up, down)


def test_search_looks_forward_within_a_day(A):
    for k in range(0, 240, 7):
        at = (2024, 3, 1 + k // 24, k % 24, 0, 0)
        phase = A.moon(*PLACE, 0, *at)["Phase"]
        for key in ("Rise", "Set"):
            if phase[key] is not None:
                assert 0 <= offset_hours(phase[key], at) <= 24


def test_samples_past_the_end_of_the_calendar(A):
    with pytest.raises(ValueError, match="year 10000 is out of range"):
        A.moon(0, 0, 0, 9999, 12, 31, 12, 0, 0)


# --- Mended numerics, through subclasses ---------------------------------------


def test_flat_altitudes_do_not_divide_by_zero(A):
    # Three samples on a straight line (here: all equal) make no parabola;
    # the step is left out instead of failing with a division by zero.
    class Flat(A):
        def _Astronomy__altitude(cls, H, phi, dec):
            return 0.25

        _Astronomy__altitude = classmethod(_Astronomy__altitude)

    phase = Flat.moon(*PLACE, 0, 2024, 7, 22, 14, 0, 0)["Phase"]
    assert (phase["Rise"], phase["Set"], phase["AlwaysUp"], phase["AlwaysDown"]) == (None, None, True, False)


def test_sun_and_moon_in_one_direction(A):
    # When the two places coincide the cosine of the elongation can come out
    # a last bit above one; it is kept at one: a new moon (phase 1).
    x = next(v / 1000 for v in range(1, 3000) if math.sin(v / 1000) ** 2 + math.cos(v / 1000) ** 2 > 1)

    class Conjunction(A):
        _Astronomy__sunCoords = classmethod(lambda cls, d: (x, 1.0))
        _Astronomy__rightAscension = classmethod(lambda cls, l, b: 1.0)
        _Astronomy__declination = classmethod(lambda cls, l, b: x)

    phase = Conjunction.moon(*PLACE, 0, 2024, 7, 22, 14, 0, 0)["Phase"]
    assert phase["fraction"] == 0.0
    assert phase["phaseName"] == "晦日"
