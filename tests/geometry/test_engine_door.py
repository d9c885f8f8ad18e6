"""toShapely's door: a dictionary's engine geometry built in C++ through the
engine's library is the very geometry shapely.geometry.shape builds, and
every refusal is shape's, with its type and message.  The differential runs
over a seeded table and the fuzzing seeds' dictionaries (shape_table.py);
the door is seen taken where shape is not called."""

import copy
import subprocess
import sys
import warnings

import numpy as np
import pytest
import shapely

from models.orbisk import Geometry, Topology

from .shape_table import reference, same_outcome, seed_dictionaries, shape_calls, outcome, table

SRIDS = [None, 4326, 0, -1]
TABLE = table()


def test_the_table_draws_every_form():
    # What the table is for: the door and shape both meet each of these.
    text = repr([d for _, d in TABLE])
    for form in ("'point'", "'POLYGON'", "'geometryCollection'", "nan", "inf", "-0.0", "(", "[]", "True", "bbox"):
        assert form in text, form
    assert any(odd for odd, _ in TABLE) and not all(odd for odd, _ in TABLE)


@pytest.mark.parametrize("chunk", range(5))
def test_door_builds_what_shape_builds(chunk):
    not_taken = []
    for k, (odd, d) in enumerate(TABLE[chunk::5]):
        before = repr(d)
        srid = SRIDS[k % len(SRIDS)]
        with warnings.catch_warnings(record=True) as warned:
            warnings.simplefilter("always")
            expected = reference(d, srid)
        with shape_calls() as calls:
            got = outcome(lambda: Geometry.toShapely(d, srid))
        assert same_outcome(got, expected), (d, srid, got, expected)
        assert repr(d) == before  # the dictionary is used as it is
        # Every form the door takes is one shape builds without a warning,
        # and every plain form shape builds so, the door builds.
        built = not isinstance(expected, Exception) and not warned
        if not odd and built != (not calls):
            not_taken.append(d)
        if odd and not calls:
            assert built, d
    assert not not_taken, not_taken[:5]


def test_door_builds_what_shape_builds_of_the_fuzzing_seeds():
    dictionaries = seed_dictionaries()
    assert len(dictionaries) > 100
    taken = 0
    for d in dictionaries:
        expected = reference(d)
        with shape_calls() as calls:
            got = outcome(lambda: Geometry.toShapely(d, None))
        assert same_outcome(got, expected), (d, got, expected)
        taken += not calls
    assert taken > len(dictionaries) // 2


@pytest.mark.parametrize(
    "d",
    [
        {"type": "Point", "coordinates": [1, 2]},
        {"type": "point", "coordinates": (1.5, True, -0.0)},
        {"type": "LINESTRING", "coordinates": [(0, 0), [1, 2**63 + 1]]},
        {"type": "Polygon", "coordinates": [[[0, 0], [1, 0], [1, 1]]]},
        {"type": "Polygon", "coordinates": [[[0, 0, 1], [1, 0, 1], [0, 0, 1]], []]},
        {"type": "Polygon", "coordinates": [[[0, 0, float("nan")], [1, 0, 1], [1, 1, 1], [0, 0, float("nan")]]]},
        {"type": "MultiPolygon", "coordinates": [[], [[[0, 0], [1, 0], [1, 1], [0, 0]]]]},
        {"type": "MultiPoint", "coordinates": [[1, 2], [3, 4, 5]]},
        {"type": "LineString", "coordinates": [[np.float64(0.5), np.float64(-0.0)], [1, np.float64("inf")]]},
        {"type": "LineString", "coordinates": [[0, 0, np.float64("nan")], [1, 1, 1]]},
        {"type": "GeometryCollection"},
        {"type": "GeometryCollection", "geometries": [{"type": "Point", "coordinates": []}]},
        {"coordinates": [], "type": "Polygon", "bbox": [0, 0, 1, 1]},
    ],
)
def test_door_takes_the_common_forms(d):
    with shape_calls() as calls:
        got = outcome(lambda: Geometry.toShapely(d, None))
    assert not calls
    assert same_outcome(got, reference(d))


