"""Hostile-argument driver for every operation of every class.

Each call i of a run from seed S draws its operation and arguments from its
own generator (random.Random(f"{S}:{i}")), so one call can be replayed alone:

    .venv/bin/python -m tests.module.fuzz_driver SEED FIRST COUNT [LOG]

runs calls FIRST .. FIRST+COUNT-1 and exits 0 when every call ended in a
result or an exception.  LOG, when given, receives "i op" before each call so
the parent can name the call that was running when the process died.
"""

import datetime
import inspect
import itertools
import math
import random
import sys

import models.orbisk as orbisk

from .fuzz_hostile import (  # the test reaches some through this module
    Boom,
    RaisingNumber,
    Mutator,
    SubInt,
    SubFloat,
    SubStr,
    RaisingStr,
    SubList,
    LyingList,
    SubDict,
    ClearingDict,
    SubTuple,
    HasGeoInterface,
    FakeGeometry,
    deep_list,
    deep_dict,
    self_list,
    self_dict,
    self_coords,
)


# --------------------------------------------------------------------------
# The operations, enumerated from the classes themselves.

_SKIP = {"__init__"}


def operations():
    ops = []
    for cname in orbisk.__all__:
        cls = getattr(orbisk, cname)
        for name in sorted(dir(cls)):
            if name in _SKIP or (name.startswith("__") and name.endswith("__")):
                continue
            raw = inspect.getattr_static(cls, name)
            if not isinstance(raw, (classmethod, staticmethod)) and not callable(raw):
                continue
            if isinstance(raw, type):
                continue
            fn = getattr(cls, name)
            try:
                sig = inspect.signature(fn)
            except (TypeError, ValueError):
                continue
            params = [p for p in sig.parameters.values() if p.name != "self"]
            instance = "self" in sig.parameters
            ops.append((cname, name, params, instance))
        # The constructor of the one stateful class is an operation too.
        if cname == "ProjectionHelper":
            sig = inspect.signature(cls.__init__)
            params = [p for p in sig.parameters.values() if p.name != "self"]
            ops.append((cname, "<new>", params, False))
    return ops


# --------------------------------------------------------------------------
# Generators.

NUMBERS = [
    0,
    1,
    -1,
    2,
    3,
    4,
    5,
    6,
    8,
    15,
    31,
    32,
    100,
    4326,
    2000,
    1980,
    1954,
    84,
    3857,
    10**400,
    -(10**400),
    2**63,
    2**64,
    -(2**63) - 1,
    2**31,
    -(2**31),
    True,
    False,
    0.0,
    -0.0,
    0.5,
    1.5,
    90.0,
    -90.0,
    180.0,
    -180.0,
    360.0,
    116.4,
    39.9,
    1e308,
    -1e308,
    1.7976931348623157e308,
    5e-324,
    -5e-324,
    2.2250738585072014e-308,
    float("nan"),
    float("inf"),
    -float("inf"),
    1e15,
    1e-15,
    1e300,
    123456789.123,
    2440587.5,
    2451545.0,
    -1e9,
    1e9,
]

KEYWORDS = [
    "Point",
    "LineString",
    "Polygon",
    "MultiPoint",
    "MultiLineString",
    "MultiPolygon",
    "GeometryCollection",
    "LinearRing",
    "Feature",
    "FeatureCollection",
    "point",
    "",
    "\x00",
    "Polygon\x00",
    "json",
    "wkt",
    "wkb",
    "kml",
    "gml",
    "svg",
    "geojson",
    "ewkb",
    "geom",
    "ogr",
    "shapely",
    "round",
    "flat",
    "square",
    "mitre",
    "bevel",
    "GaussKruger",
    "WebMercator",
    "Albers",
    "Lambert",
    "gausskruger",
    "UTM",
    "I50",
    "J50A001001",
    "J50B001001",
    "J50C001001",
    "J50D001001",
    "J50E001001",
    "J50F001001",
    "J50G001001",
    "J50H001001",
    "J50I001001",
    "J50J001001",
    "J50K001001",
    "J50",
    "j50",
    "N99",
    "A01",
    "V60",
    "J50E000000",
    "J50E999999",
    "J50K192192",
    "J50H096096",
    "J50G048048",
    "J50F024024",
    "J50I144144",
    "J50J192192",
    "J50D012012",
    "J50C004004",
    "J50B002002",
    "116°23'24.5\"",
    "116.5",
    "-0",
    "1e400",
    "nan",
    "inf",
    "116 23 24",
    "\ud800",
    "\udfff",
    "\uffff",
    "\U0010ffff",
    "\u202e",
    "é",
    "中文",
    "\ufeffPOINT(1 2)",
    "POINT(1 2)\x00garbage",
]

