"""Dictionaries for the differential tests of toShapely's door and toWkb's
writer, and what the engine's own route makes of them.

`table()` is a seeded table of GeoJSON-geometry dictionaries: the seven types
under the spellings shape reads (`type.lower()`), collections nested in
collections, 2-D and 3-D vertices, lists and tuples, ints, floats and truth
values, NaN, infinities and -0.0, open, closed and three-vertex rings, NaN z
at a ring's ends, empty coordinates, parts, holes and members, extra keys and
a missing `geometries`.  A fifth of the cases are "odd": they also draw the
values and forms the door leaves to shape (numpy scalars but float64, a Decimal, float
and int subclasses, ints beyond a float, a vertex of another size, ragged
rings, None inside coordinates, a point given as [[x, y]], other type names).

`seed_dictionaries()` are the dictionaries of the fuzzing seeds: every seed
document that is one, or that Geometry.loads reads into one.

`reference(d, srid)` is toShapely's route through the engine's own
constructor: shape(shape_input(d)), the SRID set, None for an empty
geometry, or the exception raised.
"""

import copy
import decimal
import json
import math
import pathlib
import random
import sys
from contextlib import contextmanager

import numpy as np
import shapely
import shapely.geometry
import shapely.geometry.geo

from models.orbisk import Geometry

NAN, INF = math.nan, math.inf
SEEDS = pathlib.Path(__file__).resolve().parents[2] / "fuzz" / "seeds"


class FloatSub(float):
    pass


class IntSub(int):
    pass


PLAIN = [0, 1, -1, 7, 0.0, -0.0, 2.5, -116.391, 39.907, 1e300, -1e-300, 5e-324, True, False, 2**53 + 1]
PLAIN += [np.float64(-116.391), np.float64(-0.0), np.float64(5e-324)]
BIG = [2**63 + 1, -(2**63) - 1, 2**64 + 1, 2**64 - 1]
NON_FINITE = [NAN, -NAN, INF, -INF]
ODD_VALUES = [np.float32(1.5), decimal.Decimal("2.5"), FloatSub(1.5), IntSub(3), 10**400, np.int64(3), "1.5", None]

TYPES = ["Point", "MultiPoint", "LineString", "MultiLineString", "Polygon", "MultiPolygon", "GeometryCollection"]
ODD_TYPES = ["Feature", "LinearRing", "Pоint", "Point ", "", None, 7]


def spellings(name):
    return [name, name, name.lower(), name.upper(), name[0].lower() + name[1:]]


class Gen:
    """One dictionary drawn from a seed."""

    def __init__(self, seed):
        self.r = random.Random(seed)
        self.odd = self.r.random() < 0.2

    def chance(self, p):
        return self.r.random() < p

    def seq(self, items):
        return tuple(items) if self.chance(0.15) else list(items)

    def num(self, finite=False):
        r = self.r
        if self.odd and self.chance(0.04):
            return r.choice(ODD_VALUES)
        if not finite and self.chance(0.06):
            return r.choice(NON_FINITE)
        if self.chance(0.1):
            return r.choice(BIG)
        if self.chance(0.4):
            return r.choice(PLAIN)
        return round(r.uniform(-180, 180), r.choice([0, 3, 6, 12]))

    def values(self, dims, finite_xy=False):
        vals = [self.num(finite_xy), self.num(finite_xy)] + [self.num() for _ in range(dims - 2)]
        if self.odd and self.chance(0.03):
            vals = self.r.choice([vals[:1], vals + [1.0, 2.0], []])
        return vals

    def vertex(self, dims, finite_xy=False):
        return self.seq(self.values(dims, finite_xy))

    def dims(self):
        return self.r.choice([2, 2, 3])

    def vertices(self, n, dims):
        vs = [self.vertex(dims) for _ in range(n)]
        if self.odd and vs and self.chance(0.05):
            vs[-1] = self.vertex(5 - dims)  # a ragged line
        return vs

    def line(self):
        return self.seq(self.vertices(self.r.choice([2, 2, 3, 5, 8, 1]), self.dims()))

    def ring(self):
        r = self.r
        dims = self.dims()
        kind = r.choice(["closed", "closed", "copy", "open", "three", "nan z", "short", "empty", "zero", "nan first"])
        if kind == "empty":
            return self.seq([])
        first = self.values(3 if kind == "nan z" else dims, finite_xy=kind != "nan first")
        if kind == "nan first" and len(first) == 2:
            first[r.choice([0, 1])] = NAN
        if kind == "nan z" and len(first) == 3:
            first[2] = r.choice([NAN, -NAN])
        mids = [self.vertex(len(first)) for _ in range(r.choice([2, 3, 5]))]
        last = list(first)
        if kind == "nan z" and len(last) == 3:
            last[2] = r.choice([NAN, -NAN])
        if kind == "zero" and first:
            first[0], last[0] = 0.0, -0.0
        if kind == "open":
            vs = [first] + mids
        elif kind == "three":
            vs = [first, mids[0], last]
        elif kind == "short":
            vs = [first, mids[0]][: r.choice([1, 2])]
        elif kind == "copy":
            vs = [first] + mids + [first]  # one list object at both ends
        else:
            vs = [first] + mids + [last]
        return self.seq(self.seq(v) if isinstance(v, list) else v for v in vs)

    def polygon(self):
        rings = [self.ring()] + [self.ring() for _ in range(self.r.choice([0, 0, 1, 2]))]
        return self.seq(rings)

    def empty_coordinates(self):
        forms = [[], [[]], [[], []], ([],), [[[]]], [[[], []]]]
        if self.odd:
            forms += [None, [None]]
        return copy.deepcopy(self.r.choice(forms))

    def coordinates(self, kind):
        r = self.r
        if kind == "Point":
            if self.odd and self.chance(0.05):
                return [self.vertex(self.dims())]  # [[x, y]], which numpy squeezes
            return self.vertex(self.dims())
        if kind == "LineString":
            return self.line()
        if kind == "Polygon":
            return self.polygon()
        if kind == "MultiPoint":
            return self.seq(self.vertex(self.dims()) for _ in range(r.choice([1, 2, 4])))
        if kind == "MultiLineString":
            lines = [self.line() for _ in range(r.choice([1, 2, 3]))]
            if self.chance(0.1):
                lines.insert(r.randrange(len(lines) + 1), [])
            return self.seq(lines)
        polygons = [self.polygon() for _ in range(r.choice([1, 2, 3]))]
        for _ in range(r.choice([0, 0, 1, 2])):
            polygons.insert(r.randrange(len(polygons) + 1), r.choice([[], [[]], ()]))
        return self.seq(polygons)

    def geometry(self, depth=0):
        r = self.r
        kind = r.choice(TYPES if depth < 3 else TYPES[:-1])
        name = r.choice(spellings(kind))
        if self.odd and self.chance(0.03):
            name = r.choice(ODD_TYPES)
        d = {"type": name}
        if kind == "GeometryCollection":
            if not self.chance(0.1):
                d["geometries"] = self.seq(self.geometry(depth + 1) for _ in range(r.choice([0, 1, 2, 3])))
            if self.odd and self.chance(0.05):
                d["coordinates"] = []
        else:
            d["coordinates"] = self.empty_coordinates() if self.chance(0.12) else self.coordinates(kind)
        if self.chance(0.1):
            d["bbox"] = [0, 0, 1, 1]
        if self.chance(0.1):
            d = dict(reversed(list(d.items())))
        return d


