"""Geometries with empty parts, and every operation that takes a geometry,
called on them in a process of its own.

An empty member of a multi-geometry or of a collection, or an empty hole,
holds no point; the engine (GEOS under shapely) crashes on some of these
forms, so every call of the sweep runs in a child process.  The child is told
which calls to make (their indices in `calls()`); before each it writes the
index, after it the outcome, so that a child ended by a signal names the call
it was making, and a new child goes on after it.

Run as a script it is that child: `python -m tests.topology.empty_parts OP
[off]` makes the calls of operation OP (all of them, from argv[3] on when
given) and writes one JSON line per call; `off` turns the bridge to the
engine's library off first (shapely's C API capsule is taken away before the
module can look at it), so the slow path through shapely's Python API
answers."""

import json
import math
import os
import subprocess
import sys

import shapely
from osgeo import ogr

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

SQUARE = {"type": "Polygon", "coordinates": [[[0.0, 0.0], [2.0, 0.0], [2.0, 2.0], [0.0, 2.0], [0.0, 0.0]]]}
LINE = {"type": "LineString", "coordinates": [[-1.0, 1.0], [3.0, 1.0]]}
POINT = {"type": "Point", "coordinates": [1.0, 1.0]}
PARTNERS = {"square": SQUARE, "line": LINE, "point": POINT}

TRIANGLE = "(0 0, 1 0, 1 1, 0 0)"
EMPTIES = [
    "POINT EMPTY",
    "LINESTRING EMPTY",
    "POLYGON EMPTY",
    "MULTIPOINT EMPTY",
    "MULTILINESTRING EMPTY",
    "MULTIPOLYGON EMPTY",
    "GEOMETRYCOLLECTION EMPTY",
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


# The calls of each operation: a function of the geometry swept (x) and the
# partner geometries (p).
def _two(name, *extra):
    import models.orbisk as o

    def calls(x, p):
        f = getattr(o.Topology, name)
        return [
            *(lambda k=k: f(x(), p()[k], *extra) for k in PARTNERS),
            *(lambda k=k: f(p()[k], x(), *extra) for k in PARTNERS),
            lambda: f(x(), x(), *extra),
        ]

    return calls


def _one(name, *arg_lists):
    import models.orbisk as o

    def calls(x, p):
        f = getattr(o.Topology, name) if hasattr(o.Topology, name) else getattr(o.Geometry, name)
        return [lambda a=a: f(x(), *a) for a in arg_lists]

    return calls


def _lists(name, *extra):
    import models.orbisk as o

    def calls(x, p):
        f = getattr(o.Topology, name)
        return [
            lambda: f([x(), p()["square"]], *extra),
            lambda: f([p()["line"], x()], *extra),
            lambda: f([x()], *extra),
        ]

    return calls


def _distance_on_line(x, p):
    from models.orbisk import Topology

    return [
        lambda: Topology.distanceOnLine(x(), p()["point"]),
        lambda: Topology.distanceOnLine(p()["line"], x()),
        lambda: Topology.distanceOnLine(x(), x()),
    ]


def _check(x, p):
    from models.orbisk import Topology

    return [lambda: Topology.check([x()]), lambda: Topology.check([x(), p()["line"], p()["square"]])]


OPERATIONS = {
    **{
        n: _two(n)
        for n in [
            "contains",
            "covers",
            "crosses",
            "intersects",
            "overlaps",
            "touches",
            "equals",
            "equal",
            "difference",
            "union",
            "intersection",
            "shortest",
            "relate",
            "similarity",
        ]
    },
    "snap": _two("snap", 0.5),
    "convexHull": _one("convexHull", ()),
    "rectangle": _one("rectangle", ()),
    "repair": _one("repair", ()),
    "simplify": _one("simplify", (0.5,), (0.5, False)),
    "clip": _one("clip", (-1, -1, 3, 3), (0.5, 0.5, 3, 3)),
    "buffer": _one("buffer", (1.0,), (-0.1,), (0.5, 2, "flat", "mitre", 5.0, True)),
    "clearance": _one("clearance", ()),
    "distanceOnLine": _distance_on_line,
    "pointOnLine": _one("pointOnLine", (0.5,), (-0.5,)),
    "intersectsPoint": _one("intersectsPoint", (1, 1), (0.5, 0.25)),
    "containsPoint": _one("containsPoint", (1, 1), (0.5, 0.25)),
    "intersections": _lists("intersections"),
    "unions": _lists("unions"),
    "triangulate": _one("triangulate", (), (0.0, True)),
    "voronoiDiagram": _one("voronoiDiagram", (), (None, 0.0, True)),
    "build": _one("build", ()),
    "check": _check,
    "area": _one("area", (), (0,)),
    "length": _one("length", (), (0,)),
    "toWkb": _one("toWkb", (), (None,)),
    "toWkt": _one("toWkt", ()),
    "toSvg": _one("toSvg", ()),
    "rotate": _one("rotate", (30.0,), (30.0, "center")),
    "scale": _one("scale", (2.0, 3.0)),
    "skew": _one("skew", (10.0, 5.0)),
    "translate": _one("translate", (1.0, 2.0, 3.0)),
}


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
            pairs = zip(OPERATIONS[op](given[rep], partners), OPERATIONS[op](without[rep], partners), strict=True)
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


def child(op, bridge_off, start):
    if bridge_off:
        import shapely.lib

        del shapely.lib._C_API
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
    ["signal", number, the fault handler's report]."""
    results, start = {}, 0
    names = {i: (form, rep, k) for i, (form, rep, k, *_) in enumerate(calls(op))}
    while True:
        done = subprocess.run(
            [sys.executable, "-m", "tests.topology.empty_parts", op, "off" if bridge_off else "on", str(start)],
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
        if done.returncode > 0 or last is None:
            raise AssertionError(done.stderr)
        results[names[last]] = (["signal", -done.returncode, done.stderr[-2000:]], None, None)
        start = last + 1


if __name__ == "__main__":
    child(sys.argv[1], sys.argv[2] == "off", int(sys.argv[3]) if len(sys.argv) > 3 else 0)
