"""Geometry.fromGml on GML written by others: nothing the package would skip
is lost without an error, one axis order per srsName, and GML 3.1 read as
GML 3.2 is.  OGR's reading is the reference wherever OGR reads the text;
OGR's geometry reader never swaps axes, so where an srsName asks for a swap
the reference is OGR's reading with its axes swapped."""

import copy
import json
import re

import pytest
from lxml import etree
from osgeo import ogr

from models.orbisk import Geometry

from .writers_helpers import agrees, read_ogr, without_bridge

pytestmark = pytest.mark.filterwarnings("error")

GML32 = "http://www.opengis.net/gml/3.2"
GML31 = "http://www.opengis.net/gml"
GEORSS = "http://www.georss.org/georss"
XLINK = "http://www.w3.org/1999/xlink"


def gml(body, root, attrs="", ns=GML32):
    return f'<gml:{root} xmlns:gml="{ns}" xmlns:xlink="{XLINK}"{attrs}>{body}</gml:{root}>'


def ring(values, boundary="exterior", kind="LinearRing"):
    return f"<gml:{boundary}><gml:{kind}><gml:posList>{values}</gml:posList></gml:{kind}></gml:{boundary}>"


SQUARE = "0 0 10 0 10 10 0 10 0 0"
HOLE = "2 2 2 4 4 4 4 2 2 2"
CURVED_HOLE = (
    "<gml:interior><gml:Ring><gml:curveMember><gml:LineString>"
    f"<gml:posList>{HOLE}</gml:posList></gml:LineString></gml:curveMember></gml:Ring></gml:interior>"
)
POINT = "<gml:Point><gml:pos>1 2</gml:pos></gml:Point>"
LINE = "<gml:LineString><gml:posList>1 2 3 4</gml:posList></gml:LineString>"


def swapped(g):
    """A GeoJSON-geometry dictionary with x and y exchanged in every vertex."""
    if g["type"] == "GeometryCollection":
        return {"type": g["type"], "geometries": [swapped(m) for m in g["geometries"]]}

    def walk(c):
        if c and not isinstance(c[0], list):
            return [c[1], c[0], *c[2:]]
        return [walk(x) for x in c]

    return {"type": g["type"], "coordinates": walk(g["coordinates"])}


def without_crs(g):
    g = {k: v for k, v in g.items() if k != "crs"}
    if g["type"] == "GeometryCollection":
        g["geometries"] = [without_crs(m) for m in g["geometries"]]
    return g


# --- What the package would skip is refused, naming it ---------------------------
#
# Each of these the package read without a word, leaving the named element
# out (or, where noted, failed on with an error that named nothing).  OGR
# reads most of them; the module does not read those parts (curves, rings,
# references), so it refuses them rather than lose them.

