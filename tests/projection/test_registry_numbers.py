"""The numbers of a registry record (a, f) as the projections read them.

Reading record.a and record.f through the interpreter is remembered while
the read is the plain one; every way a caller can change what the read gives
(the record's fields by any route, its dictionary, its class, the class's
bases, the class's attribute machinery) must show in the very next call,
exactly as a registry that is never remembered (a dict subclass) shows it.
Results are compared as repr texts: bit for bit."""

import pytest

from models.orbisk import Projection

from .test_registry import CALLS, registry  # noqa: F401 - the fixture restores the registry


class Plain(dict):
    """A registry the projections read afresh at every call (not an exact dict)."""


def results(cls):
    out = {}
    for name, call in CALLS.items():
        try:
            out[name] = repr(call(cls))
        except Exception as e:  # noqa: BLE001 - the error is the answer
            out[name] = (type(e), str(e))
    return out


def same_as_uncached(registry):  # noqa: F811
    class Uncached(Projection):
        datum = Plain(registry)

    # Twice: the first call may remember, the second reads what it remembered.
    expected = results(Uncached)
    assert results(Projection) == expected
    assert results(Projection) == expected
    return expected


def store_a(record, value):
    record.a = value


def test_cold_and_warm_results_are_identical(registry):  # noqa: F811
    cold = results(Projection)
    for _ in range(50):
        assert results(Projection) == cold
    assert same_as_uncached(registry) == cold


@pytest.mark.parametrize(
    "route",
    [
        "attribute",
        "specialised attribute store",
        "setattr",
        "object.__setattr__",
        "dict item",
        "dict update",
        "dict clear and refill",
        "int value",
        "float subclass",
        "deleted",
    ],
)
def test_every_route_to_the_records_fields_is_followed(registry, route):  # noqa: F811
    same_as_uncached(registry)
    wgs, cgcs = registry[1984], registry[2000]
    a, f = wgs.a, wgs.f
    if route == "attribute":
        wgs.a = 2 * a
        cgcs.f = 0.0
    elif route == "specialised attribute store":
        for i in range(2000):  # warm the interpreter's specialised store
            store_a(wgs, a + i)
        same_as_uncached(registry)
        store_a(wgs, 3 * a)
    elif route == "setattr":
        setattr(wgs, "a", a / 2)
    elif route == "object.__setattr__":
        object.__setattr__(wgs, "f", f * 2)
    elif route == "dict item":
        vars(wgs)["a"] = a + 1.0
    elif route == "dict update":
        vars(wgs).update(a=a - 1.0, f=0.0)
    elif route == "dict clear and refill":
        fields = dict(vars(wgs))
        vars(wgs).clear()
        same_as_uncached(registry)
        vars(wgs).update(fields, a=a * 1.5)
    elif route == "int value":
        wgs.a = 6378137
    elif route == "float subclass":
        wgs.a = type("Metres", (float,), {"__float__": lambda self: 1.0})(a)
    elif route == "deleted":
        del wgs.a
    same_as_uncached(registry)
    vars(wgs).update(a=a, f=f)
    same_as_uncached(registry)


def test_a_replaced_dictionary_is_followed_while_the_old_one_lives(registry):  # noqa: F811
    wgs = registry[1984]
    before = same_as_uncached(registry)
    kept = vars(wgs)
    wgs.__dict__ = dict(kept, a=kept["a"] * 4)
    quadrupled = same_as_uncached(registry)
    assert quadrupled["webMercator"] != before["webMercator"]
    kept["a"] = 1.0  # the old dictionary, no longer the record's
    assert same_as_uncached(registry) == quadrupled
    wgs.__dict__ = kept
    assert same_as_uncached(registry) != quadrupled


def test_changes_to_the_records_class_are_followed(registry):  # noqa: F811
    CRS = Projection.CRS
    wgs = registry[1984]
    before = same_as_uncached(registry)
    try:
        CRS.a = property(lambda self: 1.0)
        one = same_as_uncached(registry)
        assert one["webMercator"] != before["webMercator"]
        del CRS.a
        assert same_as_uncached(registry) == before
        CRS.__getattribute__ = lambda self, name: 2.0 if name == "f" else object.__getattribute__(self, name)
        flat = same_as_uncached(registry)
        assert flat["lambert"] != before["lambert"] and flat["webMercator"] == before["webMercator"]
        del CRS.__getattribute__
        assert same_as_uncached(registry) == before

        class Other(CRS):
            a = property(lambda self: 3.0)

        wgs.__class__ = Other
        assert same_as_uncached(registry)["webMercator"] != before["webMercator"]
        wgs.__class__ = CRS
        assert same_as_uncached(registry) == before
    finally:
        for name in ("a", "__getattribute__"):
            if name in vars(CRS):
                delattr(CRS, name)
        wgs.__class__ = CRS


def test_changes_to_a_base_of_the_records_class_are_followed(registry):  # noqa: F811
    class Base:
        pass

    class Record(Base):
        def __init__(self, a, f):
            self.a, self.f = a, f

    registry[1984] = Record(registry[1984].a, registry[1984].f)
    registry[2000] = Record(registry[2000].a, registry[2000].f)
    before = same_as_uncached(registry)
    Base.a = property(lambda self: 5.0)
    assert same_as_uncached(registry) != before
    del Base.a
    assert same_as_uncached(registry) == before
    Base.__getattr__ = lambda self, name: 0.5
    del registry[1984].f
    assert same_as_uncached(registry)["lambert"] != before["lambert"]


@pytest.mark.parametrize("route", ["attribute", "specialised attribute store", "dict item"])
def test_a_fresh_record_whose_dictionary_was_never_asked_for(registry, route):  # noqa: F811
    old = registry[1984]
    fresh = Projection.CRS(old.a, old.f, old.name, old.spheroid, old.datum)
    registry[1984] = fresh
    before = same_as_uncached(registry)
    if route == "attribute":
        fresh.a = 2 * old.a
    elif route == "specialised attribute store":
        for i in range(2000):
            store_a(fresh, old.a + i)
        assert same_as_uncached(registry) != before
        store_a(fresh, 2 * old.a)
    else:
        vars(fresh)["a"] = 2 * old.a
    doubled = same_as_uncached(registry)
    assert doubled["webMercator"] != before["webMercator"]
    fresh.a = old.a
    assert same_as_uncached(registry) == before
    # The record reads and compares as a record with the same fields.
    assert fresh == old and vars(fresh) == vars(old) and repr(fresh) == repr(old)
