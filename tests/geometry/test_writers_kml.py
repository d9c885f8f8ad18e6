"""Geometry.toKml and Geometry.fromKml."""

import re

import pytest
from lxml import etree

from models.orbisk import Geometry

from .writers_helpers import BRIDGE_OFF, readme_kml_recipe, recorder, run_python, xml, without_bridge

pytestmark = pytest.mark.filterwarnings("error")

SQUARE = [[0, 0], [4, 0], [4, 4], [0, 0]]
HOLE = [[1, 1], [2, 1], [2, 2], [1, 1]]


def C(text):
    return f"<coordinates>{text}</coordinates>"


def ring(kind, text):
    return f"<{kind}><LinearRing>{C(text)}</LinearRing></{kind}>"


WRITTEN = [
    ({"type": "Point", "coordinates": [1.5, 2.25]}, f"<Point>{C('1.5,2.25')}</Point>"),
    ({"type": "Point", "coordinates": [1, 2]}, f"<Point>{C('1,2')}</Point>"),
    ({"type": "Point", "coordinates": [1, 2, 3, 4]}, f"<Point>{C('1,2,3,4')}</Point>"),
    ({"type": "Point", "coordinates": (1, 2)}, f"<Point>{C('1,2')}</Point>"),
    ({"type": "Point", "coordinates": [1e-05, 116.0]}, f"<Point>{C('1e-05,116.0')}</Point>"),
    ({"type": "Point"}, "<Point><coordinates></coordinates></Point>"),
    ({"type": "Point", "coordinates": [[1, 2]]}, f"<Point>{C('[1, 2]')}</Point>"),
    ({"type": "LineString", "coordinates": [[0, 0], [1, 1]]}, f"<LineString>{C('0,0 1,1')}</LineString>"),
    ({"type": "LineString", "coordinates": [(0, 0), (1, 1), (1, 1)]}, f"<LineString>{C('0,0 1,1 1,1')}</LineString>"),
    ({"type": "LineString", "coordinates": []}, "<LineString><coordinates></coordinates></LineString>"),
    ({"type": "Polygon", "coordinates": [SQUARE]}, f"<Polygon>{ring('outerBoundaryIs', '0,0 4,0 4,4 0,0')}</Polygon>"),
    (
        {"type": "Polygon", "coordinates": [[[0, 0], [1, 0], [1, 1]]]},
        f"<Polygon>{ring('outerBoundaryIs', '0,0 1,0 1,1')}</Polygon>",
    ),
    (
        {"type": "Polygon", "coordinates": [SQUARE, HOLE, HOLE]},
        f"<Polygon>{ring('outerBoundaryIs', '0,0 4,0 4,4 0,0')}{ring('innerBoundaryIs', '1,1 2,1 2,2 1,1')}"
        f"{ring('innerBoundaryIs', '1,1 2,1 2,2 1,1')}</Polygon>",
    ),
    (
        {"type": "MultiPoint", "coordinates": [[1, 2], [3, 4]]},
        f"<MultiGeometry><Point>{C('1,2')}</Point><Point>{C('3,4')}</Point></MultiGeometry>",
    ),
    ({"type": "MultiPoint", "coordinates": []}, "<MultiGeometry/>"),
    ({"type": "MultiPoint"}, "<MultiGeometry/>"),
    (
        {"type": "MultiLineString", "coordinates": ([[0, 0], [1, 1]],)},
        f"<MultiGeometry><LineString>{C('0,0 1,1')}</LineString></MultiGeometry>",
    ),
    (
        {"type": "MultiPolygon", "coordinates": [[SQUARE], [SQUARE, HOLE]]},
        f"<MultiGeometry><Polygon>{ring('outerBoundaryIs', '0,0 4,0 4,4 0,0')}</Polygon>"
        f"<Polygon>{ring('outerBoundaryIs', '0,0 4,0 4,4 0,0')}{ring('innerBoundaryIs', '1,1 2,1 2,2 1,1')}"
        "</Polygon></MultiGeometry>",
    ),
    ({"type": "GeometryCollection"}, "<MultiGeometry/>"),
    (
        {
            "type": "GeometryCollection",
            "geometries": [
                {"type": "Point", "coordinates": [1, 2]},
                {"type": "GeometryCollection", "geometries": [{"type": "LineString", "coordinates": [[0, 0], [1, 1]]}]},
            ],
        },
        f"<MultiGeometry><Point>{C('1,2')}</Point>"
        f"<MultiGeometry><LineString>{C('0,0 1,1')}</LineString></MultiGeometry></MultiGeometry>",
    ),
]


@pytest.mark.parametrize("geometry, text", WRITTEN)
def test_written(geometry, text):
    before = repr(geometry)
    element = Geometry.toKml(geometry)
    assert xml(element) == text
    assert element.nsmap == {} and not element.attrib and element.getparent() is None
    assert repr(geometry) == before


