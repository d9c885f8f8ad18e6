"""Geometries with empty parts, and every operation that takes a geometry,
called on them in a process of its own.

An empty member of a multi-geometry or of a collection, or an empty hole,
holds no point; the engine (GEOS under shapely) crashes on some of these
forms, so every call of the sweep runs in a child process.  The child is told
which calls to make (their indices in `calls()`); before each it writes the
index, after it the outcome, so that a child ended by a signal names the call
it was making, and a new child goes on after it.

The child runs CHILD: with the bridge to the engine's library off (`off`),
shapely's C API capsule is taken away before the module can look at it, so
the slow path through shapely's functions answers."""

import inspect
import json
import math
import os
import subprocess
import sys

import shapely
from osgeo import ogr

from .test_engine_help import ENGINE_OPERATIONS

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

SQUARE = {"type": "Polygon", "coordinates": [[[0.0, 0.0], [2.0, 0.0], [2.0, 2.0], [0.0, 2.0], [0.0, 0.0]]]}
LINE = {"type": "LineString", "coordinates": [[-1.0, 1.0], [3.0, 1.0]]}
POINT = {"type": "Point", "coordinates": [1.0, 1.0]}
PARTNERS = {"square": SQUARE, "line": LINE, "point": POINT}

TRIANGLE = "(0 0, 1 0, 1 1, 0 0)"
# The empty geometry of each of the seven types.
EMPTIES = [
    kind().wkt
    for kind in (
        shapely.Point,
        shapely.LineString,
        shapely.Polygon,
        shapely.MultiPoint,
        shapely.MultiLineString,
        shapely.MultiPolygon,
        shapely.GeometryCollection,
    )
]

# Every geometry with an empty part: an empty member of each multi type, an
# empty member of each type in a collection and in a collection within a
# collection, an empty hole (alone, in a MultiPolygon, in a collection, with
# a z), the empty part first or last.
FORMS = {
    "multipoint": "MULTIPOINT (EMPTY, (1 2))",
    "multipoint-last": "MULTIPOINT ((1 2), (0 0), EMPTY)",
    "multilinestring": "MULTILINESTRING (EMPTY, (0 0, 1 1))",
    "multilinestring-last": "MULTILINESTRING ((0 0, 1 1), EMPTY)",
    "multilinestring-z": "MULTILINESTRING Z (EMPTY, (0 0 1, 1 1 2))",
    "multipolygon": f"MULTIPOLYGON (EMPTY, ({TRIANGLE}))",
    "multipolygon-last": f"MULTIPOLYGON (({TRIANGLE}), EMPTY)",
    "hole": f"POLYGON ({TRIANGLE}, EMPTY)",
    "hole-first": "POLYGON ((0 0, 4 0, 4 4, 0 4, 0 0), EMPTY, (1 1, 2 1, 2 2, 1 1))",
    "hole-z": "POLYGON Z ((0 0 5, 1 0 5, 1 1 5, 0 0 5), EMPTY)",
    "hole-m": "POLYGON M ((0 0 5, 1 0 6, 1 1 7, 0 0 5), EMPTY)",
    "multipoint-zm": "MULTIPOINT ZM (EMPTY, (1 2 3 4))",
    "hole-in-multipolygon": f"MULTIPOLYGON (((5 5, 6 5, 6 6, 5 5)), ({TRIANGLE}, EMPTY))",
    "hole-in-collection": f"GEOMETRYCOLLECTION (POINT (3 3), POLYGON ({TRIANGLE}, EMPTY))",
    **{f"collection-{e.split()[0].lower()}": f"GEOMETRYCOLLECTION ({e}, POINT (1 1))" for e in EMPTIES},
    **{
        f"collection2-{e.split()[0].lower()}": f"GEOMETRYCOLLECTION (LINESTRING (0 0, 1 1), GEOMETRYCOLLECTION ({e}, POINT (1 1)))"
        for e in EMPTIES
    },
    "collection2-only-empties": "GEOMETRYCOLLECTION (GEOMETRYCOLLECTION (POINT EMPTY, LINESTRING EMPTY), POINT (1 1))",
}


