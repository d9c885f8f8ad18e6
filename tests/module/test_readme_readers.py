"""The README's section on reading GML, KML and OGR geometries, its fromGml
part, held claim by claim against the module (and, where it says what OGR
does, against OGR); fromOgr and fromKml are in test_readme_readers_kml_ogr."""

import pathlib

import pytest
from lxml import etree, objectify
from osgeo import gdal, ogr

from models.orbisk import Geometry

from ..geometry.test_writers_gml_lxml import GLOBAL_LOOKUP
from ..geometry.writers_helpers import run_python

ROOT = pathlib.Path(__file__).resolve().parents[2]
README = " ".join((ROOT / "README.md").read_text(encoding="utf-8").split())
SECTION = README[README.index("## Reading GML, KML and OGR geometries") : README.index("## Good to know")]

GML32 = "http://www.opengis.net/gml/3.2"
GML31 = "http://www.opengis.net/gml"
CE = "http://www.opengis.net/gml/3.3/ce"
GEORSS = "http://www.georss.org/georss"


def gml(body, root, attrs="", ns=GML32):
    return f'<gml:{root} xmlns:gml="{ns}" xmlns:xlink="http://www.w3.org/1999/xlink"{attrs}>{body}</gml:{root}>'


def ring(values="0 0 1 0 1 1 0 0", boundary="exterior"):
    return f"<gml:{boundary}><gml:LinearRing><gml:posList>{values}</gml:posList></gml:LinearRing></gml:{boundary}>"


POINT = "<gml:Point><gml:pos>1 2</gml:pos></gml:Point>"
LINE = "<gml:LineString><gml:posList>1 2 3 4</gml:posList></gml:LineString>"
POLYGON = f"<gml:Polygon>{ring()}</gml:Polygon>"


def said(*phrases):
    for phrase in phrases:
        assert " ".join(phrase.split()) in SECTION, phrase


# --- fromGml: what it reads ---------------------------------------------------------

READS = {
    "Point": (gml("<gml:pos>1 2</gml:pos>", "Point"), "Point"),
    "LineString": (gml("<gml:posList>1 2 3 4</gml:posList>", "LineString"), "LineString"),
    "Polygon": (gml(ring() + ring("0.1 0.1 0.2 0.1 0.2 0.2 0.1 0.1", "interior"), "Polygon"), "Polygon"),
    "outerBoundaryIs": (gml(ring(boundary="outerBoundaryIs"), "Polygon", ns=GML31), "Polygon"),
    "MultiPoint": (gml(f"<gml:pointMember>{POINT}</gml:pointMember>", "MultiPoint"), "MultiPoint"),
    "MultiCurve": (gml(f"<gml:curveMember>{LINE}</gml:curveMember>", "MultiCurve"), "MultiLineString"),
    "MultiLineString": (
        gml(f"<gml:lineStringMember>{LINE}</gml:lineStringMember>", "MultiLineString", ns=GML31),
        "MultiLineString",
    ),
    "MultiSurface": (gml(f"<gml:surfaceMember>{POLYGON}</gml:surfaceMember>", "MultiSurface"), "MultiPolygon"),
    "MultiPolygon": (
        gml(f"<gml:polygonMember>{POLYGON}</gml:polygonMember>", "MultiPolygon", ns=GML31),
        "MultiPolygon",
    ),
    "MultiGeometry": (
        gml(
            f"<gml:geometryMember>{gml(f'<gml:geometryMember>{POINT}</gml:geometryMember>', 'MultiGeometry')}</gml:geometryMember>",
            "MultiGeometry",
        ),
        "GeometryCollection",
    ),
    "Envelope": (
        gml("<gml:lowerCorner>0 0</gml:lowerCorner><gml:upperCorner>1 1</gml:upperCorner>", "Envelope"),
        "Polygon",
    ),
    "gml:coordinates": (
        gml('<gml:coordinates cs=";" ts="|" decimal=",">1,5;2|3;4</gml:coordinates>', "LineString", ns=GML31),
        "LineString",
    ),
    "srsDimension": (gml("<gml:posList>1 2 3 4 5 6</gml:posList>", "LineString", ' srsDimension="3"'), "LineString"),
    "SimplePolygon": (
        f'<gmlce:SimplePolygon xmlns:gmlce="{CE}" xmlns:gml="{GML32}"><gml:posList>0 0 1 0 1 1</gml:posList></gmlce:SimplePolygon>',
        "Polygon",
    ),
    "SimpleRectangle": (
        f'<gmlce:SimpleRectangle xmlns:gmlce="{CE}" xmlns:gml="{GML32}"><gml:posList>0 0 1 0 1 1 0 1</gml:posList></gmlce:SimpleRectangle>',
        "Polygon",
    ),
    "SimpleTriangle": (
        f'<gmlce:SimpleTriangle xmlns:gmlce="{CE}" xmlns:gml="{GML32}"><gml:posList>0 0 1 0 1 1</gml:posList></gmlce:SimpleTriangle>',
        "Polygon",
    ),
    "GeoRSS": (f'<georss:point xmlns:georss="{GEORSS}">45 -71</georss:point>', "Point"),
    "gml:name": (gml(f"<gml:name>a</gml:name><gml:description>b</gml:description>{ring()}", "Polygon"), "Polygon"),
}