REFUSED = {
    "a gml:Ring as a hole": (
        gml(ring(SQUARE) + CURVED_HOLE, "Polygon"),
        r"Unsupported gml:Ring in gml:interior \(read there: gml:LinearRing\)",
    ),
    "a gml:Ring as the exterior": (
        gml(CURVED_HOLE.replace("interior", "exterior"), "Polygon"),
        r"Unsupported gml:Ring in gml:exterior",
    ),
    "a gml:Ring as a hole of a surface member": (
        gml(
            f"<gml:surfaceMember><gml:Polygon>{ring(SQUARE)}{CURVED_HOLE}</gml:Polygon></gml:surfaceMember>",
            "MultiSurface",
        ),
        r"Unsupported gml:Ring in gml:interior",
    ),
    "a GML 3.1 hole in GML 2's boundary name": (
        gml(ring(SQUARE) + CURVED_HOLE.replace("interior", "innerBoundaryIs"), "Polygon", ns=GML31),
        r"Unsupported gml:Ring in gml:innerBoundaryIs",
    ),
    "GML 2's boundary names in GML 3.2": (
        gml(ring(SQUARE, "outerBoundaryIs"), "Polygon"),
        r"Unsupported gml:outerBoundaryIs in gml:Polygon \(read there: gml:exterior, gml:interior\)",
    ),
    "a hole in the other GML": (
        gml(
            ring(SQUARE) + ring(HOLE, "interior").replace("<gml:interior>", f'<gml:interior xmlns:gml="{GML32}">'),
            "Polygon",
            ns=GML31,
        ),
        r"Unsupported \{http://www.opengis.net/gml/3.2\}interior in gml:Polygon",
    ),
    "a hole by reference": (
        gml(ring(SQUARE) + '<gml:interior xlink:href="#h1"/>', "Polygon"),
        r"Unsupported gml:interior by reference \(xlink:href '#h1' is not followed\)",
    ),
    "a member by reference": (
        gml(f'<gml:pointMember>{POINT}</gml:pointMember><gml:pointMember xlink:href="#p2"/>', "MultiPoint"),
        r"Unsupported gml:pointMember by reference",
    ),
    "points as properties of a line": (
        gml(f"<gml:pos>0 0</gml:pos><gml:pointProperty>{POINT}</gml:pointProperty>", "LineString"),
        r"Unsupported gml:pointProperty in gml:LineString \(read there: gml:posList, gml:pos, gml:coordinates\)",
    ),
    "a pos beside a posList": (
        gml("<gml:posList>0 0 1 1</gml:posList><gml:pos>2 2</gml:pos>", "LineString"),
        r"Unsupported gml:pos beside gml:posList in gml:LineString",
    ),
    "coordinates beside a pos": (
        gml("<gml:pos>1 2</gml:pos><gml:coordinates>3,4</gml:coordinates>", "Point"),
        r"Unsupported gml:coordinates beside gml:pos in gml:Point",
    ),
    "gml:coord (the package failed with a TypeError)": (
        gml("<gml:coord><gml:X>1</gml:X><gml:Y>2</gml:Y></gml:coord>", "Point", ns=GML31),
        r"Unsupported gml:coord in gml:Point",
    ),
    "a line as a point member": (
        gml(f"<gml:pointMember>{LINE}</gml:pointMember>", "MultiPoint"),
        r"Unsupported gml:LineString in gml:pointMember \(read there: gml:Point\)",
    ),
    "a curve among GML 3.1's line members": (
        gml(
            f"<gml:lineStringMember>{LINE}</gml:lineStringMember><gml:lineStringMember><gml:Curve/></gml:lineStringMember>",
            "MultiLineString",
            ns=GML31,
        ),
        r"Unsupported gml:Curve in gml:lineStringMember",
    ),
    "an element of another vocabulary": (
        gml(ring(SQUARE) + '<x:note xmlns:x="urn:x">a hole</x:note>', "Polygon"),
        r"Unsupported \{urn:x\}note in gml:Polygon",
    ),
    "a comment inside the values": (
        gml("<gml:pos>1 <!-- and then --> 2</gml:pos>", "Point"),
        r"Unsupported comment in gml:pos \(read there: text\)",
    ),
    "an Envelope's corners beside a pos": (
        gml(
            "<gml:lowerCorner>0 0</gml:lowerCorner><gml:upperCorner>1 1</gml:upperCorner><gml:pos>2 2</gml:pos>",
            "Envelope",
        ),
        r"Unsupported gml:pos beside gml:lowerCorner in gml:Envelope",
    ),
    "a second lower corner": (
        gml(
            "<gml:lowerCorner>0 0</gml:lowerCorner><gml:lowerCorner>5 5</gml:lowerCorner><gml:upperCorner>9 9</gml:upperCorner>",
            "Envelope",
        ),
        r"Unsupported second gml:lowerCorner in gml:Envelope",
    ),
    "three corners as pos (an unpacking error)": (
        gml("<gml:pos>0 0</gml:pos><gml:pos>1 1</gml:pos><gml:pos>2 2</gml:pos>", "Envelope"),
        r"Invalid gml:Envelope: 3 gml:pos, not two corners",
    ),
    "an Envelope's empty corners (an unpacking error naming nothing)": (
        gml("<gml:lowerCorner/><gml:upperCorner/>", "Envelope"),
        r"^Invalid gml:Envelope: empty gml:lowerCorner$",
    ),
    "an Envelope's empty upper corner": (
        gml("<gml:lowerCorner>0 0</gml:lowerCorner><gml:upperCorner/>", "Envelope"),
        r"^Invalid gml:Envelope: empty gml:upperCorner$",
    ),
    "an Envelope's blank corners under a declared dimension": (
        gml(
            "<gml:lowerCorner> </gml:lowerCorner><gml:upperCorner> </gml:upperCorner>", "Envelope", ' srsDimension="2"'
        ),
        r"^Invalid gml:Envelope: empty gml:lowerCorner$",
    ),
    "an Envelope's empty pos of GML 3.1": (
        gml("<gml:pos>0 0</gml:pos><gml:pos/>", "Envelope", ns=GML31),
        r"^Invalid gml:Envelope: empty gml:pos$",
    ),
    "an Envelope's empty coordinates (an AttributeError)": (
        gml("<gml:coordinates/>", "Envelope"),
        r"^Invalid gml:Envelope: empty gml:coordinates$",
    ),
    "an Envelope's blank coordinates": (
        gml("<gml:coordinates> </gml:coordinates>", "Envelope", ns=GML31),
        r"^Invalid gml:Envelope: empty gml:coordinates$",
    ),
    "an Envelope's corner of one value": (
        gml("<gml:lowerCorner>0 0</gml:lowerCorner><gml:upperCorner>1</gml:upperCorner>", "Envelope"),
        r"Unsupported gml:Envelope of 1 dimensions \(read there: 2\)",
    ),
    "a 3-D Envelope (an unpacking error; OGR drops the heights)": (
        gml("<gml:lowerCorner>0 0 0</gml:lowerCorner><gml:upperCorner>1 1 1</gml:upperCorner>", "Envelope"),
        r"Unsupported gml:Envelope of 3 dimensions \(read there: 2\)",
    ),
    "a stray separator in coordinates": (
        gml("<gml:coordinates>0,0 1,1, 2,2</gml:coordinates>", "LineString"),
        r"Invalid gml:coordinates: a tuple with an empty value",
    ),
    "coordinates of different lengths": (
        gml("<gml:coordinates>0,0 1,1,1 2,2</gml:coordinates>", "LineString"),
        r"Invalid gml:coordinates: tuples of different lengths",
    ),
    "a digit as the decimal point": (
        gml('<gml:coordinates decimal="0">101,202 303,404</gml:coordinates>', "LineString"),
        r"Wrong value for decimal attribute: '0'",
    ),
    "a separator as the decimal point": (
        gml('<gml:coordinates decimal=",">1,2 3,4</gml:coordinates>', "LineString"),
        r"Wrong value for decimal attribute: ','",
    ),
    "a versioned URN, whose version the package takes for the code": (
        gml("<gml:pos>30 110</gml:pos>", "Point", ' srsName="urn:ogc:def:crs:EPSG:6.6:4326"'),
        r"Unsupported srsName 'urn:ogc:def:crs:EPSG:6.6:4326': the GML package reads its code as 6",
    ),
    "an srsName the package does not know": (
        gml("<gml:pos>1 2</gml:pos>", "Point", ' srsName="CRS:84"'),
        r"Failed to retrieve CRS code from srsName 'CRS:84'",
    ),
    "a root in no GML namespace (an UnboundLocalError)": (
        '<gml:Point xmlns:gml="http://example.com/not-gml"><gml:pos>1 2</gml:pos></gml:Point>',
        r"Namespace http://example.com/not-gml is not supported",
    ),
    "GML 3.3's SimpleMultiPoint (an unpacking error)": (
        '<gmlce:SimpleMultiPoint xmlns:gmlce="http://www.opengis.net/gml/3.3/ce" xmlns:gml="http://www.opengis.net/gml/3.2">'
        "<gml:posList>1 2 3 4</gml:posList></gmlce:SimpleMultiPoint>",
        r"XML nodes of type SimpleMultiPoint are not supported\.",
    ),
}


