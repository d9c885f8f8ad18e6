"""No operation hands the engine a geometry that crashes it: every operation
that takes a geometry, called on every form with an empty part (an empty
member of each multi type, of a collection and of a collection within one,
an empty hole; as a dictionary, the engine's object, WKB text and fromOgr's
dictionary), in child processes (tests/topology/empty_parts.py), ends
without a signal and answers as the README says: as the same geometry
without its empty parts, or with the readers' refusal of the form.  The
engine operations and build answer the same without the bridge to the
engine's library.

An empty exterior ring of a polygon that has holes is no empty part: area,
length and build refuse it, as the engine does."""

import copy
import math
import re
import subprocess
import sys

import pytest
import shapely
from osgeo import ogr

from models.orbisk import Geometry, Topology

from .empty_parts import OPERATIONS, sweep

# The writers and transforms built on toShapely hand the geometry on as it
# is, empty parts and all: their result is not the one without them.
CARRIED = {"toWkb", "toWkt", "toSvg", "rotate", "scale", "skew", "translate"}

# Where the bridge to the engine's library is used: the engine operations,
# and build's collections.
BRIDGED = [op for op in OPERATIONS if op not in CARRIED | {"area", "length", "check"}]

# check refuses an empty line whatever its mask (the README's empty geometries).
CHECK_EMPTY_LINE = [
    "error",
    "ValueError",
    "Unable to list the end points of geometry of type LineString: it has no vertices",
]

INTERPRETERS = {"IndexError", "KeyError", "AttributeError"}


def unexpected(op, results):
    wrong = []
    for key, (got, without, read) in results.items():
        if got[0] == "signal":
            wrong.append((key, got))
        elif got[0] == "error" and got[1] in INTERPRETERS:
            wrong.append((key, got))
        elif op in CARRIED or got == without or got in read:
            continue
        elif op == "check" and got == CHECK_EMPTY_LINE:
            continue
        else:
            wrong.append((key, got, without))
    return wrong


@pytest.mark.parametrize("op", OPERATIONS)
def test_no_signal_and_the_answer_without_the_empty_parts(op):
    results = sweep(op)
    assert results
    wrong = unexpected(op, results)
    assert not wrong, wrong[:5]


@pytest.mark.parametrize("op", BRIDGED)
def test_the_same_answers_without_the_bridge(op):
    assert sweep(op, bridge_off=True) == sweep(op)


# --- a polygon with holes and an empty exterior ring -------------------------------

HOLE = [[0, 0], [4, 0], [4, 4], [0, 0]]
SQUARE = [[10, 10], [12, 10], [12, 12], [10, 12], [10, 10]]
EXTERIOR = "Invalid [coordinates] parameter. The exterior ring of a polygon with holes should not be empty."
BUILD = "Unable to build a polygon with holes and an empty exterior ring"


def ogr_polygon(*rings):
    polygon = ogr.Geometry(ogr.wkbPolygon)
    for vertices in rings:
        ring = ogr.Geometry(ogr.wkbLinearRing)
        for x, y in vertices:
            ring.AddPoint_2D(x, y)
        polygon.AddGeometry(ring)
    return polygon


def ogr_shellless_member():
    """OGR's MultiPolygon of the square and the polygon of no exterior."""
    multi = ogr.ForceToMultiPolygon(ogr_polygon(SQUARE))
    multi.AddGeometry(ogr_polygon([], HOLE))
    return multi


