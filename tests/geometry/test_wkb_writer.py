"""toWkb's text written from the dictionary's own coordinates: byte for byte
the engine's (shapely.to_wkb of toShapely's geometry, hex, little-endian,
with the SRID) for every geometry whose rings the engine does not change,
and every ring whose ends the dictionary gives alike (a NaN z alike a NaN z)
as given, at any depth, on small stacks too."""

import decimal
import math
import struct
import subprocess
import sys

import numpy as np
import pytest
import shapely

from models.orbisk import Geometry

from .reader_helpers import on_stack
from .shape_table import outcome, reference, seed_dictionaries, shape_calls, table

NAN = math.nan
SRIDS = [4326, 0, None, -1, 2**31 - 1, -(2**31), 4326.7, True, "4326", 2**31]
TABLE = table(seed=77001)


def values_of(v):
    return [float(x) for x in v]


def nan_alike(ring):
    """A ring of four or more vertices whose ends are alike but for a NaN."""
    if not isinstance(ring, (list, tuple)) or len(ring) < 4:
        return False
    try:
        a, b = values_of(ring[0]), values_of(ring[-1])
    except (TypeError, ValueError, OverflowError, decimal.InvalidOperation):
        return False
    if len(a) != len(b):
        return False
    alike = all(x == y or (math.isnan(x) and math.isnan(y)) for x, y in zip(a, b))
    return alike and not all(x == y for x, y in zip(a, b))


def rings(d):
    """The rings of a dictionary, in shape's reading."""
    if type(d) is not dict or type(d.get("type")) is not str:
        return
    kind = d["type"].lower()
    if kind == "geometrycollection":
        for m in d.get("geometries") or ():
            yield from rings(m)
    elif kind == "polygon":
        yield from d.get("coordinates") or ()
    elif kind == "multipolygon":
        for p in d.get("coordinates") or ():
            yield from p or ()


def hex_of(x):
    return struct.pack("<d", x).hex().upper()


def as_given(d, srid):
    """The engine's text of `d` with every ring whose ends are alike but for a
    NaN as given: the NaN z's at the ends of each such ring stand in as one
    finite value of its own, which closes the ring for the engine, and are
    put back in the text, the first's bits and then the last's."""
    swaps = []

    def fix(d):
        if type(d) is not dict or type(d.get("type")) is not str:
            return d
        kind = d["type"].lower()
        if kind == "geometrycollection" and d.get("geometries"):
            return {**d, "geometries": [fix(m) for m in d["geometries"]]}
        if kind == "polygon" and d.get("coordinates"):
            return {**d, "coordinates": [fix_ring(r) for r in d["coordinates"]]}
        if kind == "multipolygon" and d.get("coordinates"):
            return {**d, "coordinates": [[fix_ring(r) for r in p] if p else p for p in d["coordinates"]]}
        return d

    def fix_ring(r):
        if not nan_alike(r):
            return r
        stand_in = 1.2345678901234567e-250 * (len(swaps) + 1)
        swaps.append((hex_of(stand_in), hex_of(float(r[0][2])), hex_of(float(r[-1][2]))))
        ends = [[stand_in if math.isnan(float(v)) else v for v in r[k]] for k in (0, -1)]
        return [ends[0], *r[1:-1], ends[1]]

    g = reference(fix(d), srid)
    if g is None or isinstance(g, Exception):
        return g
    text = shapely.to_wkb(g, hex=True, byte_order=1, include_srid=True)
    for stand_in, first, last in swaps:
        assert text.count(stand_in) == 2
        text = text.replace(stand_in, first, 1).replace(stand_in, last, 1)
    return text


def engine_text(d, srid):
    g = reference(d, srid)
    if g is None or isinstance(g, Exception):
        return g
    return shapely.to_wkb(g, hex=True, byte_order=1, include_srid=True)


def same(a, b):
    if isinstance(a, Exception) or isinstance(b, Exception):
        return type(a) is type(b) and str(a) == str(b)
    return a == b