@pytest.mark.parametrize("text, message", REFUSED.values(), ids=REFUSED.keys())
def test_what_the_package_would_skip_or_misread_is_refused_by_name(text, message):
    with pytest.raises(ValueError, match=message):
        Geometry.fromGml(text)
    # The same refusal when the caller hands an element, which is not changed.
    element = etree.fromstring(text)
    before = etree.tostring(element)
    with pytest.raises(ValueError, match=message):
        Geometry.fromGml(element)
    assert etree.tostring(element) == before


def test_the_issues_polygon_with_a_curved_hole_is_two_rings_for_ogr_and_refused_here():
    text = gml(ring(SQUARE) + CURVED_HOLE, "Polygon")
    assert len(read_ogr(text)["coordinates"]) == 2
    with pytest.raises(ValueError, match="gml:Ring"):
        Geometry.fromGml(text)


# --- What is read, as OGR reads it ------------------------------------------------

READ = {
    "GML 3.1's MultiGeometry, member by member": gml(
        f"<gml:geometryMember>{POINT}</gml:geometryMember><gml:geometryMember>{LINE}</gml:geometryMember>",
        "MultiGeometry",
        ns=GML31,
    ),
    "GML 3.1's MultiGeometry in a MultiGeometry": gml(
        f"<gml:geometryMember>{gml(f'<gml:geometryMember>{POINT}</gml:geometryMember>', 'MultiGeometry', ns=GML31)}"
        "</gml:geometryMember>",
        "MultiGeometry",
        ns=GML31,
    ),
    "GML 2's and 3.1's boundary names": gml(
        ring(SQUARE, "outerBoundaryIs") + ring(HOLE, "innerBoundaryIs"), "Polygon", ns=GML31
    ),
    "GML 2's polygons in a MultiPolygon": gml(
        f"<gml:polygonMember><gml:Polygon>{ring(SQUARE, 'outerBoundaryIs')}{ring(HOLE, 'innerBoundaryIs')}</gml:Polygon>"
        "</gml:polygonMember>",
        "MultiPolygon",
        ns=GML31,
    ),
    "names and descriptions beside the geometry": gml(
        f"<gml:description>a well</gml:description><gml:name>W1</gml:name>{ring(SQUARE)}",
        "Polygon",
    ),
    "an empty gml:coordinates, as an empty point": gml("<gml:coordinates/>", "Point", ns=GML31),
    "an empty gml:coordinates, as an empty line": gml("<gml:coordinates> </gml:coordinates>", "LineString", ns=GML31),
    "an empty MultiPolygon of GML 3.1": gml("", "MultiPolygon", ns=GML31),
    "an empty MultiLineString of GML 3.1": gml("", "MultiLineString", ns=GML31),
    "an empty polygon with a name": gml("<gml:name>none</gml:name>", "Polygon"),
    "comments between the elements": gml(f"<!-- a -->{ring(SQUARE)}<!-- b -->", "Polygon"),
    "GML 3.3's compact polygon with no positions": (
        '<gmlce:SimplePolygon xmlns:gmlce="http://www.opengis.net/gml/3.3/ce" xmlns:gml="http://www.opengis.net/gml/3.2">'
        "<gml:posList/></gmlce:SimplePolygon>"
    ),
}


