"""Random and mutated text thrown at Geometry.loads.

Every input must end in a result or an exception (never a crash or a hang),
and the result or the exception (type and message) must be the one that the
plain-Python model of the reading rules gives (reader_model.py).

The run is bounded by time: ORBISK_FUZZ_SECONDS (default 3) seconds per
test, from a fixed seed (ORBISK_FUZZ_SEED) so a failure can be replayed.
"""

import json
import os
import random
import time

import pytest
import shapely

from models.orbisk import Geometry

from . import reader_model
from .reader_helpers import same

SECONDS = float(os.environ.get("ORBISK_FUZZ_SECONDS", "3"))
SEED = int(os.environ.get("ORBISK_FUZZ_SEED", "1302"))

SPACES = [" ", " ", " ", "  ", "\t", "\n", "\u3000", "\u00a0", "\r\n", ""]
SEPARATORS = [",", ", ", " ,", " , ", ",,", ", ,", "\uff0c", "\u3000,\u3000", " "]


def outcome(fn):
    try:
        return "ok", fn()
    except RecursionError:
        return "recursion", None
    except Exception as e:  # noqa: BLE001 - the error is the outcome
        return type(e), str(e)


class Gen:
    def __init__(self, rnd):
        self.r = rnd

    def pick(self, seq):
        return self.r.choice(seq)

    def number(self):
        r = self.r.random()
        if r < 0.5:
            return str(self.r.randint(-200, 200))
        if r < 0.96:
            return repr(round(self.r.uniform(-180, 180), self.r.randint(0, 7)))
        return self.pick(
            [
                "NaN",
                "Infinity",
                "-Infinity",
                "1e3",
                "-0",
                "-0.0",
                "1e400",
                "true",
                "null",
                '"1.5"',
                "01",
                "+1",
                ".5",
                "1.",
                "nan",
                "x",
                '"a b"',
                "[]",
                "{}",
                "1" * 30,
                "0.1e-5",
            ]
        )

    def vertex(self):
        n = self.pick([2, 2, 2, 2, 2, 2, 2, 3, 4, 1, 0])
        sp = lambda: self.pick([" ", " ", "  ", "\t", "\u3000"])
        return sp().join(self.number() for _ in range(n))

    def vertex_list(self, lo=1, hi=5, closed=False):
        vs = [self.vertex() for _ in range(self.r.randint(lo, hi))]
        if closed and vs and self.r.random() < 0.7:
            vs.append(vs[0])
        if vs and self.r.random() < 0.2:
            i = self.r.randrange(len(vs))
            vs.insert(i, vs[i])
        return self.pick(SEPARATORS[:6]).join(vs)

    def group(self, inner):
        return "(" + self.pick(SPACES) + inner + self.pick(SPACES) + ")"

    def rings(self, closed=True):
        return self.pick(SEPARATORS[:6]).join(
            self.group(self.vertex_list(1, 5, closed)) for _ in range(self.r.randint(1, 3))
        )

    def body(self, kind):
        if kind == "point":
            return self.group(self.vertex())
        if kind == "points":
            if self.r.random() < 0.5:
                return self.group(
                    self.pick(SEPARATORS[:6]).join(self.group(self.vertex()) for _ in range(self.r.randint(1, 4)))
                )
            return self.group(self.vertex_list())
        if kind == "line":
            return self.group(self.vertex_list(1, 5))
        if kind == "rings":
            return self.group(self.rings())
        if kind == "polygons":
            return self.group(
                self.pick(SEPARATORS[:6]).join(self.group(self.rings()) for _ in range(self.r.randint(1, 3)))
            )
        return self.group(self.pick(SEPARATORS[:6]).join(self.member() for _ in range(self.r.randint(1, 3))))

    def keyword(self, kind):
        words = {
            "point": ["POINT"],
            "points": ["MULTIPOINT"],
            "line": ["LINESTRING"],
            "rings": ["POLYGON", "MULTILINESTRING"],
            "polygons": ["MULTIPOLYGON"],
            "collection": ["GEOMETRYCOLLECTION"],
        }[kind]
        if self.r.random() < 0.15:
            words = list(reader_model.KEYWORDS)
        w = self.pick(words)
        w = "".join(c.lower() if self.r.random() < 0.3 else c for c in w)
        if self.r.random() < 0.25:
            w += self.pick([" Z", " M", " ZM", " z", "Z", " EMPTY", " FOO"])
        if self.r.random() < 0.15:
            return ""
        return w + self.pick(SPACES)

    def member(self, depth=0):
        kind = self.pick(["point", "points", "line", "rings", "polygons"] + (["collection"] if depth < 2 else []))
        if kind == "collection":
            return "GEOMETRYCOLLECTION " + self.group(
                ", ".join(self.member(depth + 1) for _ in range(self.r.randint(1, 2)))
            )
        return (self.keyword(kind) or self.pick(["POINT ", "LINESTRING "])) + self.body(kind)

    def wkt(self):
        kind = self.pick(["point", "points", "line", "rings", "polygons", "collection"])
        text = self.keyword(kind) + self.body(kind)
        if self.r.random() < 0.1:
            text = self.pick(SPACES) + text + self.pick(["", " abc", ")", " POINT (1 2)"])
        return text

    def geojson(self):
        kind = self.pick(reader_model.SEVEN)
        pt = lambda: [
            self.r.choice([self.r.randint(-5, 5), round(self.r.uniform(-5, 5), 2)])
            for _ in range(self.pick([2, 2, 3, 1]))
        ]
        line = lambda closed=False: (lambda v: v + [v[0]] if v and closed and self.r.random() < 0.6 else v)(
            [pt() for _ in range(self.r.randint(0, 4))]
        )
        coords = {
            "Point": pt,
            "MultiPoint": line,
            "LineString": line,
            "MultiLineString": lambda: [line() for _ in range(self.r.randint(0, 2))],
            "Polygon": lambda: [line(True) for _ in range(self.r.randint(0, 2))],
            "MultiPolygon": lambda: [[line(True)] for _ in range(self.r.randint(0, 2))],
        }
        if kind == "GeometryCollection":
            value = {"type": kind, "geometries": [json.loads(self.geojson()) for _ in range(self.r.randint(0, 2))]}
        else:
            value = {"type": kind, "coordinates": coords[kind]()}
            if self.r.random() < 0.3:
                value = value["coordinates"]
            elif self.r.random() < 0.2:
                del value["type"]
        text = json.dumps(value, indent=self.pick([None, None, 1]))
        return text

    def free(self):
        n = self.pick([1, 2, 2, 3, 4, 6, 8, 5])
        tokens = [self.number() for _ in range(n)]
        out = ""
        for i, t in enumerate(tokens):
            out += t + (self.pick(SEPARATORS) if i + 1 < n else "")
        return self.pick(["", " ", ",", "\u3000"]) + out + self.pick(["", " ", ",", "\uff0c"])

    def wkb(self):
        g = shapely.from_wkt(
            self.pick(
                [
                    "POINT (1 2)",
                    "LINESTRING (0 0, 0 0, 1 1)",
                    "POLYGON ((0 0, 1 0, 1 1, 0 0))",
                    "MULTIPOINT (1 2, 3 4)",
                    "GEOMETRYCOLLECTION (POINT (1 2))",
                    "POINT Z (1 2 3)",
                ]
            )
        )
        return shapely.to_wkb(g, hex=True, include_srid=self.r.random() < 0.5)

    def mutate(self, text):
        chars = list(text)
        for _ in range(self.r.randint(1, 3)):
            op = self.r.random()
            i = self.r.randrange(len(chars) + 1)
            if op < 0.35 and chars:
                del chars[min(i, len(chars) - 1)]
            elif op < 0.7:
                chars.insert(i, self.pick('()[],\uff0c \t\u3000"{}0123456789.-eEPOINTZLGmp'))
            elif chars:
                j = self.r.randrange(len(chars))
                k = min(len(chars), j + self.r.randint(1, 8))
                chars[i:i] = chars[j:k]
        return "".join(chars)

    def text(self):
        r = self.r.random()
        text = self.wkt() if r < 0.45 else self.geojson() if r < 0.7 else self.free() if r < 0.9 else self.wkb()
        if self.r.random() < 0.25:
            text = self.mutate(text)
        return text