@pytest.mark.parametrize("text, kind", READS.values(), ids=READS.keys())
def test_what_fromgml_reads(text, kind):
    assert Geometry.fromGml(text)["type"] == kind
    for form in (text.encode(), etree.fromstring(text)):
        assert Geometry.fromGml(form)["type"] == kind


def test_fromgml_reads_what_the_readme_names():
    said(
        "`Point`, `LineString`, `Polygon` (`LinearRing` boundaries; GML 3.1's `outerBoundaryIs` and `innerBoundaryIs`)",
        "GML 3.3's `SimplePolygon`, `SimpleRectangle` and `SimpleTriangle`, whose ring",
        "), and GeoRSS",
    )


@pytest.mark.parametrize("kind", ["SimplePolygon", "SimpleRectangle", "SimpleTriangle"])
def test_a_compact_polygons_ring_is_closed_once_as_ogr_reads_it(kind):
    said(
        "written open, it is closed once by its first position; written closed, it stays as written; as OGR reads both"
    )
    closed = [[0.0, 0.0], [1.0, 0.0], [1.0, 1.0], [0.0, 0.0]]
    for values in ("0 0 1 0 1 1", "0 0 1 0 1 1 0 0"):
        text = (
            f'<gmlce:{kind} xmlns:gmlce="{CE}" xmlns:gml="{GML32}"><gml:posList>{values}</gml:posList></gmlce:{kind}>'
        )
        assert Geometry.fromGml(text)["coordinates"] == [closed]
        polygon = ogr.CreateGeometryFromGML(text)  # the ring belongs to it
        assert [list(p) for p in polygon.GetGeometryRef(0).GetPoints()] == closed


XYZ = ' srsDimension="3"'
LINE_XYZ = "<gml:LineString><gml:posList>1 2 3 4 5 6</gml:posList></gml:LineString>"
SRS_DIMENSION = {
    "on the positions": gml(f"<gml:posList{XYZ}>1 2 3 4 5 6</gml:posList>", "LineString"),
    "on the geometry": gml("<gml:posList>1 2 3 4 5 6</gml:posList>", "LineString", XYZ),
    "on a member": gml(
        f"<gml:curveMember>{LINE_XYZ.replace('String>', f'String{XYZ}>', 1)}</gml:curveMember>", "MultiCurve"
    ),
    "on an aggregate": gml(f"<gml:curveMember>{LINE_XYZ}</gml:curveMember>", "MultiCurve", XYZ),
    "on a MultiGeometry around a member": gml(
        f"<gml:geometryMember>{LINE_XYZ}</gml:geometryMember>", "MultiGeometry", XYZ
    ),
    "on GML 3.3's SimplePolygon": (
        f'<gmlce:SimplePolygon xmlns:gmlce="{CE}" xmlns:gml="{GML32}"{XYZ}><gml:posList>1 2 3 4 5 6 7 8 9</gml:posList>'
        "</gmlce:SimplePolygon>"
    ),
}


@pytest.mark.parametrize("text", SRS_DIMENSION.values(), ids=SRS_DIMENSION.keys())
def test_srs_dimension_is_read_wherever_gml_puts_it(text):
    said(
        "with `srsDimension` wherever GML puts it (on the positions, or on a geometry around them: the geometry itself, "
        "a member geometry or the aggregate)"
    )
    got = Geometry.fromGml(text)
    # The first line or ring read, of three values a vertex.
    vertices = got["geometries"][0]["coordinates"] if "geometries" in got else got["coordinates"]
    while isinstance(vertices[0][0], list):
        vertices = vertices[0]
    assert vertices[:2] == [[1.0, 2.0, 3.0], [4.0, 5.0, 6.0]]
    for form in (text.encode(), etree.fromstring(text)):
        assert Geometry.fromGml(form) == got


def test_srs_dimension_on_a_member_property_is_passed_over_as_ogr_passes_it_over():
    said(
        'on a member property (`<gml:curveMember srsDimension="3">`), where GML puts none, it is passed over, as OGR '
        "passes it over"
    )
    text = gml(f'<gml:curveMember srsDimension="3">{LINE_XYZ}</gml:curveMember>', "MultiCurve")
    pairs = [[[1.0, 2.0], [3.0, 4.0], [5.0, 6.0]]]
    for form in (text, etree.fromstring(text)):
        assert Geometry.fromGml(form) == {"type": "MultiLineString", "coordinates": pairs}
    assert ogr.CreateGeometryFromGML(text).ExportToWkt() == "MULTILINESTRING ((1 2,3 4,5 6))"


def test_what_fromgml_gives():
    said(
        "`<gml:Polygon/>`",
        "`{'type': 'Polygon', 'coordinates': []}`",
        "`{'type': 'Polygon', 'coordinates': [[]]}` stays one empty ring",
    )
    assert Geometry.fromGml(f'<gml:Polygon xmlns:gml="{GML32}"/>') == {"type": "Polygon", "coordinates": []}
    empty_ring = {"type": "Polygon", "coordinates": [[]]}
    assert Geometry.fromGml(Geometry.toGml(empty_ring))["coordinates"] == [[]]
    got = Geometry.fromGml(gml("<gml:pos>1 2</gml:pos>", "Point", ' srsName="EPSG:3857"'))
    assert got["crs"] == {"type": "name", "properties": {"name": "EPSG:3857"}}