@pytest.mark.parametrize("text", READ.values(), ids=READ.keys())
def test_read_as_ogr_reads_it(text):
    got = Geometry.fromGml(text)
    assert agrees(got, read_ogr(text))
    element = etree.fromstring(text)
    before = etree.tostring(element)
    assert Geometry.fromGml(element) == got
    assert etree.tostring(element) == before


@pytest.mark.parametrize(
    "wkt",
    [
        "POLYGON ((0 0,10 0,10 10,0 10,0 0),(2 2,2 4,4 4,4 2,2 2))",
        "MULTIPOLYGON (((0 0,1 0,1 1,0 0)),((5 5,6 5,6 6,5 5),(5.2 5.1,5.8 5.1,5.8 5.7,5.2 5.1)))",
        "MULTILINESTRING ((0 0,1 1),(2 2,3 3,4 4))",
        "GEOMETRYCOLLECTION (POINT (1 2),LINESTRING (0 0,1 1),POLYGON ((0 0,1 0,1 1,0 0)))",
        "POINT Z (1 2 3)",
    ],
)
@pytest.mark.parametrize("options", [[], ["FORMAT=GML3"], ["FORMAT=GML32", "GMLID=g"]])
def test_what_ogr_writes_reads_back_as_ogr_reads_it(wkt, options):
    # OGR writes the gml prefix without declaring it; a document declares it.
    ns = GML32 if "FORMAT=GML32" in options else GML31
    text = re.sub(r"^<(gml:\w+)", rf'<\1 xmlns:gml="{ns}"', ogr.CreateGeometryFromWkt(wkt).ExportToGML(options))
    assert agrees(Geometry.fromGml(text), read_ogr(text))


# --- One axis order per srsName ------------------------------------------------------
#
# Under a latitude-first srsName the package reads a single geometry's
# positions latitude first, and the reader reads an Envelope's corners and
# the members of a MultiGeometry the same way, under the nearest srsName.

YX = ' srsName="urn:ogc:def:crs:EPSG::4326"'
XY = ' srsName="EPSG:3857"'
CRS = {"type": "name", "properties": {"name": "urn:ogc:def:crs:EPSG::4326"}}

AXES = {
    "Point": (gml("<gml:pos>30 110</gml:pos>", "Point", YX), True),
    "MultiPoint": (
        gml("<gml:pointMember><gml:Point><gml:pos>30 110</gml:pos></gml:Point></gml:pointMember>", "MultiPoint", YX),
        True,
    ),
    "Envelope": (
        gml("<gml:lowerCorner>30 110</gml:lowerCorner><gml:upperCorner>31 111</gml:upperCorner>", "Envelope", YX),
        True,
    ),
    "Envelope of GML 3.1": (
        gml(
            "<gml:lowerCorner>30 110</gml:lowerCorner><gml:upperCorner>31 111</gml:upperCorner>", "Envelope", YX, GML31
        ),
        True,
    ),
    "a MultiGeometry's member": (
        gml(
            "<gml:geometryMember><gml:Point><gml:pos>30 110</gml:pos></gml:Point></gml:geometryMember>",
            "MultiGeometry",
            YX,
        ),
        True,
    ),
    "GML 3.1's MultiGeometry's member": (
        gml(
            "<gml:geometryMember><gml:Point><gml:pos>30 110</gml:pos></gml:Point></gml:geometryMember>",
            "MultiGeometry",
            YX,
            GML31,
        ),
        True,
    ),
    "an Envelope as a member": (
        gml(
            "<gml:geometryMember><gml:Envelope><gml:lowerCorner>30 110</gml:lowerCorner>"
            "<gml:upperCorner>31 111</gml:upperCorner></gml:Envelope></gml:geometryMember>",
            "MultiGeometry",
            YX,
        ),
        True,
    ),
    "members of a nested MultiGeometry": (
        gml(
            "<gml:geometryMember><gml:MultiGeometry><gml:geometryMember><gml:LineString><gml:posList>30 110 31 111"
            "</gml:posList></gml:LineString></gml:geometryMember></gml:MultiGeometry></gml:geometryMember>",
            "MultiGeometry",
            YX,
        ),
        True,
    ),
    "a member's own srsName over the aggregate's": (
        gml(
            f"<gml:geometryMember><gml:Point{XY}><gml:pos>30 110</gml:pos></gml:Point></gml:geometryMember>",
            "MultiGeometry",
            YX,
        ),
        False,
    ),
    "a member's latitude-first srsName under a longitude-first aggregate": (
        gml(
            f"<gml:geometryMember><gml:Point{YX}><gml:pos>30 110</gml:pos></gml:Point></gml:geometryMember>",
            "MultiGeometry",
            XY,
        ),
        True,
    ),
}


