"""orbisk used the way its README shows, together with shapely and numpy:
each call the README shows, in each form it shows it (the calls it shows
failing where the types allow them, inside `refused`; those the types
refuse are in mistakes.py).

The stub tests run this program (it must work), mypy --strict and pyright in
strict mode on it (they must find nothing to report)."""

import copy
import json
from collections.abc import Callable
from decimal import Decimal
from fractions import Fraction
from typing import TYPE_CHECKING

import numpy
import shapely
import shapely.ops
from lxml import etree, objectify
from shapely.geometry import Point, Polygon

from models.orbisk import Astronomy, Geometry, MapGrid, Projection, ProjectionHelper, Topology

if TYPE_CHECKING:
    from models.orbisk import GeoJSON


def refused(error: type[Exception], call: Callable[[], object]) -> None:
    """A call the README shows failing, with the exception it names."""
    try:
        call()
    except error:
        return
    raise AssertionError("not refused")


SQUARE = "POLYGON ((116 39, 117 39, 117 40, 116 40, 116 39))"

# Geometry: read any form, write any format.
geometry = Geometry.loads("POLYGON ((116 39, 117 39, 117 40, 116 39))")
kind: str = geometry["type"]
ring = [[116, 39], [117, 39], [117, 40]]
closed = Geometry.loads(copy.deepcopy(ring))
wkt: str = Geometry.toWkt(closed)
as_json: str = Geometry.dumps(SQUARE, "json")
hexadecimal = Geometry.toWkb(SQUARE, 4490)
vertices = Geometry.getXY(SQUARE, endpoint=False)
first_x: float = vertices[0][0]
swapped = Geometry.swapXY({"type": "Point", "coordinates": [39.9, 116.39]})
kml = Geometry.toKml(SQUARE)
moved = Geometry.translate(SQUARE, xoff=1.0)

# shapely geometries go in wherever a geometry goes, and come out of the
# engine operations.
triangle = Polygon([(116, 39), (117, 39), (117, 40)])
converted = Geometry.fromShapely(triangle)
if "coordinates" in converted:  # a GeometryCollection has "geometries" instead
    print(Geometry.toWkt(triangle), converted["coordinates"])
engine = Geometry.toShapely(SQUARE)
if engine is not None:
    print(engine.area, shapely.to_wkt(engine))

# Topology: measurement (a result dictionary), predicates (numpy's bool) and
# overlays (None for an empty result).
measured = Topology.area(SQUARE, crs=2000)
square_metres: float = measured["area"]
perimeter: float = measured["perimeter"]
west: float = measured["boundary"]["west"]
metres: float = Topology.length("LINESTRING (116 39, 117 40)", crs=2000)["length"]
planar = Topology.area(ring, crs=0)
inside = Topology.contains(triangle, Point(116.8, 39.2))
assert isinstance(inside, numpy.bool)
print(json.dumps({"inside": bool(inside), "touches": bool(Topology.touches(SQUARE, triangle))}))
if Topology.equals(SQUARE, SQUARE):
    print("equal")
overlap = Topology.intersection(triangle, SQUARE)
if overlap is not None:
    print(overlap.area)
buffered = Topology.buffer(triangle, 0.1)
print(buffered.bounds if buffered is not None else "empty")
pieces = Topology.triangulate(SQUARE)
print(sum(piece.area for piece in pieces))
matrix = Topology.relate(SQUARE, triangle)
summary = Topology.build(SQUARE)
centre = summary["centroid"]
if centre["x"] is not None and centre["y"] is not None:
    print(centre["x"] + centre["y"])
if summary["type"] == "Polygon" or summary["type"] == "MultiPolygon":
    print(summary["area"], summary["perimeter"])
findings = Topology.check([SQUARE, "LINESTRING (0 0, 2 2)", "LINESTRING (0 2, 2 0)"])
if findings is not None:
    for entry in findings.get("line", []):
        print(entry["flag"], entry["type"], entry["coordinates"])