def ogr_reading(text):
    """OGR's geometry of a GML text, or None where it reads nothing (in
    either of GDAL's error modes, without its message)."""
    gdal.PushErrorHandler("CPLQuietErrorHandler")
    try:
        return ogr.CreateGeometryFromGML(text)
    except RuntimeError:
        return None
    finally:
        gdal.PopErrorHandler()


EMPTY = {
    "<gml:Polygon/>": (gml("", "Polygon"), {"type": "Polygon", "coordinates": []}),
    "<gml:MultiPoint/>": (gml("", "MultiPoint"), {"type": "MultiPoint", "coordinates": []}),
    "<gml:MultiCurve/>": (gml("", "MultiCurve"), {"type": "MultiLineString", "coordinates": []}),
    "<gml:MultiSurface/>": (gml("", "MultiSurface"), {"type": "MultiPolygon", "coordinates": []}),
    "<gml:MultiGeometry/>": (gml("", "MultiGeometry"), {"type": "GeometryCollection", "geometries": []}),
    "GML 3.1's <gml:MultiLineString/>": (
        gml("", "MultiLineString", ns=GML31),
        {"type": "MultiLineString", "coordinates": []},
    ),
    "GML 3.1's <gml:MultiPolygon/>": (gml("", "MultiPolygon", ns=GML31), {"type": "MultiPolygon", "coordinates": []}),
    "an empty <gml:pointMember/>": (
        gml("<gml:pointMember/>", "MultiPoint"),
        {"type": "MultiPoint", "coordinates": []},
    ),
    "an empty <gml:geometryMember/>": (
        gml("<gml:geometryMember/>", "MultiGeometry"),
        {"type": "GeometryCollection", "geometries": []},
    ),
    "a Point's empty gml:pos": (gml("<gml:pos/>", "Point"), {"type": "Point", "coordinates": []}),
    "a Point's empty gml:coordinates": (gml("<gml:coordinates/>", "Point"), {"type": "Point", "coordinates": []}),
    "an empty Point in a MultiPoint under a latitude-first srsName": (
        gml(
            "<gml:pointMember><gml:Point><gml:pos/></gml:Point></gml:pointMember>", "MultiPoint", ' srsName="EPSG:4326"'
        ),
        {"type": "MultiPoint", "coordinates": [[]], "crs": {"type": "name", "properties": {"name": "EPSG:4326"}}},
    ),
    "a LineString's empty gml:posList": (
        gml("<gml:posList/>", "LineString"),
        {"type": "LineString", "coordinates": []},
    ),
    "a LineString's empty gml:coordinates": (
        gml("<gml:coordinates/>", "LineString"),
        {"type": "LineString", "coordinates": []},
    ),
}


@pytest.mark.parametrize("text, expected", EMPTY.values(), ids=EMPTY.keys())
def test_which_empty_elements_give_empty_coordinates(text, expected):
    said(
        "Empty coordinates come from a `Polygon` without boundaries",
        "a `MultiPoint`, `MultiCurve` or `MultiSurface` (or GML 3.1's `MultiLineString` or `MultiPolygon`) without "
        "members, an empty member property such as `<gml:pointMember/>` holding none (a `MultiGeometry` without members "
        "gives `'geometries': []`), a `Point` whose `gml:pos` or `gml:coordinates` is empty and a `LineString` whose "
        "`gml:posList` or `gml:coordinates` is (`<gml:Point><gml:pos/></gml:Point>`, as `toGml` writes an empty point, "
        "gives `{'type': 'Point', 'coordinates': []}`)",
    )
    assert Geometry.fromGml(text) == expected
    assert ogr.CreateGeometryFromGML(text).IsEmpty()


EMPTY_REFUSED = {
    "<gml:Point/>": (gml("", "Point"), "^Neither gml:pos nor gml:coordinates found$", None),
    "<gml:LineString/>": (gml("", "LineString"), "^No gml:posList, gml:pos or gml:coordinates found$", None),
    "a <gml:LinearRing/> boundary": (
        gml("<gml:exterior><gml:LinearRing/></gml:exterior>", "Polygon"),
        "^No gml:posList, gml:pos or gml:coordinates found$",
        None,
    ),
    "<gml:Envelope/>": (gml("", "Envelope"), "^Missing gml:lowerCorner, gml:upperCorner", None),
    "<gml:exterior/>": (gml("<gml:exterior/>", "Polygon"), "^No gml:exterior/gml:LinearRing$", "POLYGON EMPTY"),
}


@pytest.mark.parametrize("text, message, ogr_reads", EMPTY_REFUSED.values(), ids=EMPTY_REFUSED.keys())
def test_which_empty_elements_are_refused(text, message, ogr_reads):
    said(
        "An element without positions is refused, as OGR reads nothing from it (`CreateGeometryFromGML` gives None): "
        '`<gml:Point/>` ("Neither gml:pos nor gml:coordinates found"), `<gml:LineString/>`, a `<gml:LinearRing/>` '
        "boundary and `<gml:Envelope/>`; so is an empty `<gml:exterior/>`, which OGR reads as `POLYGON EMPTY`",
    )
    with pytest.raises(ValueError, match=message):
        Geometry.fromGml(text)
    read = ogr_reading(text)
    assert (read and read.ExportToWkt()) == ogr_reads