def check(text, code):
    native = outcome(lambda: Geometry.loads(text, code))
    model = outcome(lambda: reader_model.loads(text, code))
    assert native[0] == model[0], (text, code, native, model)
    if native[0] == "ok":
        assert same(native[1], model[1]), (text, code, native, model)
    else:
        assert native[1] == model[1], (text, code, native, model)


@pytest.mark.parametrize("stream", range(3))
def test_random_text_reads_as_the_model(stream):
    gen = Gen(random.Random(SEED * 10 + stream))
    end = time.monotonic() + SECONDS / 3
    count = 0
    while count < 50 or time.monotonic() < end:
        check(gen.text(), gen.pick([-1, -1, -1, 0, 1, 2, None, True, 2.0]))
        count += 1


FIXED = [
    "POINT (1 2)",
    "point z (1 2 3)",
    "MULTIPOINT ((1 2), (3 4))",
    "MULTIPOINT ((1 2, 3 4))",
    "((1 2), (3 4))",
    "GEOMETRYCOLLECTION (POINT (1 2), GEOMETRYCOLLECTION (LINESTRING (0 0, 1 1)), POINT Z (1 2 3))",
    "POLYGON ((0 0, 1 0, 1 1) (5 5, 6 5, 6 6),)",
    "MULTIPOLYGON (((0 0, 1 0, 1 1)), ((5 5, 6 5, 6 6)))",
    "MULTIPOLYGON (((0 0, 1 0, 1 1)) x ((5 5, 6 5, 6 6)))",
    "LINESTRING (((0 0, 1 0, 1 1, 0 0)))",
    "GEOMETRYCOLLECTION (POINT (1 2), POINT EMPTY)",
    "POINT ( 1 2 )",
    "( )",
    "POINT (1 2) POINT (3 4)",
    "120 38,122 39,99 28",
    ",1 2 3",
    "1 2 3",
    "",
    "0101000000000000000000F03F0000000000000040",
    '{"type": "Polygon", "coordinates": [[[0, 0], [1, 0], [1, 1]]]}',
    "[[[1, 2]]]",
    '{"coordinates": [1, 2]}',
    '[{"type": "Point"}]',
    '{"type": "LineString", "bbox": [0, 1]}',
    'LINESTRING ("a, b" 1, 2 3)',
    "MULTIPOINT (1 2, , 3 4)",
    "geometrycollection (po\u0131nt (1 2))",
    "po\u0131nt (1 2)",
    "POLYGON ((1 2, 3 4)",
]