# Each form (made afresh: on a build that measured them, they were rewritten
# in place), and what length makes of it: length reads a bare list as lines
# (a MultiLineString's first line may be empty), so only a type that names
# polygons tells it that the first list is an exterior ring.
SHELLESS = {
    "dict": (lambda: {"type": "Polygon", "coordinates": [[], HOLE]}, EXTERIOR),
    "dict, exterior of an empty point": (lambda: {"type": "Polygon", "coordinates": [[[]], HOLE, []]}, EXTERIOR),
    "bare list": (lambda: [[], HOLE], 8 + math.sqrt(32)),  # the hole's length
    "MultiPolygon member": (lambda: {"type": "MultiPolygon", "coordinates": [[SQUARE], [[], HOLE]]}, EXTERIOR),
    "bare MultiPolygon": (lambda: [[SQUARE], [[], HOLE]], TypeError),
    # OGR keeps an empty exterior ring where shapely refuses to make one.
    "fromOgr": (lambda: Geometry.fromOgr(ogr_polygon([], HOLE)), EXTERIOR),
    "fromOgr MultiPolygon": (lambda: Geometry.fromOgr(ogr_shellless_member()), EXTERIOR),
}


@pytest.mark.parametrize("form", SHELLESS)
def test_a_polygon_with_holes_and_an_empty_exterior_is_refused_not_measured_by_its_hole(form):
    make, by_length = SHELLESS[form]
    given = copy.deepcopy(make())
    with pytest.raises(Exception) as e:
        Topology.area(given, 0)
    assert type(e.value) is Exception and str(e.value) == EXTERIOR
    with pytest.raises(ValueError, match=BUILD):
        Topology.build(given)
    if by_length == EXTERIOR:
        with pytest.raises(Exception) as e:
            Topology.length(given, 0)
        assert type(e.value) is Exception and str(e.value) == EXTERIOR
    elif by_length is TypeError:  # as any MultiPolygon's rings read as vertices
        with pytest.raises(TypeError, match="must be a string or a real number, not 'list'"):
            Topology.length(given, 0)
    else:
        assert Topology.length(given, 0)["length"] == by_length
    assert given == make()  # refused before anything was rewritten


# The readers refuse the texts of one before anything is measured.
@pytest.mark.parametrize(
    "text, message",
    [
        (
            '{"type": "Polygon", "coordinates": [[], [[0, 0], [4, 0], [4, 4], [0, 0]]]}',
            "Invalid [coordinates] parameter. The number of vertices should be greater than 2.",
        ),
        ("POLYGON (EMPTY, (0 0, 4 0, 4 4, 0 0))", "Invalid [coordinates] parameter."),
        ("MULTIPOLYGON ((EMPTY, (0 0, 4 0, 4 4, 0 0)))", "Invalid [coordinates] parameter."),
        (ogr_polygon([], HOLE).ExportToWkb().hex(), "IllegalArgumentException: shell is empty but holes are not"),
    ],
)
def test_the_readers_refuse_the_text_of_one(text, message):
    for read in (Geometry.loads, Topology.area, Topology.length, Topology.build):
        with pytest.raises(Exception) as e:
            read(text)
        assert str(e.value) == message


# An empty first line, or an empty first hole, is an empty part still.
@pytest.mark.parametrize(
    "given, without",
    [
        ({"type": "MultiLineString", "coordinates": [[], HOLE]}, {"type": "MultiLineString", "coordinates": [HOLE]}),
        (
            {"type": "Polygon", "coordinates": [[[-1, -1], [5, -1], [5, 5], [-1, 5], [-1, -1]], [], HOLE]},
            {"type": "Polygon", "coordinates": [[[-1, -1], [5, -1], [5, 5], [-1, 5], [-1, -1]], HOLE]},
        ),
        (
            {"type": "MultiPolygon", "coordinates": [[], [[], []], [SQUARE, []]]},
            {"type": "MultiPolygon", "coordinates": [[SQUARE]]},
        ),
    ],
)
@pytest.mark.parametrize("measure", ["area", "length", "build"])
def test_an_empty_first_line_or_hole_is_passed_over(given, without, measure):
    f = getattr(Topology, measure)
    args = () if measure == "build" else (0,)

    def answer(g):
        try:
            return f(copy.deepcopy(g), *args)
        except Exception as e:  # noqa: BLE001 - length's refusal of a MultiPolygon is the answer
            return type(e), str(e)

    assert answer(given) == answer(without)


