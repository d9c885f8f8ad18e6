"""What exactly reaches the engine: the functions called, their arguments in
order, their types (converted real numbers as floats, untested parameters as
the caller's objects) and their keywords; and that no deprecation or future
warning of the engine reaches the caller.

The recording runs in a fresh interpreter whose shapely functions are wrapped
before the module is imported, so nothing else in the session sees them."""

import json
import subprocess
import sys
import warnings

import pytest
import shapely

from models.orbisk import Topology

from .engine_helpers import EMPTY_POLYGON, LINE, SQUARE
from .measurement_helpers import restore_in_order

RECORDER = r"""
import json, sys, warnings
import shapely

warnings.simplefilter("error")
LOG = []
WRAPPED = ["prepare", "contains", "covers", "crosses", "intersects", "overlaps", "touches", "difference",
           "union", "intersection", "shortest_line", "relate", "snap", "make_valid", "simplify", "clip_by_rect",
           "buffer", "line_locate_point", "line_interpolate_point", "intersects_xy", "contains_xy",
           "minimum_clearance", "frechet_distance", "intersection_all", "union_all", "delaunay_triangles",
           "voronoi_polygons"]


def describe(v):
    if v is None or isinstance(v, (bool, str)):
        return [type(v).__name__, v]
    if isinstance(v, (int, float)):
        return [type(v).__name__, repr(v)]
    if isinstance(v, list):
        return ["list", [describe(x) for x in v]]
    if isinstance(v, shapely.Geometry):
        return ["geometry", v.wkt]
    return [type(v).__name__, repr(v)]


def wrap(name):
    original = getattr(shapely, name)

    def recorded(*args, **kwargs):
        LOG.append([name, [describe(a) for a in args], {k: describe(v) for k, v in kwargs.items()}])
        return original(*args, **kwargs)

    setattr(shapely, name, recorded)


for name in WRAPPED:
    wrap(name)

from models.orbisk import Topology

out = []
for case in json.loads(sys.stdin.read()):
    LOG.clear()
    try:
        eval(case, {"Topology": Topology, "shapely": shapely})
    except Exception as e:
        LOG.append(["raised", type(e).__name__])
    out.append(list(LOG))
print(json.dumps(out))
"""

SQ = "POLYGON ((0 0, 2 0, 2 2, 0 2, 0 0))"
LN = "LINESTRING (0 0, 4 0)"
G_SQ = ["geometry", SQ]
G_LN = ["geometry", LN]


def f(v):
    return ["float", repr(v)]


def i(v):
    return ["int", repr(v)]


NONE = ["NoneType", None]