# Values read off the results keep their types when a function hands them on.
def geometry_type(text: str) -> str:
    return Geometry.loads(text)["type"]


def area_in_square_metres(text: str) -> float:
    return Topology.area(text, crs=2000)["area"]


print(geometry_type(SQUARE), area_in_square_metres(SQUARE))

# Projection: pass the coordinates by name, as floats.
easting, northing = Projection.gaussKruger(longitude=116.39, latitude=39.9)
longitude, latitude = Projection.gaussKruger(centralMeridian=117.0, x=northing, y=easting)
from_numpy = Projection.webMercator(longitude=float(numpy.float64(116.39)), latitude=39.9)
zone: int = Projection.zone(116.39)
meridian: float = Projection.centralMeridian(longitude=116.39)
dms = Projection.angle(deg=116.5)
print(dms if isinstance(dms, str) else f"{dms:.6f}")
spheroid = Projection.datum[2000]
print(spheroid.a, spheroid.f, spheroid.name)

# ProjectionHelper: the one class to instantiate.
helper = ProjectionHelper(targetProjection=ProjectionHelper.definition(centralMeridian=117))
projected = helper.project({"type": "Point", "coordinates": [116.39, 39.9]})
print(projected.get("coordinates"), helper.targetProjection[:6])

# MapGrid: sheets of a position, of a code, and the graticule of a view.
sheet = MapGrid.map(116.39, 39.9, 50000)
code: str = sheet["new"]
north: float = sheet["boundary"]["north"]
scale: int = MapGrid.parse(code)["scale"]
for line in MapGrid.grid(40.0, 39.0, 116.0, 117.0, zoom=6):
    print(line["remarks"], line["coordinates"][0], line["scale"])
for record in MapGrid.grid(40.0, 39.0, 116.0, 117.0, summary=True):
    print(record["count"], record["step"])

# Astronomy: UTC input, result dictionaries with fixed keys.
sun = Astronomy.sun(116.39, 39.9, 50.0, 2024, 6, 21, 4, 0, 0)
noon: str = sun["Phase"]["noon"]
sunrise = sun["Phase"]["sunrise"]
print(sun["Azimuth"], sun["TimeStamp"]["UTC"], noon, sunrise.upper() if sunrise is not None else "no sunrise")
# a polar day: the sun neither rises nor sets, and those events are None
polar = Astronomy.sun(15.6, 78.2, 0.0, 2024, 6, 21, 12, 0, 0)
assert polar["Phase"]["sunrise"] is None and polar["Phase"]["sunset"] is None
moon = Astronomy.moon(116.39, 39.9, 50.0, 2024, 6, 21, 14, 0, 0)
print(moon["Phase"]["phaseName"], moon["Phase"]["AlwaysUp"])
polar_moon = Astronomy.moon(0.0, 80.0, 0.0, 2024, 6, 5, 0, 0, 0)["Phase"]
moonrise = polar_moon["Rise"]
print(moonrise[:10] if moonrise is not None else ("always up" if polar_moon["AlwaysUp"] else "always down"))
satellite = Astronomy.geostationarySatellite(116.39, 39.9, satelliteLongitude=110.5)
print(satellite["Satellite Longitude"], satellite["Azimuth"], satellite["Location"]["Elevation"])
julian: float = Astronomy.UTCtoJulian(2024, 6, 21, 4, 0, 0.0)
print(Astronomy.JulianToUTC(julian).isoformat())

# What the README's sections show, in their order.

# Errors: the module's own refusals, the JSON reader's, GDAL's and PROJ's.
refused(ValueError, lambda: Geometry.loads("POINT EMPTY"))  # json.JSONDecodeError
refused(RuntimeError, lambda: ProjectionHelper(4326, 999999))
refused(Exception, lambda: Projection.gaussKruger(116.39, 39.9))  # an inverse call without x and y

