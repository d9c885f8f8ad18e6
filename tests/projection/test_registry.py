"""The registry is read through the class at every call: any change to it, or
to a record in it, shows in the very next call of every projection."""

import copy
import os
import subprocess
import sys

import pytest

from models.orbisk import Projection, ProjectionHelper

CALLS = {
    "gaussKruger": lambda cls: cls.gaussKruger(centralMeridian=117.0, longitude=118.0, latitude=40.0),
    "gaussKruger inverse": lambda cls: cls.gaussKruger(centralMeridian=117.0, x=4400000.0, y=580000.0),
    "webMercator": lambda cls: cls.webMercator(longitude=118.0, latitude=40.0),
    "albers": lambda cls: cls.albers(longitude=118.0, latitude=40.0, crs=1984),
    "lambert": lambda cls: cls.lambert(longitude=118.0, latitude=40.0, crs=1984),
}


@pytest.fixture
def registry():
    """Projection's own registry, restored afterwards (records included)."""
    saved = dict(Projection.datum)
    fields = {id(r): (r, copy.copy(vars(r))) for r in saved.values()}
    yield Projection.datum
    Projection.datum.clear()
    Projection.datum.update(saved)
    for record, values in fields.values():
        record.__dict__ = values


def results(cls=Projection):
    return {name: call(cls) for name, call in CALLS.items()}


def test_changed_record_fields_show_at_once(registry):
    before = results()
    wgs = registry[1984]
    wgs.a = 2 * wgs.a
    after = results()
    assert after["webMercator"] == tuple(2 * v for v in before["webMercator"])
    assert after["albers"] != before["albers"] and after["lambert"] != before["lambert"]
    assert after["gaussKruger"] == before["gaussKruger"]  # 2000's record is another one
    wgs.a = wgs.a / 2
    assert results() == before
    # The flattening, read by lambert only.
    wgs.f = 0.0
    flat = results()
    assert flat["lambert"] != before["lambert"] and flat["albers"] == before["albers"]
    vars(wgs).update(f=Projection.datum[2000].f)
    assert results()["lambert"] != flat["lambert"]


def test_replaced_records_and_dictionaries(registry):
    before = results()
    record = registry[2000]
    registry[2000] = Projection.CRS(3 * record.a, record.f, "x", "x", "x")
    doubled = results()["gaussKruger"]
    assert doubled[1] == pytest.approx(3 * before["gaussKruger"][1])
    registry[2000] = record
    assert results() == before
    # The record's attribute dictionary replaced while another is kept.
    kept = vars(registry[1984])
    registry[1984].__dict__ = dict(kept, a=kept["a"] / 2)
    assert results()["webMercator"] == tuple(v / 2 for v in before["webMercator"])
    registry[1984].__dict__ = kept
    assert results() == before
    del registry[1984]
    with pytest.raises(KeyError):
        Projection.webMercator(longitude=1.0, latitude=1.0)
    with pytest.raises(Exception, match=r"^Invalid \[crs\] parameter\.$"):
        Projection.albers(longitude=1.0, latitude=1.0, crs=1984)
    registry.clear()
    with pytest.raises(KeyError):
        Projection.gaussKruger(longitude=1.0, latitude=1.0)


def test_classes_with_their_own_registries_alternate():
    before = results()

    class Scaled(Projection):
        datum = {k: Projection.CRS(2 * r.a, r.f, r.name, r.spheroid, r.datum) for k, r in Projection.datum.items()}

    for _ in range(3):
        scaled = results(Scaled)
        assert scaled["webMercator"] == tuple(2 * v for v in before["webMercator"])
        assert results() == before
        assert results(ProjectionHelper) == before
    Scaled.datum[1984].a = Projection.datum[1984].a
    assert results(Scaled)["webMercator"] == before["webMercator"]
    # A registry rebound on the class is the one read.
    Scaled.datum = Projection.datum
    assert results(Scaled) == before
    Scaled.datum = {}
    with pytest.raises(KeyError):
        Scaled.webMercator(longitude=1.0, latitude=1.0)


def test_registry_of_another_mapping_type():
    class Counting(dict):
        reads = 0

        def __getitem__(self, key):
            Counting.reads += 1
            return super().__getitem__(key)

    class Odd(Projection):
        datum = Counting(Projection.datum)

    for _ in range(3):
        assert results(Odd) == results()
    assert Counting.reads >= 3 * len(CALLS)


def test_registry_as_a_property_of_a_metaclass():
    class Meta(type):
        @property
        def datum(cls):
            return {1984: Projection.CRS(1.0, 0.0, "x", "x", "x")}

    class Tiny(Projection, metaclass=Meta):
        pass

    x, y = Tiny.webMercator(longitude=180.0, latitude=0.0)
    assert x == pytest.approx(3.141592653589793)


# A warm process must answer exactly as a fresh one: the registry's key 1984
# replaced by an object whose equality with 1984 is switched off after some
# calls, every reader of the record run before and after the switch, against
# a process that starts with it off.
CHANGING_KEY = """
import sys
from models.orbisk import Projection, Topology

class Key:
    equal = True
    def __hash__(self):
        return hash(1984)
    def __eq__(self, other):
        return Key.equal and other == 1984

record = Projection.datum.pop(1984)
Projection.datum[Key()] = record
calls = {
    "webMercator": lambda: Projection.webMercator(longitude=118.0, latitude=40.0),
    "gaussKruger": lambda: Projection.gaussKruger(centralMeridian=117.0, longitude=118.0, latitude=40.0, crs=1984),
    "inverse": lambda: Projection.gaussKruger(centralMeridian=117.0, x=4400000.0, y=580000.0, crs=1984),
    "albers": lambda: Projection.albers(longitude=118.0, latitude=40.0, crs=1984),
    "lambert": lambda: Projection.lambert(longitude=118.0, latitude=40.0, crs=1984),
    "area": lambda: Topology.area([[116.0, 39.0], [117.0, 39.0], [117.0, 40.0]], 1984)["area"],
    "length": lambda: Topology.length([[116.0, 39.0], [130.0, 45.0]], 1984)["length"],
}

def answers():
    out = {}
    for name, call in calls.items():
        try:
            out[name] = repr(call())
        except Exception as e:
            out[name] = type(e).__name__ + ": " + str(e)
    return out

if sys.argv[1] == "warm":
    for _ in range(3):
        answers()
Key.equal = False
print(answers())
"""


def test_a_key_that_stops_matching_answers_as_in_a_fresh_process():
    def run(mode):
        out = subprocess.run(
            [sys.executable, "-c", CHANGING_KEY, mode],
            capture_output=True,
            text=True,
            check=True,
            env=dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path)),
        )
        return out.stdout

    fresh = run("fresh")
    assert "KeyError" in fresh and "Invalid [crs] parameter." in fresh
    assert run("warm") == fresh
