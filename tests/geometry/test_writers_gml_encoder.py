"""Geometry.toGml: what the GML package's encoder cannot write, refused
before it runs, and a GeometryCollection's crs written on its members (on
the collection itself when it has none)."""

import copy
import enum
from decimal import Decimal

import numpy
import pygml
import pygml.v32
import pytest
from lxml import etree

from models.orbisk import Geometry

pytestmark = pytest.mark.filterwarnings("error")

GML = "http://www.opengis.net/gml/3.2"


def q(name):
    return f"{{{GML}}}{name}"


def crs(name):
    return {"type": "name", "properties": {"name": name}}


YX = crs("EPSG:4326")


# --- What the encoder cannot write ---------------------------------------------------
#
# The package's encoder fails with IndexError, KeyError, TypeError or
# AttributeError on these, or writes them wrongly (a text character by
# character, a list as its printed form, a versioned URN's axes in the order
# of code 6); toGml refuses each before the encoder runs, naming the place.

SQ = [[0, 0], [1, 0], [1, 1], [0, 0]]
URN_6 = "urn:ogc:def:crs:EPSG:6.6:4326"


def ok_point(x=1):
    return {"type": "Point", "coordinates": [x, 2]}


def unable(type_, reason, at=""):
    return f"Unable to encode geometry of type {type_}{at}: {reason}"


SHORT = "have fewer than two values to swap under srsName 'EPSG:4326'"
CANNOT_WRITE = [
    ({"type": "Polygon", "coordinates": []}, unable("Polygon", "it has no rings")),
    ({"type": "MultiPolygon", "coordinates": [[SQ], []]}, unable("MultiPolygon", "polygon 1 has no rings")),
    (
        {"type": "GeometryCollection", "geometries": [ok_point(), {"type": "Polygon", "coordinates": []}]},
        unable("Polygon", "it has no rings", " at member 1"),
    ),
    (
        {"type": "GeometryCollection", "geometries": [ok_point(), {"type": "GeometryCollection", "geometries": [{}]}]},
        "Unable to encode geometry at member 0 of member 1: it has no type",
    ),
    ({"type": "Point", "coordinates": [], "crs": YX}, unable("Point", f"its coordinates {SHORT}")),
    ({"type": "Point", "coordinates": [1], "crs": YX}, unable("Point", f"its coordinates {SHORT}")),
    (
        {"type": "LineString", "coordinates": [[1, 2], [1]], "crs": YX},
        unable("LineString", "vertex 1 " + SHORT.replace("have", "has")),
    ),
    (
        {"type": "MultiPolygon", "coordinates": [[SQ], [SQ, [[0, 0], [1], [0, 0]]]], "crs": YX},
        unable("MultiPolygon", "vertex 1 of ring 1 of polygon 1 " + SHORT.replace("have", "has")),
    ),
    # a member takes the collection's crs
    (
        {"type": "GeometryCollection", "geometries": [{"type": "MultiPoint", "coordinates": [[1]]}], "crs": YX},
        unable("MultiPoint", "point 0 " + SHORT.replace("have", "has"), " at member 0"),
    ),
    ({"coordinates": [1, 2]}, "Unable to encode geometry: it has no type"),
    ({"type": "Circle", "crs": YX}, "Unable to encode geometry of type Circle"),
    ({"type": "Point"}, unable("Point", "it has no coordinates")),
    ({"type": "Point", "coordinates": None}, unable("Point", "its coordinates are not a list")),
    ({"type": "Point", "coordinates": "12"}, unable("Point", "its coordinates are not a list")),
    ({"type": "Point", "coordinates": {1: 1, 2: 2}}, unable("Point", "its coordinates are not a list")),
    ({"type": "Point", "coordinates": {2.0, 1.0}}, unable("Point", "its coordinates are not a list")),
    ({"type": "Point", "coordinates": [[1, 2]]}, unable("Point", "its coordinates hold a list among their values")),
    ({"type": "LineString", "coordinates": [1, 2]}, unable("LineString", "vertex 0 is not a list")),
    ({"type": "LineString", "coordinates": [[1, 2], "34"]}, unable("LineString", "vertex 1 is not a list")),
    ({"type": "Polygon", "coordinates": [[1, 2]]}, unable("Polygon", "vertex 0 of ring 0 is not a list")),
    (
        {"type": "MultiLineString", "coordinates": [[[1, 2], [[3, 4]]]]},
        unable("MultiLineString", "vertex 1 of line 0 holds a list among its values"),
    ),
    ({"type": "GeometryCollection"}, unable("GeometryCollection", "it has no geometries")),
    ({"type": "GeometryCollection", "geometries": None}, unable("GeometryCollection", "its geometries are not a list")),
    (
        {"type": "GeometryCollection", "geometries": "POINT (1 2)"},
        unable("GeometryCollection", "its geometries are not a list"),
    ),
    (
        {"type": "GeometryCollection", "geometries": [ok_point(), [1, 2]]},
        "Unable to encode geometry at member 1: it is a list, not a dictionary",
    ),
    ({**ok_point(), "crs": "EPSG:4326"}, unable("Point", "its crs is not a dictionary")),
    ({**ok_point(), "crs": {"type": "name"}}, unable("Point", "its crs has no name")),
    (
        {**ok_point(), "crs": {"type": "name", "properties": None}},
        unable("Point", "its crs properties are not a dictionary"),
    ),
    ({**ok_point(), "crs": crs(4326)}, unable("Point", "its crs name is not a text")),
    (
        {"type": "GeometryCollection", "geometries": [], "crs": {"type": "link"}},
        unable("GeometryCollection", "its crs has no name"),
    ),
    # the srsNames the GML reader refuses, in its words
    ({**ok_point(), "crs": crs("CRS:84")}, "Failed to retrieve CRS code from srsName 'CRS:84'"),
    ({**ok_point(), "crs": crs(URN_6)}, f"Unsupported srsName '{URN_6}': the GML package reads its code as 6"),
    # ... after the place of a collection's member
    (
        {"type": "GeometryCollection", "geometries": [ok_point(), ok_point(), {**ok_point(), "crs": crs(URN_6)}]},
        unable("Point", f"Unsupported srsName '{URN_6}': the GML package reads its code as 6", " at member 2"),
    ),
]