REFUSED = [
    ({"coordinates": [1, 2]}, Exception, "[] is not a valid type in [geometry] parameter."),
    ({"type": "point", "coordinates": [1, 2]}, Exception, "[point] is not a valid type in [geometry] parameter."),
    ({"type": None}, Exception, "[None] is not a valid type in [geometry] parameter."),
    ({"type": 5}, Exception, "[5] is not a valid type in [geometry] parameter."),
    (
        {"type": "GeometryCollection", "geometries": [{"type": "point"}]},
        Exception,
        "[point] is not a valid type in [geometry] parameter.",
    ),
    ({"type": ["Point"]}, TypeError, "unhashable type: 'list'"),
    ({"type": "LineString", "coordinates": ((0, 0), (1, 1))}, TypeError, "Expected list, got tuple"),
    ({"type": "LineString", "coordinates": None}, TypeError, "Expected list, got NoneType"),
    ({"type": "LineString", "coordinates": [0, 1]}, TypeError, "'int' object is not iterable"),
    ({"type": "Polygon", "coordinates": [(0, 0)]}, TypeError, "Expected list, got tuple"),
    ({"type": "Polygon", "coordinates": [SQUARE, None]}, TypeError, "Expected list, got NoneType"),
    # A polygon without rings, as shapely and OGR hand on POLYGON EMPTY: in toGml's words.
    ({"type": "Polygon", "coordinates": []}, ValueError, "Unable to encode geometry of type Polygon: it has no rings"),
    ({"type": "Polygon", "coordinates": ()}, ValueError, "Unable to encode geometry of type Polygon: it has no rings"),
    ({"type": "Polygon"}, ValueError, "Unable to encode geometry of type Polygon: it has no rings"),
    (
        {"type": "MultiPolygon", "coordinates": [[SQUARE], []]},
        ValueError,
        "Unable to encode geometry of type MultiPolygon: polygon 1 has no rings",
    ),
    (
        {
            "type": "GeometryCollection",
            "geometries": [
                {"type": "Point", "coordinates": [1, 2]},
                {"type": "GeometryCollection", "geometries": [{"type": "Polygon", "coordinates": []}]},
            ],
        },
        ValueError,
        "Unable to encode geometry of type Polygon at member 0 of member 1: it has no rings",
    ),
    ({"type": "Point", "coordinates": None}, TypeError, "'NoneType' object is not iterable"),
    ({"type": "Point", "coordinates": 5}, TypeError, "'int' object is not iterable"),
    ({"type": "MultiPoint", "coordinates": None}, TypeError, "'NoneType' object is not iterable"),
    ({"type": "MultiLineString", "coordinates": [None]}, TypeError, "Expected list, got NoneType"),
    ({"type": "GeometryCollection", "geometries": [[1, 2]]}, TypeError, "Expected dict, got list"),
    ({"type": "GeometryCollection", "geometries": [None]}, TypeError, "Expected dict, got NoneType"),
]


@pytest.mark.parametrize("geometry, error, message", REFUSED)
def test_refused(geometry, error, message):
    with pytest.raises(error) as info:
        Geometry.toKml(geometry)
    assert str(info.value) == message
    if error is Exception:
        assert type(info.value) is Exception


def test_non_dict_goes_through_loads_which_must_give_a_dict():
    cls = recorder({"type": "Point", "coordinates": [7.0, 8.0]})
    assert xml(cls.toKml("x")) == f"<Point>{C('7.0,8.0')}</Point>"
    assert cls.calls == [("x", -1)]
    with pytest.raises(TypeError, match="Expected dict, got list"):
        recorder([1, 2]).toKml("x")
    with pytest.raises(TypeError):
        recorder(None).toKml("x")


def test_collection_member_lists_are_not_read():
    cls = recorder({"type": "Point", "coordinates": [7.0, 8.0]})
    with pytest.raises(TypeError, match="Expected dict, got str"):
        cls.toKml({"type": "GeometryCollection", "geometries": ["POINT (1 2)"]})
    assert cls.calls == []


def test_deep_collection_raises_recursion_error():
    g = {"type": "Point", "coordinates": [0, 0]}
    for _ in range(50000):
        g = {"type": "GeometryCollection", "geometries": [g]}
    with pytest.raises(RecursionError):
        Geometry.toKml(g)


def test_list_is_written_with_the_readers_floats():
    assert xml(Geometry.toKml([1, 2])) == f"<Point>{C('1.0,2.0')}</Point>"


# --- fromKml -------------------------------------------------------------------

GX = "http://www.google.com/kml/ext/2.2"