def shoelace(ring):
    """Twice the ring's signed area: positive when it runs counter-clockwise."""
    return sum(x0 * y1 - x1 * y0 for (x0, y0), (x1, y1) in zip(ring, ring[1:]))


def test_an_envelopes_ring_runs_from_the_lower_corner_along_the_first_axiss_minimum():
    said(
        "corners `0 0` and `2 1` give `[[0.0, 0.0], [0.0, 1.0], [2.0, 1.0], [2.0, 0.0], [0.0, 0.0]]`, clockwise in x, y "
        "(counter-clockwise under a latitude-first `srsName`, which exchanges the axes); OGR's ring runs the other way, "
        "`POLYGON ((0 0,2 0,2 1,0 1,0 0))`"
    )
    corners = "<gml:lowerCorner>0 0</gml:lowerCorner><gml:upperCorner>2 1</gml:upperCorner>"
    ring = Geometry.fromGml(gml(corners, "Envelope"))["coordinates"][0]
    assert ring == [[0.0, 0.0], [0.0, 1.0], [2.0, 1.0], [2.0, 0.0], [0.0, 0.0]] and shoelace(ring) < 0
    assert ogr.CreateGeometryFromGML(gml(corners, "Envelope")).ExportToWkt() == "POLYGON ((0 0,2 0,2 1,0 1,0 0))"
    latitude_first = gml(corners, "Envelope", ' srsName="urn:ogc:def:crs:EPSG::4326"')
    ring = Geometry.fromGml(latitude_first)["coordinates"][0]
    assert ring == [[0.0, 0.0], [1.0, 0.0], [1.0, 2.0], [0.0, 2.0], [0.0, 0.0]] and shoelace(ring) > 0


def test_the_callers_element_is_never_changed():
    said(
        "an `lxml.objectify` element reads as the plain element of the same text",
        "the caller's element is never changed, and must not be changed while it is read",
    )
    # One the reader mends (srsDimension given to the posList, gml:coordinates'
    # separators), under a DTD's default, through lxml.objectify's class.
    text = '<!DOCTYPE gml:MultiGeometry [<!ATTLIST gml:MultiGeometry srsDimension CDATA "3">]>' + gml(
        "<gml:geometryMember><gml:LineString><gml:posList>1 2 3 4 5 6</gml:posList></gml:LineString></gml:geometryMember>"
        "<gml:geometryMember><gml:LineString><gml:coordinates>1,2,3 4,5,6</gml:coordinates></gml:LineString></gml:geometryMember>",
        "MultiGeometry",
    )
    for element in (etree.fromstring(text), objectify.fromstring(text)):
        before = etree.tostring(element)
        got = Geometry.fromGml(element)
        assert [g["coordinates"] for g in got["geometries"]] == [[[1.0, 2.0, 3.0], [4.0, 5.0, 6.0]]] * 2
        assert etree.tostring(element) == before


def test_under_a_lookup_for_all_of_lxml_an_element_is_refused_by_its_class():
    said(
        "Under an element class lookup set for all of lxml (`etree.set_element_class_lookup`), where no element of "
        'lxml\'s own class can be had, it raises TypeError "Unsupported element class …"'
    )
    # The lookup is the process's own: set in a process of its own.
    for line in run_python(GLOBAL_LOOKUP).splitlines():
        assert line.startswith("['error', 'TypeError', \"Unsupported element class "), line


# --- fromGml: what it refuses -----------------------------------------------------------

