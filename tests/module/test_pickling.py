"""Operations pickle by reference, with pickle and with cloudpickle (which
Dask, joblib, Ray and Spark use to ship functions), and come back in another
process as the same operation of the same class."""

import copy
import pickle
import subprocess
import sys
import textwrap

import cloudpickle
import pytest

import models.orbisk as orbisk
from models.orbisk import Geometry, Topology


def operations():
    """(class name, stored name) of every operation of the module's classes,
    inherited ones too, as callers reach them."""
    for cls_name in orbisk.__all__:
        cls = getattr(orbisk, cls_name)
        for klass in cls.__mro__[:-1]:
            for stored, value in vars(klass).items():
                if isinstance(value, (classmethod, staticmethod)) or type(value).__name__ == "operation":
                    yield cls_name, stored


OPERATIONS = sorted(set(operations()))

# What an unpickled object must be, checked in the child: the attribute as
# the class gives it (a bound method equals its like; a function is that very
# object), and for the raw function, the function itself.
CHILD = textwrap.dedent(
    """
    import pickle, sys
    import models.orbisk as orbisk
    failures = []
    for cls_name, stored, raw, blob in pickle.loads(sys.stdin.buffer.read()):
        got = pickle.loads(blob)
        want = getattr(getattr(orbisk, cls_name), stored)
        if raw:
            want = getattr(want, "__func__", want)
            ok = got is want
        else:
            ok = got == want and type(got) is type(want) and getattr(got, "__func__", got) is getattr(want, "__func__", want)
        if not ok:
            failures.append((cls_name, stored, raw, repr(got)))
    print(repr(failures))
    """
)


def in_fresh_process(items):
    out = subprocess.run(
        [sys.executable, "-c", CHILD], input=pickle.dumps(items), capture_output=True, check=True, cwd="/"
    )
    return out.stdout.decode().strip()


@pytest.mark.parametrize("dumps", [pickle.dumps, cloudpickle.dumps], ids=["pickle", "cloudpickle"])
def test_every_operation_round_trips_in_a_fresh_process(dumps):
    items = []
    for cls_name, stored in OPERATIONS:
        attribute = getattr(getattr(orbisk, cls_name), stored)
        # A bound private class-level operation is pickled by the
        # interpreter's own method reduction, which finds it under its
        # declared name ("__corner1000000") and fails as it does for any
        # private method; its function and cloudpickle's halves work.
        if not (dumps is pickle.dumps and stored.startswith("_") and hasattr(attribute, "__func__")):
            items.append((cls_name, stored, False, dumps(attribute)))
        items.append((cls_name, stored, True, dumps(getattr(attribute, "__func__", attribute))))
    assert in_fresh_process(items) == "[]"


@pytest.mark.parametrize(
    "op",
    [
        Topology.area,
        Topology.loads,
        Geometry.toWkt,
        orbisk.Projection.angle,
        orbisk.MapGrid.grid,
        orbisk.ProjectionHelper.project,
    ],
)
def test_same_object_in_this_process(op):
    raw = getattr(op, "__func__", op)
    for dumps in (pickle.dumps, cloudpickle.dumps):
        assert pickle.loads(dumps(raw)) is raw
        back = pickle.loads(dumps(op))
        assert back == op and getattr(back, "__func__", back) is raw
    assert copy.copy(raw) is raw and copy.deepcopy(raw) is raw


def test_loads_reached_through_topology_stays_bound_to_topology():
    back = cloudpickle.loads(cloudpickle.dumps(Topology.loads))
    assert back.__self__ is Topology and back.__func__ is vars(Geometry)["loads"].__func__


def test_an_operation_its_class_no_longer_holds_is_refused(monkeypatch):
    area = vars(Topology)["area"].__func__
    monkeypatch.setattr(Topology, "area", classmethod(lambda cls, coordinates, crs=2000: None))
    with pytest.raises(TypeError, match=r"Topology\.area is not this operation"):
        pickle.dumps(area)
    angle = orbisk.Projection.angle
    monkeypatch.setattr(orbisk.Projection, "angle", staticmethod(lambda deg=None, dms=None, digit=None: None))
    with pytest.raises(TypeError, match=r"Projection\.angle is not this operation"):
        cloudpickle.dumps(angle)
