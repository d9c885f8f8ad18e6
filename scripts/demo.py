"""A short tour of models.orbisk: run with `make demo`."""
import models.orbisk as orbisk
from models.orbisk import Astronomy, Geometry, MapGrid, Projection, Topology


def show(label, thunk):
    try:
        value = thunk()
        if hasattr(value, "__next__"):
            value = [next(value) for _ in range(2)]
    except NotImplementedError as e:
        print(f"{label:<52} (not available: {e})")
        return
    print(f"{label:<52} {value!r}")


print(f"models.orbisk {orbisk.__version__}: {', '.join(orbisk.__all__)}")
print("2000 national spheroid:", Projection.datum[2000])
show("Geometry.loads('POINT (116.39 39.9)')", lambda: Geometry.loads("POINT (116.39 39.9)"))
show("Geometry.loads('116 39, 117 39, 117 40', 2)", lambda: Geometry.loads("116 39, 117 39, 117 40", 2))
show("Geometry.toWkt(polygon)", lambda: Geometry.toWkt(
    {"type": "Polygon", "coordinates": [[[116.0, 39.0], [117.0, 39.0], [117.0, 40.0], [116.0, 39.0]]]}))
show("Topology.area(1-degree square near Beijing)", lambda: Topology.area(
    "POLYGON ((116 39, 117 39, 117 40, 116 40, 116 39))", crs=2000))
show("Projection.zone(116.39)", lambda: Projection.zone(116.39))
show("Projection.gaussKruger(longitude=116.39, latitude=39.9)",
     lambda: Projection.gaussKruger(longitude=116.39, latitude=39.9))
show("Projection.webMercator(116.39, 39.9)", lambda: Projection.webMercator(116.39, 39.9))
show("Projection.angle(116.391275)", lambda: Projection.angle(116.391275))
show("MapGrid.map(116.39, 39.9, 50000)", lambda: MapGrid.map(116.39, 39.9, 50000))
show("MapGrid.parse('J50E001001')", lambda: MapGrid.parse("J50E001001"))
show("MapGrid.grid(40, 39, 116, 117, zoom=8) (first two)", lambda: MapGrid.grid(40, 39, 116, 117, zoom=8))
show("Astronomy.UTCtoJulian(2000, 1, 1, 12)", lambda: Astronomy.UTCtoJulian(2000, 1, 1, 12))
show("Astronomy.sun(116.39, 39.9, 50, 2024, 6, 21, 4)", lambda: Astronomy.sun(116.39, 39.9, 50, 2024, 6, 21, 4))
show("Astronomy.geostationarySatellite(116.39, 39.9)", lambda: Astronomy.geostationarySatellite(116.39, 39.9))