@pytest.mark.parametrize("text", FIXED)
@pytest.mark.parametrize("code", [-1, 0, 1, 2, None])
def test_fixed_texts_read_as_the_model(text, code):
    check(text, code)


class ListGen:
    """Random coordinate lists and dictionaries with every kind of value."""

    VALUES = [
        0,
        1,
        -1,
        0.0,
        -0.0,
        1.0,
        1.5,
        float("nan"),
        float("inf"),
        True,
        False,
        None,
        "1",
        " 2.5 ",
        "x",
        2**64,
        -(2**63),
        10**400,
        2**53 + 1,
        (1, 2),
        b"3",
    ]

    def __init__(self, rnd):
        self.r = rnd

    def value(self):
        if self.r.random() < 0.6:
            return self.r.choice([0, 1, 2, 0.0, 1.0, 2.0, -3, 3.25])
        return self.r.choice(self.VALUES)

    def vertex(self):
        if self.r.random() < 0.05:
            return self.r.choice([(1, 2), 5, None, "ab", [[1, 2]]])
        return [self.value() for _ in range(self.r.choice([2, 2, 2, 3, 1, 0, 4]))]

    def line(self):
        out = [self.vertex() for _ in range(self.r.randint(0, 5))]
        for _ in range(self.r.randint(0, 2)):
            if out:
                i = self.r.randrange(len(out))
                out.insert(i, out[i] if self.r.random() < 0.5 else list(out[i]) if isinstance(out[i], list) else out[i])
        if out and self.r.random() < 0.3:
            out.append(out[0])
        return out

    def coordinates(self, depth):
        if depth == 1:
            return self.vertex()
        if depth == 2:
            return self.line()
        return [self.coordinates(depth - 1) for _ in range(self.r.randint(0, 3))]

    def geometry(self, depth=0):
        r = self.r.random()
        if r < 0.1 and depth < 2:
            return {
                "type": "GeometryCollection",
                "geometries": [self.geometry(depth + 1) for _ in range(self.r.randint(0, 3))],
            }
        coords = self.coordinates(self.r.choice([1, 2, 2, 3, 3, 4, 5]))
        if r < 0.4:
            return coords
        d = {"coordinates": coords}
        if self.r.random() < 0.8:
            d["type"] = self.r.choice(reader_model.SEVEN + (None, "point", 3))
        return d


def shape_of(x, seen=None):
    """The value with the identity of repeated list objects made visible."""
    seen = {} if seen is None else seen
    if isinstance(x, list):
        if id(x) in seen:
            return ("same as", seen[id(x)])
        seen[id(x)] = len(seen)
        return [shape_of(v, seen) for v in x]
    if isinstance(x, dict):
        return {k: shape_of(v, seen) for k, v in x.items()}
    return (type(x).__name__, repr(x))


@pytest.mark.parametrize("stream", range(2))
def test_random_lists_read_and_change_as_the_model(stream):
    import copy

    gen = ListGen(random.Random(SEED * 100 + stream))
    end = time.monotonic() + SECONDS / 3
    count = 0
    while count < 50 or time.monotonic() < end:
        value = gen.geometry()
        code = gen.r.choice([-1, -1, 0, 1, 2, None, True, 2.0, "x"])
        mine, theirs = copy.deepcopy(value), copy.deepcopy(value)
        native = outcome(lambda: Geometry.loads(mine, code))
        model = outcome(lambda: reader_model.loads(theirs, code))
        assert native[0] == model[0], (value, code, native, model)
        if native[0] == "ok":
            assert shape_of(native[1]) == shape_of(model[1]), (value, code)
        else:
            assert native[1] == model[1], (value, code, native, model)
        # The caller's lists end in the same state, whatever the outcome.
        assert shape_of(mine) == shape_of(theirs), (value, code)
        count += 1