CASES = [
    (
        "Topology.contains(SQUARE, [1, 1])",
        [["prepare", [G_SQ], {}], ["contains", [G_SQ, ["geometry", "POINT (1 1)"]], {}]],
    ),
    ("Topology.touches(EMPTY, SQUARE)", [["prepare", [NONE], {}], ["touches", [NONE, G_SQ], {}]]),
    ("Topology.equals(SQUARE, SQUARE)", [["prepare", [G_SQ], {}]]),
    ("Topology.difference(SQUARE, LINE)", [["difference", [G_SQ, G_LN], {}]]),
    ("Topology.union(SQUARE, LINE)", [["union", [G_SQ, G_LN], {}]]),
    ("Topology.intersection(SQUARE, LINE)", [["intersection", [G_SQ, G_LN], {}]]),
    ("Topology.shortest(SQUARE, LINE)", [["prepare", [G_SQ], {}], ["shortest_line", [G_SQ, G_LN], {}]]),
    ("Topology.relate(SQUARE, LINE)", [["relate", [G_SQ, G_LN], {}]]),
    ("Topology.snap(LINE, SQUARE, 0)", [["snap", [G_LN, G_SQ, f(0.0)], {}]]),
    ("Topology.snap(LINE, SQUARE, 2)", [["snap", [G_LN, G_SQ, f(2.0)], {}]]),
    ("Topology.snap(LINE, SQUARE, -1)", [["snap", [G_LN, G_SQ, f(-1.0)], {}]]),
    ("Topology.convexHull(SQUARE)", []),
    ("Topology.repair(SQUARE)", [["make_valid", [G_SQ], {}]]),
    (
        "Topology.simplify(SQUARE, 1)",
        [["prepare", [G_SQ], {}], ["simplify", [G_SQ, f(1.0)], {"preserve_topology": ["bool", True]}]],
    ),
    (
        "Topology.simplify(SQUARE, 1, 0)",
        [["prepare", [G_SQ], {}], ["simplify", [G_SQ, f(1.0)], {"preserve_topology": i(0)}]],
    ),
    ("Topology.clip(SQUARE, 0, 0, 1, True)", [["clip_by_rect", [G_SQ, f(0.0), f(0.0), f(1.0), f(1.0)], {}]]),
    (
        "Topology.buffer(LINE, 2)",
        [
            ["prepare", [G_LN], {}],
            [
                "buffer",
                [G_LN, f(2.0)],
                {
                    "quad_segs": i(8),
                    "cap_style": ["str", "round"],
                    "join_style": ["str", "round"],
                    "mitre_limit": f(5.0),
                    "single_sided": ["bool", False],
                },
            ],
        ],
    ),
    (
        "Topology.buffer(LINE, 1.5, 3, 'flat', 2, 4, 1)",
        [
            ["prepare", [G_LN], {}],
            [
                "buffer",
                [G_LN, f(1.5)],
                {
                    "quad_segs": i(3),
                    "cap_style": ["str", "flat"],
                    "join_style": i(2),
                    "mitre_limit": f(4.0),
                    "single_sided": i(1),
                },
            ],
        ],
    ),
    ("Topology.distanceOnLine(LINE, [1, 1])", [["line_locate_point", [G_LN, ["geometry", "POINT (1 1)"]], {}]]),
    ("Topology.pointOnLine(LINE, 3)", [["line_interpolate_point", [G_LN, f(3.0)], {}]]),
    (
        "Topology.intersectsPoint(SQUARE, 1, 2)",
        [["prepare", [G_SQ], {}], ["intersects_xy", [G_SQ, f(1.0), f(2.0)], {}]],
    ),
    ("Topology.containsPoint(SQUARE, 1, 2)", [["prepare", [G_SQ], {}], ["contains_xy", [G_SQ, f(1.0), f(2.0)], {}]]),
    ("Topology.containsPoint(SQUARE, 181, 2)", [["prepare", [G_SQ], {}], ["raised", "Exception"]]),
    ("Topology.clearance(SQUARE)", [["minimum_clearance", [G_SQ], {}]]),
    ("Topology.similarity(LINE, LINE)", [["frechet_distance", [G_LN, G_LN, NONE], {}]]),
    ("Topology.similarity(LINE, LINE, 0.5)", [["frechet_distance", [G_LN, G_LN, f(0.5)], {}]]),
    ("Topology.intersections([SQUARE, EMPTY, SQUARE])", [["intersection_all", [["list", [G_SQ, NONE, G_SQ]]], {}]]),
    ("Topology.unions([SQUARE])", [["union_all", [["list", [G_SQ]]], {"grid_size": NONE, "axis": NONE}]]),
    (
        "Topology.unions([SQUARE], 1.0, 0, 4326)",
        [["union_all", [["list", [G_SQ]]], {"grid_size": f(1.0), "axis": i(0)}]],
    ),
    (
        "Topology.triangulate(SQUARE)",
        [["delaunay_triangles", [G_SQ], {"tolerance": f(0.0), "only_edges": ["bool", False]}]],
    ),
    # Truth-value parameters reach the engine as the caller's objects, even
    # where the engine then refuses them.
    (
        "Topology.triangulate(SQUARE, 1, 1)",
        [["delaunay_triangles", [G_SQ], {"tolerance": f(1.0), "only_edges": i(1)}], ["raised", "TypeError"]],
    ),
    (
        "Topology.voronoiDiagram(SQUARE)",
        [["voronoi_polygons", [G_SQ], {"tolerance": f(0.0), "extend_to": NONE, "only_edges": ["bool", False]}]],
    ),
    (
        "Topology.voronoiDiagram(SQUARE, shapely.Point(9, 9), 1, 'yes')",
        [
            [
                "voronoi_polygons",
                [G_SQ],
                {"tolerance": f(1.0), "extend_to": ["geometry", "POINT (9 9)"], "only_edges": ["str", "yes"]},
            ],
            ["raised", "TypeError"],
        ],
    ),
    # A bad scalar is refused before the engine is reached at all.
    ("Topology.buffer(LINE, 1, quad_segs=8.0)", [["raised", "TypeError"]]),
]


@pytest.fixture(scope="module")
def recorded():
    setup = (
        f"SQUARE = {SQUARE!r}; LINE = {LINE!r}; EMPTY = {EMPTY_POLYGON!r}; "
        "import builtins; builtins.SQUARE, builtins.LINE, builtins.EMPTY = SQUARE, LINE, EMPTY"
    )
    script = RECORDER.replace("from models.orbisk import Topology", setup + "\nfrom models.orbisk import Topology")
    run = subprocess.run(
        [sys.executable, "-c", script],
        input=json.dumps([c for c, _ in CASES]),
        capture_output=True,
        text=True,
        timeout=120,
    )
    assert run.returncode == 0, run.stderr
    return dict(zip((c for c, _ in CASES), json.loads(run.stdout)))