@pytest.mark.parametrize("g, message", CANNOT_WRITE)
def test_what_the_encoder_cannot_write_is_refused_before_it_runs(monkeypatch, g, message):
    calls = []
    monkeypatch.setattr(pygml.v32, "encode_v32", lambda *args: calls.append(args))
    before = copy.deepcopy(g)
    with pytest.raises(ValueError) as info:
        Geometry.toGml(g)
    assert str(info.value) == message
    assert calls == [] and g == before


class Interrupting(list):
    def __iter__(self):
        raise KeyboardInterrupt


def test_an_interrupt_while_looking_passes_through(monkeypatch):
    calls = []
    monkeypatch.setattr(pygml.v32, "encode_v32", lambda *args: calls.append(args))
    with pytest.raises(KeyboardInterrupt):
        Geometry.toGml({"type": "LineString", "coordinates": [[1, 2], Interrupting([3, 4])]})
    assert calls == []


def no_ids(element):
    element = copy.deepcopy(element)
    for e in element.iter():
        e.attrib.pop(q("id"), None)
    return etree.tostring(element)


def floats(c):
    return [floats(x) for x in c] if isinstance(c, (list, tuple)) else float(c)


def meaning(g, outer=None):
    """What fromGml reads back: members named by their own crs, else their
    collection's, which the collection itself then no longer names; a
    collection without members names the crs in force itself."""
    own = g.get("crs") or outer
    if g["type"] == "GeometryCollection":
        read = {"type": g["type"], "geometries": [meaning(m, own) for m in g["geometries"]]}
        return {**read, "crs": own} if own and not g["geometries"] else read
    return {"type": g["type"], "coordinates": floats(g["coordinates"]), "crs": own or crs("urn:ogc:def:crs:OGC::CRS84")}


