"""Operations take their direct road only while the class they received finds
the module's own operations, constants and code strings; the answer is
remembered per class.  A remembered answer must be the one a class never
asked before gets: after a change to a base class, for a new class made at a
freed class's address, and for a class changed so often that the interpreter
no longer announces its changes."""

import gc
import math

import pytest

import models.orbisk as orbisk
from models.orbisk import Astronomy, MapGrid, Projection, Topology


def ring():
    return [[116.0, 39.0], [116.2, 39.0], [116.2, 39.1], [116.0, 39.1]]


def measured_with(cls):
    """Topology.area with the module's name Projection bound to `cls`."""
    saved = orbisk.Projection
    orbisk.Projection = cls
    try:
        return Topology.area(ring(), 2000)
    finally:
        orbisk.Projection = saved


def outcome(call, cls):
    try:
        return ("returned", call(cls))
    except Exception as e:  # noqa: BLE001 - the error is the answer
        return ("raised", type(e), str(e))


# (original class, call that asks the question, attributes that change the answer)
SITES = {
    "code string": (
        MapGrid,
        lambda c: c.map(116.2, 39.8, 1000000),
        lambda: {"_MapGrid__mapcode": MapGrid._MapGrid__mapcode[::-1]},
    ),
    "class operation": (
        MapGrid,
        lambda c: c.map(116.2, 39.8, 100000),
        lambda: {"_MapGrid__corner1000000": classmethod(lambda cls, code: {"longitude": 0, "latitude": 0})},
    ),
    "operation called by another": (
        Topology,
        lambda c: c.area("POLYGON((0 0,1 0,1 1,0 0))", 2000),
        lambda: {"loads": classmethod(lambda cls, geometry: {"type": "Polygon", "coordinates": [ring()]})},
    ),
    "zone's meridian": (
        Projection,
        lambda c: c.gaussKruger(longitude=116.2, latitude=39.8),
        lambda: {"centralMeridian": classmethod(lambda cls, longitude=None, zone=None, zoneCode=6: 111.0)},
    ),
    "projection of measurement": (
        Projection,
        measured_with,
        lambda: {
            "gaussKruger": classmethod(
                lambda cls, centralMeridian=None, x=None, y=None, longitude=None, latitude=None, crs=2000: (
                    longitude * 1e5,
                    latitude * 2e5,
                )
            )
        },
    ),
    "constant": (
        Astronomy,
        lambda c: c.geostationarySatellite(116.4, 39.9, 50.0, 140.0),
        lambda: {"_rad": math.pi / 180 * 1.01},
    ),
}


def fresh_answer(site):
    """The outcome for a class that carries the change from its making and
    was never asked before."""
    original, call, changes = SITES[site]
    return outcome(call, type("Fresh", (original,), changes()))


@pytest.fixture(params=list(SITES))
def site(request):
    original, call, changes = SITES[request.param]
    changed = fresh_answer(request.param)
    unchanged = outcome(call, type("Plain", (original,), {}))
    # the change must show, or the cases below prove nothing
    assert changed != unchanged
    return original, call, changes, changed, unchanged


def follows_change_and_undo(owner, asked, site):
    """Changes `owner`, then takes the change back: the class `asked` must
    answer as a fresh class would each time."""
    _, call, changes, changed, unchanged = site
    for name, value in changes().items():
        setattr(owner, name, value)
    assert outcome(call, asked) == changed
    for name in changes():
        delattr(owner, name)
    assert outcome(call, asked) == unchanged


def test_a_change_to_a_base_reaches_a_subclass_asked_before(site):
    original, call, _, _, unchanged = site
    Middle = type("Middle", (original,), {})
    Leaf = type("Leaf", (Middle,), {})
    assert outcome(call, Leaf) == unchanged
    assert outcome(call, Leaf) == unchanged
    follows_change_and_undo(Middle, Leaf, site)


def test_a_class_made_at_a_freed_classs_address_is_asked_afresh(site):
    original, call, changes, changed, unchanged = site
    for _ in range(20):
        Old = type("Same", (original,), {})
        assert outcome(call, Old) == unchanged
        del Old
        gc.collect()
        # often at the address just freed, with the change from its making
        New = type("Same", (original,), changes())
        assert outcome(call, New) == changed
        del New
        gc.collect()


def test_a_class_the_interpreter_stops_announcing_is_asked_afresh(site):
    original, call, _, _, unchanged = site
    Worn = type("Worn", (original,), {})
    # Each change takes the class's version tag away and each question gives
    # it a new one, until the interpreter has none left for the class.
    for k in range(1100):
        Worn.counter = k
        assert outcome(call, Worn) == unchanged
    follows_change_and_undo(Worn, Worn, site)
