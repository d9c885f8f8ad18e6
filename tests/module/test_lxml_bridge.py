"""The bridge that reads lxml's tree past its Python objects
(module/lxml_bridge.hpp).  fromGml asks it whether its look at a document
could find anything; only then does the look walk the document through
lxml's Python API.  Elements of a class that records the walk's call show
which road a document took: none for a document the look has nothing to do
with, the walk for each kind of thing the look refuses or changes (the GML
package's own reading uses XPath, not iter)."""

import pytest
from lxml import etree

from models.orbisk import Geometry

GML = "http://www.opengis.net/gml/3.2"
OLD = "http://www.opengis.net/gml"
walked = []


class Recording(etree.ElementBase):
    def iter(self, *tags):
        walked.append("iter")
        return super().iter(*tags)


PARSER = etree.XMLParser(resolve_entities=False)
PARSER.set_element_class_lookup(etree.ElementDefaultClassLookup(element=Recording))


def element(text):
    return etree.fromstring(text, PARSER)


def gml(body, root, attrs="", ns=GML):
    return f'<gml:{root} xmlns:gml="{ns}" xmlns:xlink="http://www.w3.org/1999/xlink"{attrs}>{body}</gml:{root}>'


RING = "<gml:exterior><gml:LinearRing><gml:posList>0 0 1 0 1 1 0 0</gml:posList></gml:LinearRing></gml:exterior>"
POINT = "<gml:Point><gml:pos>1 2</gml:pos></gml:Point>"

CLEAN = [
    gml("<gml:pos>1 2</gml:pos>", "Point", ' srsName="urn:ogc:def:crs:EPSG::4326"'),
    gml(f"<gml:name>n</gml:name>{RING}<!-- c -->", "Polygon"),
    gml(f"<gml:pointMember>{POINT}</gml:pointMember>", "MultiPoint"),
    gml(
        f"<gml:geometryMember>{POINT}</gml:geometryMember><gml:geometryMember>{gml(RING, 'Polygon')}</gml:geometryMember>",
        "MultiGeometry",
    ),
    gml("<gml:lowerCorner>0 0</gml:lowerCorner><gml:upperCorner>1 1</gml:upperCorner>", "Envelope"),
]

LOOKED = {
    "srsDimension": gml('<gml:posList srsDimension="3">1 2 3</gml:posList>', "LineString"),
    "gml:coordinates": gml("<gml:coordinates>1,2 3,4</gml:coordinates>", "LineString"),
    "the encoder's point array": gml(f"<gml:geometryMembers>{POINT}</gml:geometryMembers>", "MultiPoint"),
    "GML 3.1's boundary name": gml(RING.replace("exterior", "outerBoundaryIs"), "Polygon", ns=OLD),
    "a member by reference": gml('<gml:pointMember xlink:href="#p"/>', "MultiPoint"),
    "a child the package skips": gml(f"{RING}<gml:interior><gml:Ring/></gml:interior>", "Polygon"),
    "a second form of positions": gml("<gml:pos>1 2</gml:pos><gml:coordinates>1,2</gml:coordinates>", "Point"),
    "a comment in the values": gml("<gml:pos>1 <!-- c --> 2</gml:pos>", "Point"),
    "an entity in an srsName": (
        '<!DOCTYPE p [<!ENTITY e "EPSG:4326">]>' + gml("<gml:pos>1 2</gml:pos>", "Point", ' srsName="&e;"')
    ),
}


@pytest.mark.parametrize("text", CLEAN)
def test_a_document_with_nothing_to_look_at_is_read_without_a_walk(text):
    walked.clear()
    got = Geometry.fromGml(element(text))
    assert walked == []
    # The same reading as from the text, which the reader parses itself.
    assert got == Geometry.fromGml(text)


@pytest.mark.parametrize("text", LOOKED.values(), ids=LOOKED.keys())
def test_a_document_the_look_may_change_or_refuse_is_walked(text):
    walked.clear()
    try:
        Geometry.fromGml(element(text))
    except ValueError:
        pass
    assert "iter" in walked


def test_srs_names_read_by_the_bridge_are_screened_as_the_walk_screens_them():
    for srs, message in (
        ("CRS:84", "Failed to retrieve CRS code"),
        ("urn:ogc:def:crs:EPSG:6.6:4326", "reads its code as 6"),
    ):
        with pytest.raises(ValueError, match=message):
            Geometry.fromGml(
                element(gml(f"<gml:pointMember>{POINT}</gml:pointMember>", "MultiPoint", f' srsName="{srs}"'))
            )
