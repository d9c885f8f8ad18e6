"""A short tour of models.orbisk: run with `make demo`."""

import models.orbisk as orbisk
from models.orbisk import Astronomy, Geometry, MapGrid, Projection, ProjectionHelper, Topology


def show(label, thunk):
    value = thunk()
    if hasattr(value, "__next__"):
        value = [next(value) for _ in range(2)]
    print(f"{label:<56} {value!r}")


square = "POLYGON ((116 39, 117 39, 117 40, 116 40, 116 39))"
print(f"models.orbisk {orbisk.__version__}: {', '.join(orbisk.__all__)}")
print("2000 national spheroid:", Projection.datum[2000])
print("\n-- reading and writing geometries")
show("Geometry.loads('POINT (116.39 39.9)')", lambda: Geometry.loads("POINT (116.39 39.9)"))
show("Geometry.loads('116 39，117 39，117 40', 2)", lambda: Geometry.loads("116 39，117 39，117 40", 2))
show("Geometry.toWkt(loads(square))", lambda: Geometry.toWkt(Geometry.loads(square)))
show("Geometry.toWkb({'type': 'Point', ...})", lambda: Geometry.toWkb({"type": "Point", "coordinates": [116.39, 39.9]}))
print("\n-- measuring on the spheroid and the engine")
show("Topology.area(square, crs=2000)", lambda: Topology.area(square, crs=2000))
show(
    "Topology.length('LINESTRING (116 39, 117 40)', crs=1980)",
    lambda: Topology.length("LINESTRING (116 39, 117 40)", crs=1980),
)
show("Topology.contains(square, 'POINT (116.5 39.5)')", lambda: Topology.contains(square, "POINT (116.5 39.5)"))
show("Topology.build(square)['centroid']", lambda: Topology.build(square)["centroid"])
print("\n-- projections")
show("Projection.zone(116.39)", lambda: Projection.zone(116.39))
show(
    "Projection.gaussKruger(longitude=116.39, latitude=39.9)",
    lambda: Projection.gaussKruger(longitude=116.39, latitude=39.9),
)
show("Projection.webMercator(116.39, 39.9)", lambda: Projection.webMercator(116.39, 39.9))
show("Projection.angle(116.391275)", lambda: Projection.angle(116.391275))
helper = ProjectionHelper(targetProjection=ProjectionHelper.definition("GaussKruger", centralMeridian=99))
show(
    "ProjectionHelper(...GaussKruger 99).project(point)",
    lambda: helper.project({"type": "Point", "coordinates": [100, 36]}),
)
print("\n-- map sheets (GB/T 13989-2012)")
show("MapGrid.map(116.39, 39.9, 50000)", lambda: MapGrid.map(116.39, 39.9, 50000))
show("MapGrid.parse('J50E001001')", lambda: MapGrid.parse("J50E001001"))
show("MapGrid.grid(40, 39, 116, 117, zoom=8) (first two)", lambda: MapGrid.grid(40, 39, 116, 117, zoom=8))
print("\n-- astronomy")
show("Astronomy.UTCtoJulian(2000, 1, 1, 12)", lambda: Astronomy.UTCtoJulian(2000, 1, 1, 12))
show(
    "Astronomy.sun(116.39, 39.9, 50, 2024, 6, 21, 4)['Phase']['sunrise']",
    lambda: Astronomy.sun(116.39, 39.9, 50, 2024, 6, 21, 4)["Phase"]["sunrise"],
)
show(
    "Astronomy.moon(116.39, 39.9, 50, 2024, 6, 21, 14) keys",
    lambda: list(Astronomy.moon(116.39, 39.9, 50, 2024, 6, 21, 14)),
)
show("Astronomy.geostationarySatellite(116.39, 39.9)", lambda: Astronomy.geostationarySatellite(116.39, 39.9))