def strip(g):
    """Engine geometry `g` without its empty parts (members, holes)."""
    if isinstance(g, shapely.Polygon):
        if g.is_empty:
            return g
        holes = [h for h in g.interiors if not h.is_empty]
        return shapely.Polygon(g.exterior, holes)
    if hasattr(g, "geoms"):
        kept = [strip(m) for m in g.geoms if not m.is_empty]
        return type(g)(kept)
    return g


def as_dictionary(g):
    """A GeoJSON dictionary of engine geometry `g`, an empty part written as
    an empty list."""
    if g.geom_type == "GeometryCollection":
        return {"type": "GeometryCollection", "geometries": [as_dictionary(m) for m in g.geoms]}

    def coords(part):
        if part.is_empty:
            return []
        if isinstance(part, shapely.Point):
            return list(part.coords[0])
        if isinstance(part, shapely.Polygon):
            return [coords(part.exterior)] + [coords(h) for h in part.interiors]
        if hasattr(part, "geoms"):
            return [coords(m) for m in part.geoms]
        return [list(c) for c in part.coords]

    return {"type": g.geom_type, "coordinates": coords(g)}


# How a geometry is handed over: a dictionary, the engine's object (with and
# without an SRID), WKB text, and the dictionary fromOgr reads from OGR's
# geometry.
def representations(wkt):
    from models.orbisk import Geometry

    g = shapely.from_wkt(wkt)
    forms = {
        "dict": lambda: as_dictionary(shapely.from_wkt(wkt)),
        "engine": lambda: shapely.from_wkt(wkt),
        "engine-srid": lambda: shapely.set_srid(shapely.from_wkt(wkt), 4326),
        "wkb": lambda: shapely.to_wkb(g, hex=True),
    }
    try:
        Geometry.fromOgr(ogr.CreateGeometryFromWkt(wkt))
        forms["ogr"] = lambda: Geometry.fromOgr(ogr.CreateGeometryFromWkt(wkt))
    except Exception:  # noqa: BLE001 - a form OGR has no dictionary of is not swept
        pass
    return forms


def partners():
    return {k: json.loads(json.dumps(v)) for k, v in PARTNERS.items()}


# The further arguments of the calls of an operation, a tuple for each call
# (the geometries alone where it has none here).
ARGUMENTS = {
    "snap": [(0.5,)],
    "simplify": [(0.5,), (0.5, False)],
    "clip": [(-1, -1, 3, 3), (0.5, 0.5, 3, 3)],
    "buffer": [(1.0,), (-0.1,), (0.5, 2, "flat", "mitre", 5.0, True)],
    "pointOnLine": [(0.5,), (-0.5,)],
    "intersectsPoint": [(1, 1), (0.5, 0.25)],
    "containsPoint": [(1, 1), (0.5, 0.25)],
    "triangulate": [(), (0.0, True)],
    "voronoiDiagram": [(), (None, 0.0, True)],
    "area": [(), (0,)],
    "length": [(), (0,)],
    "toWkb": [(), (None,)],
    "rotate": [(30.0,), (30.0, "center")],
    "scale": [(2.0, 3.0)],
    "skew": [(10.0, 5.0)],
    "translate": [(1.0, 2.0, 3.0)],
}

# Every operation that takes a geometry: the engine operations, build,
# check, the measures, and the Geometry operations built on toShapely.
OPERATIONS = [
    *ENGINE_OPERATIONS,
    "build",
    "check",
    "area",
    "length",
    "toWkb",
    "toWkt",
    "toSvg",
    "rotate",
    "scale",
    "skew",
    "translate",
]


def operation_calls(name, x, p):
    """The calls of operation `name` on the geometry swept (made by `x`) and
    the partner geometries (made by `p`): a second geometry parameter takes
    the swept one and each partner in turn, on either side, and itself; a
    list of geometries takes it beside a partner and alone."""
    from models.orbisk import Topology

    f = getattr(Topology, name)
    extras = ARGUMENTS.get(name, [()])
    params = list(inspect.signature(f).parameters)
    if name == "check":
        return [lambda: f([x()]), lambda: f([x(), p()["line"], p()["square"]])]
    if params[0] == "geometries":
        return [lambda: f([x(), p()["square"]]), lambda: f([p()["line"], x()]), lambda: f([x()])]
    if len(params) > 1 and params[1] in {"b", "reference", "point"}:
        (extra,) = extras
        return [
            *(lambda k=k: f(x(), p()[k], *extra) for k in PARTNERS),
            *(lambda k=k: f(p()[k], x(), *extra) for k in PARTNERS),
            lambda: f(x(), x(), *extra),
        ]
    return [lambda a=a: f(x(), *a) for a in extras]