READ = [
    (f"<Point>{C('1.5,2.5')}</Point>", {"type": "Point", "coordinates": [1.5, 2.5]}),
    (f"<Point>{C('1,2,3')}</Point>", {"type": "Point", "coordinates": [1.0, 2.0, 3.0]}),
    (f"<Point>{C('1,2 3,4')}</Point>", {"type": "Point", "coordinates": [1.0, 2.0]}),
    (
        f"<LineString>{
            C('''
        0,0 1,1
        1,1\t2,2
    ''')
        }</LineString>",
        {"type": "LineString", "coordinates": [[0.0, 0.0], [1.0, 1.0], [1.0, 1.0], [2.0, 2.0]]},
    ),
    (f"<LineString>{C('5,6')}</LineString>", {"type": "LineString", "coordinates": [[5.0, 6.0]]}),
    (f"<LineString>{C('  ')}</LineString>", {"type": "LineString", "coordinates": []}),
    ("<LineString/>", {"type": "LineString", "coordinates": None}),
    (
        f"<Polygon>{ring('outerBoundaryIs', '0,0 1,0 1,1')}</Polygon>",
        {"type": "Polygon", "coordinates": [[[0.0, 0.0], [1.0, 0.0], [1.0, 1.0]]]},
    ),
    (
        f"<Polygon>{ring('outerBoundaryIs', '0,0 4,0 4,4 0,0')}{ring('innerBoundaryIs', '1,1 2,1 2,2 1,1')}"
        f"{ring('innerBoundaryIs', '3,3 3.5,3 3.5,3.5 3,3')}</Polygon>",
        {
            "type": "Polygon",
            "coordinates": [
                [[0.0, 0.0], [4.0, 0.0], [4.0, 4.0], [0.0, 0.0]],
                [[1.0, 1.0], [2.0, 1.0], [2.0, 2.0], [1.0, 1.0]],
                [[3.0, 3.0], [3.5, 3.0], [3.5, 3.5], [3.0, 3.0]],
            ],
        },
    ),
    (
        f"<Polygon>{ring('outerBoundaryIs', '0,0 4,0 4,4 0,0')}<innerBoundaryIs><LinearRing>{C('1,1 2,1 2,2 1,1')}"
        f"</LinearRing><LinearRing>{C('3,3 3.5,3 3.5,3.5 3,3')}</LinearRing></innerBoundaryIs></Polygon>",
        {
            "type": "Polygon",
            "coordinates": [
                [[0.0, 0.0], [4.0, 0.0], [4.0, 4.0], [0.0, 0.0]],
                [[1.0, 1.0], [2.0, 1.0], [2.0, 2.0], [1.0, 1.0]],
                [[3.0, 3.0], [3.5, 3.0], [3.5, 3.5], [3.0, 3.0]],
            ],
        },
    ),
    (
        f"<Polygon>{ring('outerBoundaryIs', '0,0 1,0 1,1')}<innerBoundaryIs><LinearRing/></innerBoundaryIs></Polygon>",
        {"type": "Polygon", "coordinates": [[[0.0, 0.0], [1.0, 0.0], [1.0, 1.0]], None]},
    ),
    (
        f"<MultiGeometry><Point>{C('1,2')}</Point><Point>{C('3,4 5,6')}</Point></MultiGeometry>",
        {"type": "MultiPoint", "coordinates": [[1.0, 2.0], [3.0, 4.0]]},
    ),
    (f"<MultiGeometry><Point>{C('1,2')}</Point></MultiGeometry>", {"type": "MultiPoint", "coordinates": [[1.0, 2.0]]}),
    (
        f"<MultiGeometry><LineString>{C('0,0 1,1')}</LineString></MultiGeometry>",
        {"type": "MultiLineString", "coordinates": [[[0.0, 0.0], [1.0, 1.0]]]},
    ),
    (
        f"<MultiGeometry><Polygon>{ring('outerBoundaryIs', '0,0 1,0 1,1 0,0')}</Polygon></MultiGeometry>",
        {"type": "MultiPolygon", "coordinates": [[[[0.0, 0.0], [1.0, 0.0], [1.0, 1.0], [0.0, 0.0]]]]},
    ),
    (
        f"<MultiGeometry><Polygon>{ring('outerBoundaryIs', '0,0 1,0 1,1 0,0')}</Polygon><Point>{C('1,2')}</Point>"
        f"<LineString>{C('0,0 1,1')}</LineString><Point>{C('3,4')}</Point></MultiGeometry>",
        {
            "type": "GeometryCollection",
            "geometries": [
                {"type": "Point", "coordinates": [1.0, 2.0]},
                {"type": "Point", "coordinates": [3.0, 4.0]},
                {"type": "LineString", "coordinates": [[0.0, 0.0], [1.0, 1.0]]},
                {"type": "Polygon", "coordinates": [[[0.0, 0.0], [1.0, 0.0], [1.0, 1.0], [0.0, 0.0]]]},
            ],
        },
    ),
    ("<MultiGeometry/>", None),
    (
        "<Track><when>2020</when><coord>1 2 3</coord><coord>4 5 6</coord></Track>",
        {"type": "LineString", "coordinates": [[1.0, 2.0, 3.0], [4.0, 5.0, 6.0]]},
    ),
    (
        f'<gx:Track xmlns:gx="{GX}"><gx:coord>1 2 3</gx:coord><gx:coord>4\t5\n6</gx:coord></gx:Track>',
        {"type": "LineString", "coordinates": [[1.0, 2.0, 3.0], [4.0, 5.0, 6.0]]},
    ),
    (
        f'<gx:Track xmlns:gx="{GX}"><coord>1 2 3</coord></gx:Track>',
        {"type": "LineString", "coordinates": [[1.0, 2.0, 3.0]]},
    ),
    ("<Track/>", {"type": "LineString", "coordinates": []}),
    ('<Point xmlns="http://www.opengis.net/kml/2.2"><coordinates>1,2</coordinates></Point>', None),
    (f"<Placemark><Point>{C('1,2')}</Point></Placemark>", None),
    (f"<LinearRing>{C('1,2')}</LinearRing>", None),
    ("<Model><Location><longitude>1</longitude><latitude>2</latitude></Location></Model>", None),
]


@pytest.mark.parametrize("text, expected", READ)
def test_read(text, expected):
    got = Geometry.fromKml(text)
    assert got == expected
    if got is not None:
        assert list(got) == ["type", "geometries" if "geometries" in got else "coordinates"]
    assert Geometry.fromKml(etree.fromstring(text)) == expected


# A MultiGeometry inside a MultiGeometry (how the writer writes the multi-part
# members of a collection) is read into the same groups as direct members.
NESTED = [
    (
        f"<MultiGeometry><MultiGeometry><Point>{C('1,2')}</Point></MultiGeometry><Point>{C('3,4')}</Point>"
        "</MultiGeometry>",
        {"type": "MultiPoint", "coordinates": [[1.0, 2.0], [3.0, 4.0]]},
    ),
    (
        f"<MultiGeometry><MultiGeometry/><Point>{C('3,4')}</Point></MultiGeometry>",
        {"type": "MultiPoint", "coordinates": [[3.0, 4.0]]},
    ),
    (
        f"<MultiGeometry><LineString>{C('0,0 1,1')}</LineString><MultiGeometry><MultiGeometry>"
        f"<Point>{C('5,5')}</Point></MultiGeometry><LineString>{C('2,2 3,3')}</LineString></MultiGeometry>"
        f"<Point>{C('6,6')}</Point></MultiGeometry>",
        {
            "type": "GeometryCollection",
            "geometries": [
                {"type": "Point", "coordinates": [5.0, 5.0]},
                {"type": "Point", "coordinates": [6.0, 6.0]},
                {"type": "LineString", "coordinates": [[0.0, 0.0], [1.0, 1.0]]},
                {"type": "LineString", "coordinates": [[2.0, 2.0], [3.0, 3.0]]},
            ],
        },
    ),
]


@pytest.mark.parametrize("text, expected", NESTED)
def test_nested_multigeometry_members_are_read(text, expected):
    assert Geometry.fromKml(text) == expected


# What a read would leave out is refused by name: members the reader does not
# read, a second outer ring (other readers take the last, this one the first),
# anything but a ring in a boundary, a second coordinates.
RING = f"<LinearRing>{C('0,0 1,0 1,1 0,0')}</LinearRing>"
POINT = f"<Point>{C('3,4')}</Point>"
KML_NS = "http://www.opengis.net/kml/2.2"

