"""Astronomy.sun: position at the instant and the events of the solar day."""

import datetime

import pytest

from .astro_helpers import PLACE

EXAMPLE_PHASE = {
    "midnight": "2024-07-21 17:20:33.406157+00:00",
    "nightEnd": "2024-07-21 20:16:13.217144+00:00",
    "nauticalDawn": "2024-07-21 20:56:43.765055+00:00",
    "dawn": "2024-07-21 21:33:26.242346+00:00",
    "sunrise": "2024-07-21 22:03:09.763230+00:00",
    "sunriseEnd": "2024-07-21 22:06:09.262196+00:00",
    "morning": "2024-07-21 22:40:41.599416+00:00",
    "noon": "2024-07-22 05:20:33.406157+00:00",
    "evening": "2024-07-22 12:00:25.212898+00:00",
    "sunsetStart": "2024-07-22 12:34:57.550119+00:00",
    "sunset": "2024-07-22 12:37:57.049085+00:00",
    "dusk": "2024-07-22 13:07:40.569968+00:00",
    "nauticalDusk": "2024-07-22 13:44:23.047260+00:00",
    "night": "2024-07-22 14:24:53.595170+00:00",
}

ORDER = list(EXAMPLE_PHASE)


def stamp(text):
    return datetime.datetime.fromisoformat(text)


def test_worked_example(A):
    r = A.sun(*PLACE, 2222, 2024, 7, 22, 4, 0, 0)
    assert r["Body"] == "Sun"
    assert r["TimeStamp"]["UTC"] == "2024-07-22 04:00:00+00:00"
    assert r["Location"] == {"Longitude": PLACE[0], "Latitude": PLACE[1], "Elevation": 2222.0}
    assert r["Azimuth"] == 127.74113964795328
    assert r["Altitude"] == 66.12070428489565
    assert r["Distance"] == 149598000 and type(r["Distance"]) is int
    assert r["Phase"] == EXAMPLE_PHASE
    assert list(r["Phase"]) == ORDER


def test_events_mirror_about_noon(A):
    phase = A.sun(*PLACE, 2222, 2024, 7, 22, 4, 0, 0)["Phase"]
    noon = stamp(phase["noon"])
    assert noon - stamp(phase["midnight"]) == datetime.timedelta(hours=12)
    for morning, evening in [
        ("sunrise", "sunset"),
        ("sunriseEnd", "sunsetStart"),
        ("dawn", "dusk"),
        ("nauticalDawn", "nauticalDusk"),
        ("nightEnd", "night"),
        ("morning", "evening"),
    ]:
        before = noon - stamp(phase[morning])
        after = stamp(phase[evening]) - noon
        assert abs(before - after) <= datetime.timedelta(microseconds=2)


def test_elevation_lowers_the_targets(A):
    at = (2024, 7, 22, 4, 0, 0)
    low = A.sun(*PLACE, 0, *at)["Phase"]
    high = A.sun(*PLACE, 10000, *at)["Phase"]
    assert low["noon"] == high["noon"]
    for event in ("sunrise", "dawn", "nightEnd", "morning"):
        assert high[event] < low[event]
    for event in ("sunset", "dusk", "night", "evening"):
        assert high[event] > low[event]


@pytest.mark.parametrize("elevation", [-1, -0.5, -2222, -10000])
def test_below_the_horizon_reference_no_dip(A, elevation):
    # A negative elevation used to end in a math domain error; such a place
    # sees the horizon without dip, as at elevation 0.
    at = (2024, 7, 22, 4, 0, 0)
    r = A.sun(*PLACE, elevation, *at)
    ref = A.sun(*PLACE, 0, *at)
    assert r["Location"]["Elevation"] == float(elevation)
    assert r["Phase"] == ref["Phase"]
    assert (r["Azimuth"], r["Altitude"]) == (ref["Azimuth"], ref["Altitude"])


def test_second_fraction_moves_only_the_time_stamp(A):
    a = A.sun(*PLACE, 0, 2024, 7, 22, 4, 0, 30.5)
    b = A.sun(*PLACE, 0, 2024, 7, 22, 4, 0, 30)
    assert a["TimeStamp"]["UTC"] == "2024-07-22 04:00:30.500000+00:00"
    assert (a["Azimuth"], a["Altitude"], a["Phase"]) == (b["Azimuth"], b["Altitude"], b["Phase"])