TEXTS = [
    "POINT (1 2)",
    "POINT Z (1 2 3)",
    "POINT ZM (1 2 3 4)",
    "POINT M (1 2 3)",
    "POINT EMPTY",
    "LINESTRING (0 0, 1 1)",
    "LINESTRING (0 0)",
    "LINESTRING EMPTY",
    "POLYGON ((0 0, 1 0, 1 1, 0 0))",
    "POLYGON ((0 0, 1 0, 1 1))",
    "POLYGON EMPTY",
    "POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0), (1 1, 2 1, 2 2, 1 1))",
    "MULTIPOINT (1 2, 3 4)",
    "MULTIPOINT ((1 2), EMPTY)",
    "MULTILINESTRING ((0 0, 1 1), EMPTY)",
    "MULTIPOLYGON (((0 0, 1 0, 1 1, 0 0)), EMPTY)",
    "GEOMETRYCOLLECTION EMPTY",
    "GEOMETRYCOLLECTION (POINT (1 2), GEOMETRYCOLLECTION (LINESTRING (0 0, 1 1)))",
    "SRID=4326;POINT (1 2)",
    "SRID=99999999999999999999;POINT (1 2)",
    "POINT (nan nan)",
    "POINT (1e400 1)",
    "POINT (-0 -0)",
    "POINT (1",
    "POLYGON ((0 0, 1e308 0, 1e308 1e308, 0 0))",
    "LINESTRING (0 0, 1 1, 0 1, 1 0, 0 0)",  # self-crossing
    "0101000000000000000000F03F0000000000000040",
    "01010000A0E6100000000000000000F03F00000000000000400000000000000840",
    "0101000000000000000000F03F00000000000000",  # short
    "01070000000100000001",  # collection claims one member, has none
    "010300000001000000FFFFFFFF",  # polygon claims 4 billion points
    "01020000000000000080",  # huge count
    "000000000140000000000000004010000000000000",
    "0106000000ffffffff",
    "01",
    "0",
    "zz",
    "",
    '{"type":"Point","coordinates":[1,2]}',
    '{"type":"Point","coordinates":[1e400,2]}',
    '{"type":"Polygon","coordinates":[[[0,0],[1,0],[1,1],[0,0]]]}',
    '{"type":"GeometryCollection","geometries":[{"type":"Point","coordinates":[]}]}',
    '{"type":"Point","coordinates":' + "[" * 5000 + "]" * 5000 + "}",
    "[" * 100000 + "]" * 100000,
    "[" * 100000,
    "GEOMETRYCOLLECTION (" * 5000 + "POINT (1 2)" + ")" * 5000,
    "MULTIPOLYGON " + "(" * 100000,
    "1,2;3,4;5,6",
    "1 2 3 4 5 6",
    "116.4,39.9",
    "1,2,3,4,5,6,7,8,9",
    ";;;,,,",
    "1e400,1",
    "<Point><coordinates>1,2</coordinates></Point>",
    '<kml:Point xmlns:kml="http://www.opengis.net/kml/2.2"><kml:coordinates>1,2,3 4,5</kml:coordinates></kml:Point>',
    "<Polygon><outerBoundaryIs><LinearRing><coordinates>0,0 1,0 1,1 0,0</coordinates>"
    "</LinearRing></outerBoundaryIs></Polygon>",
    "<MultiGeometry>" * 3000 + "</MultiGeometry>" * 3000,
    '<gx:Track xmlns:gx="http://www.google.com/kml/ext/2.2"><gx:coord>1 2 3</gx:coord><gx:coord>1</gx:coord></gx:Track>',
    '<gml:Point xmlns:gml="http://www.opengis.net/gml/3.2" srsName="EPSG:4326"><gml:pos>1 2</gml:pos></gml:Point>',
    '<gml:LineString xmlns:gml="http://www.opengis.net/gml/3.2"><gml:posList srsDimension="3">1 2 3 4 5</gml:posList></gml:LineString>',
    '<gml:LineString xmlns:gml="http://www.opengis.net/gml/3.2"><gml:posList srsDimension="0">1 2 3 4</gml:posList></gml:LineString>',
    '<gml:LineString xmlns:gml="http://www.opengis.net/gml/3.2"><gml:posList srsDimension="-1">1 2 3 4</gml:posList></gml:LineString>',
    '<gml:LineString xmlns:gml="http://www.opengis.net/gml/3.2"><gml:posList srsDimension="99999999999">1 2</gml:posList></gml:LineString>',
    '<gml:Polygon xmlns:gml="http://www.opengis.net/gml/3.2"><gml:exterior><gml:LinearRing><gml:posList>0 0 1 0 1 1 0 0</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon>',
    '<gml:MultiSurface xmlns:gml="http://www.opengis.net/gml/3.2"><gml:surfaceMember></gml:surfaceMember></gml:MultiSurface>',
    "<?xml version='1.0'?><!DOCTYPE x [<!ENTITY a 'aaaa'><!ENTITY b '&a;&a;&a;&a;'>]><Point><coordinates>&b;</coordinates></Point>",
    "<a/>",
    "<",
    "&",
    "]]>",
    "\x00",
    "\ud800",
    "x" * 200000,
    "1," * 100000,
    "1900-01-01",
    "2024-02-30T25:61:61",
]