@pytest.mark.parametrize(
    "d",
    [
        {"type": "Point", "coordinates": [shapely.geometry.shape, 2]},
        {"type": "Point", "coordinates": [10**400, 2]},
        {"type": "Point", "coordinates": [np.float32(0.1), 2]},
        {"type": "LineString", "coordinates": [[0, 0]]},
        {"type": "LineString", "coordinates": [[0, 0], [1, 1, 1]]},
        {"type": "Polygon", "coordinates": [[[0, 0], [1, 1]]]},
        {"type": "Polygon", "coordinates": [[[float("nan"), 0], [1, 0], [1, 1], [float("nan"), 0]]]},
        {"type": "Polygon", "coordinates": [[], [[0, 0], [1, 0], [1, 1], [0, 0]]]},
        {"type": "multipolygon", "coordinates": [[], [[[0, 0], [1, 0], [1, 1], [0, 0]]]]},
        {"type": "MultiLineString", "coordinates": [[[0, 0], [1, 1]], []]},
        {"type": "MultiPoint", "coordinates": [[], [1, 2]]},
        {"type": "GeometryCollection", "coordinates": [], "geometries": []},
        {"type": "Feature", "geometry": {"type": "Point", "coordinates": [1, 2]}},
        {"type": "Curve", "coordinates": [1, 2]},
        {"coordinates": [1, 2]},
        {"type": "Point"},
    ],
)
def test_door_leaves_shape_its_refusals(d):
    # shape's own answer, the refusal's type and message included.
    expected = reference(d)
    with shape_calls() as calls:
        got = outcome(lambda: Geometry.toShapely(d, None))
    assert calls
    assert same_outcome(got, expected)


NAN = float("nan")


@pytest.mark.parametrize(
    "d",
    [
        {"type": "LineString", "coordinates": [[0, 0], [np.float64("nan"), 1]]},
        {"type": "MultiLineString", "coordinates": [[[0, 0], [1, 1]], [[0, 0], [1, NAN]]]},
        {"type": "Polygon", "coordinates": [[[0, 0, NAN], [NAN, 0, 1], [1, 1, 1], [0, 0, NAN]]]},
    ],
)
def test_shapes_warning_of_a_nan_x_or_y_in_a_line_or_ring_stands(d):
    # shape builds them, warning of the NaN; under a filter that makes the
    # warning an error, toShapely and toWkb raise it as shape does.
    with warnings.catch_warnings():
        warnings.simplefilter("error", RuntimeWarning)
        for call in (lambda: shapely.geometry.shape(d), lambda: Geometry.toShapely(d), lambda: Geometry.toWkb(d)):
            with pytest.raises(RuntimeWarning, match="^invalid value encountered in (linestrings|linearrings)$"):
                call()
    with warnings.catch_warnings(record=True), shape_calls() as calls:
        warnings.simplefilter("always")
        g = Geometry.toShapely(d, None)
        wkb = Geometry.toWkb(d)
        expected = reference(d)
    assert calls and same_outcome(g, expected)
    # toWkb still writes the rings as given: the ring whose ends are alike
    # but for their NaN z keeps its four vertices.
    read = shapely.from_wkb(wkb)
    if read.geom_type == "Polygon":
        assert len(read.exterior.coords) == 4


def test_door_keeps_the_readers_result_for_a_list_and_text():
    ring = [[0, 0], [1, 0], [1, 1]]
    for x in (copy.deepcopy([ring]), "POLYGON ((0 0, 1 0, 1 1, 0 0))"):
        with shape_calls() as calls:
            g = Geometry.toShapely(x, None)
        assert not calls and g.equals(shapely.Polygon(ring))


def test_deep_collections_are_left_to_shape():
    # As deep as shape goes, and no deeper than the engine's own recursion
    # has the stack for: deeper nesting is built as before.
    d = {"type": "Point", "coordinates": [1.0, 2.0]}
    for _ in range(700):
        d = {"type": "GeometryCollection", "geometries": [d]}
    with shape_calls() as calls:
        g = Geometry.toShapely(d, None)
    assert calls
    assert same_outcome(g, reference(d))


# --- A caller's replacement ----------------------------------------------------

SQUARE = {"type": "Polygon", "coordinates": [[[0, 0], [2, 0], [2, 2], [0, 2], [0, 0]]]}


def other_shape(context):
    # Run with shape's own namespace, where Point is the engine's class.
    return Point(9, 9)  # noqa: F821