LOST = [
    (f"<MultiGeometry>{RING}{POINT}</MultiGeometry>", "Unsupported LinearRing in MultiGeometry"),
    (f"<MultiGeometry>{RING}</MultiGeometry>", "Unsupported LinearRing in MultiGeometry"),
    ("<MultiGeometry><MultiGeometry/><LinearRing/><Track/></MultiGeometry>", "Unsupported LinearRing in MultiGeometry"),
    (
        f"<MultiGeometry>{POINT}<Track><coord>1 2 3</coord></Track></MultiGeometry>",
        "Unsupported Track in MultiGeometry",
    ),
    (
        f'<MultiGeometry xmlns:gx="{GX}"><gx:Track><gx:coord>1 2 3</gx:coord></gx:Track>{POINT}</MultiGeometry>',
        f"Unsupported {{{GX}}}Track in MultiGeometry",
    ),
    (
        f'<MultiGeometry xmlns:gx="{GX}">{POINT}<gx:MultiTrack><gx:Track><gx:coord>1 2 3</gx:coord></gx:Track>'
        "</gx:MultiTrack></MultiGeometry>",
        f"Unsupported {{{GX}}}MultiTrack in MultiGeometry",
    ),
    (
        f"<MultiGeometry>{POINT}<Model><Location><longitude>1</longitude><latitude>2</latitude></Location></Model>"
        "</MultiGeometry>",
        "Unsupported Model in MultiGeometry",
    ),
    (
        f'<MultiGeometry>{POINT}<k:Point xmlns:k="{KML_NS}"><k:coordinates>1,2</k:coordinates></k:Point></MultiGeometry>',
        f"Unsupported {{{KML_NS}}}Point in MultiGeometry",
    ),
    (f"<MultiGeometry>{POINT}<point>{C('1,2')}</point></MultiGeometry>", "Unsupported point in MultiGeometry"),
    (
        f"<MultiGeometry><MultiGeometry>{RING}</MultiGeometry>{POINT}</MultiGeometry>",
        "Unsupported LinearRing in MultiGeometry",
    ),
    (
        f"<Polygon>{ring('outerBoundaryIs', '0,0 1,0 1,1 0,0')}{ring('outerBoundaryIs', '5,5 6,5 6,6 5,5')}</Polygon>",
        "More than one outerBoundaryIs in Polygon",
    ),
    (
        f"<MultiGeometry><Polygon>{ring('outerBoundaryIs', '0,0 1,0 1,1 0,0')}<outerBoundaryIs/></Polygon>"
        "</MultiGeometry>",
        "More than one outerBoundaryIs in Polygon",
    ),
    (
        f"<Polygon><outerBoundaryIs>{RING}{RING}</outerBoundaryIs></Polygon>",
        "More than one LinearRing in outerBoundaryIs",
    ),
    (
        f"<Polygon><outerBoundaryIs>{RING}{C('5,5 6,5 6,6 5,5')}</outerBoundaryIs></Polygon>",
        "Unsupported coordinates in outerBoundaryIs",
    ),
    (
        f"<Polygon><outerBoundaryIs>{RING}</outerBoundaryIs><innerBoundaryIs>{C('0,0 1,0 1,1 0,0')}"
        "</innerBoundaryIs></Polygon>",
        "Unsupported coordinates in innerBoundaryIs",
    ),
    # Without its ring, what an outer boundary holds is refused as in an inner one.
    (
        f"<Polygon><outerBoundaryIs>{C('0,0 1,0 1,1 0,0')}</outerBoundaryIs></Polygon>",
        "Unsupported coordinates in outerBoundaryIs",
    ),
    (
        f'<Polygon><outerBoundaryIs><k:LinearRing xmlns:k="{KML_NS}"><k:coordinates>0,0 1,0 1,1 0,0</k:coordinates>'
        "</k:LinearRing></outerBoundaryIs></Polygon>",
        f"Unsupported {{{KML_NS}}}LinearRing in outerBoundaryIs",
    ),
    (
        f'<Polygon><outerBoundaryIs>{RING}</outerBoundaryIs><innerBoundaryIs><k:LinearRing xmlns:k="{KML_NS}">'
        "<k:coordinates>0,0 1,0 1,1 0,0</k:coordinates></k:LinearRing></innerBoundaryIs></Polygon>",
        f"Unsupported {{{KML_NS}}}LinearRing in innerBoundaryIs",
    ),
    (
        f"<MultiGeometry>{POINT}<Polygon><outerBoundaryIs/><outerBoundaryIs><Ring>{C('0,0 1,0 1,1 0,0')}</Ring>"
        "</outerBoundaryIs></Polygon></MultiGeometry>",
        "Unsupported Ring in outerBoundaryIs",
    ),
    (
        f"<Polygon><outerBoundaryIs>{RING}</outerBoundaryIs><innerBoundaryIs>{RING}<Ring/></innerBoundaryIs></Polygon>",
        "Unsupported Ring in innerBoundaryIs",
    ),
    (f"<Polygon><outerBoundaryIs>{RING}</outerBoundaryIs>{RING}</Polygon>", "Unsupported LinearRing in Polygon"),
    (f"<Polygon><outerBoundaryIs>{RING}</outerBoundaryIs>{C('5,5')}</Polygon>", "Unsupported coordinates in Polygon"),
    (f"<Point>{C('1,2')}{C('3,4')}</Point>", "More than one coordinates in Point"),
    (f"<LineString>{C('1,2 5,6')}{C('3,4 7,8')}</LineString>", "More than one coordinates in LineString"),
    (
        f"<Polygon><outerBoundaryIs><LinearRing>{C('0,0 1,0 1,1 0,0')}{C('5,5')}</LinearRing></outerBoundaryIs>"
        "</Polygon>",
        "More than one coordinates in LinearRing",
    ),
    (f"<Point>{C('1,2')}{POINT}</Point>", "Unsupported Point in Point"),
    (
        f"<MultiGeometry><LineString>{C('1,2 5,6')}{POINT}</LineString></MultiGeometry>",
        "Unsupported Point in LineString",
    ),
    # A track's positions are of one kind: the extension's are read, a plain
    # coord beside them would be lost, before or after them.
    (
        f'<gx:Track xmlns:gx="{GX}"><coord>1 2 3</coord><gx:coord>4 5 6</gx:coord></gx:Track>',
        "Unsupported coord beside gx:coord in gx:Track",
    ),
    (
        f'<gx:Track xmlns:gx="{GX}"><gx:coord>1 2 3</gx:coord><gx:coord>4 5 6</gx:coord><when>2020</when>'
        "<coord>9 9 9</coord></gx:Track>",
        "Unsupported coord beside gx:coord in gx:Track",
    ),
    (
        f'<Track xmlns:gx="{GX}"><coord>1 2 3</coord><when>2020</when><gx:coord>4 5 6</gx:coord></Track>',
        "Unsupported coord beside gx:coord in Track",
    ),
    (
        f'<Track xmlns:gx="{GX}"><gx:coord>4 5 6</gx:coord><coord>1 2 3</coord><coord>7 8 9</coord></Track>',
        "Unsupported coord beside gx:coord in Track",
    ),
]


