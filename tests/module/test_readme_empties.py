"""The README's two tables of Topology with empty geometries and with empty
parts, held row by row against the running module (the sweep of every
operation on every empty-part form is tests/topology/test_engine_empty_parts.py)."""

import copy
import json
import math
import pathlib
import subprocess
import sys

import pytest
import shapely
from osgeo import ogr

from models.orbisk import Geometry, Topology

from ..geometry.reader_helpers import on_stack

ROOT = pathlib.Path(__file__).resolve().parents[2]
README = " ".join((ROOT / "README.md").read_text(encoding="utf-8").split())
SQUARE = "POLYGON ((0 0, 2 0, 2 2, 0 2, 0 0))"
HOLE = "POLYGON ((0 0, 1 0, 1 1, 0 0), EMPTY)"


def said(*phrases):
    for phrase in phrases:
        assert " ".join(phrase.split()) in README, phrase


def refused(error, message, call):
    with pytest.raises(error) as e:
        call()
    assert type(e.value) is error and str(e.value) == message


# --- empty geometries ------------------------------------------------------------

# An empty geometry in the forms the readers give it and as a caller writes it.
EMPTY = {
    "Point": [{"type": "Point", "coordinates": []}, shapely.Point()],
    "LineString": [{"type": "LineString", "coordinates": []}, shapely.LineString()],
    "Polygon": [
        {"type": "Polygon", "coordinates": []},
        Geometry.fromShapely(shapely.Polygon()),
        Geometry.fromOgr(ogr.CreateGeometryFromWkt("POLYGON EMPTY")),
        shapely.Polygon(),
    ],
    "MultiLineString": [{"type": "MultiLineString", "coordinates": [[]]}, shapely.MultiLineString()],
    "MultiPolygon": [{"type": "MultiPolygon", "coordinates": [[[]]]}, shapely.MultiPolygon()],
    "GeometryCollection": [{"type": "GeometryCollection", "geometries": []}, shapely.GeometryCollection()],
}
EVERY_EMPTY = [g for forms in EMPTY.values() for g in forms]


def test_equals_of_an_empty_geometry_is_shapelys_answer_for_empty_geometries():
    said(
        "| `equals` | True with another empty geometry, False with any other, as shapely answers for empty geometries |"
    )
    for g in EVERY_EMPTY:
        assert Topology.equals(copy.deepcopy(g), {"type": "LineString", "coordinates": []}) is True
        assert Topology.equals(copy.deepcopy(g), SQUARE) is False
        assert Topology.equals(SQUARE, copy.deepcopy(g)) is False
    assert shapely.equals(shapely.Point(), shapely.Polygon())


@pytest.mark.parametrize("name", ["convexHull", "rectangle", "triangulate"])
def test_constructions_refuse_an_empty_geometry_by_name(name):
    said(
        '| `convexHull`, `rectangle`, `triangulate` | a ValueError naming the operation: "Unable to convexHull an empty geometry" |'
    )
    for g in EVERY_EMPTY:
        refused(ValueError, f"Unable to {name} an empty geometry", lambda: getattr(Topology, name)(copy.deepcopy(g)))


def test_the_other_engine_operations_give_shapelys_answer_for_a_missing_geometry():
    said(
        "False from the predicates, None from the overlays and the constructions (`relate` too), NaN from"
        " `distanceOnLine`; `clearance` and `similarity` refuse it"
    )
    empty = {"type": "Polygon", "coordinates": []}
    assert not Topology.contains(SQUARE, empty) and not Topology.touches(empty, SQUARE)
    assert Topology.relate(empty, SQUARE) is None and Topology.repair(empty) is None
    assert math.isnan(Topology.distanceOnLine(empty, "POINT (1 1)"))
    refused(Exception, "Invalid [geometry] parameter.", lambda: Topology.clearance(empty))
    refused(Exception, "Invalid parameter.", lambda: Topology.similarity(empty, "LINESTRING (0 0, 1 1)"))


@pytest.mark.parametrize("kind", ["Polygon", "MultiLineString", "MultiPolygon", "GeometryCollection"])
def test_build_refuses_an_empty_geometry_it_has_no_summary_of(kind):
    said('a bare list of empty lists: "Unable to build an empty geometry"')
    for g in [*EMPTY[kind], [], [[]], [[[]]]]:
        refused(ValueError, "Unable to build an empty geometry", lambda: Topology.build(copy.deepcopy(g)))


def test_build_keeps_the_answers_of_an_empty_point_line_and_multipoint():
    said(
        "a Point's and a LineString's refusals stand, and an empty MultiPoint has no label point"
        " (`'centroid': {'x': None, 'y': None}`)"
    )
    refused(
        Exception,
        "Invalid [coordinates: []] parameter. [not enough values to unpack (expected 2, got 0)]",
        lambda: Topology.build({"type": "Point", "coordinates": []}),
    )
    refused(Exception, "Invalid [coordinates] parameter.", lambda: Topology.build(shapely.LineString()))
    for g in ({"type": "MultiPoint", "coordinates": []}, {"type": "MultiPoint", "coordinates": [[]]}):
        assert Topology.build(g)["centroid"] == {"x": None, "y": None}