@pytest.mark.parametrize("case, expected", CASES, ids=[c for c, _ in CASES])
def test_engine_receives(recorded, case, expected):
    assert recorded[case] == expected


# --- The engine is reached through the module's name `shapely` at every call ------


def test_engine_functions_are_looked_up_at_each_call(monkeypatch):
    import models.orbisk as module

    assert Topology.contains(SQUARE, [1, 1]) == True  # noqa: E712 (the engine's numpy truth value)
    monkeypatch.setattr(shapely, "contains", lambda a, b: "patched")
    assert Topology.contains(SQUARE, [1, 1]) == "patched"
    monkeypatch.undo()
    assert Topology.contains(SQUARE, [1, 1]) == True  # noqa: E712 (the engine's numpy truth value)

    class Engine:
        def __getattr__(self, name):
            return getattr(shapely, name)

        def union_all(self, geometries, grid_size=None, axis=None):
            return shapely.Point(len(geometries), 0)

    # Deleting and re-adding `shapely` would move it to the end of the
    # module's namespace, whose order another test holds: put it back whole.
    namespace = vars(module)
    saved = dict(namespace)
    try:
        namespace["shapely"] = Engine()
        assert Topology.unions([SQUARE, LINE]).equals(shapely.Point(2, 0))
        del namespace["shapely"]
        with pytest.raises(NameError, match="shapely"):
            Topology.relate(SQUARE, LINE)
    finally:
        restore_in_order(namespace, saved)
    assert Topology.contains(SQUARE, [1, 1]) == True  # noqa: E712 (the engine's numpy truth value)


# --- No deprecation or future warning of the engine reaches the caller ------------

EVERY_OPERATION = [
    lambda: Topology.contains(SQUARE, [1, 1]),
    lambda: Topology.covers(SQUARE, [1, 1]),
    lambda: Topology.crosses(SQUARE, LINE),
    lambda: Topology.intersects(SQUARE, LINE),
    lambda: Topology.overlaps(SQUARE, LINE),
    lambda: Topology.touches(SQUARE, LINE),
    lambda: Topology.equals(SQUARE, LINE),
    lambda: Topology.equal(SQUARE, LINE),
    lambda: Topology.equal(EMPTY_POLYGON, LINE),
    lambda: Topology.relate(SQUARE, LINE),
    lambda: Topology.difference(SQUARE, LINE),
    lambda: Topology.union(SQUARE, LINE),
    lambda: Topology.intersection(SQUARE, LINE),
    lambda: Topology.intersections([SQUARE, LINE]),
    lambda: Topology.unions([SQUARE, LINE], 0.5, 0, 4326),
    lambda: Topology.shortest(SQUARE, LINE),
    lambda: Topology.convexHull(SQUARE),
    lambda: Topology.rectangle(SQUARE),
    lambda: Topology.repair(SQUARE),
    lambda: Topology.clearance(SQUARE),
    lambda: Topology.simplify(SQUARE, 1, False),
    lambda: Topology.snap(LINE, SQUARE, 1),
    lambda: Topology.similarity(LINE, SQUARE, 0.5),
    lambda: Topology.clip(SQUARE, 0, 0, 1, 1),
    lambda: Topology.buffer(LINE, 1, 4, "square", "bevel", 3.0, True),
    lambda: Topology.distanceOnLine(LINE, [1, 1]),
    lambda: Topology.pointOnLine(LINE, 1),
    lambda: Topology.intersectsPoint(SQUARE, 1, 1),
    lambda: Topology.containsPoint(SQUARE, 1, 1),
    lambda: Topology.triangulate(SQUARE, 0.5, True),
    lambda: Topology.voronoiDiagram(SQUARE, shapely.box(-5, -5, 5, 5), 0.0, True),
]


@pytest.mark.parametrize("call", EVERY_OPERATION)
def test_no_deprecation_or_future_warning(call):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        call()
    assert [w for w in caught if issubclass(w.category, (DeprecationWarning, FutureWarning))] == []


def test_every_engine_operation_is_in_the_warning_table():
    called = set()
    for call in EVERY_OPERATION:
        called.update(n for n in call.__code__.co_names if hasattr(Topology, n))
    assert len(called) == 30
    assert shapely.__version__ >= "2.1"