# An element of a KML namespace where the reader reads (or refuses) the bare
# one, as a document whose namespace was taken off in part holds it, is refused
# by name, with the bare one beside it or alone: the hole, the coordinates or
# the track's position would be lost.  KML 2.2's namespace and those of the
# versions before it (2.0, 2.1, Google's 2.2) alike.
KML_NAMESPACES = [KML_NS, *(f"http://earth.google.com/kml/{v}" for v in ("2.2", "2.1", "2.0"))]


def twins_refused(ns):
    K = f'xmlns:k="{ns}" xmlns:gx="{GX}"'
    K_RING = "<LinearRing><k:coordinates>0,0 1,0 1,1 0,0</k:coordinates></LinearRing>"
    return [
        (t, f"Unsupported {{{ns}}}{m}")
        for t, m in [
            (
                f"<Polygon {K}><outerBoundaryIs>{RING}</outerBoundaryIs><k:innerBoundaryIs>{RING}</k:innerBoundaryIs>"
                "</Polygon>",
                "innerBoundaryIs in Polygon",
            ),
            (f"<Polygon {K}><k:outerBoundaryIs>{RING}</k:outerBoundaryIs></Polygon>", "outerBoundaryIs in Polygon"),
            (f"<Polygon {K}><outerBoundaryIs>{K_RING}</outerBoundaryIs></Polygon>", "coordinates in LinearRing"),
            (
                f"<Polygon {K}><outerBoundaryIs>{RING}</outerBoundaryIs><k:coordinates>5,5</k:coordinates></Polygon>",
                "coordinates in Polygon",
            ),
            (f"<Point {K}>{C('1,2')}<k:coordinates>3,4</k:coordinates></Point>", "coordinates in Point"),
            (f"<Point {K}><k:coordinates>3,4</k:coordinates></Point>", "coordinates in Point"),
            (
                f"<MultiGeometry {K}><Point>{C(' ')}<k:coordinates>3,4</k:coordinates></Point></MultiGeometry>",
                "coordinates in Point",
            ),
            (f"<LineString {K}><k:coordinates>1,2 3,4</k:coordinates></LineString>", "coordinates in LineString"),
            (
                f"<LineString {K}><k:coordinates>1,2 3,4</k:coordinates>{C('5,6 7,8')}</LineString>",
                "coordinates in LineString",
            ),
            (f"<LineString {K}>{C('1,2 3,4')}<k:Point>{C('5,6')}</k:Point></LineString>", "Point in LineString"),
            (f"<gx:Track {K}><gx:coord>4 5 6</gx:coord><k:coord>1 2 3</k:coord></gx:Track>", "coord in gx:Track"),
            (f"<gx:Track {K}><k:coord>1 2 3</k:coord></gx:Track>", "coord in gx:Track"),
            (f"<Track {K}><coord>1 2 3</coord><k:coord>4 5 6</k:coord></Track>", "coord in Track"),
        ]
    ]


LOST += [row for ns in KML_NAMESPACES for row in twins_refused(ns)]


@pytest.mark.parametrize("text, message", LOST, ids=[m for _, m in LOST])
def test_what_a_read_would_lose_is_refused(text, message):
    for given in (text, etree.fromstring(text)):
        with pytest.raises(ValueError, match=f"^{re.escape(message)}$"):
            Geometry.fromKml(given)


DEEP = [
    ("MultiGeometry", POINT, {"type": "MultiPoint", "coordinates": [[3.0, 4.0]]}),
    ("MultiGeometry", RING, "Unsupported LinearRing in MultiGeometry"),
    ("MultiGeometry", "&p;", "Unsupported entity reference &p; in MultiGeometry"),
    # Deep in an element the reader passes over, an entity reference still counts.
    ("x", "<x/>", {"type": "Point", "coordinates": [1.0, 2.0]}),
    ("x", "&p;", "Unsupported entity reference &p; in x"),
]


@pytest.mark.parametrize("nest, inner, expected", DEEP)
def test_deep_nesting_is_screened_as_shallow(nest, inner, expected):
    # Deeper than the parser nests: the element is built, not parsed.
    top = etree.Element("MultiGeometry") if nest == "MultiGeometry" else etree.fromstring(f"<Point>{C('1,2')}</Point>")
    bottom = top
    for _ in range(300):
        bottom = etree.SubElement(bottom, nest)
    bottom.append(etree.Entity(inner[1:-1]) if inner.startswith("&") else etree.fromstring(inner))
    if isinstance(expected, str):
        with pytest.raises(ValueError, match=f"^{re.escape(expected)}$"):
            Geometry.fromKml(top)
    else:
        assert Geometry.fromKml(top) == expected


# An entity reference the parser leaves unexpanded stands for what the reader
# cannot see (a member, a ring, the coordinates): anywhere in the element it
# is refused by name, before the element is read.
ENTITY = (
    '<!DOCTYPE g [<!ENTITY p "<Point><coordinates>1,2</coordinates></Point>">'
    '<!ENTITY c "<coordinates>0,0 1,0 1,1 0,0</coordinates>"><!ENTITY r "<LinearRing>&c;</LinearRing>">'
    '<!ENTITY b "<innerBoundaryIs>&r;</innerBoundaryIs>"><!ENTITY v "7 8 9">]>'
)
OUTER = f"<outerBoundaryIs>{RING}</outerBoundaryIs>"