# An empty list among a line's or ring's vertices is an empty vertex, no
# empty part: refused as the measures refuse a vertex of no values, never
# measured without it.
@pytest.mark.parametrize(
    "given",
    [
        {"type": "LineString", "coordinates": [[0, 0], [], [1, 1]]},
        [[0, 0], [], [1, 1]],
        {"type": "MultiLineString", "coordinates": [[[0, 0], [], [1, 1]]]},
        {"type": "Polygon", "coordinates": [[[0, 0], [1, 0], [], [1, 1], [0, 0]]]},
    ],
)
@pytest.mark.parametrize("measure", ["area", "length", "build"])
def test_an_empty_vertex_is_refused_not_passed_over(given, measure):
    with pytest.raises((ValueError, TypeError)):
        getattr(Topology, measure)(copy.deepcopy(given))


# area measures by the nesting, whatever the type says: a type that does not
# fit it does not hide an exterior ring left out.
@pytest.mark.parametrize(
    "given",
    [
        {"type": "Polygon", "coordinates": [[[], HOLE]]},
        {"type": "MultiPolygon", "coordinates": [[], HOLE]},
        {"type": "LineString", "coordinates": [[], HOLE]},
    ],
)
def test_area_reads_the_exterior_ring_by_the_nesting_it_measures(given):
    with pytest.raises(Exception, match=re.escape(EXTERIOR)):
        Topology.area(copy.deepcopy(given))


# An empty list where the type is read from the nesting holds no geometry to
# read it from, as loads refuses it.
@pytest.mark.parametrize(
    "call",
    [
        lambda: Topology.build([[], 5]),
        lambda: Topology.area([[], 5]),
        lambda: Topology.area({"coordinates": [[[], 5]]}),
    ],
)
def test_an_empty_list_where_the_type_is_read_is_refused(call):
    with pytest.raises(Exception, match=r"^Invalid \[coordinates\] parameter\.$") as e:
        call()
    assert type(e.value) is Exception


def test_a_linear_ring_member_stays_a_ring_without_the_empty_parts():
    ring = shapely.LinearRing([(0, 0), (1, 0), (1, 1), (0, 0)])
    g = shapely.GeometryCollection([ring, shapely.Point()])
    for got in (Topology.simplify(g, 0.0), Topology.repair(g)):
        assert got.wkt == "GEOMETRYCOLLECTION (LINEARRING (0 0, 1 0, 1 1, 0 0))"


# The engine's functions recurse into nested collections on the thread's
# stack: simplify, buffer and make_valid crash on a few thousand levels, on
# the caller's own geometry as on shapely's.  Too deep for the stack, it is
# refused as a recursion too deep; within it, answered.
DEEP = """
import shapely, sys, threading
if sys.argv[1] == "off":
    import shapely.lib
    del shapely.lib._C_API
from models.orbisk import Topology

def nested(n):
    g = shapely.Point(1, 1)
    for _ in range(n):
        g = shapely.GeometryCollection([g])
    return g

said = []
def run():
    for n in (50, 5000):
        g = nested(n)
        for call in (lambda: Topology.simplify(g, 0.0), lambda: Topology.buffer(g, 1.0), lambda: Topology.repair(g),
                     lambda: Topology.relate(g, shapely.Point(1, 1)), lambda: Topology.equal(g, g)):
            try:
                call()
                said.append((n, "answered"))
            except RecursionError as e:
                said.append((n, str(e)))
threading.stack_size(512 * 1024)
t = threading.Thread(target=run)
t.start()
t.join()
print(sorted(set(said)))
"""


@pytest.mark.parametrize("bridge", ["on", "off"])
def test_a_collection_nested_deeper_than_the_stack_has_room_for_is_refused(bridge):
    run = subprocess.run([sys.executable, "-c", DEEP, bridge], capture_output=True, text=True, timeout=300)
    assert run.returncode == 0, run.stderr[-2000:]
    assert run.stdout.strip() == repr(
        [(50, "answered"), (5000, "maximum recursion depth exceeded while handing a geometry to the engine")]
    )