@pytest.mark.parametrize("measure", ["area", "length"])
def test_area_and_length_refuse_an_empty_geometry(measure):
    said(
        '| `area`, `length` | "Invalid [coordinates] parameter."; a GeometryCollection, empty or not, given as'
        " text or shapely's geometry as given as a dictionary:"
        " 'Invalid [coordinates] parameter. [\"coordinates\" key-name not found]' (`length`: '[\"coordinates\" not found]')"
    )
    f = getattr(Topology, measure)
    for g in [g for kind, forms in EMPTY.items() if kind != "GeometryCollection" for g in forms if type(g) is dict]:
        refused(Exception, "Invalid [coordinates] parameter.", lambda: f(copy.deepcopy(g)))
    for g in ([], [[]], [[[]]], [[[[]]]]):
        refused(Exception, "Invalid [coordinates] parameter.", lambda: f(g))
    missing = '["coordinates" key-name not found]' if measure == "area" else '["coordinates" not found]'
    for g in (shapely.GeometryCollection(), "GEOMETRYCOLLECTION(POINT(1 2))", EMPTY["GeometryCollection"][0]):
        refused(Exception, f"Invalid [coordinates] parameter. {missing}", lambda: f(g))


def test_a_bare_list_of_empty_lists_has_no_type_to_read():
    said(
        '(`Topology.buffer([], 1.0)`, `Geometry.toWkt([[]])`, `Topology.check([[[]]])`) | "Invalid [coordinates]'
        ' parameter.": there is no type to read from it'
    )
    for call in (
        lambda: Topology.buffer([], 1.0),
        lambda: Geometry.toWkt([[]]),
        lambda: Topology.check([[[]]]),
        lambda: Topology.check([{"type": "LineString", "coordinates": [[]]}]),
        lambda: Topology.contains([[[]]], SQUARE),
    ):
        refused(Exception, "Invalid [coordinates] parameter.", call)


# --- empty parts -----------------------------------------------------------------------


def test_shapely_itself_is_killed_by_an_empty_hole():
    said(
        "shapely's engine kills the interpreter on some of them (`shapely.relate(shapely.from_wkt('POLYGON ((0 0, 1"
        " 0, 1 1, 0 0), EMPTY)'), square)`)"
    )
    script = f"import shapely; shapely.relate(shapely.from_wkt({HOLE!r}), shapely.from_wkt({SQUARE!r}))"
    done = subprocess.run([sys.executable, "-c", script], capture_output=True)
    # Ended by the signal, or by the address sanitizer's report of it.
    assert done.returncode < 0 or b"AddressSanitizer: SEGV" in done.stderr, done


def test_the_engine_operations_answer_as_without_the_empty_parts():
    said(
        "`Topology.relate` of `POLYGON ((0 0, 1 0, 1 1, 0 0), EMPTY)` and a square is that of `POLYGON ((0 0, 1 0,"
        " 1 1, 0 0))`, and `Topology.repair` gives the polygon back without the empty hole; a shapely geometry is"
        " handed on as a copy without it, which is the one prepared"
    )
    plain = "POLYGON ((0 0, 1 0, 1 1, 0 0))"
    given = shapely.from_wkt(HOLE)
    assert Topology.relate(given, SQUARE) == Topology.relate(plain, SQUARE) == "2FF11F212"
    assert Topology.repair(given).wkt == plain
    assert Topology.touches(given, SQUARE) == Topology.touches(plain, SQUARE)
    assert not shapely.is_prepared(given) and given.wkt == HOLE
    assert Topology.contains(SQUARE, shapely.from_wkt("MULTIPOINT (EMPTY, (1 1))"))


def test_equal_compares_the_structure_as_given():
    said("so `MULTIPOINT (EMPTY, (1 2))` is not equal to `MULTIPOINT ((1 2))`")
    assert Topology.equal(shapely.from_wkt("MULTIPOINT (EMPTY, (1 2))"), "MULTIPOINT ((1 2))") is False
    assert Topology.equals(shapely.from_wkt("MULTIPOINT (EMPTY, (1 2))"), "MULTIPOINT ((1 2))") is True


def test_build_area_and_length_measure_without_the_empty_parts():
    said(
        "an empty list where a point, line, ring or polygon stands (`[]`, `[[]]`) is passed over (not among a line's"
        " or ring's vertices, where it is an empty vertex and refused: `[[0, 0], [], [1, 1]]`), and a list holding"
        " one is measured through a copy without it, so that list is not rewritten in place"
    )
    triangle = "((0 0, 1 0, 1 1, 0 0))"
    given = Geometry.fromOgr(ogr.CreateGeometryFromWkt(f"MULTIPOLYGON (EMPTY, {triangle})"))
    assert given["coordinates"][0] == []
    plain = {"type": "MultiPolygon", "coordinates": copy.deepcopy(given["coordinates"][1:])}
    assert Topology.area(given, 0) == Topology.area(plain, 0)
    assert given["coordinates"][0] == [] and given["coordinates"][1] == plain["coordinates"][0]
    assert Topology.build(given) == Topology.build(plain)
    lines = {"type": "MultiLineString", "coordinates": [[], [[0, 0], [3, 4], [3, 4]]]}
    assert Topology.length(lines, 0)["length"] == 5.0
    assert lines["coordinates"] == [[], [[0, 0], [3, 4]]]  # the line itself is cleaned in place
    points = {"type": "MultiPoint", "coordinates": [[], [1.0, 2.0]]}
    assert Topology.build(points)["centroid"] == {"x": 1.0, "y": 2.0}
    refused(Exception, "At least 3 vertices are required in [coordinates] parameter.", lambda: Topology.area(points))
    for measure in (Topology.length, Topology.build):
        refused(ValueError, "not enough values to unpack (expected 2, got 0)", lambda: measure([[0, 0], [], [1, 1]]))