def envelope_ring(g):
    """An Envelope's ring as a set of corners: the package and OGR start and
    turn it differently."""
    if g["type"] == "GeometryCollection":
        return {"type": g["type"], "geometries": [envelope_ring(m) for m in g["geometries"]]}
    if g["type"] != "Polygon":
        return g
    return {"type": "Polygon", "coordinates": sorted(map(tuple, g["coordinates"][0]))}


@pytest.mark.parametrize("text, swap", AXES.values(), ids=AXES.keys())
def test_one_axis_order_per_srs_name(text, swap):
    got = Geometry.fromGml(text)
    want = read_ogr(text)
    assert envelope_ring(without_crs(got)) == envelope_ring(swapped(want) if swap else want)
    # The reference system stands where an srsName stood.
    assert got.get("crs", {}).get("properties", {}).get("name") == etree.fromstring(text).get("srsName")


def test_an_envelope_names_its_reference_system_as_a_point_does():
    for root in ("Point", "Envelope"):
        body = (
            "<gml:pos>30 110</gml:pos>"
            if root == "Point"
            else "<gml:lowerCorner>30 110</gml:lowerCorner><gml:upperCorner>31 111</gml:upperCorner>"
        )
        assert Geometry.fromGml(gml(body, root, YX))["crs"] == CRS


def test_an_element_taken_out_of_an_aggregate_reads_under_the_aggregates_srs_name():
    document = etree.fromstring(
        gml(
            f"<gml:geometryMember>{gml('<gml:pos>30 110</gml:pos>', 'Point')}</gml:geometryMember>", "MultiGeometry", YX
        )
    )
    point = document.find(f".//{{{GML32}}}Point")
    assert Geometry.fromGml(point) == {"type": "Point", "coordinates": [110.0, 30.0], "crs": CRS}
    assert Geometry.fromGml(document)["geometries"] == [{"type": "Point", "coordinates": [110.0, 30.0]}]


def member(text, kind="geometryMember"):
    return f"<gml:{kind}>{text}</gml:{kind}>"


XY_CRS = {"type": "name", "properties": {"name": "EPSG:3857"}}
YX_POINT = "<gml:Point><gml:pos>30 110</gml:pos></gml:Point>"
NESTED = gml(member(gml(member(YX_POINT), "MultiGeometry", XY)), "MultiGeometry", YX)

# An element a caller takes out of a larger document (at the path of
# children given) is read under the nearest srsName around it, and names it
# as a geometry names its own srsName; one with its own keeps it.
TAKEN_OUT = {
    "a point of a latitude-first MultiPoint": (
        gml(member(YX_POINT, "pointMember"), "MultiPoint", YX),
        (0, 0),
        {"type": "Point", "coordinates": [110.0, 30.0], "crs": CRS},
    ),
    "a point of a MultiGeometry in another system": (
        gml(member(YX_POINT), "MultiGeometry", XY),
        (0, 0),
        {"type": "Point", "coordinates": [30.0, 110.0], "crs": XY_CRS},
    ),
    "a line of a latitude-first MultiCurve": (
        gml(
            member("<gml:LineString><gml:posList>30 110 31 111</gml:posList></gml:LineString>", "curveMember"),
            "MultiCurve",
            YX,
        ),
        (0, 0),
        {"type": "LineString", "coordinates": [[110.0, 30.0], [111.0, 31.0]], "crs": CRS},
    ),
    "an empty point": (
        gml(member("<gml:Point><gml:pos/></gml:Point>", "pointMember"), "MultiPoint", YX),
        (0, 0),
        {"type": "Point", "coordinates": [], "crs": CRS},
    ),
    "a point under nested aggregates, the nearest's": (
        NESTED,
        (0, 0, 0, 0),
        {"type": "Point", "coordinates": [30.0, 110.0], "crs": XY_CRS},
    ),
    "a point with an srsName of its own": (
        gml(member('<gml:Point srsName="EPSG:3857"><gml:pos>30 110</gml:pos></gml:Point>'), "MultiGeometry", YX),
        (0, 0),
        {"type": "Point", "coordinates": [30.0, 110.0], "crs": XY_CRS},
    ),
    "a point whose position has an srsName": (
        gml(member('<gml:Point><gml:pos srsName="EPSG:3857">30 110</gml:pos></gml:Point>'), "MultiGeometry", YX),
        (0, 0),
        {"type": "Point", "coordinates": [30.0, 110.0], "crs": XY_CRS},
    ),
    "a MultiGeometry, its members named as in the whole document": (
        gml(member(gml(member(YX_POINT), "MultiGeometry")), "MultiGeometry", YX),
        (0, 0),
        {"type": "GeometryCollection", "geometries": [{"type": "Point", "coordinates": [110.0, 30.0]}], "crs": CRS},
    ),
    "a point under no srsName": (
        gml(member(YX_POINT), "MultiGeometry"),
        (0, 0),
        {"type": "Point", "coordinates": [30.0, 110.0]},
    ),
    # GeoRSS's GML is latitude first without an srsName, which the document
    # does not name: neither does an element taken out of it.
    "a point of a georss:where": (
        f'<georss:where xmlns:georss="{GEORSS}" xmlns:gml="{GML32}">{YX_POINT}</georss:where>',
        (0,),
        {"type": "Point", "coordinates": [110.0, 30.0]},
    ),
    "a point of a MultiGeometry of a georss:where": (
        f'<georss:where xmlns:georss="{GEORSS}" xmlns:gml="{GML32}"><gml:MultiGeometry>{member(YX_POINT)}'
        "</gml:MultiGeometry></georss:where>",
        (0, 0, 0),
        {"type": "Point", "coordinates": [110.0, 30.0]},
    ),
    "a point with an srsName of its own in a georss:where": (
        f'<georss:where xmlns:georss="{GEORSS}" xmlns:gml="{GML32}"><gml:Point srsName="EPSG:3857">'
        "<gml:pos>30 110</gml:pos></gml:Point></georss:where>",
        (0,),
        {"type": "Point", "coordinates": [30.0, 110.0], "crs": XY_CRS},
    ),
}


