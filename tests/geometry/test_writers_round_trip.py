"""Every geometry type, 2-D and 3-D, written as GML and KML and read back by
the module's own readers and by OGR, vertex for vertex."""

import math

import pytest
from lxml import etree
from osgeo import gdal, ogr

from models.orbisk import Geometry

from .reader_model import KEYWORDS  # OGR names the types as WKT does
from .writers_helpers import xml

pytestmark = pytest.mark.filterwarnings("error")


def read_ogr(text):
    g = ogr.CreateGeometryFromGML(text)
    assert g is not None, text
    return from_ogr(g)


def vertex(x, y, z, dim):
    return [x, y, z][:dim]


def ring(x0, y0, size, z, dim):
    corners = [(0, 0), (size, 0), (size, size), (0, size), (0, 0)]
    return [vertex(x0 + dx, y0 + dy, z + i * 0.25, dim) for i, (dx, dy) in enumerate(corners[:-1])] + [
        vertex(x0, y0, z, dim)
    ]


def geometries(dim):
    """One of each type; values that print exactly, fractions and negatives."""
    shell = ring(116.0, 39.0, 1.0, -12.5, dim)
    holes = [ring(116.1, 39.1, 0.2, 3.0, dim), ring(116.6, 39.6, 0.125, 7.0, dim)]
    point = {"type": "Point", "coordinates": vertex(116.391275, 39.907533, 43.5, dim)}
    line = {"type": "LineString", "coordinates": [vertex(0.1, -0.2, 1e-3, dim), vertex(-179.5, 89.25, 8848.86, dim)]}
    polygon = {"type": "Polygon", "coordinates": [shell, *holes]}
    return [
        point,
        {"type": "MultiPoint", "coordinates": [vertex(1.5, 2.5, 3.5, dim), vertex(-4.0, 5.0, -6.0, dim)]},
        line,
        {
            "type": "MultiLineString",
            "coordinates": [line["coordinates"], [vertex(7, 8, 9, dim), vertex(10, 11, 12, dim)]],
        },
        polygon,
        {"type": "MultiPolygon", "coordinates": [[shell, holes[0]], [ring(100.0, -30.0, 2.0, 0.5, dim)]]},
        {
            "type": "GeometryCollection",
            "geometries": [
                point,
                {"type": "MultiPoint", "coordinates": [vertex(1, 2, 3, dim)]},
                line,
                polygon,
                {"type": "GeometryCollection", "geometries": [point]},
            ],
        },
    ]


# The empty geometries the GML writer writes (an empty polygon has no
# exterior ring to write: the encoder refuses it).
EMPTY = [
    {"type": "Point", "coordinates": []},
    {"type": "MultiPoint", "coordinates": []},
    {"type": "LineString", "coordinates": []},
    {"type": "MultiLineString", "coordinates": []},
    {"type": "MultiPolygon", "coordinates": []},
    {"type": "GeometryCollection", "geometries": []},
    {"type": "GeometryCollection", "geometries": [{"type": "MultiPoint", "coordinates": []}]},
]

CASES = [(g, dim) for dim in (2, 3) for g in geometries(dim)]


def case_id(case):
    return case["type"]


def plain(g):
    """type and coordinates (members for a collection), without crs."""
    if g["type"] == "GeometryCollection":
        return {"type": g["type"], "geometries": [plain(m) for m in g["geometries"]]}
    return {"type": g["type"], "coordinates": g["coordinates"]}


