"""GML's aggregates in one table, geometry/gml_names.hpp's AGGREGATES, read
from the source: the reader walks each kind's members by it and the screen
screens each kind and its member properties by it, so a kind added there is
read and screened alike.  Each row is held against the module (what it reads,
what it refuses, by the row's words) and against OGR."""

import pytest
from osgeo import ogr

from models.orbisk import Geometry

from ..module.class_tables import SOURCE, array, literal, tokens
from .writers_helpers import agrees, read_ogr

GML32 = "http://www.opengis.net/gml/3.2"
GML31 = "http://www.opengis.net/gml"
TYPES = {
    "GT_MULTIPOINT": "MultiPoint",
    "GT_MULTILINESTRING": "MultiLineString",
    "GT_MULTIPOLYGON": "MultiPolygon",
    "GT_COLLECTION": "GeometryCollection",
}
MEMBERS = {
    "Point": "<gml:Point><gml:pos>1 2</gml:pos></gml:Point>",
    "LineString": "<gml:LineString><gml:posList>1 2 3 4</gml:posList></gml:LineString>",
    "Polygon": "<gml:Polygon><gml:exterior><gml:LinearRing><gml:posList>0 0 1 0 1 1 0 0</gml:posList>"
    "</gml:LinearRing></gml:exterior></gml:Polygon>",
}


def aggregates():
    """The rows of AGGREGATES: (kind, properties, member, type, old_only)."""
    rows = []
    for ((_, fields),) in array("geometry/gml_names.hpp", "AGGREGATES"):
        (kind, properties, member), (gtype, old) = ([literal(t) for ((_, t),) in fields[:3]], fields[3:])
        rows.append((kind, properties.split(), member, TYPES[gtype[0][1]], old[0][1] == "true"))
    return rows


ROWS = aggregates()


def gml(body, root, ns):
    return f'<gml:{root} xmlns:gml="{ns}">{body}</gml:{root}>'


def test_neither_the_reader_nor_the_screens_rules_spell_an_aggregate():
    names = {kind for kind, *_ in ROWS} | {p for _, properties, *_ in ROWS for p in properties}
    assert {"MultiPoint", "pointMembers", "MultiGeometry", "geometryMember"} <= names
    spelt = {
        "geometry/gml_reader.cpp": [
            t for kind, t in tokens((SOURCE / "geometry/gml_reader.cpp").read_text()) if kind == "string"
        ],
        "geometry/gml_screen.cpp RULES": [
            t for item in array("geometry/gml_screen.cpp", "RULES") for ((_, t),) in item[0][1][:2]
        ],
    }
    for place, literals in spelt.items():
        words = {w for t in literals for w in literal(t).split()}
        assert not words & names, f"{place} spells {sorted(words & names)}, which AGGREGATES holds"


@pytest.mark.parametrize("kind, properties, member, gtype, old_only", ROWS, ids=[r[0] for r in ROWS])
def test_each_aggregate_reads_and_screens_by_its_row(kind, properties, member, gtype, old_only):
    ns = GML31 if old_only else GML32
    one = MEMBERS.get(member, MEMBERS["Point"])
    key = "geometries" if gtype == "GeometryCollection" else "coordinates"
    for i, prop in enumerate(properties):
        # The array of many (a row's second property) holds two members; OGR
        # reads only the first of a one-member property.
        count = 2 if i else 1
        text = gml(f"<gml:{prop}>{one * count}</gml:{prop}>", kind, ns)
        got = Geometry.fromGml(text)
        assert got["type"] == gtype and len(got[key]) == count
        assert agrees(got, read_ogr(text))
        if member != "*":
            other = MEMBERS["LineString" if member == "Point" else "Point"]
            with pytest.raises(ValueError, match=rf"^Unsupported gml:\w+ in gml:{prop} \(read there: gml:{member}\)$"):
                Geometry.fromGml(gml(f"<gml:{prop}>{other}</gml:{prop}>", kind, ns))
    read_there = ", ".join(f"gml:{p}" for p in properties)
    with pytest.raises(ValueError, match=rf"^Unsupported gml:note in gml:{kind} \(read there: {read_there}\)$"):
        Geometry.fromGml(gml(f"<gml:{properties[0]}>{one}</gml:{properties[0]}><gml:note/>", kind, ns))
    # Without members, as OGR writes an empty one.
    empty = gml("", kind, ns)
    assert Geometry.fromGml(empty) == {"type": gtype, key: []}
    assert ogr.CreateGeometryFromGML(empty).IsEmpty()
    if old_only:
        with pytest.raises(ValueError, match=f"^XML nodes of type {kind} are not supported.$"):
            Geometry.fromGml(gml(f"<gml:{properties[0]}>{one}</gml:{properties[0]}>", kind, GML32))
