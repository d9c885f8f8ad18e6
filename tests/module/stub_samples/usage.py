"""orbisk used the way its README shows, together with shapely and numpy.

The stub tests run this program (it must work), mypy --strict and pyright in
strict mode on it (they must find nothing to report)."""

import copy
import json

import numpy
import shapely
from shapely.geometry import Point, Polygon

from models.orbisk import Astronomy, Geometry, MapGrid, Projection, ProjectionHelper, Topology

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