def shapely_geoms():
    try:
        import shapely
        from shapely import geometry as sg
    except Exception:
        return []
    out = [
        sg.Point(),
        sg.Point(1, 2),
        sg.Point(1, 2, 3),
        sg.Point(float("nan"), 1),
        sg.LineString(),
        sg.LineString([(0, 0), (1, 1)]),
        sg.LineString([(0, 0, 1), (1, 1, 2)]),
        sg.LinearRing([(0, 0), (1, 0), (1, 1)]),
        sg.Polygon(),
        sg.Polygon([(0, 0), (1, 0), (1, 1)]),
        sg.Polygon([(0, 0, 0), (1, 0, 1), (1, 1, 2)]),
        sg.Polygon([(0, 0), (10, 0), (10, 10), (0, 10)], [[(1, 1), (2, 1), (2, 2)]]),
        sg.Polygon([(0, 0), (1, 1), (0, 1), (1, 0)]),  # bow tie
        sg.MultiPoint(),
        sg.MultiPoint([(1, 2), (3, 4)]),
        sg.MultiLineString(),
        sg.MultiLineString([[(0, 0), (1, 1)], [(2, 2), (3, 3)]]),
        sg.MultiPolygon(),
        sg.MultiPolygon([sg.Polygon([(0, 0), (1, 0), (1, 1)])]),
        sg.GeometryCollection(),
        sg.GeometryCollection([sg.Point(1, 2), sg.LineString([(0, 0), (1, 1)])]),
        sg.GeometryCollection([sg.GeometryCollection([sg.Point()])]),
    ]
    try:
        out.append(shapely.from_wkt("POINT M (1 2 3)"))
        out.append(shapely.from_wkt("LINESTRING ZM (1 2 3 4, 5 6 7 8)"))
    except Exception:
        pass
    return out