def xy_defined(d):
    """`d` with the NaN x and y of its lines' and rings' vertices made 0.0,
    but a ring's first (a ring whose first x or y is NaN the engine refuses):
    what the door takes alike but builds itself, where shape builds (and
    warns of) a line or ring with a NaN x or y."""

    def vertex(v):
        if type(v) in (list, tuple) and 2 <= len(v) <= 3:
            return type(v)(0.0 if k < 2 and isinstance(x, float) and math.isnan(x) else x for k, x in enumerate(v))
        return v

    def sequence(seq, ring):
        if type(seq) not in (list, tuple):
            return seq
        return type(seq)(v if ring and k == 0 else vertex(v) for k, v in enumerate(seq))

    def each(seq, f):
        return type(seq)(f(x) for x in seq) if type(seq) in (list, tuple) else seq

    if type(d) is not dict:
        return d
    kind = d.get("type").lower() if type(d.get("type")) is str else None
    c = d.get("coordinates")
    made = {
        "linestring": lambda: sequence(c, False),
        "multilinestring": lambda: each(c, lambda line: sequence(line, False)),
        "polygon": lambda: each(c, lambda ring: sequence(ring, True)),
        "multipolygon": lambda: each(c, lambda p: each(p, lambda ring: sequence(ring, True))),
    }
    if kind == "geometrycollection" and "geometries" in d:
        return {**d, "geometries": each(d["geometries"], xy_defined)}
    return {**d, "coordinates": made[kind]()} if kind in made and "coordinates" in d else d


def check(d, srid):
    with shape_calls() as calls:
        got = outcome(lambda: Geometry.toWkb(d, srid))
    if calls:
        # The door read it where it reads the same with its NaN x and y made
        # defined: shape built it, and it is written from the dictionary.
        with shape_calls() as calls:
            outcome(lambda: Geometry.toWkb(xy_defined(d), srid))
    # Written from the dictionary where the door read it; the engine's own
    # text where shape built the geometry.
    given = not calls and any(nan_alike(r) for r in rings(d))
    expected = as_given(d, srid) if given else engine_text(d, srid)
    assert same(got, expected), (d, srid, got, expected)


@pytest.mark.parametrize("chunk", range(4))
def test_wkb_is_the_engines_text_with_rings_as_given(chunk):
    for k, (_, d) in enumerate(TABLE[chunk::4]):
        check(d, SRIDS[k % len(SRIDS)])


def test_wkb_of_the_fuzzing_seeds():
    for k, d in enumerate(seed_dictionaries()):
        check(d, SRIDS[k % len(SRIDS)])


# --- The rings as given -------------------------------------------------------

P, Q, R = [0.0, 0.0], [1.0, 0.0], [1.0, 1.0]
NAN_RING = [[0.0, 0.0, NAN], [1.0, 0.0, 1.0], [1.0, 1.0, 1.0], [0.0, 0.0, NAN]]
FIVE = [[0.0, 0.0], [4.0, 0.0], [4.0, 4.0], [0.0, 4.0], [0.0, 0.0]]
EMPTY_MP = {"type": "MultiPolygon", "coordinates": [[[]]]}


def written_rings(text):
    """The vertex counts of the rings of a text's polygons, in order."""
    g = shapely.from_wkb(text)
    out = []
    for p in shapely.get_parts(shapely.get_parts(g)) if g.geom_type == "GeometryCollection" else [g]:
        for poly in getattr(p, "geoms", [p]):
            if poly.geom_type == "Polygon" and not poly.is_empty:
                out.extend(len(r.coords) for r in [poly.exterior, *poly.interiors])
    return out