@pytest.mark.parametrize(
    "where",
    [
        "shapely.geometry.shape",
        "geo.shape",
        "geo._is_coordinates_empty",
        "geo.Polygon",
        "Polygon.__new__",
        "Polygon.__new__.__func__",
        "shape.__code__",
        "shape.__defaults__",
    ],
)
def test_a_replacement_of_shape_or_what_it_calls_is_used(monkeypatch, request, where):
    import shapely.geometry.geo as geo
    from shapely.geometry import Polygon

    own_shape = geo.shape
    made = []
    restore = []

    def fake_shape(context):
        made.append(context)
        return shapely.Point(9, 9)

    def fake_new(cls, *args):
        made.append(args)
        return shapely.Point(9, 9)

    def fake_empty(coordinates):
        made.append(coordinates)
        return False

    if where == "shapely.geometry.shape":
        monkeypatch.setattr(shapely.geometry, "shape", fake_shape)
    elif where == "geo.shape":
        # shapely.geometry.shape is the very function; a collection's
        # members are read through geo's own name.
        monkeypatch.setattr(geo, "shape", fake_shape)
    elif where == "geo._is_coordinates_empty":
        monkeypatch.setattr(geo, "_is_coordinates_empty", fake_empty)
    elif where == "geo.Polygon":
        monkeypatch.setattr(geo, "Polygon", lambda *a: fake_new(None, *a))
    elif where == "Polygon.__new__":
        monkeypatch.setattr(Polygon, "__new__", staticmethod(fake_new))
    elif where == "Polygon.__new__.__func__":
        # The function swapped inside the very staticmethod the class holds.
        held = Polygon.__dict__["__new__"]
        restore.append(lambda f=held.__func__: held.__init__(f))
        request.addfinalizer(restore[-1])
        Geometry.toShapely(SQUARE, None)  # the door's answer is cached first
        held.__init__(fake_new)
    elif where == "shape.__code__":
        monkeypatch.setattr(own_shape, "__code__", other_shape.__code__)
        made.append("the code's own answer")
    else:
        monkeypatch.setattr(own_shape, "__defaults__", (None,))

    collection = {"type": "GeometryCollection", "geometries": [SQUARE]}
    for d in (SQUARE, collection):
        got = outcome(lambda: Geometry.toShapely(d, None))
        expected = outcome(lambda: shapely.geometry.shape(d))
        assert same_outcome(got, expected), (where, got, expected)
    if where != "shape.__defaults__":
        assert made
    if where in (
        "shapely.geometry.shape",
        "geo.Polygon",
        "Polygon.__new__",
        "Polygon.__new__.__func__",
        "shape.__code__",
    ):
        assert Geometry.toShapely(SQUARE, None).equals(shapely.Point(9, 9))
    # Topology's operations go through the same door.
    point = {"type": "Point", "coordinates": [1, 1]}
    expected = outcome(lambda: shapely.contains(shapely.geometry.shape(SQUARE), shapely.geometry.shape(point)))
    assert outcome(lambda: Topology.contains(SQUARE, point)) == expected
    monkeypatch.undo()
    for undo in restore:
        undo()
    # Undone: answered as a fresh process answers, through the door again.
    with shape_calls() as calls:
        g = Geometry.toShapely(SQUARE, None)
    assert not calls and g.equals(shapely.geometry.shape(SQUARE))


REPLACED_BEFORE = """
import shapely, shapely.geometry
made = []
own = shapely.geometry.shape
def shape(context):
    made.append(1)
    return own(context)
shapely.geometry.shape = shape
from models.orbisk import Geometry
Geometry.toShapely({"type": "Point", "coordinates": [1, 2]})
shapely.geometry.shape = own
Geometry.toShapely({"type": "Point", "coordinates": [1, 2]})
print(len(made))
"""


def test_a_replacement_made_before_the_first_call_is_used():
    out = subprocess.run([sys.executable, "-c", REPLACED_BEFORE], capture_output=True, text=True, check=True)
    assert out.stdout.strip() == "1"


HOLDS_ITSELF = """
import os, resource
# Bounded, should the reading go on without end (but where the sanitizer's
# runtime maps its own large shadow).
if "asan" not in os.environ.get("LD_PRELOAD", ""):
    resource.setrlimit(resource.RLIMIT_AS, (4 << 30, 4 << 30))
from models.orbisk import Geometry, Topology
d = {"type": "GeometryCollection", "geometries": []}
d["geometries"].append(d)
for call in (lambda: Geometry.toShapely(d), lambda: Geometry.toWkb(d), lambda: Topology.clearance(d)):
    try:
        call()
    except RecursionError:
        print("RecursionError")
"""


def test_a_collection_that_holds_itself_is_refused_as_shape_refuses_it():
    # shape's recursion ends at the interpreter's limit; so does the door's
    # reading, which has no recursion of its own to end it.
    run = subprocess.run([sys.executable, "-c", HOLDS_ITSELF], capture_output=True, text=True, timeout=120)
    assert run.stdout.split() == ["RecursionError"] * 3, run.stderr[-2000:]


# numpy's float64 is looked up before the door reads: the import it makes
# runs the caller's import hook, which here empties the very list being read.
HOOK_EMPTIES_THE_LIST = """
import builtins
import numpy as np
from models.orbisk import Geometry

coords = [[1.0, 2.0]] + [[np.float64(3.0), 4.0] for _ in range(1000)]
imported = builtins.__import__
armed = [True]

def hook(name, *args, **kwargs):
    if name == "numpy" and armed[0]:
        armed[0] = False
        coords.clear()
    return imported(name, *args, **kwargs)

builtins.__import__ = hook
try:
    print(Geometry.toShapely({"type": "LineString", "coordinates": coords}))
except Exception as e:
    print(type(e).__name__)
"""


def test_an_import_hook_run_by_the_first_read_cannot_pull_the_list_away():
    run = subprocess.run([sys.executable, "-c", HOOK_EMPTIES_THE_LIST], capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr[-2000:]
    assert run.stdout.strip() == "None"  # read after the hook emptied it: the empty line