def ogr_geoms():
    try:
        from osgeo import ogr
    except Exception:
        return []
    out = []
    for w in [
        "POINT (1 2)",
        "POINT EMPTY",
        "POLYGON ((0 0, 1 0, 1 1, 0 0))",
        "GEOMETRYCOLLECTION (POINT (1 2))",
        "CIRCULARSTRING (0 0, 1 1, 2 0)",
        "POINT Z (1 2 3)",
        "MULTIPOLYGON EMPTY",
        "TIN EMPTY",
        "POLYHEDRALSURFACE Z (((0 0 0, 0 1 0, 1 1 0, 0 0 0)))",
    ]:
        try:
            out.append(ogr.CreateGeometryFromWkt(w))
        except Exception:
            pass
    out.append(ogr.Geometry(ogr.wkbPolygon))  # empty, no rings
    out.append(ogr.Geometry(ogr.wkbLinearRing))
    return out


def lxml_elements():
    try:
        from lxml import etree
    except Exception:
        return []
    out = []
    for t in TEXTS:
        if t.startswith("<") and "DOCTYPE" not in t and len(t) < 10000:
            try:
                out.append(etree.fromstring(t))
            except Exception:
                pass
    out.append(etree.Element("Point"))
    e = etree.Element("Polygon")
    etree.SubElement(e, "outerBoundaryIs")
    out.append(e)
    out.append(etree.Comment("x"))
    return out