@pytest.mark.parametrize(
    "d, counts",
    [
        # A type name the engine reads in any case, beside an empty
        # MultiPolygon: each ring keeps its own count.
        (
            {
                "type": "GeometryCollection",
                "geometries": [
                    {"type": "multipolygon", "coordinates": [[FIVE]]},
                    {"type": "Polygon", "coordinates": [NAN_RING]},
                    EMPTY_MP,
                ],
            },
            [5, 4],
        ),
        # Only empty polygons before the ring.
        (
            {
                "type": "GeometryCollection",
                "geometries": [
                    {"type": "MultiPolygon", "coordinates": [[[]], [[]]]},
                    {"type": "Polygon", "coordinates": [NAN_RING]},
                ],
            },
            [4],
        ),
        ({"type": "MultiPolygon", "coordinates": [[[]], [NAN_RING]]}, [4]),
        # The ring given as a tuple, and its vertices.
        ({"type": "Polygon", "coordinates": [tuple(NAN_RING)]}, [4]),
        ({"type": "Polygon", "coordinates": [[[np.float64(v) for v in p] for p in NAN_RING]]}, [4]),
        ({"type": "Polygon", "coordinates": [[tuple(v) for v in NAN_RING]]}, [4]),
        # Three vertices, the last like the first: padded as the engine pads
        # them, in 2-D and 3-D alike.
        ({"type": "Polygon", "coordinates": [[P, Q, P]]}, [4]),
        ({"type": "Polygon", "coordinates": [[P + [5.0], Q + [5.0], P + [5.0]]]}, [4]),
        ({"type": "Polygon", "coordinates": [[P + [NAN], Q + [5.0], P + [NAN]]]}, [4]),
        # An open ring is closed as the engine closes it.
        ({"type": "Polygon", "coordinates": [[P, Q, R]]}, [4]),
        ({"type": "Polygon", "coordinates": [[P + [NAN], Q + [1.0], R + [1.0], P + [2.0]]]}, [5]),
    ],
    ids=[
        "lower-case type",
        "empty polygons first",
        "empty member",
        "tuple",
        "tuples",
        "numpy floats",
        "pqp 2d",
        "pqp 3d",
        "pqp nan z",
        "open",
        "other z",
    ],
)
def test_wkb_writes_each_ring_as_given(d, counts):
    text = Geometry.toWkb(d)
    assert written_rings(text) == counts
    # What the writer writes, its readers read back.
    back = Geometry.loads(text)
    assert Geometry.toWkb(back) == text


def test_wkb_of_three_vertices_reads_back_as_four():
    for ring in ([P, Q, P], [P + [5.0], Q + [5.0], P + [5.0]]):
        text = Geometry.toWkb({"type": "Polygon", "coordinates": [ring]})
        assert Geometry.loads(text)["coordinates"] == [ring + [ring[0]]]
        assert len(shapely.from_wkb(text).exterior.coords) == 4


DEEP = """
import sys, threading
sys.setrecursionlimit(100000)
from models.orbisk import Geometry
nan = float("nan")
ring = [[0.0, 0.0, nan], [1.0, 0.0, 1.0], [1.0, 1.0, 1.0], [0.0, 0.0, nan]]
def deep(n):
    d = {{"type": "Polygon", "coordinates": [ring]}}
    for _ in range(n):
        d = {{"type": "GeometryCollection", "geometries": [d]}}
    return d
out = []
threading.stack_size({stack})
t = threading.Thread(target=lambda: out.append(Geometry.toWkb(deep({depth}))))
t.start(); t.join()
print(out[0] if out else "none")
"""


def deep_text(depth):
    """The text of the NaN-z ring's polygon in `depth` collections, with SRID
    4326: every collection has a z through its member."""
    ring = "04000000" + "".join(hex_of(x) for v in NAN_RING for x in v)
    return "01070000A0E610000001000000" + "010700008001000000" * (depth - 1) + "010300008001000000" + ring


@pytest.mark.parametrize("depth, stack", [(900, 512 * 1024), (400, 256 * 1024)])
def test_wkb_of_a_deep_collection_on_a_small_stack(depth, stack):
    run = subprocess.run(
        [sys.executable, "-c", DEEP.format(depth=depth, stack=stack)], capture_output=True, text=True, timeout=120
    )
    assert run.returncode == 0, run.stderr[-2000:]
    assert run.stdout.strip() == deep_text(depth)