def test_solar_day_nearest_to_the_instant(A):
    assert A.sun(*PLACE, 2222, 2024, 7, 22, 17, 0, 0)["Phase"] == EXAMPLE_PHASE
    later = A.sun(*PLACE, 2222, 2024, 7, 22, 18, 0, 0)["Phase"]
    assert later["noon"].startswith("2024-07-23 05:20:35")


# --- Events that do not happen ----------------------------------------------


@pytest.mark.parametrize(
    "place, at, missing",
    [
        # The sun does not sink to -18 degrees that night (nor to -12 at 60).
        ((0, 50), (2024, 6, 21, 12, 0, 0), {"nightEnd", "night"}),
        ((0, 60), (2024, 6, 21, 12, 0, 0), {"nightEnd", "night", "nauticalDawn", "nauticalDusk"}),
        ((0, -60), (2024, 12, 21, 12, 0, 0), {"nightEnd", "night", "nauticalDawn", "nauticalDusk"}),
        # Polar night: the sun stays below the horizon rows and the 6 degree row.
        ((0, 70), (2024, 12, 21, 12, 0, 0), {"sunrise", "sunset", "sunriseEnd", "sunsetStart", "morning", "evening"}),
        # Polar day: it stays above every row but the 6 degree one at 70, above
        # all of them at 80.
        (
            (20, 70),
            (2024, 6, 21, 12, 0, 0),
            {
                "sunrise",
                "sunset",
                "sunriseEnd",
                "sunsetStart",
                "dawn",
                "dusk",
                "nauticalDawn",
                "nauticalDusk",
                "nightEnd",
                "night",
            },
        ),
        ((20, 80), (2024, 6, 21, 12, 0, 0), set(ORDER) - {"noon", "midnight"}),
        # At the poles the cosine of the latitude is nearly 0: no row is reached.
        ((0, 90), (2024, 3, 1, 0, 0, 0), set(ORDER) - {"noon", "midnight"}),
        ((0, -90), (2024, 3, 1, 0, 0, 0), set(ORDER) - {"noon", "midnight"}),
    ],
)
def test_events_not_reached_are_none(A, place, at, missing):
    r = A.sun(*place, 0, *at)
    phase = r["Phase"]
    assert set(phase) == set(ORDER)
    assert {k for k, v in phase.items() if v is None} == missing
    # The events that happen come first, in time order; the others follow.
    happen = [k for k in phase if phase[k] is not None]
    assert list(phase)[: len(happen)] == happen
    assert [phase[k] for k in happen] == sorted(phase[k] for k in happen)
    assert -90 <= r["Altitude"] <= 90


def test_latitude_45_on_the_june_solstice_has_every_event(A):
    phase = A.sun(0, 45, 0, 2024, 6, 21, 12, 0, 0)["Phase"]
    assert None not in phase.values()
    assert list(phase) == ORDER


# --- The class received -----------------------------------------------------


def test_sun_event_table_is_read_at_each_call(A, monkeypatch):
    table = [list(row) for row in A._sunshine]
    monkeypatch.setattr(A, "_sunshine", table + [["-3", "early", "late"]])
    phase = A.sun(*PLACE, 0, 2024, 7, 22, 4, 0, 0)["Phase"]
    assert stamp(phase["dawn"]) < stamp(phase["early"]) < stamp(phase["sunrise"])
    assert stamp(phase["sunset"]) < stamp(phase["late"]) < stamp(phase["dusk"])
    assert len(phase) == 16


def test_the_shared_table_changes_later_calls(A):
    row = A._sunshine[5]
    saved = list(row)
    try:
        row[0] = 10  # any real number will do, not only a text
        a = A.sun(*PLACE, 0, 2024, 7, 22, 4, 0, 0)["Phase"]
        row[0] = "6"
        b = A.sun(*PLACE, 0, 2024, 7, 22, 4, 0, 0)["Phase"]
        assert a["morning"] > b["morning"]
    finally:
        row[:] = saved