class Gen:
    def __init__(self, rng, extras):
        self.r = rng
        self.extras = extras  # shapely, ogr, lxml objects

    def number(self):
        r = self.r.random()
        if r < 0.6:
            return self.r.choice(NUMBERS)
        if r < 0.75:
            return self.r.uniform(-400, 400)
        if r < 0.85:
            return self.r.randint(-(10**6), 10**6)
        if r < 0.9:
            return SubFloat(self.r.choice([0.0, 1.5, float("nan")]))
        if r < 0.95:
            return SubInt(self.r.choice([0, 1, 2000, 10**30]))
        return self.r.choice([RaisingNumber(), Mutator("clear"), "1", None, [], 1j])

    def coord(self, victims):
        n = self.r.choice([0, 1, 2, 2, 2, 3, 3, 4, 5])
        c = [self.number() for _ in range(n)]
        if self.r.random() < 0.1:
            m = Mutator(self.r.choice(["clear", "append", "replace", "pop"]))
            c.insert(self.r.randrange(len(c) + 1), m)
            victims.append(m)
        if self.r.random() < 0.03:
            c = SubList(c) if self.r.random() < 0.5 else LyingList(c)
        if self.r.random() < 0.03:
            c = tuple(c)
        return c

    def ring(self, victims):
        n = self.r.choice([0, 1, 2, 3, 4, 5, 8, 20])
        pts = [self.coord(victims) for _ in range(n)]
        if pts and self.r.random() < 0.5:
            pts.append(list(pts[0]) if isinstance(pts[0], list) else pts[0])
        return pts

    def geometry_dict(self, victims, depth=0):
        kind = self.r.choice(KEYWORDS[:10] + ["Bogus", None, 5])
        d = {}
        if self.r.random() < 0.9:
            d["type"] = kind
        if kind == "GeometryCollection" and depth < 3:
            d["geometries"] = [self.geometry_dict(victims, depth + 1) for _ in range(self.r.randint(0, 3))]
        elif kind == "Point":
            d["coordinates"] = self.coord(victims)
        elif kind in ("LineString", "MultiPoint", "LinearRing"):
            d["coordinates"] = self.ring(victims)
        elif kind in ("Polygon", "MultiLineString"):
            d["coordinates"] = [self.ring(victims) for _ in range(self.r.randint(0, 3))]
        elif kind == "MultiPolygon":
            d["coordinates"] = [
                [self.ring(victims) for _ in range(self.r.randint(0, 2))] for _ in range(self.r.randint(0, 3))
            ]
        elif kind == "Feature":
            d["geometry"] = self.geometry_dict(victims, depth + 1) if depth < 3 else None
        else:
            d["coordinates"] = self.value(depth + 1) if depth < 3 else []
        if self.r.random() < 0.1:
            d[self.r.choice(["bbox", "crs", "srid", "properties"])] = self.value(depth + 1) if depth < 3 else 1
        if self.r.random() < 0.05:
            d = ClearingDict(d)
            victims.append(d)
        elif self.r.random() < 0.03:
            d = SubDict(d)
        if self.r.random() < 0.05:
            m = Mutator(self.r.choice(["clear", "append", "replace", "pop"]))
            d[m] = 1  # a key whose hash/eq mutate the dict
            victims.append(d)
        return d

    def value(self, depth=0):
        r = self.r.random()
        victims = []
        if r < 0.25:
            v = self.number()
        elif r < 0.4:
            v = self.r.choice(TEXTS + KEYWORDS)
            if self.r.random() < 0.1:
                v = self.r.choice([SubStr, RaisingStr])(v)
        elif r < 0.6 and depth < 4:
            v = self.geometry_dict(victims, depth)
        elif r < 0.72 and depth < 4:
            k = self.r.random()
            if k < 0.5:
                v = self.coord(victims)
            elif k < 0.8:
                v = self.ring(victims)
            else:
                v = [self.ring(victims) for _ in range(self.r.randint(0, 3))]
        elif r < 0.85 and self.extras:
            v = self.r.choice(self.extras)
        else:
            v = self.special()
        # Let each mutator know the containers it sits in.
        self._wire(v, victims)
        return v

    def _wire(self, v, victims):
        mutators = [x for x in victims if isinstance(x, Mutator)]
        if not mutators:
            return
        containers = []
        stack = [v]
        seen = set()
        while stack and len(containers) < 200:
            x = stack.pop()
            if id(x) in seen:
                continue
            seen.add(id(x))
            if isinstance(x, (list, dict)):
                containers.append(x)
                stack.extend(x.values() if isinstance(x, dict) else x)
        for m in mutators:
            m.victims = self.r.sample(containers, min(len(containers), self.r.randint(1, 3)))

    GEOMETRY_NAMES = {
        "geometry",
        "coordinates",
        "a",
        "b",
        "line",
        "point",
        "reference",
        "geometries",
        "envelope",
        "sourceProjection",
        "targetProjection",
    }

    def plausible(self, p):
        """A value of the kind the parameter takes, often an odd one."""
        name, default = p.name, p.default
        if name in self.GEOMETRY_NAMES:
            victims = []
            k = self.r.random()
            if name == "geometries":
                v = [self.plausible_geometry(victims) for _ in range(self.r.randint(0, 4))]
            elif name in ("sourceProjection", "targetProjection"):
                v = self.r.choice([4326, 4490, 3857, 2000, None, "EPSG:4326", 10**20, -1])
            elif k < 0.9:
                v = self.plausible_geometry(victims)
            else:
                v = self.ring(victims)
            self._wire(v, victims)
            return v
        if name == "code":
            return self.r.choice(KEYWORDS[36:60] + [-1, 0, 1, 4326, 2**70])
        if name in ("format", "cap_style", "join_style", "projection", "dms", "color"):
            return self.r.choice(KEYWORDS)
        if name == "date":
            return self.special() if self.r.random() < 0.3 else datetime.datetime(2024, 6, 1, 12)
        if isinstance(default, bool) or name in ("edges", "summary", "endpoint", "preserveTopology"):
            return self.r.choice([True, False, 0, 1, None, SubInt(1)])
        if isinstance(default, int) and not isinstance(default, bool) and name not in ("second",):
            if self.r.random() < 0.7:
                return self.r.choice([default, default + 1, default - 1, self.r.randint(1, 28)])
            return self.r.choice([0, -1, 10**400, SubInt(default), self.r.randint(-100, 100), 2**63, float(default)])
        if isinstance(default, tuple):
            return self.r.choice(
                [(0, 0), (1, 2, 3), (), [1, 2], "center", "centroid", (float("nan"), 1), (RaisingNumber(), 1), None]
            )
        return self.r.choice(
            [self.number(), self.r.uniform(-180, 180), self.r.uniform(-90, 90), self.r.uniform(-1e7, 1e7), None]
        )

    def plausible_geometry(self, victims):
        k = self.r.random()
        if k < 0.5:
            return self.geometry_dict(victims)
        if k < 0.75 and self.extras:
            return self.r.choice(self.extras)
        if k < 0.9:
            return self.r.choice(TEXTS)
        return self.special()

    def special(self):
        k = self.r.randrange(22)
        if k == 0:
            return deep_list(self.r.choice([50, 1000, 100000]))
        if k == 1:
            depth = self.r.choice([50, 1000, 100000])
            if sys.getrecursionlimit() > 10000:
                # The engine's reading of nested collections (shapely.geometry.shape)
                # is quadratic in the depth: 100000 levels take hours, not a hang of ours.
                depth = min(depth, 3000)
            return deep_dict(depth)
        if k == 2:
            return self_list()
        if k == 3:
            return self_dict()
        if k == 4:
            return self_coords()
        if k == 5:
            return RaisingNumber()
        if k == 6:
            return HasGeoInterface(
                self.r.choice([None, {"type": "Point", "coordinates": [1, 2]}, self_dict(), RaisingNumber()])
            )
        if k == 7:
            return FakeGeometry()
        if k == 8:
            return SubTuple((1, 2, 3))
        if k == 9:
            return (self.number(), self.number(), self.number())
        if k == 10:
            return [[float(i), float(i % 7)] for i in range(self.r.choice([1000, 20000]))]
        if k == 11:
            return {
                "type": "Polygon",
                "coordinates": [
                    [[math.cos(t / 50) * 10, math.sin(t / 50) * 10] for t in range(self.r.choice([10, 400, 5000]))]
                ],
            }
        if k == 12:
            return datetime.datetime(
                self.r.choice([1, 1970, 2024, 9999]), 1, 1, tzinfo=self.r.choice([None, datetime.timezone.utc])
            )
        if k == 13:
            return datetime.date(2024, 2, 29)
        if k == 14:
            return b"\x01\x01\x00\x00\x00"
        if k == 15:
            return bytearray(b"POINT (1 2)")
        if k == 16:
            return object()
        if k == 17:
            return orbisk.Geometry
        if k == 18:
            return {1: 2, None: 3, (1,): [], "type": {"nested": self_list()}}
        if k == 19:
            return iter([1, 2])
        if k == 20:
            return memoryview(b"abc")
        return set([1, 2])