def test_wkb_of_a_deep_collection_on_this_thread_and_a_small_one():
    d = {"type": "Polygon", "coordinates": [NAN_RING]}
    for _ in range(300):
        d = {"type": "GeometryCollection", "geometries": [d]}
    texts = []
    on_stack(None, lambda: texts.append(Geometry.toWkb(d)))
    on_stack(512 * 1024, lambda: texts.append(Geometry.toWkb(d)))
    assert texts == [deep_text(300)] * 2


@pytest.mark.parametrize("srid", SRIDS)
def test_wkb_carries_the_srid_the_engine_sets(srid):
    # Whatever the engine makes of the value (4326.7 is 4326), or refuses.
    d = {"type": "Polygon", "coordinates": [NAN_RING]}
    assert same(outcome(lambda: Geometry.toWkb(d, srid)), as_given(d, srid))


def test_wkb_refuses_an_srid_as_the_engine_does():
    d = {"type": "Point", "coordinates": [1.0, 2.0]}
    expected = outcome(lambda: shapely.set_srid(shapely.Point(1, 2), 2**31))
    assert same(outcome(lambda: Geometry.toWkb(d, 2**31)), expected)


def test_a_replacement_of_to_wkb_is_used(monkeypatch):
    monkeypatch.setattr(shapely, "to_wkb", lambda g, **kw: "written by the caller's to_wkb")
    assert Geometry.toWkb({"type": "Polygon", "coordinates": [NAN_RING]}) == "written by the caller's to_wkb"
    monkeypatch.undo()
    assert written_rings(Geometry.toWkb({"type": "Polygon", "coordinates": [NAN_RING]})) == [4]


def test_wkb_of_an_empty_geometry_is_none_as_before():
    for d in ({"type": "Polygon", "coordinates": [[]]}, {"type": "GeometryCollection", "geometries": [EMPTY_MP]}):
        assert Geometry.toWkb(d) is None
        assert Geometry.dumps(d, "wkb") is None


def test_a_redefined_to_shapely_is_written_by_the_engine():
    class Sub(Geometry):
        @classmethod
        def toShapely(cls, geometry, srid=4326):
            return shapely.geometry.shape({"type": "Polygon", "coordinates": [NAN_RING]})

    assert written_rings(Sub.toWkb({"type": "Point", "coordinates": [1, 2]})) == [5]


def test_a_replacement_of_set_srid_is_used(monkeypatch):
    own = shapely.set_srid
    monkeypatch.setattr(shapely, "set_srid", lambda g, srid: own(shapely.Point(7, 7), srid + 1))
    d = {"type": "Polygon", "coordinates": [NAN_RING]}
    g = Geometry.toShapely(d)
    assert g.equals(shapely.Point(7, 7)) and shapely.get_srid(g) == 4327
    assert Geometry.toWkb(d) == shapely.to_wkb(
        own(shapely.Point(7, 7), 4327), hex=True, byte_order=1, include_srid=True
    )
    monkeypatch.undo()
    assert written_rings(Geometry.toWkb(d)) == [4]


@pytest.mark.parametrize(
    "d",
    [
        {"type": "Point", "coordinates": []},
        {"type": "Polygon", "coordinates": [[]]},
        {"type": "MultiPolygon", "coordinates": [[]]},
        {"type": "GeometryCollection", "geometries": [{"type": "LineString", "coordinates": []}]},
    ],
)
def test_wkb_of_an_empty_geometry_the_emptiness_test_lets_through(monkeypatch, d):
    # A caller's emptiness test that calls nothing empty: the text is the
    # engine's text of the empty geometry.
    monkeypatch.setattr(shapely, "is_empty", lambda g: False)
    assert Geometry.toWkb(d, 3857) == engine_text_of_empty(d, 3857)


def engine_text_of_empty(d, srid):
    g = shapely.set_srid(shapely.geometry.shape(d), srid)
    return shapely.to_wkb(g, hex=True, byte_order=1, include_srid=True)