ENTITIES = [
    (f"<MultiGeometry>{POINT}&p;</MultiGeometry>", "&p; in MultiGeometry"),
    ("<MultiGeometry>&p;</MultiGeometry>", "&p; in MultiGeometry"),
    (f"<MultiGeometry><MultiGeometry>&p;</MultiGeometry>{POINT}</MultiGeometry>", "&p; in MultiGeometry"),
    (f"<MultiGeometry>{RING}&p;</MultiGeometry>", "&p; in MultiGeometry"),
    (f"<Polygon>{OUTER}&b;</Polygon>", "&b; in Polygon"),
    (f"<Polygon>{OUTER}<innerBoundaryIs>&r;</innerBoundaryIs></Polygon>", "&r; in innerBoundaryIs"),
    ("<Polygon><outerBoundaryIs>&r;</outerBoundaryIs></Polygon>", "&r; in outerBoundaryIs"),
    ("<Polygon><outerBoundaryIs><LinearRing>&c;</LinearRing></outerBoundaryIs></Polygon>", "&c; in LinearRing"),
    ("<Point>&c;</Point>", "&c; in Point"),
    ("<LineString>&c;</LineString>", "&c; in LineString"),
    (f"<MultiGeometry>{POINT}<LineString>&c;</LineString></MultiGeometry>", "&c; in LineString"),
    ("<LineString><coordinates>&v;</coordinates></LineString>", "&v; in coordinates"),
    ("<Track><coord>1 2 3</coord>&v;</Track>", "&v; in Track"),
    (f'<gx:Track xmlns:gx="{GX}"><gx:coord>1 2 3</gx:coord>&v;</gx:Track>', "&v; in gx:Track"),
    (f'<gx:Track xmlns:gx="{GX}"><gx:coord>&v;</gx:coord></gx:Track>', "&v; in gx:coord"),
    ("<Track><when>&v;</when><coord>1 2 3</coord></Track>", "&v; in when"),
    (f"<Point>{C('1,2')}<extrude>&v;</extrude></Point>", "&v; in extrude"),
]


@pytest.mark.parametrize("text, message", ENTITIES, ids=[m for _, m in ENTITIES])
def test_an_entity_reference_anywhere_is_refused_by_name(text, message):
    text = ENTITY + text
    for given in (text, etree.fromstring(text, etree.XMLParser(resolve_entities=False))):
        with pytest.raises(ValueError, match=f"^{re.escape('Unsupported entity reference ' + message)}$"):
            Geometry.fromKml(given)


def positions_in(text):
    """Every position the text writes in a coordinates or a track's coord."""
    root = etree.fromstring(text)
    out = [[float(v) for v in p.split(",")] for c in root.iter("coordinates") for p in c.text.split()]
    return out + [[float(v) for v in c.text.split()] for c in root.iter("coord", f"{{{GX}}}coord")]


def vertices(g):
    """Every vertex of a result, its members' in turn."""
    if "geometries" in g:
        return [v for m in g["geometries"] for v in vertices(m)]

    def flat(c):
        return [c] if not isinstance(c[0], list) else [v for part in c for v in flat(part)]

    return flat(g["coordinates"])


# Settings, extension elements, comments and processing instructions beside
# the positions hold none: they stand, and the result carries every
# position the text writes.
STANDING = [
    (
        f'<MultiGeometry xmlns:gx="{GX}"><extrude>1</extrude><!-- c --><tessellate>0</tessellate>'
        f"<altitudeMode>absolute</altitudeMode><gx:altitudeMode>clampToSeaFloor</gx:altitudeMode><?pi x?>"
        f"{POINT}<Point>{C('5,6')}</Point></MultiGeometry>",
        "MultiPoint",
    ),
    (
        f"<MultiGeometry><extrude>0</extrude><tessellate>0</tessellate><MultiGeometry>{POINT}"
        f"<LineString>{C('1,2 2,0')}</LineString></MultiGeometry></MultiGeometry>",
        "GeometryCollection",
    ),
    (
        f'<Point xmlns:foo="http://foo.net" xmlns:gx="{GX}"><extrude>1</extrude><altitudeMode>absolute</altitudeMode>'
        f"<gx:altitudeMode>relativeToSeaFloor</gx:altitudeMode>{C('1,2,3')}<foo:coordinates>3,4</foo:coordinates></Point>",
        "Point",
    ),
    (
        f"<LineString><!-- c --><extrude>1</extrude><tessellate>1</tessellate><altitudeMode>absolute</altitudeMode>"
        f"{C('1,2 3,4')}</LineString>",
        "LineString",
    ),
    (
        f"<Polygon> <!-- --> <extrude>1</extrude><tessellate>1</tessellate><outerBoundaryIs> <!-- --> "
        f"<LinearRing> <!-- --> {C('1,2 3,4 5,6 1,2')}</LinearRing></outerBoundaryIs> <!-- --> <innerBoundaryIs>"
        f"<!-- -->{RING}</innerBoundaryIs><altitudeMode>absolute</altitudeMode></Polygon>",
        "Polygon",
    ),
    (
        f'<gx:Track xmlns:gx="{GX}"><altitudeMode>absolute</altitudeMode><when>2010-05-28T02:02:09Z</when>'
        "<when>2010-05-28T02:02:35Z</when><gx:coord>1 2 3</gx:coord><gx:coord>4 5 6</gx:coord>"
        "<gx:angles>45 0 0</gx:angles><gx:angles>46 0 0</gx:angles></gx:Track>",
        "LineString",
    ),
]


@pytest.mark.parametrize("text, kind", STANDING, ids=[k for _, k in STANDING])
def test_children_without_positions_stand(text, kind):
    got = Geometry.fromKml(text)
    assert got["type"] == kind
    assert sorted(vertices(got)) == sorted(positions_in(text))


ROUND_TRIP = [
    {"type": "Point", "coordinates": [1, 2, 3]},
    {"type": "LineString", "coordinates": [[0, 0], [1, 1], [1, 1]]},
    {"type": "Polygon", "coordinates": [SQUARE, HOLE]},
    {"type": "MultiPoint", "coordinates": [[1, 2], [3.5, 4]]},
    {"type": "MultiLineString", "coordinates": [[[0, 0], [1, 1]], [[2, 2], [3, 3]]]},
    {"type": "MultiPolygon", "coordinates": [[SQUARE], [SQUARE, HOLE]]},
]