def calls(op):
    """The calls of operation `op`, in order: (form, representation, number,
    the call on the form, the same call on the form without its empty parts,
    the form's maker)."""
    out = []
    for form, wkt in FORMS.items():
        stripped = strip(shapely.from_wkt(wkt)).wkt
        given, without = representations(wkt), representations(stripped)
        for rep in given:
            if rep not in without:
                continue
            pairs = zip(
                operation_calls(op, given[rep], partners), operation_calls(op, without[rep], partners), strict=True
            )
            for i, (call, plain) in enumerate(pairs):
                out.append((form, rep, i, call, plain, given[rep]))
    return out


def readings(make):
    """How the two ways in read a form: the errors of toShapely and of loads
    (None where it is read)."""
    from models.orbisk import Geometry

    found = []
    for read in (lambda: Geometry.toShapely(make(), None), lambda: Geometry.loads(make())):
        got = outcome(read)
        found.append(got if got[0] == "error" else None)
    return found


def describe(v):
    """A value as JSON can carry and compare it."""
    if isinstance(v, shapely.Geometry):
        return ["geometry", shapely.to_wkt(v, rounding_precision=-1), int(shapely.get_srid(v))]
    if isinstance(v, (list, tuple)):
        return [type(v).__name__, [describe(m) for m in v]]
    if isinstance(v, dict):
        return ["dict", [[k, describe(m)] for k, m in v.items()]]
    if isinstance(v, float) and math.isnan(v):
        return ["float", "nan"]
    if type(v).__name__ == "bool":  # numpy's too
        return ["bool", bool(v)]
    return [type(v).__name__, repr(v)]


def outcome(call):
    try:
        return ["value", describe(call())]
    except Exception as e:  # noqa: BLE001 - the error is the outcome
        return ["error", type(e).__name__, str(e)]


# The child's script: its arguments are the operation, "on" or "off", and
# the number of the first call to make.
CHILD = """
import sys
if sys.argv[2] == "off":
    import shapely.lib
    del shapely.lib._C_API
from tests.topology.empty_parts import child
child(sys.argv[1], int(sys.argv[3]))
"""


def child(op, start):
    import warnings

    warnings.simplefilter("ignore")
    import faulthandler

    faulthandler.enable()
    read = {}
    for i, (form, rep, k, call, plain, make) in enumerate(calls(op)):
        if i < start:
            continue
        if (form, rep) not in read:
            read[(form, rep)] = readings(make)
        print(json.dumps(["start", i]), flush=True)
        got = outcome(call)
        print(json.dumps(["done", i, form, rep, k, got, outcome(plain), read[(form, rep)]]), flush=True)


def sweep(op, bridge_off=False):
    """{(form, representation, call number): (outcome, outcome without the
    empty parts, the readers' errors)} of every call of `op`, made in child
    processes; a call that ends its child by a signal has the outcome
    ["signal", the child's exit status, the fault handler's report]."""
    results, start = {}, 0
    names = {i: (form, rep, k) for i, (form, rep, k, *_) in enumerate(calls(op))}
    while True:
        done = subprocess.run(
            [sys.executable, "-c", CHILD, op, "off" if bridge_off else "on", str(start)],
            capture_output=True,
            text=True,
            cwd=ROOT,
            env=dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path)),
            timeout=600,
        )
        last = None
        for line in done.stdout.splitlines():
            record = json.loads(line)
            if record[0] == "start":
                last = record[1]
            else:
                _, i, form, rep, k, got, plain, read = record
                results[(form, rep, k)] = (got, plain, read)
                last = None
        if done.returncode == 0:
            return results
        # Ended by a signal, or under the sanitized build by its report of one.
        fault = done.returncode < 0 or "AddressSanitizer: SEGV" in done.stderr
        if not fault or last is None:
            raise AssertionError(done.stderr)
        results[names[last]] = (["signal", done.returncode, done.stderr[-2000:]], None, None)
        start = last + 1