def test_area_and_length_read_a_shapely_geometry_through_loads():
    said(
        "`area` and `length` read a shapely geometry through `Geometry.loads`, which refuses an empty line or ring"
        ' ("Invalid [coordinates] parameter. The number of vertices should be greater than 1.")'
    )
    message = "Invalid [coordinates] parameter. The number of vertices should be greater than 1."
    for measure in (Topology.area, Topology.length):
        refused(Exception, message, lambda: measure(shapely.from_wkt("MULTILINESTRING (EMPTY, (0 0, 1 1))")))


def test_a_polygon_with_holes_and_an_empty_exterior_ring_is_refused():
    said(
        "| `build`, `area`, `length` of a polygon with holes and an empty exterior ring (`{'type': 'Polygon',"
        " 'coordinates': [[], ring]}`, alone or in a MultiPolygon, as `Geometry.fromOgr` reads one from OGR; shapely"
        ' makes none, and `Geometry.loads` refuses its texts) | refused, as the engine refuses it ("shell is empty'
        ' but holes are not"): an empty exterior ring is no empty part, and without it the hole would be measured as'
        ' the polygon. `area` and `length`: "Invalid [coordinates] parameter. The exterior ring of a polygon with'
        ' holes should not be empty."; `build`: a ValueError, "Unable to build a polygon with holes and an empty'
        " exterior ring\". `length` reads a bare list as lines (a `MultiLineString`'s), so `[[], ring]` given to it"
        " is measured without its empty first line |"
    )
    ring = [[0, 0], [4, 0], [4, 4], [0, 0]]
    polygon = {"type": "Polygon", "coordinates": [[], ring]}
    made, hole = ogr.Geometry(ogr.wkbPolygon), ogr.Geometry(ogr.wkbLinearRing)
    for x, y in ring:
        hole.AddPoint_2D(x, y)
    made.AddGeometry(ogr.Geometry(ogr.wkbLinearRing))
    made.AddGeometry(hole)
    assert Geometry.fromOgr(made) == polygon
    with pytest.raises(shapely.errors.GEOSException, match="shell is empty but holes are not"):
        shapely.geometry.shape(polygon)
    for text in ("POLYGON (EMPTY, (0 0, 4 0, 4 4, 0 0))", json.dumps(polygon), made.ExportToWkb().hex()):
        with pytest.raises(Exception):  # each reader's own refusal
            Geometry.loads(text)
    message = "Invalid [coordinates] parameter. The exterior ring of a polygon with holes should not be empty."
    for given in (polygon, {"type": "MultiPolygon", "coordinates": [polygon["coordinates"]]}, Geometry.fromOgr(made)):
        for measure in (Topology.area, Topology.length):
            refused(Exception, message, lambda: measure(copy.deepcopy(given)))
        refused(
            ValueError,
            "Unable to build a polygon with holes and an empty exterior ring",
            lambda: Topology.build(copy.deepcopy(given)),
        )
    refused(Exception, message, lambda: Topology.area([[], ring]))
    assert Topology.length([[], ring], 0) == Topology.length([ring], 0)


def test_a_curve_is_refused_by_the_engine_operations():
    said("by every engine operation of `Topology`, with the engine's own refusal")
    g = shapely.from_wkt("GEOMETRYCOLLECTION (MULTICURVE ((0 0, 1 1)), POINT (1 1))")
    for call in (
        lambda: Topology.relate(g, SQUARE),
        lambda: Topology.contains(g, "POINT (1 1)"),
        lambda: Topology.convexHull(g),
    ):
        refused(
            shapely.errors.GEOSException,
            "UnsupportedOperationException: Curved geometry types are not supported.",
            call,
        )


def test_a_collection_too_deep_for_the_stack_is_refused_by_the_engine_operations():
    said('with a RecursionError ("maximum recursion depth exceeded while handing a geometry to the engine")')
    g = shapely.Point(1, 1)
    for _ in range(1000):
        g = shapely.GeometryCollection([g])
    said_on_thread = []

    def run():
        try:
            Topology.simplify(g, 0.0)
        except RecursionError as e:
            said_on_thread.append(str(e))

    on_stack(512 * 1024, run)  # room for some 250 levels
    assert said_on_thread == ["maximum recursion depth exceeded while handing a geometry to the engine"]
    assert Topology.simplify(g, 0.0).geom_type == "GeometryCollection"  # the main thread has the room