def table(count=1500, seed=20240601):
    """(odd, dictionary) for `count` seeds."""
    out = []
    for k in range(count):
        g = Gen(seed + k)
        out.append((g.odd, g.geometry()))
    return out


def seed_dictionaries():
    """The dictionaries of the fuzzing seeds, each once."""
    found, seen = [], set()

    def add(d):
        if isinstance(d, dict) and repr(d) not in seen:
            seen.add(repr(d))
            found.append(d)

    for folder in sorted(SEEDS.iterdir()):
        if folder.name in ("kml", "gml", "astronomy", "mapgrid", "projection", "helper_new", "helper_screen"):
            continue
        for path in sorted(folder.iterdir()):
            doc = path.read_bytes()[1:]
            try:
                value = json.loads(doc)
            except (ValueError, RecursionError):
                value = doc.decode("utf-8", "surrogateescape")
            for item in value if isinstance(value, list) and value and isinstance(value[0], dict) else [value]:
                if isinstance(item, dict):
                    add(item)
                    continue
                try:
                    add(Geometry.loads(copy.deepcopy(item)))
                except Exception:
                    pass
    return found


def shape_input(d):
    """writers_common.hpp's shape_input: [] polygons of a MultiPolygon so
    named made [[]], in a copy, through collections so named."""
    if type(d) is not dict or type(d.get("type")) is not str:
        return d
    if d["type"] == "MultiPolygon" and type(d.get("coordinates")) is list:
        polys = d["coordinates"]
        if any(type(p) is list and not p for p in polys):
            return {**d, "coordinates": [[[]] if type(p) is list and not p else p for p in polys]}
    if d["type"] == "GeometryCollection" and type(d.get("geometries")) is list:
        members = [shape_input(m) for m in d["geometries"]]
        if any(a is not b for a, b in zip(members, d["geometries"])):
            return {**d, "geometries": members}
    return d


def outcome(f):
    try:
        return f()
    except Exception as e:
        return e


def reference(d, srid=None):
    def make():
        g = shapely.geometry.shape(shape_input(d))
        if srid is not None:
            g = shapely.set_srid(g, srid)
        return None if shapely.is_empty(g) else g

    return outcome(make)


def same_outcome(a, b):
    """The same engine geometry (type, WKB with z and SRID), the same
    exception (type and message), or both None."""
    if isinstance(a, Exception) or isinstance(b, Exception):
        return type(a) is type(b) and str(a) == str(b)
    if a is None or b is None:
        return a is b
    wkb = dict(hex=True, output_dimension=3, include_srid=True)
    return type(a) is type(b) and shapely.to_wkb(a, **wkb) == shapely.to_wkb(b, **wkb)


@contextmanager
def shape_calls():
    """The number of calls of the engine's shape() made inside, as a list
    that grows."""
    code = shapely.geometry.geo.shape.__code__
    calls = []

    def profile(frame, event, arg):
        if event == "call" and frame.f_code is code:
            calls.append(1)

    old = sys.getprofile()
    sys.setprofile(profile)
    try:
        yield calls
    finally:
        sys.setprofile(old)
