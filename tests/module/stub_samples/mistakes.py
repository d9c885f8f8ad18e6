"""Typical mistakes with orbisk: each line marked `# error: <mypy code>` must
be reported there by mypy --strict, and by pyright, and nothing else."""

import numpy
from shapely.geometry import Point

from models.orbisk import Astronomy, Geometry, MapGrid, Projection, ProjectionHelper, Topology

SQUARE = "POLYGON ((116 39, 117 39, 117 40, 116 40, 116 39))"

Topology.area(SQUARE, crs="2000")  # error: arg-type
Projection.gaussKruger(longitude="116.39", latitude=39.9)  # error: arg-type
MapGrid.map(116.39, 39.9, "50000")  # error: arg-type
square_metres = Topology.area(SQUARE).area  # error: attr-defined
print(Topology.area(SQUARE)["areas"])  # error: typeddict-item
print(Topology.length(SQUARE)["perimeter"])  # error: typeddict-item
print(Astronomy.sun(116.39, 39.9)["Phase"]["sunRise"])  # error: typeddict-item
print(Astronomy.sun(116.39, 39.9)["Phase"]["sunrise"].upper())  # error: union-attr
print(Astronomy.moon(116.39, 39.9)["Phase"]["Rise"][:10])  # error: index
print(Topology.intersection(SQUARE, Point(116.5, 39.5)).area)  # error: union-attr
print(Topology.toShapely(SQUARE).bounds)  # error: union-attr
print(Geometry.dumps(SQUARE, "wkb").lower())  # error: union-attr
inside: bool = Topology.contains(SQUARE, Point(116.5, 39.5))  # error: assignment
print(Topology.check([SQUARE])["line"])  # error: index
print(Topology.build(SQUARE)["area"])  # error: typeddict-item
print(Topology.build(SQUARE)["centroid"]["x"] + 1.0)  # error: operator
ProjectionHelper().project([[116.39, 39.9]])  # error: arg-type
for record in MapGrid.grid(40.0, 39.0, 116.0, 117.0, summary=True):
    print(record["remarks"])  # error: typeddict-item
easting: float = Projection.angle(deg=116.5)  # error: assignment
Topology.area(SQUARE, crs=2000.0)  # error: arg-type
Topology.area(SQUARE, crs=numpy.int64(2000))  # error: arg-type
Projection.gaussKruger(longitude=116.39, latitude=numpy.float32(39.9))  # error: arg-type
Astronomy.moon(116.39, 39.9, 50.0, 2024.0, 6, 21, 4)  # error: arg-type
Geometry.fromKml(b"<Point><coordinates>1,2</coordinates></Point>")  # error: arg-type
print(Geometry.fromKml("<Placemark/>")["type"])  # error: index