REFUSES = {
    "a curve": (gml("", "Curve"), "XML nodes of type Curve are not supported."),
    "a gml:Box": (
        gml("<gml:coordinates>0,0 1,1</gml:coordinates>", "Box", ns=GML31),
        "XML nodes of type Box are not supported.",
    ),
    "a gml:Ring": (
        gml(ring() + "<gml:interior><gml:Ring/></gml:interior>", "Polygon"),
        "Unsupported gml:Ring in gml:interior (read there: gml:LinearRing)",
    ),
    "a gml:Surface member": (
        gml("<gml:surfaceMember><gml:Surface/></gml:surfaceMember>", "MultiSurface"),
        "Unsupported gml:Surface",
    ),
    "a gml:pointProperty": (
        gml(f"<gml:pos>0 0</gml:pos><gml:pointProperty>{POINT}</gml:pointProperty>", "LineString"),
        "Unsupported gml:pointProperty",
    ),
    "two forms of positions": (
        gml("<gml:pos>1 2</gml:pos><gml:coordinates>1,2</gml:coordinates>", "Point"),
        "beside gml:pos",
    ),
    "a comment in the values": (gml("<gml:pos>1 <!-- c --> 2</gml:pos>", "Point"), "Unsupported comment"),
    "an entity reference in the values": (
        '<!DOCTYPE p [<!ENTITY e "2">]>' + gml("<gml:pos>1 &e;</gml:pos>", "Point"),
        "Unsupported entity reference",
    ),
    "an entity reference among the members": (
        f"<!DOCTYPE p [<!ENTITY m '<gml:pointMember xmlns:gml=\"{GML32}\">{POINT}</gml:pointMember>'>]>"
        + gml(f"<gml:pointMember>{POINT}</gml:pointMember>&m;", "MultiPoint"),
        "Unsupported entity reference &m; in gml:MultiPoint",
    ),
    "a member by reference": (
        gml('<gml:pointMember xlink:href="#p"/>', "MultiPoint"),
        "by reference (xlink:href '#p' is not followed)",
    ),
    "CRS:84": (gml("<gml:pos>1 2</gml:pos>", "Point", ' srsName="CRS:84"'), "Failed to retrieve CRS code"),
    "OGC's versioned CRS84": (
        gml("<gml:pos>1 2</gml:pos>", "Point", ' srsName="urn:ogc:def:crs:OGC:1.3:CRS84"'),
        "Failed to retrieve CRS code",
    ),
    "a versioned URN": (
        gml("<gml:pos>1 2</gml:pos>", "Point", ' srsName="urn:ogc:def:crs:EPSG:6.6:4326"'),
        "reads its code as 6",
    ),
    "srsDimension 0": (
        gml("<gml:posList>1 2</gml:posList>", "LineString", ' srsDimension="0"'),
        "Invalid srsDimension",
    ),
    "a position of one value": (gml("<gml:pos>2</gml:pos>", "Point"), "Invalid gml:pos: a position of 1 value"),
    "a position of one value under a latitude-first srsName": (
        gml("<gml:pos>2</gml:pos>", "Point", ' srsName="EPSG:4326"'),
        "Invalid gml:pos: a position of 1 value",
    ),
    "a position of no value among a line's": (
        gml("<gml:pos>1 2</gml:pos><gml:pos/><gml:pos>3 4</gml:pos>", "LineString"),
        "Invalid gml:pos: a position of no value",
    ),
    "an empty georss:point": (
        f'<georss:point xmlns:georss="{GEORSS}"/>',
        "Invalid georss:point: a position of no value",
    ),
    "a blank georss:point": (
        f'<georss:point xmlns:georss="{GEORSS}"> </georss:point>',
        "Invalid georss:point: a position of no value",
    ),
    "a georss:box of one corner": (
        f'<georss:box xmlns:georss="{GEORSS}">45 -71</georss:box>',
        "Invalid georss:box: 2 values, not two corners of two",
    ),
    "a comma in a position": (gml("<gml:pos>1,2</gml:pos>", "Point"), "could not convert string to float: '1,2'"),
    "srsDimension 1": (
        gml("<gml:posList>1 2</gml:posList>", "LineString", ' srsDimension="1"'),
        "Invalid gml:posList: a position of 1 value",
    ),
    "srsDimension that does not divide": (
        gml("<gml:posList>1 2 3 4</gml:posList>", "LineString", ' srsDimension="3"'),
        "Invalid dimensionality",
    ),
    "a 3-D Envelope": (
        gml("<gml:lowerCorner>0 0 0</gml:lowerCorner><gml:upperCorner>1 1 1</gml:upperCorner>", "Envelope"),
        "Envelope of 3 dimensions",
    ),
    "an Envelope with an empty corner": (
        gml("<gml:lowerCorner/><gml:upperCorner/>", "Envelope"),
        "Invalid gml:Envelope: empty gml:lowerCorner",
    ),
    "SimpleMultiPoint": (
        f'<gmlce:SimpleMultiPoint xmlns:gmlce="{CE}" xmlns:gml="{GML32}"><gml:posList>1 2</gml:posList></gmlce:SimpleMultiPoint>',
        "SimpleMultiPoint are not supported",
    ),
    "no GML namespace": ('<Point xmlns="urn:x"><pos>1 2</pos></Point>', "Namespace urn:x is not supported"),
    "an encoding declaration in a str": (
        '<?xml version="1.0" encoding="UTF-8"?>' + gml("<gml:pos>1 2</gml:pos>", "Point"),
        "encoding declaration",
    ),
}


@pytest.mark.parametrize("text, message", REFUSES.values(), ids=REFUSES.keys())
def test_what_fromgml_refuses_with_a_value_error(text, message):
    with pytest.raises(ValueError) as refused:
        Geometry.fromGml(text)
    assert message in str(refused.value)


def test_the_refusals_the_readme_quotes_and_bytes_for_a_declared_encoding():
    said(
        '"XML nodes of type Curve are not supported."',
        '"Unsupported gml:Ring in gml:interior (read there: gml:LinearRing)"',
        "`CRS:84`, `urn:ogc:def:crs:OGC:1.3:CRS84`, a versioned URN such as `urn:ogc:def:crs:EPSG:6.6:4326`",
        'a 3-D `Envelope`, or one with an empty corner ("Invalid gml:Envelope: empty gml:lowerCorner")',
        "a comment inside the values or an entity reference anywhere in the geometry",
        'a position of one value (`<gml:pos>2</gml:pos>`, or any under `srsDimension="1"`: "Invalid gml:pos: a '
        'position of 1 value")',
        '("Invalid gml:pos: a position of no value"; a `Point` whose one `gml:pos` is empty is the empty point), or an '
        'empty or blank `georss:point` ("Invalid georss:point: a position of no value")',
        "`<gml:pos>1,2</gml:pos>` gives \"could not convert string to float: '1,2'\"",
        "pass it as `bytes`",
    )
    declared = '<?xml version="1.0" encoding="UTF-8"?>' + gml("<gml:pos>1 2</gml:pos>", "Point")
    assert Geometry.fromGml(declared.encode())["coordinates"] == [1.0, 2.0]