def taken_out(text, path):
    element = etree.fromstring(text)
    for i in path:
        element = element[i]
    return Geometry.fromGml(element)


def taken_out_readings():
    return {k: taken_out(text, path) for k, (text, path, _) in TAKEN_OUT.items()}


@pytest.fixture(scope="module")
def taken_out_off():
    return without_bridge("tests.geometry.test_writers_gml_others", "taken_out_readings")


@pytest.mark.parametrize("key", TAKEN_OUT)
def test_an_element_taken_out_of_a_document_names_the_srs_name_it_was_read_under(key, taken_out_off):
    text, path, expected = TAKEN_OUT[key]
    for got in (taken_out(text, path), taken_out_off[key]):
        assert got == expected and list(got) == list(expected)


@pytest.mark.parametrize("path", [(0, 0), (0, 0, 0, 0)], ids=["the MultiPoint", "its Point"])
def test_an_element_taken_out_from_under_an_empty_srs_name_is_refused_as_the_document_is(path):
    text = gml(
        member(gml(member(YX_POINT, "pointMember"), "MultiPoint", ' srsName=""')),
        "MultiGeometry",
        ' srsName="EPSG:4326"',
    )
    message = "^Failed to retrieve CRS code from srsName ''$"
    with pytest.raises(ValueError, match=message):
        Geometry.fromGml(text)
    with pytest.raises(ValueError, match=message):
        taken_out(text, path)


def test_an_aggregates_unknown_srs_name_is_refused_as_a_points_is():
    for root, body in (
        ("Point", "<gml:pos>1 2</gml:pos>"),
        ("MultiGeometry", f"<gml:geometryMember>{POINT}</gml:geometryMember>"),
    ):
        with pytest.raises(ValueError, match="Failed to retrieve CRS code from srsName 'CRS:84'"):
            Geometry.fromGml(gml(body, root, ' srsName="CRS:84"'))


def test_mended_copies_leave_the_callers_element_as_it_was():
    element = etree.fromstring(
        gml(ring(SQUARE, "outerBoundaryIs") + ring(HOLE, "innerBoundaryIs"), "Polygon", ns=GML31)
    )
    before = copy.deepcopy(element)
    assert len(Geometry.fromGml(element)["coordinates"]) == 2
    assert etree.tostring(element) == etree.tostring(before)


# --- Empty geometries count as full ones -------------------------------------------
#
# The empty geometries the writer and OGR write, alone or as members, with
# an srsName where a full one has it (on itself or on its positions): it
# names the crs and, in a MultiPoint, MultiCurve or MultiSurface, it is the
# whole aggregate's, every member read in its axes (another one on the
# aggregate is a conflict); a MultiGeometry's members keep each its own.
# Each reads as the same text with that geometry full does, its coordinates
# empty.

# Each kind's empty geometry and a full one, {srs} where the srsName stands.
EMPTY_AND_FULL = {
    "Point": ("<gml:Point{srs}><gml:pos/></gml:Point>", "<gml:Point{srs}><gml:pos>30 110</gml:pos></gml:Point>"),
    "Point (its pos's srsName)": (
        "<gml:Point><gml:pos{srs}/></gml:Point>",
        "<gml:Point><gml:pos{srs}>30 110</gml:pos></gml:Point>",
    ),
    "LineString": (
        "<gml:LineString{srs}><gml:posList/></gml:LineString>",
        "<gml:LineString{srs}><gml:posList>30 110 31 111</gml:posList></gml:LineString>",
    ),
    "LineString (its posList's srsName)": (
        "<gml:LineString><gml:posList{srs}/></gml:LineString>",
        "<gml:LineString><gml:posList{srs}>30 110 31 111</gml:posList></gml:LineString>",
    ),
    "Polygon": ("<gml:Polygon{srs}/>", "<gml:Polygon{srs}>" + ring("30 110 31 110 31 111 30 110") + "</gml:Polygon>"),
}
# Each aggregate: its root, member property and GML, and its members' kinds.
EMPTY_HOLDERS = {
    "MultiPoint": ("MultiPoint", "pointMember", GML32, ("Point", "Point (its pos's srsName)")),
    "MultiCurve": ("MultiCurve", "curveMember", GML32, ("LineString", "LineString (its posList's srsName)")),
    "MultiLineString of GML 3.1": ("MultiLineString", "lineStringMember", GML31, ("LineString",)),
    "MultiSurface": ("MultiSurface", "surfaceMember", GML32, ("Polygon",)),
    "MultiPolygon of GML 3.1": ("MultiPolygon", "polygonMember", GML31, ("Polygon",)),
    "MultiGeometry": ("MultiGeometry", "geometryMember", GML32, tuple(EMPTY_AND_FULL)),
}