def from_ogr(g):
    """An OGR geometry as a GeoJSON-geometry dictionary, every double exact."""
    kind = KEYWORDS[g.GetGeometryName()]
    dim = 3 if g.Is3D() else 2

    def point(p):
        return list(p.GetPoint())[:dim] if not p.IsEmpty() else []

    def path(p):
        return [list(p.GetPoint(i))[:dim] for i in range(p.GetPointCount())]

    def rings(p):
        return [path(p.GetGeometryRef(i)) for i in range(p.GetGeometryCount())]

    parts = [g.GetGeometryRef(i) for i in range(g.GetGeometryCount())]
    if kind == "GeometryCollection":
        return {"type": kind, "geometries": [from_ogr(m) for m in parts]}
    coordinates = {
        "Point": lambda: point(g),
        "MultiPoint": lambda: [point(m) for m in parts],
        "LineString": lambda: path(g),
        "MultiLineString": lambda: [path(m) for m in parts],
        "Polygon": lambda: rings(g),
        "MultiPolygon": lambda: [rings(m) for m in parts],
    }[kind]()
    return {"type": kind, "coordinates": coordinates}


def agrees(got, want):
    """Same structure, every number within an ulp or so: OGR's GML reader
    reads numbers with a fast conversion that can miss the last bit
    (39.300000000000004 reads as 39.3)."""
    if isinstance(want, dict):
        return got.keys() == want.keys() and all(agrees(got[k], want[k]) for k in want)
    if isinstance(want, list):
        return isinstance(got, list) and len(got) == len(want) and all(map(agrees, got, want))
    if isinstance(want, str):
        return got == want
    return math.isclose(got, want, rel_tol=1e-15)


@pytest.mark.parametrize("g, dim", CASES, ids=[f"{g['type']}-{d}d" for g, d in CASES])
def test_gml_round_trip_through_both_readers(g, dim):
    element = Geometry.toGml(g)
    text = xml(element)
    for given in (element, text):
        assert plain(Geometry.fromGml(given)) == plain(g)
    assert agrees(read_ogr(text), plain(g))


@pytest.mark.parametrize("g", EMPTY, ids=[g["type"] for g in EMPTY])
def test_empty_gml_round_trip_through_both_readers(g):
    element = Geometry.toGml(g)
    text = xml(element)
    for given in (element, text):
        assert plain(Geometry.fromGml(given)) == plain(g)
    assert agrees(read_ogr(text), plain(g))


def test_four_values_a_vertex_read_back_by_the_module():
    # OGR reads at most three values a position; the module's reader keeps four.
    for g in (
        {"type": "LineString", "coordinates": [[1, 2, 3, 4], [5, 6, 7, 8]]},
        {"type": "MultiPoint", "coordinates": [[1, 2, 3, 4]]},
        {"type": "Polygon", "coordinates": [[[0, 0, 1, 9], [1, 0, 1, 9], [1, 1, 1, 9], [0, 0, 1, 9]]]},
    ):
        assert plain(Geometry.fromGml(xml(Geometry.toGml(g)))) == g


# --- KML -----------------------------------------------------------------------
#
# KML writes every value of a vertex, comma-separated, so the third value
# needs nothing more.  A collection reads back grouped by kind (points, then
# lines, then polygons), so the collection here is already in that order.

KML_CASES = [(g, dim) for g, dim in CASES if g["type"] != "GeometryCollection"] + [
    (
        {"type": "GeometryCollection", "geometries": [geometries(dim)[0], geometries(dim)[2], geometries(dim)[4]]},
        dim,
    )
    for dim in (2, 3)
]


def from_ogr_kml(text):
    path = "/vsimem/orbisk_round_trip.kml"
    document = f'<kml xmlns="http://www.opengis.net/kml/2.2"><Placemark>{text}</Placemark></kml>'
    gdal.FileFromMemBuffer(path, document.encode())
    try:
        source = ogr.Open(path)
        feature = source.GetLayer(0).GetNextFeature()
        return from_ogr(feature.GetGeometryRef())
    finally:
        source = feature = None
        gdal.Unlink(path)


@pytest.mark.parametrize("g, dim", KML_CASES, ids=[f"{g['type']}-{d}d" for g, d in KML_CASES])
def test_kml_round_trip_through_both_readers(g, dim):
    element = Geometry.toKml(g)
    text = etree.tostring(element).decode()
    for given in (element, text):
        assert plain(Geometry.fromKml(given)) == plain(g)
    assert from_ogr_kml(text) == plain(g)