NUMBERS_AND_COUNTS = {
    "a lone value": (gml("<gml:pos>1,2</gml:pos>", "Point"), "could not convert string to float: '1,2'"),
    "a posList's count, under its srsDimension of 2 unless given": (
        gml("<gml:posList>0 x 1</gml:posList>", "LineString"),
        "Invalid dimensionality of pos list: 3 values, srsDimension 2",
    ),
    "a posList's count, under its own srsDimension": (
        gml('<gml:posList srsDimension="2">0 x 1</gml:posList>', "LineString"),
        "Invalid dimensionality of pos list: 3 values, srsDimension 2",
    ),
    "a pos's count, under its Point's srsDimension": (
        gml("<gml:pos>1 x 3</gml:pos>", "Point", ' srsDimension="2"'),
        "Invalid dimensionality of pos: 3 values, srsDimension 2",
    ),
    "a posList's value, its count right": (
        gml('<gml:posList srsDimension="3">0 x 1</gml:posList>', "LineString"),
        "could not convert string to float: 'x'",
    ),
    "a pos's value, under no srsDimension": (
        gml("<gml:pos>1 x 3</gml:pos>", "Point"),
        "could not convert string to float: 'x'",
    ),
}


@pytest.mark.parametrize("text, message", NUMBERS_AND_COUNTS.values(), ids=NUMBERS_AND_COUNTS.keys())
def test_a_value_that_is_no_number_is_floats_refusal_once_the_count_of_values_is_right(text, message):
    said(
        "a value that is no number, with `float`'s own message, which names it, a lone value too",
        'not "a position of 1 value"), but only once the count of values is right: a count that the `srsDimension` '
        "in force does not divide is reported before any value (a `posList`'s is 2 unless given: "
        '`<gml:posList>0 x 1</gml:posList>` gives "Invalid dimensionality of pos list: 3 values, srsDimension 2")',
    )
    for form in (text, etree.fromstring(text)):
        with pytest.raises(ValueError) as refused:
            Geometry.fromGml(form)
        assert str(refused.value) == message


@pytest.mark.parametrize("holder", ["name", "description", "metaDataProperty"])
def test_an_entity_reference_in_what_holds_no_geometry_is_passed_over_with_it(holder):
    said(
        "(one inside a `gml:name`, `gml:description` or `gml:metaDataProperty`, which hold no geometry, is passed over "
        "with that element: nothing is lost)"
    )
    text = '<!DOCTYPE gml:Point [<!ENTITY n "a">]>' + gml(
        f"<gml:{holder}>&n;</gml:{holder}><gml:pos>1 2</gml:pos>", "Point"
    )
    unexpanded = etree.fromstring(text, etree.XMLParser(resolve_entities=False))
    assert unexpanded[0][0].tag is etree.Entity  # the reference stands in the element
    for form in (text, unexpanded):
        assert Geometry.fromGml(form) == {"type": "Point", "coordinates": [1.0, 2.0]}


CONFLICTING = {
    "a MultiPoint's member": gml(
        '<gml:pointMember><gml:Point srsName="EPSG:3857"><gml:pos>1 2</gml:pos></gml:Point></gml:pointMember>',
        "MultiPoint",
        ' srsName="EPSG:32650"',
    ),
    "a MultiCurve's member": gml(
        '<gml:curveMember><gml:LineString srsName="EPSG:3857"><gml:posList>1 2 3 4</gml:posList></gml:LineString>'
        "</gml:curveMember>",
        "MultiCurve",
        ' srsName="EPSG:32650"',
    ),
    "a MultiSurface's member": gml(
        f'<gml:surfaceMember><gml:Polygon srsName="EPSG:3857">{ring()}</gml:Polygon></gml:surfaceMember>',
        "MultiSurface",
        ' srsName="EPSG:32650"',
    ),
    "two members of a MultiPoint": gml(
        '<gml:pointMember><gml:Point srsName="EPSG:3857"><gml:pos>1 2</gml:pos></gml:Point></gml:pointMember>'
        '<gml:pointMember><gml:Point srsName="EPSG:32650"><gml:pos>3 4</gml:pos></gml:Point></gml:pointMember>',
        "MultiPoint",
    ),
}


@pytest.mark.parametrize("text", CONFLICTING.values(), ids=CONFLICTING.keys())
def test_a_members_other_srs_name_is_refused_where_ogr_reads_it(text):
    said(
        "an `srsName` on a member of a `MultiPoint`, `MultiCurve` or `MultiSurface` other than the aggregate's or "
        'another member\'s ("Conflicting SRS definitions"), which OGR reads'
    )
    with pytest.raises(ValueError, match="^Conflicting SRS definitions: "):
        Geometry.fromGml(text)
    read = ogr.CreateGeometryFromGML(text)
    assert read is not None and not read.IsEmpty()