# --------------------------------------------------------------------------
# The calls.

_HELPER = None


def helper_instance(gen):
    """A ProjectionHelper built from a few plausible definitions."""
    global _HELPER
    cls = orbisk.ProjectionHelper
    tries = [
        lambda: cls(),
        lambda: cls(cls.definition(), cls.definition(centralMeridian=117)),
        lambda: cls(4326, 4490),
        lambda: cls(gen.value(), gen.value(), gen.value(), gen.value()),
    ]
    for t in gen.r.sample(tries, len(tries)):
        try:
            return t()
        except Exception:
            continue
    return None


def weird_attribute(gen, original):
    """A replacement for a class attribute or operation of a subclass."""
    k = gen.r.randrange(12)
    if k == 0:
        return None
    if k == 1:
        return gen.value()
    if k == 2:
        return classmethod(lambda cls, *a, **kw: gen.value())
    if k == 3:
        return staticmethod(lambda *a, **kw: gen.value())
    if k == 4:

        def boom(*a, **kw):
            raise Boom("redefined")

        return classmethod(boom)
    if k == 5:
        return classmethod(lambda cls, *a, **kw: RaisingNumber())
    if k == 6 and isinstance(original, str):
        return gen.r.choice(
            [
                "",
                original[:1],
                original * 3,
                original[::-1],
                SubStr(original),
                "\ud800" * len(original),
                original.lower(),
            ]
        )
    if k == 7 and isinstance(original, (list, dict)):
        return gen.r.choice([[], {}, [[]], [None] * 6, [["x"]] * 6, {"a": None}, self_list(), self_dict()])
    if k == 8 and isinstance(original, (int, float)):
        return gen.r.choice([float("nan"), 0, -1, 10**400, "1", None, SubFloat(1.0), 1e308])
    if k == 9:
        return classmethod(lambda cls, *a, **kw: (gen.value(), gen.value()))
    if k == 10:
        return property(lambda self: gen.value())
    return gen.r.choice([0, "", [], {}, (), float("nan")])