LINE_3857 = {"type": "LineString", "coordinates": [[1.5, 2], [3, 4]], "crs": crs("EPSG:3857")}
COLLECTIONS_WITH_CRS = [
    {"type": "GeometryCollection", "geometries": [ok_point(), {"type": "Polygon", "coordinates": [SQ]}], "crs": YX},
    {"type": "GeometryCollection", "geometries": (ok_point(), LINE_3857), "crs": crs("urn:ogc:def:crs:EPSG::4326")},
    {"type": "GeometryCollection", "geometries": [{**ok_point(), "crs": None}, LINE_3857], "crs": crs("EPSG:3857")},
    {
        "type": "GeometryCollection",
        "geometries": [
            {
                "type": "GeometryCollection",
                "geometries": [ok_point(3), {"type": "MultiPoint", "coordinates": [[5, 6]]}],
            },
            {"type": "GeometryCollection", "geometries": [ok_point(4)], "crs": crs("EPSG:3857")},
            {"type": "GeometryCollection", "geometries": [LINE_3857, ok_point(7)]},
        ],
        "crs": YX,
    },
    {"type": "GeometryCollection", "geometries": [], "crs": YX},
    {"type": "GeometryCollection", "geometries": (), "crs": crs("urn:ogc:def:crs:EPSG::3857")},
    {
        "type": "GeometryCollection",
        "geometries": [
            {"type": "GeometryCollection", "geometries": []},
            {"type": "GeometryCollection", "geometries": [], "crs": crs("EPSG:3857")},
            {"type": "GeometryCollection", "geometries": [{"type": "GeometryCollection", "geometries": []}]},
            ok_point(),
        ],
        "crs": YX,
    },
]


def written_srs_names(element):
    """The srsName of each MultiGeometry without members, in document order."""
    return [e.get("srsName") for e in element.iter(q("MultiGeometry")) if len(e[0]) == 0]


def srs_names_in_force(g, outer=None):
    own = g.get("crs") or outer
    if g["type"] != "GeometryCollection":
        return []
    names = [] if g["geometries"] else [own["properties"]["name"]]
    return names + [name for m in g["geometries"] for name in srs_names_in_force(m, own)]


@pytest.mark.parametrize("g", COLLECTIONS_WITH_CRS)
def test_collection_crs_is_written_on_its_members_and_read_back(g):
    before = copy.deepcopy(g)
    element = Geometry.toGml(g)
    assert g == before
    # on the MultiGeometry only when it has no members to carry it, ahead of
    # the gml:id as on every geometry the encoder writes
    assert written_srs_names(element) == srs_names_in_force(g)
    assert list(element.attrib) == ([q("id")] if g["geometries"] else ["srsName", q("id")])
    for given in (etree.tostring(element).decode(), element):
        assert Geometry.fromGml(given) == meaning(g)
    # each member is written as it would be written alone under that crs
    for written, member in zip(element[0], g["geometries"]):
        if member["type"] != "GeometryCollection":
            alone = {**member, "crs": member.get("crs") or g["crs"]}
            assert no_ids(written) == no_ids(Geometry.toGml(alone))


class Kind(enum.StrEnum):
    COLLECTION = "GeometryCollection"
    LINE = "LineString"


def test_a_type_that_only_compares_equal_to_its_name_is_written_as_the_name():
    # A StrEnum's members are texts of another type: the collection's members
    # are mended all the same (a 3-D line keeps its srsDimension) and a
    # memberless collection keeps its crs.
    line = [[1, 2, 3], [4, 5, 6]]
    g = {
        "type": Kind.COLLECTION,
        "geometries": [{"type": Kind.LINE, "coordinates": line}, {"type": Kind.COLLECTION, "geometries": []}],
        "crs": crs("EPSG:3857"),
    }
    plain = {
        **g,
        "type": "GeometryCollection",
        "geometries": [{"type": "LineString", "coordinates": line}, {"type": "GeometryCollection", "geometries": []}],
    }
    assert no_ids(Geometry.toGml(g)) == no_ids(Geometry.toGml(plain))
    assert Geometry.fromGml(Geometry.toGml(g)) == meaning(plain)


