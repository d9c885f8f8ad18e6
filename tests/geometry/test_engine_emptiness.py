"""The engine's emptiness test as toShapely and the engine operations ask it.

Engine geometries of the engine's own classes are answered through the
engine's scalar entry while shapely.is_empty is the engine's own function;
every change a caller can make on the way (the function, its code, the `lib`
it reads, lib.is_empty, the classes, the module name `shapely`) must be
followed exactly as the plain call would follow it."""

import os
import subprocess
import sys
import types

import pytest
import shapely
import shapely.predicates

import models.orbisk as orbisk
from models.orbisk import Geometry, Topology

pytestmark = pytest.mark.filterwarnings("error")

EMPTY_AND_FULL = [
    shapely.Point(),
    shapely.Point(1, 2),
    shapely.LineString(),
    shapely.LineString([(0, 0), (1, 1)]),
    shapely.LinearRing(),
    shapely.LinearRing([(0, 0), (1, 0), (1, 1)]),
    shapely.Polygon(),
    shapely.Polygon([(0, 0), (1, 0), (1, 1)]),
    shapely.MultiPoint(),
    shapely.MultiPoint([(0, 0), (1, 1)]),
    shapely.MultiLineString(),
    shapely.MultiLineString([[(0, 0), (1, 1)]]),
    shapely.MultiPolygon(),
    shapely.MultiPolygon([shapely.Polygon([(0, 0), (1, 0), (1, 1)])]),
    shapely.GeometryCollection(),
    shapely.GeometryCollection([shapely.Point(1, 2)]),
]
ENGINE_NAMES = {"Point", "MultiPoint", "LineString", "MultiLineString", "Polygon", "MultiPolygon", "GeometryCollection"}


def bridge(g):
    """What toShapely answers, or the error it raises, as comparable values."""
    try:
        r = Geometry.toShapely(g, None)
    except Exception as e:  # noqa: BLE001 - the error is the answer
        return ("raised", type(e), str(e))
    return ("returned", r)


def expected(g):
    try:
        empty = bool(shapely.is_empty(g))
    except Exception as e:  # noqa: BLE001
        return ("raised", type(e), str(e))
    return ("returned", None if empty else g)


@pytest.mark.parametrize("g", EMPTY_AND_FULL, ids=lambda g: g.wkt[:30])
def test_every_engine_class_empty_or_not_answers_as_the_ufunc(g):
    if type(g).__name__ not in ENGINE_NAMES:  # LinearRing: refused by name before the test
        assert bridge(g)[0] == "raised"
        return
    # Twice: the first call may find the engine's objects, the second uses them.
    assert bridge(g) == expected(g)
    assert bridge(g) == expected(g)


def test_a_patched_function_is_called_for_engine_geometries_too(monkeypatch):
    asked = []
    own = shapely.is_empty
    monkeypatch.setattr(shapely, "is_empty", lambda g: asked.append(g) or own(g))
    p = shapely.Point(1, 2)
    assert Geometry.toShapely(p, None) is p
    assert Topology.relate(p, p) == "0FFFFFFF2"
    assert asked == [p, p, p]
    monkeypatch.setattr(shapely, "is_empty", lambda g: True)
    assert Geometry.toShapely(p, None) is None


def test_the_functions_body_reads_lib_and_its_is_empty_at_each_call(monkeypatch):
    p = shapely.Point(1, 2)
    assert Geometry.toShapely(p, None) is p
    monkeypatch.setattr(shapely.lib, "is_empty", lambda g, **kw: True)
    assert Geometry.toShapely(p, None) is None
    monkeypatch.undo()
    assert Geometry.toShapely(p, None) is p
    monkeypatch.setattr(shapely.predicates, "lib", types.SimpleNamespace(is_empty=lambda g, **kw: True))
    assert Geometry.toShapely(p, None) is None
    monkeypatch.undo()
    assert Geometry.toShapely(p, None) is p


def test_new_code_in_the_same_function_is_followed(monkeypatch):
    p = shapely.Point(1, 2)
    monkeypatch.setattr(shapely.is_empty, "__code__", (lambda geometry, **kwargs: True).__code__)
    assert Geometry.toShapely(p, None) is None
    monkeypatch.undo()
    assert Geometry.toShapely(p, None) is p