def floats(v):
    return [floats(x) for x in v] if isinstance(v, list) else float(v)


@pytest.mark.parametrize("g", ROUND_TRIP)
def test_round_trip_of_every_kind(g):
    back = Geometry.fromKml(Geometry.toKml(g))
    assert back == {"type": g["type"], "coordinates": floats(g["coordinates"])}


def test_collection_round_trip_loses_no_member():
    p = {"type": "Point", "coordinates": [1, 2]}
    line = {"type": "LineString", "coordinates": [[0, 0], [1, 1]]}
    poly = {"type": "Polygon", "coordinates": [SQUARE]}
    g = {
        "type": "GeometryCollection",
        "geometries": [
            line,
            {"type": "MultiPoint", "coordinates": [[5, 5], [6, 6]]},
            p,
            {"type": "MultiPolygon", "coordinates": [[SQUARE]]},
            {
                "type": "GeometryCollection",
                "geometries": [{"type": "MultiLineString", "coordinates": [[[7, 7], [8, 8]]]}],
            },
            poly,
        ],
    }
    assert Geometry.fromKml(Geometry.toKml(g)) == {
        "type": "GeometryCollection",
        "geometries": [
            {"type": "Point", "coordinates": [5.0, 5.0]},
            {"type": "Point", "coordinates": [6.0, 6.0]},
            {"type": "Point", "coordinates": [1.0, 2.0]},
            {"type": "LineString", "coordinates": [[0.0, 0.0], [1.0, 1.0]]},
            {"type": "LineString", "coordinates": [[7.0, 7.0], [8.0, 8.0]]},
            {"type": "Polygon", "coordinates": [floats(SQUARE)]},
            {"type": "Polygon", "coordinates": [floats(SQUARE)]},
        ],
    }
    only_points = {"type": "GeometryCollection", "geometries": [p, {"type": "MultiPoint", "coordinates": [[3, 4]]}]}
    assert Geometry.fromKml(Geometry.toKml(only_points)) == {
        "type": "MultiPoint",
        "coordinates": [[1.0, 2.0], [3.0, 4.0]],
    }


FAILING = [
    (b"<Point><coordinates>1,2</coordinates></Point>", Exception, "The [geometry] parameter type not supported."),
    (None, Exception, "The [geometry] parameter type not supported."),
    (type("S", (str,), {})("<Point/>"), Exception, "The [geometry] parameter type not supported."),
    ("<Point/>", ValueError, "Invalid Point: no coordinates"),
    (f"<Point>{C(' ')}</Point>", ValueError, "Invalid Point: no position in coordinates"),
    ("<Point><coordinates/></Point>", ValueError, "Invalid Point: no position in coordinates"),
    ("<Polygon/>", ValueError, "Invalid Polygon: no LinearRing in outerBoundaryIs"),
    (
        f"<MultiGeometry><Point/><Point>{C('1,2')}</Point></MultiGeometry>",
        ValueError,
        "Invalid Point: no coordinates",
    ),
    (f"<LineString>{C('1,,2')}</LineString>", ValueError, "could not convert string to float: ''"),
    (f"<LineString>{C('1,2,')}</LineString>", ValueError, "could not convert string to float: ''"),
    (f"<LineString>{C('1, 2')}</LineString>", ValueError, "could not convert string to float: ''"),
    ("<Track><coord>1,2,3</coord></Track>", ValueError, "could not convert string to float: '1,2,3'"),
    ("<Track><coord/></Track>", ValueError, "Unsupported position '' in coord: fewer than two values"),
    # An element that fails to read keeps its error, whatever else it holds.
    (
        f"<MultiGeometry><Point/><LinearRing>{C('0,0 1,0 1,1 0,0')}</LinearRing></MultiGeometry>",
        ValueError,
        "Invalid Point: no coordinates",
    ),
    # A Polygon without an outer ring, whose outer boundary holds nothing else.
    (
        f"<Polygon><outerBoundaryIs/>{ring('innerBoundaryIs', '0,0 1,0 1,1 0,0')}</Polygon>",
        ValueError,
        "Invalid Polygon: no LinearRing in outerBoundaryIs",
    ),
    (
        f'<gx:Track xmlns:gx="{GX}"><gx:coord/></gx:Track>',
        ValueError,
        "Unsupported position '' in gx:coord: fewer than two values",
    ),
    ("<Point>", etree.XMLSyntaxError, None),
    # A position of fewer than two values, wherever positions are read, a
    # Point's positions after its first included.
    (f"<Point>{C('7')}</Point>", ValueError, "Unsupported position '7' in coordinates: fewer than two values"),
    (f"<Point>{C('1,2 3')}</Point>", ValueError, "Unsupported position '3' in coordinates: fewer than two values"),
    (
        f"<LineString>{C('0,0 1,1 -2.5e1 2,2')}</LineString>",
        ValueError,
        "Unsupported position '-2.5e1' in coordinates: fewer than two values",
    ),
    (
        f"<Polygon>{ring('outerBoundaryIs', '0,0 1,0 1 0,0')}</Polygon>",
        ValueError,
        "Unsupported position '1' in coordinates: fewer than two values",
    ),
    (
        f"<Polygon>{ring('outerBoundaryIs', '0,0 4,0 4,4 0,0')}{ring('innerBoundaryIs', '1,1 2 2,2 1,1')}</Polygon>",
        ValueError,
        "Unsupported position '2' in coordinates: fewer than two values",
    ),
    (
        f"<MultiGeometry><Point>{C('1,2')}</Point><Point>{C('5')}</Point></MultiGeometry>",
        ValueError,
        "Unsupported position '5' in coordinates: fewer than two values",
    ),
    (
        "<Track><coord>1 2 3</coord><coord>4</coord></Track>",
        ValueError,
        "Unsupported position '4' in coord: fewer than two values",
    ),
    ("<Track><coord> </coord></Track>", ValueError, "Unsupported position ' ' in coord: fewer than two values"),
    (
        f'<gx:Track xmlns:gx="{GX}"><gx:coord>\n 1 \n</gx:coord></gx:Track>',
        ValueError,
        "Unsupported position '\\n 1 \\n' in gx:coord: fewer than two values",
    ),
]