# What toGml writes for these, byte for byte: a change to the writer or the
# encoder shows here.
WRITTEN_BYTES = [
    (
        {"type": "MultiPoint", "coordinates": [[1, 2], [3, 4, 5]]},
        '<gml:MultiPoint xmlns:gml="http://www.opengis.net/gml/3.2" srsName="urn:ogc:def:crs:OGC::CRS84" gml:id="-1">'
        '<gml:pointMember><gml:Point gml:id="-1_0"><gml:pos>1 2</gml:pos></gml:Point></gml:pointMember><gml:pointMember>'
        '<gml:Point gml:id="-1_1"><gml:pos srsDimension="3">3 4 5</gml:pos></gml:Point></gml:pointMember></gml:MultiPoint>',
    ),
    (
        {"type": "Polygon", "coordinates": [SQ], "crs": YX},
        '<gml:Polygon xmlns:gml="http://www.opengis.net/gml/3.2" srsName="EPSG:4326" gml:id="-1"><gml:exterior>'
        "<gml:LinearRing><gml:posList>0 0 0 1 1 1 0 0</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon>",
    ),
    (
        {"type": "LineString", "coordinates": [[1.5, 2, 3], [4, 5, 6]]},
        '<gml:LineString xmlns:gml="http://www.opengis.net/gml/3.2" srsName="urn:ogc:def:crs:OGC::CRS84" gml:id="-1">'
        '<gml:posList srsDimension="3">1.5 2 3 4 5 6</gml:posList></gml:LineString>',
    ),
    (
        {
            "type": "GeometryCollection",
            "geometries": [
                {**ok_point(), "crs": crs("urn:ogc:def:crs:EPSG::4326")},
                {"type": "MultiLineString", "coordinates": [[[0, 0], [1, 1]]]},
            ],
        },
        '<gml:MultiGeometry xmlns:gml="http://www.opengis.net/gml/3.2" gml:id="-1"><gml:geometryMembers>'
        '<gml:Point srsName="urn:ogc:def:crs:EPSG::4326" gml:id="-1_0"><gml:pos>2 1</gml:pos></gml:Point>'
        '<gml:MultiCurve srsName="urn:ogc:def:crs:OGC::CRS84" gml:id="-1_1"><gml:curveMembers><gml:LineString '
        'gml:id="-1_1_0"><gml:posList>0 0 1 1</gml:posList></gml:LineString></gml:curveMembers></gml:MultiCurve>'
        "</gml:geometryMembers></gml:MultiGeometry>",
    ),
    (
        {"type": "GeometryCollection", "geometries": [{"type": "GeometryCollection", "geometries": [], "crs": None}]},
        '<gml:MultiGeometry xmlns:gml="http://www.opengis.net/gml/3.2" gml:id="-1"><gml:geometryMembers>'
        '<gml:MultiGeometry gml:id="-1_0"><gml:geometryMembers/></gml:MultiGeometry>'
        "</gml:geometryMembers></gml:MultiGeometry>",
    ),
]


@pytest.mark.parametrize("g, text", WRITTEN_BYTES)
def test_what_togml_writes_byte_for_byte(g, text):
    assert etree.tostring(Geometry.toGml(g)).decode() == text


# Pairs, no MultiPoint, no collection's crs: the writer's mending leaves the
# encoder's element as it is, so toGml writes exactly what the encoder does.
AS_THE_ENCODER_WRITES = [
    ok_point(),
    {"type": "Point", "coordinates": (1.25, -2), "crs": YX},
    {"type": "LineString", "coordinates": [[1, 2], [3]]},
    {"type": "MultiLineString", "coordinates": [[[0, 0], [1, 1]], []], "crs": crs("EPSG:3857")},
    {"type": "Polygon", "coordinates": [SQ, [[0.5, 0.5], [0.6, 0.5], [0.5, 0.6], [0.5, 0.5]]], "crs": YX},
    {"type": "Polygon", "coordinates": [[]]},
    {"type": "MultiPolygon", "coordinates": [[SQ], [[], SQ]], "crs": {}},
    {
        "type": "GeometryCollection",
        "geometries": [ok_point(), {**LINE_3857, "crs": YX}, {"type": "Polygon", "coordinates": [SQ]}],
    },
    {"type": "Point", "coordinates": [Decimal("0.5"), "2"]},
    {"type": "LineString", "coordinates": numpy.array([[0.5, 1], [2, 3]])},
]


@pytest.mark.parametrize("g", AS_THE_ENCODER_WRITES)
def test_toGml_writes_what_the_encoder_writes(g):
    assert etree.tostring(Geometry.toGml(g)) == etree.tostring(pygml.v32.encode_v32(copy.deepcopy(g), "-1"))