def alone(text, attrs=""):
    """A geometry's text as a document of its own, `attrs` on its root."""
    return re.sub(r"^<gml:(\w+)", rf'<gml:\1 xmlns:gml="{GML32}"{attrs}', text, count=1)


def empty_cases():
    """Each case: the texts with the geometry empty and full, and the path to
    the coordinates it empties."""
    for kind, pair in EMPTY_AND_FULL.items():
        yield f"an empty {kind}", [alone(g.format(srs=YX)) for g in pair], ("coordinates",)
        if "its" in kind:
            yield f"an empty {kind} in another system", [alone(g.format(srs=YX), XY) for g in pair], ("coordinates",)
    for name, (root, prop, ns, kinds) in EMPTY_HOLDERS.items():
        inside = ("geometries", 0, "coordinates") if root == "MultiGeometry" else ("coordinates", 0)
        for kind in kinds:
            sibling = EMPTY_AND_FULL[kind][1].format(srs="")
            for place, others, attrs in (
                ("alone", [], ""),
                ("beside a full one", [sibling], ""),
                ("beside a full one, in another system", [sibling], XY),
            ):
                texts = [
                    gml("".join(member(m, prop) for m in [g.format(srs=YX), *others]), root, attrs, ns)
                    for g in EMPTY_AND_FULL[kind]
                ]
                yield f"a {name}'s empty {kind}, {place}", texts, inside


EMPTY_CASES = {key: (texts, inside) for key, texts, inside in empty_cases()}


def outcome(form):
    try:
        return ["value", Geometry.fromGml(form)]
    except ValueError as e:
        return ["ValueError", str(e)]


def empty_readings(keys=None):
    """Each case's readings, of its texts and their elements."""
    return {
        key: [[outcome(form) for form in (text, etree.fromstring(text))] for text in EMPTY_CASES[key][0]]
        for key in (EMPTY_CASES if keys is None else keys)
    }


@pytest.fixture(scope="module")
def empty_off():
    return without_bridge("tests.geometry.test_writers_gml_others", "empty_readings")


@pytest.mark.parametrize("key", EMPTY_CASES)
def test_an_empty_geometry_reads_as_a_full_one_its_srs_name_counting_alike(request, key, empty_off):
    inside = EMPTY_CASES[key][1]
    here = empty_readings([key])[key]
    request.getfixturevalue("package_reads")
    # Here, through the package's own reading, and without the lxml bridge.
    for empty, full in (here, empty_readings([key])[key], empty_off[key]):
        for got, want in zip(empty, full):
            if want[0] == "value":
                held = want[1]
                for step in inside[:-1]:
                    held = held[step]
                held[inside[-1]] = []
            assert json.dumps(got) == json.dumps(want)


def test_an_empty_geometrys_srs_name_names_the_crs_and_puts_its_siblings_in_its_axes():
    texts = {key: texts[0] for key, (texts, _) in EMPTY_CASES.items()}
    assert Geometry.fromGml(texts["an empty Point (its pos's srsName)"]) == {
        "type": "Point",
        "coordinates": [],
        "crs": CRS,
    }
    assert Geometry.fromGml(texts["a MultiSurface's empty Polygon, beside a full one"]) == {
        "type": "MultiPolygon",
        "coordinates": [[], [[[110.0, 30.0], [110.0, 31.0], [111.0, 31.0], [110.0, 30.0]]]],
        "crs": CRS,
    }
    with pytest.raises(ValueError, match="^Conflicting SRS definitions: "):
        Geometry.fromGml(texts["a MultiSurface's empty Polygon, beside a full one, in another system"])


def test_the_stand_ins_of_empty_geometries_leave_the_callers_element_as_it_was():
    for texts, _ in EMPTY_CASES.values():
        element = etree.fromstring(texts[0])
        before = etree.tostring(element)
        outcome(element)
        assert etree.tostring(element) == before


# --- GML 3.3's compact polygons ---------------------------------------------------
#
# They leave the closing edge of an open ring implied: the ring is closed
# once, by its first position, as OGR closes it, and a ring written closed
# (a lone position being its own last) stays as written.