@pytest.mark.parametrize("given, error, message", FAILING)
def test_failures(given, error, message):
    with pytest.raises(error) as info:
        Geometry.fromKml(given)
    if message is not None:
        assert str(info.value) == message
    if error is Exception:
        assert type(info.value) is Exception


@pytest.mark.parametrize("empty", [{"type": "LineString", "coordinates": []}, {"type": "Polygon", "coordinates": [[]]}])
def test_empty_parts_written_read_back_through_their_text(empty):
    # The writer's empty coordinates parse back as an element of no text.
    text = etree.tostring(Geometry.toKml(empty), encoding=str)
    assert Geometry.fromKml(text) == Geometry.fromKml(Geometry.toKml(empty)) == empty


def test_element_of_a_custom_element_class_is_refused():
    class Custom(etree.ElementBase):
        pass

    lookup = etree.ElementDefaultClassLookup(element=Custom)
    parser = etree.XMLParser()
    parser.set_element_class_lookup(lookup)
    element = etree.fromstring("<Point><coordinates>1,2</coordinates></Point>", parser)
    with pytest.raises(Exception, match=r"^The \[geometry\] parameter type not supported\.$"):
        Geometry.fromKml(element)


# Under an element class lookup set for all of lxml even the reader's parser
# hands out elements of that class.  objectify's find, findall and iteration
# walk same-named siblings: read through them, the first track would lose
# its 3 (lxml's own class refuses the comment), the MultiGeometry would
# recurse without end.  A clean text is refused all the same.
UNDER_GLOBAL_LOOKUP = [
    "<Track><coord>1 2<!--x--> 3</coord><coord>4 5 6</coord></Track>",
    f"<MultiGeometry>{POINT}{POINT}</MultiGeometry>",
    f"<Polygon><outerBoundaryIs>{RING}</outerBoundaryIs><innerBoundaryIs>{RING}</innerBoundaryIs></Polygon>",
    f"<Point>{C('1,2')}</Point>",
    "<Placemark/>",
]
# The lookup is the process's own: set in a process of its own.
GLOBAL_LOOKUP = f"""
from lxml import etree, objectify
from models.orbisk import Geometry
etree.set_element_class_lookup(objectify.ObjectifyElementClassLookup())
for text in {UNDER_GLOBAL_LOOKUP!r}:
    try:
        print(repr(Geometry.fromKml(text)))
    except Exception as e:
        print(type(e).__name__, e)
"""


@pytest.mark.parametrize("bridge", ["on", "off"])
def test_text_under_a_lookup_set_for_all_of_lxml_is_refused_by_its_class(bridge):
    refused = (
        "TypeError Unsupported element class lxml.objectify.ObjectifiedElement: no element of lxml's own class "
        "can be had under the element class lookup in force"
    )
    script = (BRIDGE_OFF if bridge == "off" else "") + GLOBAL_LOOKUP
    assert run_python(script).splitlines() == [refused] * len(UNDER_GLOBAL_LOOKUP)


DOCUMENT = f"""<?xml version="1.0" encoding="UTF-8"?>
<kml xmlns="{KML_NS}" xmlns:gx="{GX}">
  <Document>
    <Placemark><name>gate</name><Point><coordinates>116.39,39.91,0</coordinates></Point></Placemark>
    <Folder>
      <Placemark>
        <MultiGeometry>
          <Point><coordinates>1,2</coordinates></Point>
          <Polygon><outerBoundaryIs><LinearRing><coordinates>0,0 4,0 4,4 0,0</coordinates></LinearRing>
          </outerBoundaryIs></Polygon>
        </MultiGeometry>
      </Placemark>
    </Folder>
    <Placemark>
      <gx:Track><when>2024-05-01T08:00:00Z</when><gx:coord>116 39 50</gx:coord><gx:coord>117 40 60</gx:coord></gx:Track>
    </Placemark>
    <Placemark><gx:MultiTrack><gx:Track><gx:coord>1 2 3</gx:coord></gx:Track></gx:MultiTrack></Placemark>
  </Document>
</kml>""".encode()


def test_readme_recipe_reads_a_kml_documents_geometries():
    # The README's recipe, as it stands there.
    kml_geometries = readme_kml_recipe()
    assert kml_geometries(DOCUMENT) == [
        {"type": "Point", "coordinates": [116.39, 39.91, 0.0]},
        {
            "type": "GeometryCollection",
            "geometries": [
                {"type": "Point", "coordinates": [1.0, 2.0]},
                {"type": "Polygon", "coordinates": [[[0.0, 0.0], [4.0, 0.0], [4.0, 4.0], [0.0, 0.0]]]},
            ],
        },
        {"type": "LineString", "coordinates": [[116.0, 39.0, 50.0], [117.0, 40.0, 60.0]]},
        None,
    ]
    # Without the namespace taken off, no geometry of the document is read.
    root = etree.fromstring(DOCUMENT)
    assert [Geometry.fromKml(g) for g in root.iter(f"{{{KML_NS}}}Point", f"{{{KML_NS}}}MultiGeometry")] == [None] * 3


def outcomes():
    """What fromKml gives for each text of this file's tables, as text and
    as an element of a parser that leaves entities unexpanded."""
    texts = [t for _, t in WRITTEN] + [t for t, _ in NESTED + LOST + STANDING] + [ENTITY + t for t, _ in ENTITIES]
    out = []
    for text in texts + [g for g, _, _ in FAILING if isinstance(g, str)]:
        for as_text in (True, False):
            try:
                given = text if as_text else etree.fromstring(text, etree.XMLParser(resolve_entities=False))
                out.append(repr(Geometry.fromKml(given)))
            except Exception as e:
                out.append(f"{type(e).__name__}: {e}")
    return out


# Without the lxml bridge every element is screened through lxml's Python API
# alone; with it, an element the walk over libxml2's nodes passes is not.
def test_both_walks_of_the_screen_read_and_refuse_alike():
    assert without_bridge("tests.geometry.test_writers_kml", "outcomes") == outcomes()