def test_a_multigeometrys_members_keep_each_its_own_srs_name():
    said("(a `MultiGeometry`'s members keep each its own)")
    member = f'<gml:geometryMember><gml:Polygon srsName="EPSG:3857">{ring()}</gml:Polygon></gml:geometryMember>'
    got = Geometry.fromGml(gml(member, "MultiGeometry", ' srsName="EPSG:32650"'))
    assert got["crs"]["properties"]["name"] == "EPSG:32650"
    assert got["geometries"][0]["crs"]["properties"]["name"] == "EPSG:3857"


def test_text_that_is_not_well_formed_raises_lxmls_syntax_error_as_ogrs_undeclared_prefix_does():
    said(
        "A text that is not well-formed XML raises lxml's `XMLSyntaxError` (a `SyntaxError`, not a ValueError); so "
        "does what OGR's `ExportToGML()` writes, which uses the `gml:` prefix without declaring it, while the text of "
        '`ExportToGML(options=["NAMESPACE_DECL=YES"])` declares it and reads'
    )
    polygon = ogr.CreateGeometryFromWkt("POLYGON ((0 0,1 0,1 1,0 0))")
    for text in (gml("<gml:pos>1 2</gml:pos>", "Point")[:-3], polygon.ExportToGML()):
        with pytest.raises(etree.XMLSyntaxError) as refused:
            Geometry.fromGml(text)
        assert isinstance(refused.value, SyntaxError) and not isinstance(refused.value, ValueError)
    assert "Namespace prefix gml on Polygon is not defined" in str(refused.value)
    declared = polygon.ExportToGML(options=["NAMESPACE_DECL=YES"])
    assert Geometry.fromGml(declared)["coordinates"] == [[[0.0, 0.0], [1.0, 0.0], [1.0, 1.0], [0.0, 0.0]]]


# --- fromGml: axis order ----------------------------------------------------------------

SPELLINGS = [
    "EPSG:4326",
    "urn:ogc:def:crs:EPSG::4326",
    "http://www.opengis.net/def/crs/EPSG/0/4326",
    "http://www.opengis.net/gml/srs/epsg.xml#4326",
    "EPSG:4490",
    "urn:ogc:def:crs:EPSG::4214",
]


def ogr_driver_reads(srs):
    """What OGR's GML driver reads of a feature whose point stands at 30 110."""
    doc = (
        f'<ogr:FeatureCollection xmlns:ogr="http://ogr.maptools.org/" xmlns:gml="{GML31}"><gml:featureMember>'
        f'<ogr:f fid="f.0"><ogr:geometryProperty><gml:Point srsName="{srs}"><gml:pos>30 110</gml:pos></gml:Point>'
        "</ogr:geometryProperty></ogr:f></gml:featureMember></ogr:FeatureCollection>"
    )
    path = "/vsimem/readme_axes.gml"
    gdal.FileFromMemBuffer(path, doc)
    source = ogr.Open(path)
    # The geometry belongs to the feature, which must outlive the reading.
    feature = source.GetLayer(0).GetNextFeature()
    point = feature.GetGeometryRef()
    read = [point.GetX(), point.GetY()]
    del point, feature, source
    gdal.Unlink(path)
    gdal.Unlink(path.replace(".gml", ".gfs"))
    return read


@pytest.mark.parametrize("srs", SPELLINGS)
def test_every_spelling_of_a_latitude_first_code_is_read_latitude_first(srs):
    text = gml("<gml:pos>30 110</gml:pos>", "Point", f' srsName="{srs}"')
    assert Geometry.fromGml(text)["coordinates"] == [110.0, 30.0]
    assert ogr.CreateGeometryFromGML(text).GetPoint_2D() == (30.0, 110.0)


def test_where_ogr_reads_the_axes_otherwise():
    said(
        "its GML driver reads the short `EPSG:4326` and `http://www.opengis.net/gml/srs/epsg.xml#4326` longitude first",
        "`ogr.CreateGeometryFromGML` swaps nothing",
        "(GDA2020's 7844, for one)",
    )
    for srs, longitude_first in (
        ("EPSG:4326", True),
        ("http://www.opengis.net/gml/srs/epsg.xml#4326", True),
        ("urn:ogc:def:crs:EPSG::4326", False),
        ("http://www.opengis.net/def/crs/EPSG/0/4326", False),
    ):
        assert ogr_driver_reads(srs) == ([30.0, 110.0] if longitude_first else [110.0, 30.0])
    # A latitude-first code missing from the package's list.
    gda2020 = "urn:ogc:def:crs:EPSG::7844"
    assert Geometry.fromGml(gml("<gml:pos>30 110</gml:pos>", "Point", f' srsName="{gda2020}"'))["coordinates"] == [
        30.0,
        110.0,
    ]
    assert ogr_driver_reads(gda2020) == [110.0, 30.0]