# Reading GML: a str, bytes (a text that names its encoding), an lxml element of any class.
GML = '<gml:Point xmlns:gml="http://www.opengis.net/gml/3.2" srsName="EPSG:4326"><gml:pos>39.9 116.39</gml:pos></gml:Point>'
from_text = Geometry.fromGml(GML)
from_bytes = Geometry.fromGml(b'<?xml version="1.0" encoding="UTF-8"?>' + GML.encode())
from_element = Geometry.fromGml(etree.fromstring(GML))
from_objectify = Geometry.fromGml(objectify.fromstring(GML))
print(from_text["coordinates"] if "coordinates" in from_text else None, from_bytes == from_element == from_objectify)
envelope = Geometry.fromGml(Geometry.toGml({"type": "Point", "coordinates": [1.0, 2.0]}))
print(envelope["type"])

# Reading KML: a str or an lxml element; None for a kind it does not read.
KML = "{http://www.opengis.net/kml/2.2}"
GX = "{http://www.google.com/kml/ext/2.2}"
KINDS = {"Point", "LineString", "LinearRing", "Polygon", "MultiGeometry", "Model", GX + "Track", GX + "MultiTrack"}


def kml_geometries(document: bytes) -> "list[GeoJSON | None]":
    """The README's reader of a KML document, with its types."""
    root = etree.fromstring(document, etree.XMLParser(resolve_entities=False, no_network=True))
    for element in root.iter():
        if isinstance(element.tag, str) and element.tag.startswith(KML):
            element.tag = element.tag[len(KML) :]
    return [Geometry.fromKml(g) for placemark in root.iter("Placemark") for g in placemark if g.tag in KINDS]


placemarks = kml_geometries(
    b'<kml xmlns="http://www.opengis.net/kml/2.2"><Placemark><Point><coordinates>116.39,39.91,0</coordinates>'
    b"</Point></Placemark><Placemark><LinearRing><coordinates>0,0 1,0 1,1 0,0</coordinates></LinearRing>"
    b"</Placemark></kml>"
)
assert placemarks[1] is None
point = placemarks[0]
if point is not None:
    print(point["type"])
four = Geometry.fromKml(Geometry.toKml({"type": "Point", "coordinates": [1, 2, 3, 4]}))
print(Geometry.fromKml("<Point><coordinates>1,2</coordinates></Point>"), four)

# Reading OGR geometries: toOgr gives None for an empty geometry, which
# fromOgr does not take.
as_ogr = Geometry.toOgr(SQUARE)
if as_ogr is not None:
    print(Geometry.fromOgr(as_ogr))

# Good to know: the Gauss-Kruger zones and meridians.
e, n = Projection.gaussKruger(longitude=-1.0, latitude=39.9)
print(Projection.gaussKruger(x=n, y=e), Projection.gaussKruger(Projection.centralMeridian(-1.0), x=n, y=e))
print(Projection.gaussKruger(longitude=0.0, latitude=30.0), Projection.zone(-1.0), Projection.zone(0.5, 3))
print(Projection.gaussKruger(117.0, longitude=112.4, latitude=0.0))
print(Projection.albers(longitude=-170.0, latitude=30.0, centralMeridian=170.0))
refused(
    RuntimeError,
    lambda: ProjectionHelper(
        4326, ProjectionHelper.definition("Lambert", standard_parallel_1=30, standard_parallel_2=-30)
    ),
)

# Numbers: a float exactly where the default is None, any real number
# elsewhere; Projection.angle takes an int and a numpy scalar, definition's
# meridian and false easting a Decimal or a Fraction too.
print(Projection.angle(deg=116), Projection.angle(deg=numpy.int64(116)), Projection.angle(dms=numpy.float32(116.5)))
print(ProjectionHelper.definition(centralMeridian=Fraction(235, 2))[:20])
print(ProjectionHelper.definition(centralMeridian=Decimal("117.5"), falseEasting=Decimal("500000"))[:20])
print(ProjectionHelper.definition(originLatitude=numpy.int64(0), falseNorthing=Fraction(1, 2))[:20])
print(MapGrid.map(numpy.float32(116.5), numpy.int64(39), 50000)["new"], Topology.buffer(SQUARE, numpy.float64(0.1)))
print(
    ProjectionHelper.definition(crs=4326) == ProjectionHelper.definition(crs=1) == ProjectionHelper.definition(crs=2000)
)
print(Astronomy.sun(116.39, 39.9, 50.0, 2024.0, 6, 21, 4)["TimeStamp"]["UTC"])
refused(ValueError, lambda: Astronomy.sun(116.0, 39.0, 0.0, 1, 1, 1, 12))
refused(ValueError, lambda: Astronomy.sun(116.0, 39.0, 0.0, 9999, 12, 31, 23))

