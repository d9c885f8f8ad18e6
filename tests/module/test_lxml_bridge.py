"""The bridge that reads lxml's tree past its Python objects
(module/lxml_bridge.hpp).  fromGml asks it whether its look at a document
could find anything; only then does the look walk the document through
lxml's Python API.  A marker inside each document's gml:description shows
which road the document took: its parser's class lookup notes each object
lxml makes for the marker (and answers lxml's own element class), and the
marker is met by a walk through the Python API alone, never by the reader's
own reading of the geometry or by the GML package's, which read the
geometry's children and positions only."""

import pytest
from lxml import etree

from models.orbisk import Geometry

from ..geometry.writers_helpers import run_python

GML = "http://www.opengis.net/gml/3.2"
OLD = "http://www.opengis.net/gml"
ROAD = "urn:road"
walked = []


class Marking(etree.CustomElementClassLookup):
    def lookup(self, node_type, document, namespace, name):
        if namespace == ROAD:
            walked.append(name)
        return None  # lxml's own class


PARSER = etree.XMLParser(resolve_entities=False)
PARSER.set_element_class_lookup(Marking())
MARK = f'<gml:description><r:walked xmlns:r="{ROAD}"/></gml:description>'


def element(text):
    e = etree.fromstring(text, PARSER)
    assert type(e) is etree._Element
    return e


def gml(body, root, attrs="", ns=GML):
    return f'<gml:{root} xmlns:gml="{ns}" xmlns:xlink="http://www.w3.org/1999/xlink"{attrs}>{MARK}{body}</gml:{root}>'


def road(text):
    """Which road fromGml took with the document (read or refused)."""
    e = element(text)
    walked.clear()
    try:
        Geometry.fromGml(e)
    except ValueError:
        pass
    return "walked" if walked else "quick"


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
    "an entity among the members": (
        f'<!DOCTYPE p [<!ENTITY m "<!-- a member -->">]>{gml(f"<gml:pointMember>{POINT}</gml:pointMember>&m;", "MultiPoint")}'
    ),
    "a DTD's default attribute": (
        '<!DOCTYPE p [<!ATTLIST gml:Point srsName CDATA "EPSG:3857">]>' + gml("<gml:pos>1 2</gml:pos>", "Point")
    ),
}


@pytest.mark.parametrize("text", CLEAN)
def test_a_document_with_nothing_to_look_at_is_read_without_a_walk(text):
    assert road(text) == "quick"
    # The same reading as from the text, which the reader parses itself.
    assert Geometry.fromGml(element(text)) == Geometry.fromGml(text)


@pytest.mark.parametrize("text", LOOKED.values(), ids=LOOKED.keys())
def test_a_document_the_look_may_change_or_refuse_is_walked(text):
    assert road(text) == "walked"


def test_srs_names_read_by_the_bridge_are_screened_as_the_walk_screens_them():
    for srs, message in (
        ("CRS:84", "Failed to retrieve CRS code"),
        ("urn:ogc:def:crs:EPSG:6.6:4326", "reads its code as 6"),
    ):
        with pytest.raises(ValueError, match=message):
            Geometry.fromGml(
                element(gml(f"<gml:pointMember>{POINT}</gml:pointMember>", "MultiPoint", f' srsName="{srs}"'))
            )


# --- The check of the versions at first use --------------------------------------------
#
# etree.LIBXML_VERSION's three numbers against those of the libxml2 headers
# the module was built with, however large: a number that packed with the
# others would overflow, or pack to the right version from wrong parts, is
# not the version, and the bridge stays off.

FIRST_USE = """
import sys
from lxml import etree
from tests.module.test_lxml_bridge import CLEAN, road
etree.LIBXML_VERSION = eval(sys.argv[1])  # before the first use
print(road(CLEAN[0]))
"""


def versions():
    major, minor, patch = etree.LIBXML_VERSION[:3]
    return [
        (2**62 + major, minor, patch),
        (major, 2**62 + minor, patch),
        (major, minor - 1, patch + 100),
        (10**30, minor, patch),
        (str(major), minor, patch),
    ]


@pytest.mark.parametrize("version", versions(), ids=repr)
def test_a_libxml2_version_that_is_not_the_headers_turns_the_bridge_off(version):
    assert run_python(FIRST_USE, repr(version)) == "walked\n"