def test_the_nearest_srs_name_counts():
    said(
        "the geometry's own or its positions', else the one of the aggregate around it",
        "an element taken out of a larger document, which then names that `srsName` in its `crs` entry as it would "
        "name its own",
        "GeoRSS's GML without one is latitude first",
    )
    yx = ' srsName="EPSG:4326"'
    member = gml(f"<gml:geometryMember>{POINT}</gml:geometryMember>", "MultiGeometry", yx)
    assert Geometry.fromGml(member)["geometries"][0]["coordinates"] == [2.0, 1.0]
    taken_out = etree.fromstring(member).find(f".//{{{GML32}}}Point")
    assert Geometry.fromGml(taken_out) == {
        "type": "Point",
        "coordinates": [2.0, 1.0],
        "crs": {"type": "name", "properties": {"name": "EPSG:4326"}},
    }
    own = gml(
        '<gml:geometryMember><gml:Point srsName="EPSG:3857"><gml:pos>1 2</gml:pos></gml:Point></gml:geometryMember>',
        "MultiGeometry",
        yx,
    )
    assert Geometry.fromGml(own)["geometries"][0]["coordinates"] == [1.0, 2.0]
    on_position = gml('<gml:pos srsName="EPSG:4326">1 2</gml:pos>', "Point")
    assert Geometry.fromGml(on_position)["coordinates"] == [2.0, 1.0]
    where = f'<georss:where xmlns:georss="{GEORSS}" xmlns:gml="{GML31}">{POINT}</georss:where>'
    assert Geometry.fromGml(where)["coordinates"] == [2.0, 1.0]
    said(
        "an element taken out of a `georss:where` too (with no `crs` entry, as the whole has none)",
        'An element taken out from under an empty `srsName` is refused as the whole document is ("Failed to '
        "retrieve CRS code from srsName ''\")",
    )
    assert Geometry.fromGml(etree.fromstring(where)[0]) == Geometry.fromGml(where)
    empty = gml(f"<gml:pointMember>{POINT}</gml:pointMember>", "MultiPoint", ' srsName=""')
    whole = gml(f"<gml:geometryMember>{empty}</gml:geometryMember>", "MultiGeometry", yx)
    for given in (whole, etree.fromstring(whole).find(f".//{{{GML32}}}Point")):
        with pytest.raises(ValueError, match="^Failed to retrieve CRS code from srsName ''$"):
            Geometry.fromGml(given)


def test_a_members_srs_name_is_the_aggregates_an_empty_members_too():
    said(
        "A member's `srsName` in a `MultiPoint`, `MultiCurve` or `MultiSurface` is the whole aggregate's, which "
        "reads every member in its axes and names it; an empty member's counts as a full one's (beside "
        '`<gml:Polygon srsName="EPSG:4326"/>`, a polygon\'s `30 110` reads `[110.0, 30.0]`), and an empty geometry '
        'names the `srsName` on its positions as a full one does (`<gml:Point><gml:pos srsName="EPSG:4326"/>'
        "</gml:Point>` gives `{'type': 'Point', 'coordinates': [], 'crs': …}`)"
    )
    crs = {"type": "name", "properties": {"name": "EPSG:4326"}}
    square = ring("30 110 31 110 31 111 30 110")
    for own in (f'<gml:Polygon srsName="EPSG:4326">{square}</gml:Polygon>', '<gml:Polygon srsName="EPSG:4326"/>'):
        members = "".join(
            f"<gml:surfaceMember>{p}</gml:surfaceMember>" for p in (own, f"<gml:Polygon>{square}</gml:Polygon>")
        )
        got = Geometry.fromGml(gml(members, "MultiSurface"))
        assert got["coordinates"][1] == [[[110.0, 30.0], [110.0, 31.0], [111.0, 31.0], [110.0, 30.0]]]
        assert got["crs"] == crs
    assert got["coordinates"][0] == []
    point = gml('<gml:pos srsName="EPSG:4326"/>', "Point")
    assert Geometry.fromGml(point) == {"type": "Point", "coordinates": [], "crs": crs}


def test_georss_own_geometries_are_latitude_first_whatever_srs_name_stands_around_them():
    said(
        "GeoRSS's own `point`, `line`, `polygon` and `box` are latitude first wherever they stand, whatever "
        "`srsName` stands around them, and read so, their axes exchanged once (a `box`'s `bbox` agrees with its ring)"
    )
    box = f'<georss:box xmlns:georss="{GEORSS}">45 10 46 11</georss:box>'
    member = gml(f"<gml:geometryMember>{box}</gml:geometryMember>", "MultiGeometry", ' srsName="EPSG:4326"')
    where = f'<georss:where xmlns:georss="{GEORSS}">{box}</georss:where>'
    for got in (
        Geometry.fromGml(box),
        Geometry.fromGml(member)["geometries"][0],
        Geometry.fromGml(etree.fromstring(member)[0][0]),
        Geometry.fromGml(etree.fromstring(where)[0]),
    ):
        assert got["coordinates"] == [[[10.0, 45.0], [10.0, 46.0], [11.0, 46.0], [11.0, 45.0], [10.0, 45.0]]]
        assert got["bbox"] == (10.0, 45.0, 11.0, 46.0)