@pytest.mark.parametrize("owner", [shapely.Point, shapely.geometry.base.BaseGeometry])
def test_a_change_to_an_engine_class_or_its_base_is_followed(monkeypatch, owner):
    p = shapely.Point(1, 2)
    assert Geometry.toShapely(p, None) is p
    # NumPy hands the ufunc call to the override, whose answer is true.
    monkeypatch.setattr(owner, "__array_ufunc__", lambda self, *a, **kw: "overridden", raising=False)
    assert shapely.is_empty(p) == "overridden"
    assert Geometry.toShapely(p, None) is None
    monkeypatch.undo()
    assert Geometry.toShapely(p, None) is p


def test_foreign_objects_and_a_replaced_module_take_the_plain_call(monkeypatch):
    Point = type("Point", (), {})
    assert bridge(Point()) == expected(Point())
    assert bridge(Point())[0] == "raised"
    p = shapely.Point(1, 2)
    monkeypatch.setattr(orbisk, "shapely", types.SimpleNamespace(is_empty=lambda g: True))
    assert Geometry.toShapely(p, None) is None
    monkeypatch.setattr(orbisk, "shapely", types.SimpleNamespace())
    with pytest.raises(AttributeError):
        Geometry.toShapely(p, None)


def test_without_the_module_name_the_interpreters_name_error():
    # In a process of its own: the module's names keep their order here.
    code = """if True:
        import shapely
        import models.orbisk as orbisk
        del orbisk.shapely
        try:
            orbisk.Geometry.toShapely(shapely.Point(1, 2), None)
        except NameError as e:
            print(e)
    """
    out = subprocess.run(
        [sys.executable, "-c", code],
        capture_output=True,
        text=True,
        check=True,
        env=dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path)),
    )
    assert out.stdout.strip() == "name 'shapely' is not defined"


def test_an_engine_answer_that_is_empty_becomes_none_either_way(monkeypatch):
    a = shapely.Polygon([(0, 0), (1, 0), (1, 1)])
    b = shapely.Polygon([(5, 5), (6, 5), (6, 6)])
    assert Topology.intersection(a, b) is None
    asked = []
    own = shapely.is_empty
    monkeypatch.setattr(shapely, "is_empty", lambda g: asked.append(g) or own(g))
    assert Topology.intersection(a, b) is None
    assert len(asked) == 3 and asked[2].is_empty


# Replacements made before the module first asks for emptiness, each in a
# process of its own: none of them may be taken for the engine's own objects.
BEFORE_FIRST_USE = {
    "the ufunc": "shapely.lib.is_empty = lambda geometry, **kwargs: True",
    "the scalar entry": "shapely.lib.is_empty_scalar = lambda geometry: True",
    # the same one-line shape, reading the same names, answering otherwise
    "the function": """
source = "def is_empty(geometry, **kwargs):\\n    return ~lib.is_empty(geometry, **kwargs)\\n"
namespace = {}
exec(source, vars(shapely.predicates), namespace)
shapely.is_empty = shapely.predicates.is_empty = namespace["is_empty"]
""",
    "the module": """
fake = types.ModuleType("shapely.lib")
fake.__dict__.update(vars(shapely.lib))
fake.is_empty_scalar = lambda geometry: True
sys.modules["shapely.lib"] = shapely.predicates.lib = fake
""",
}

CHECK_EMPTINESS = """
def answer(call):
    try:
        return repr(call())
    except Exception as e:
        return type(e).__name__ + ": " + str(e)
for g in [shapely.Point(1, 2), shapely.Polygon([(0, 0), (2, 0), (2, 2)]), shapely.Point(),
          sys.modules["shapely.lib"].registry[0]()]:
    got = answer(lambda: orbisk.Geometry.toShapely(g, None))
    want = answer(lambda: None if shapely.is_empty(g) else g)
    print(got == want, got, want)
a, b = shapely.Polygon([(0, 0), (2, 0), (2, 2)]), shapely.Polygon([(1, 0), (3, 0), (3, 2)])
got, want = orbisk.Topology.intersection(a, b), shapely.intersection(a, b)
print(got is None if shapely.is_empty(want) else got == want, got, "intersection")
"""


@pytest.mark.parametrize("patch", BEFORE_FIRST_USE.values(), ids=BEFORE_FIRST_USE.keys())
def test_replacements_before_the_first_use_are_not_taken_for_the_engines(patch):
    code = "\n".join(
        [
            "import sys, types",
            "import shapely, shapely.predicates",
            "import models.orbisk as orbisk",
            patch,
            CHECK_EMPTINESS,
        ]
    )
    out = subprocess.run(
        [sys.executable, "-c", code],
        capture_output=True,
        text=True,
        check=True,
        env=dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path)),
    )
    lines = out.stdout.splitlines()
    assert len(lines) == 5 and all(line.startswith("True") for line in lines), out.stdout