def hostile_subclass(gen, cls):
    names = [n for n in dir(cls) if not (n.startswith("__") and n.endswith("__"))]
    body = {}
    for n in gen.r.sample(names, min(len(names), gen.r.choice([1, 1, 2, 3]))):
        body[n] = weird_attribute(gen, inspect.getattr_static(cls, n))
    return type("Hostile" + cls.__name__, (cls,), body)


def make_call(ops, gen):
    cname, name, params, instance = gen.r.choice(ops)
    cls = getattr(orbisk, cname)
    if not instance and name != "<new>" and gen.r.random() < 0.2:
        try:
            cls = hostile_subclass(gen, cls)
        except Exception:
            pass
    if name == "<new>":
        target = cls
    elif instance:
        obj = helper_instance(gen)
        if obj is None:
            return cname, name, None, None, None
        target = getattr(obj, name)
    else:
        target = getattr(cls, name)
    args, kwargs = [], {}
    style = gen.r.random()
    names = [p.name for p in params]
    hostile = gen.r.random() ** 3
    for i, p in enumerate(params):
        # Leave out some optional parameters, pass the rest by position or keyword.
        if p.default is not inspect.Parameter.empty and gen.r.random() < 0.3:
            continue
        v = gen.value() if gen.r.random() < hostile else gen.plausible(p)
        if style < 0.5 and not kwargs:
            args.append(v)
        else:
            kwargs[p.name] = v
    r = gen.r.random()
    if r < 0.03:
        args.append(gen.value())  # one too many
    elif r < 0.06:
        kwargs[gen.r.choice(["bogus", "\ud800", "self", "cls"] + names)] = gen.value()
    elif r < 0.08 and args:
        args.pop()  # one too few
    elif r < 0.1 and kwargs:
        # Keywords in another order.
        items = list(kwargs.items())
        gen.r.shuffle(items)
        kwargs = dict(items)
    return cname, name, target, args, kwargs


def consume(result):
    """Touch the result the way a caller would: repr, iterate a generator."""
    if inspect.isgenerator(result) or hasattr(result, "__next__"):
        for _ in itertools.islice(result, 2000):
            pass
        return
    try:
        repr(result)
    except Exception:
        pass


def _dependency_hang(name, args, kwargs):
    """The engine's topology-preserving simplifier itself never returns on
    coordinates near the largest float (shapely.simplify hangs the same way),
    so those calls are left out rather than mistaken for our hangs."""
    if name != "simplify":
        return False
    try:
        text = repr((args, kwargs))
    except Exception:
        return True
    return "e+30" in text or "1e308" in text or "e+29" in text


def run(seed, first, count, log=None, extras=None):
    ops = operations()
    if extras is None:
        extras = shapely_geoms() + ogr_geoms() + lxml_elements()
    for i in range(first, first + count):
        gen = Gen(random.Random(f"{seed}:{i}"), extras)
        cname, name, target, args, kwargs = make_call(ops, gen)
        if log is not None:
            log.write(f"{i} {cname}.{name}\n")
            log.flush()
        if target is None or _dependency_hang(name, args, kwargs):
            continue
        try:
            consume(target(*args, **kwargs))
        except (Exception, RecursionError, MemoryError):
            pass


def main(argv):
    seed, first, count = int(argv[1]), int(argv[2]), int(argv[3])
    limit = int(argv[5]) if len(argv) > 5 else 0
    if limit:
        sys.setrecursionlimit(limit)
    log = open(argv[4], "w") if len(argv) > 4 and argv[4] != "-" else None
    run(seed, first, count, log)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