CE = "http://www.opengis.net/gml/3.3/ce"
XYZ = ' srsDimension="3"'
COMPACT_RINGS = {
    "written closed": ("", "0 0 1 0 1 1 0 0", [[0.0, 0.0], [1.0, 0.0], [1.0, 1.0], [0.0, 0.0]]),
    "written closed, of four corners": (
        "",
        "0 0 2 0 2 1 0 1 0 0",
        [[0.0, 0.0], [2.0, 0.0], [2.0, 1.0], [0.0, 1.0], [0.0, 0.0]],
    ),
    "written open": ("", "0 0 1 0 1 1", [[0.0, 0.0], [1.0, 0.0], [1.0, 1.0], [0.0, 0.0]]),
    "back at its start before its end": (
        "",
        "0 0 1 1 0 0 2 2",
        [[0.0, 0.0], [1.0, 1.0], [0.0, 0.0], [2.0, 2.0], [0.0, 0.0]],
    ),
    "a lone position": ("", "5 6", [[5.0, 6.0]]),
    "closed in 3-D": (
        XYZ,
        "0 0 1 1 0 1 1 1 1 0 0 1",
        [[0.0, 0.0, 1.0], [1.0, 0.0, 1.0], [1.0, 1.0, 1.0], [0.0, 0.0, 1.0]],
    ),
    "at another height at its end": (
        XYZ,
        "0 0 1 1 0 1 1 1 1 0 0 2",
        [[0.0, 0.0, 1.0], [1.0, 0.0, 1.0], [1.0, 1.0, 1.0], [0.0, 0.0, 2.0], [0.0, 0.0, 1.0]],
    ),
}


def compact(kind, pos_list_attrs, values, attrs=""):
    return (
        f'<gmlce:{kind} xmlns:gmlce="{CE}" xmlns:gml="{GML32}"{attrs}>'
        f"<gml:posList{pos_list_attrs}>{values}</gml:posList></gmlce:{kind}>"
    )


@pytest.mark.parametrize("kind", ["SimplePolygon", "SimpleRectangle", "SimpleTriangle"])
@pytest.mark.parametrize("attrs, values, ring", COMPACT_RINGS.values(), ids=COMPACT_RINGS.keys())
def test_a_compact_polygons_ring_is_closed_once_as_ogr_closes_it(kind, attrs, values, ring):
    text = compact(kind, attrs, values)
    assert Geometry.fromGml(text) == {"type": "Polygon", "coordinates": [ring]}
    # OGR's triangle is a polygon of one ring too; the ring belongs to it.
    polygon = ogr.CreateGeometryFromGML(text)
    assert [list(p) for p in polygon.GetGeometryRef(0).GetPoints()] == ring
    assert Geometry.fromGml(etree.fromstring(text))["coordinates"] == [ring]
    member = gml(f"<gml:geometryMember>{text}</gml:geometryMember>", "MultiGeometry")
    assert Geometry.fromGml(member)["geometries"] == [{"type": "Polygon", "coordinates": [ring]}]


def test_a_closed_compact_polygon_under_a_latitude_first_srs_name_stays_closed():
    text = compact("SimplePolygon", "", "30 110 31 110 31 111 30 110", YX)
    assert Geometry.fromGml(text) == {
        "type": "Polygon",
        "coordinates": [[[110.0, 30.0], [110.0, 31.0], [111.0, 31.0], [110.0, 30.0]]],
        "crs": CRS,
    }


# A compact polygon is a geometry element: an srsDimension on it governs its
# positions as one on a gml:Polygon does, and the nearest one stands.
COMPACT_DIMENSIONS = {
    "on the compact polygon": ("", XYZ, "0 0 1 1 0 1 1 1 1", 3),
    "on a MultiGeometry around it": (XYZ, "", "0 0 1 1 0 1 1 1 1", 3),
    "on the compact polygon, in a 2-D MultiGeometry": (' srsDimension="2"', XYZ, "0 0 1 1 0 1 1 1 1", 3),
    "on the compact polygon, in a 3-D MultiGeometry": (XYZ, ' srsDimension="2"', "0 0 1 1 0 1", 2),
}


@pytest.mark.parametrize("kind", ["SimplePolygon", "SimpleRectangle", "SimpleTriangle"])
@pytest.mark.parametrize("around, attrs, values, dim", COMPACT_DIMENSIONS.values(), ids=COMPACT_DIMENSIONS.keys())
def test_a_compact_polygons_srs_dimension_is_read_where_gml_puts_it(kind, around, attrs, values, dim):
    numbers = [float(v) for v in values.split()]
    positions = [numbers[i : i + dim] for i in range(0, len(numbers), dim)]
    polygon = {"type": "Polygon", "coordinates": [[*positions, positions[0]]]}
    text = compact(kind, "", values, attrs)
    if around:
        text = gml(f"<gml:geometryMember>{text}</gml:geometryMember>", "MultiGeometry", around)
    got = Geometry.fromGml(text)
    assert got == (polygon if not around else {"type": "GeometryCollection", "geometries": [polygon]})
    read = ogr.CreateGeometryFromGML(text)
    ring = (read.GetGeometryRef(0) if around else read).GetGeometryRef(0)  # each belongs to `read`
    assert [list(p) for p in ring.GetPoints()] == polygon["coordinates"][0]
    root = etree.fromstring(text)
    assert Geometry.fromGml(root) == got
    # Taken out of its document, it reads under the srsDimension around it.
    assert Geometry.fromGml(next(root.iter(f"{{{CE}}}{kind}"))) == polygon