# Predicates give numpy's bool, equals and equal Python's.
print(bool(Topology.contains(SQUARE, "POINT (116.5 39.5)")), Topology.equal(SQUARE, SQUARE))

# Overlays: None for an empty operand or result.
assert Topology.union({"type": "Polygon", "coordinates": []}, "POLYGON ((0 0, 1 0, 1 1, 0 1, 0 0))") is None
print(Topology.difference("POLYGON ((1 1, 2 1, 2 2, 1 1))", "POLYGON ((0 0, 3 0, 3 3, 0 3, 0 0))"))

# loads reads back what toWkt and toWkb write; WKT's nesting is not kept.
print(Geometry.loads("GEOMETRYCOLLECTION (GEOMETRYCOLLECTION (POINT (1 2)), POINT (3 4))"))
print(Geometry.loads("POINT (1 2) 5"))
print(Geometry.toWkt({"type": "LineString", "coordinates": [[1.0], [2.0, 3.0]]}))
repeated = {"type": "LineString", "coordinates": [[1.0, 2.0], [1.0, 2.0], [3.0, 4.0]]}
print(Geometry.getXY(repeated, False), Geometry.toSvg(repeated), Geometry.toWkb(repeated), Geometry.swapXY(repeated))
print(Geometry.toSvg("POLYGON ((0 0, 1 0, 1 1, 0 0))"))

# build and check take the rings in their order; check's mask.
built = Topology.build(
    [[[0.2, 0.2], [0.4, 0.2], [0.4, 0.4], [0.2, 0.4], [0.2, 0.2]], [[0, 0], [1, 0], [1, 1], [0, 1], [0, 0]]]
)
print(built["type"], Topology.area([[[0, 0], [1, 0], [1, 1], [0, 1], [0, 0]]], crs=0)["area"])
print(Topology.check([[[0, 0], [2, 0], [0, 0], [0, 1]]], 31), Topology.check([[[0, 0], [1, 1]]], mask=0))
L: list[list[float]] = [[116, 39], [117, 39], [117, 39.3], [116.3, 39.3], [116.3, 40], [116, 40], [116, 39]]
print(Topology.build([L])["centroid"], shapely.ops.polylabel(Polygon(L), 1e-9))
print(Topology.length([[[116, 39], [117, 39], [117, 40], [116, 40]]], crs=2000)["length"])

# Map sheets and the graticule of a view.
code_of = MapGrid.map(117.0, -4.0, 100000)["new"]
assert MapGrid.map(117.0, -4.0, 100000)["new"] == code_of
print(MapGrid.map(-6.0, -4.0, 100000)["boundary"]["north"], MapGrid.map(117.0, -4.0), MapGrid.map(117.25, -5.0, 100000))
b = MapGrid.map(114.2, 36.5, 100000)["boundary"]
for view in (
    MapGrid.grid(40, 36, 114, 120, 9),
    MapGrid.grid(b["north"] + 1e-9, b["south"], b["west"], b["east"] + 1e-9, 9),
    MapGrid.grid(40, 39, 179, 180, 15),
):
    print(sum(1 for _ in view))

# ProjectionHelper switches osr's exceptions on.
print(ProjectionHelper(4326, 3857).project({"type": "Point", "coordinates": [116.39, 39.9]}))
