"""Geometry.fromGml on what an lxml tree holds beside a geometry's own text:
the default attributes a document's DTD gives its elements, the entities
the parser leaves unexpanded, and elements of lxml's other classes
(lxml.objectify's, a custom lookup's).  Each is read as lxml's get() and a
plain element of lxml's own class read it, or refused by name, alike with
the lxml bridge on (this process) and off (a process whose lxml does not
match the headers the module was built with, where the bridge's check at
first use fails)."""

import pytest
from lxml import etree, objectify

from models.orbisk import Geometry

from .writers_helpers import BRIDGE_OFF, run_python, without_bridge

GML32 = "http://www.opengis.net/gml/3.2"
CE = "http://www.opengis.net/gml/3.3/ce"
XLINK = "http://www.w3.org/1999/xlink"


def gml(body, root, attrs="", ns=GML32):
    return f'<gml:{root} xmlns:gml="{ns}" xmlns:xlink="{XLINK}"{attrs}>{body}</gml:{root}>'


def doctype(root, *declarations):
    return f"<!DOCTYPE gml:{root} [{''.join(declarations)}]>"


def unexpanded(text):
    """The text parsed as the reader parses it: entities left unexpanded."""
    return etree.fromstring(text, etree.XMLParser(resolve_entities=False))


def read(x):
    try:
        return ["value", Geometry.fromGml(x)]
    except Exception as e:
        return ["error", type(e).__name__, str(e)]


POINT = "<gml:Point><gml:pos>1 2</gml:pos></gml:Point>"
SQUARE = "0 0 10 0 10 10 0 10 0 0"
HOLE = "2 2 2 4 4 4 4 2 2 2"


def ring(values, boundary="exterior"):
    return f"<gml:{boundary}><gml:LinearRing><gml:posList>{values}</gml:posList></gml:LinearRing></gml:{boundary}>"


def members(*texts, kind="pointMember"):
    return "".join(f"<gml:{kind}>{t}</gml:{kind}>" for t in texts)


# --- What a DTD gives an element reads as if written on it ---------------------------
#
# lxml's get(), through which the GML package reads every attribute, gives
# an absent attribute the default the document's DTD declares for it.  Each
# document below reads, as text and as a caller's element, as the same
# document with the default written on the elements; the last column is
# what that reading says.

DEFAULTS = {
    "a member's xlink:href": (
        doctype("MultiPoint", '<!ATTLIST gml:pointMember xlink:href CDATA "#p9">')
        + gml(members(POINT) + "<gml:pointMember/>", "MultiPoint"),
        gml(
            f'<gml:pointMember xlink:href="#p9">{POINT}</gml:pointMember><gml:pointMember xlink:href="#p9"/>',
            "MultiPoint",
        ),
        "by reference (xlink:href '#p9' is not followed)",
    ),
    "a versioned URN as a point's srsName": (
        doctype("Point", '<!ATTLIST gml:Point srsName CDATA "urn:ogc:def:crs:EPSG:6.6:4326">')
        + gml("<gml:pos>1 2</gml:pos>", "Point"),
        gml("<gml:pos>1 2</gml:pos>", "Point", ' srsName="urn:ogc:def:crs:EPSG:6.6:4326"'),
        "reads its code as 6",
    ),
    "a latitude-first srsName": (
        doctype("Point", '<!ATTLIST gml:Point srsName CDATA "urn:ogc:def:crs:EPSG::4326">')
        + gml("<gml:pos>1 2</gml:pos>", "Point"),
        gml("<gml:pos>1 2</gml:pos>", "Point", ' srsName="urn:ogc:def:crs:EPSG::4326"'),
        "'coordinates': [2.0, 1.0]",
    ),
    "the srsNames of a line's positions": (
        doctype("LineString", '<!ATTLIST gml:pos srsName CDATA "EPSG:4326">')
        + gml("<gml:pos>1 2</gml:pos><gml:pos>3 4</gml:pos>", "LineString"),
        gml('<gml:pos srsName="EPSG:4326">1 2</gml:pos><gml:pos srsName="EPSG:4326">3 4</gml:pos>', "LineString"),
        "[[2.0, 1.0], [4.0, 3.0]]",
    ),
    "an aggregate's srsName over an empty surface": (
        doctype("MultiSurface", '<!ATTLIST gml:MultiSurface srsName CDATA "EPSG:4326">')
        + gml(
            members("<gml:Polygon/>", f"<gml:Polygon>{ring(SQUARE)}</gml:Polygon>", kind="surfaceMember"),
            "MultiSurface",
        ),
        gml(
            members("<gml:Polygon/>", f"<gml:Polygon>{ring(SQUARE)}</gml:Polygon>", kind="surfaceMember"),
            "MultiSurface",
            ' srsName="EPSG:4326"',
        ),
        "[[], [[[0.0, 0.0], [0.0, 10.0], [10.0, 10.0], [10.0, 0.0], [0.0, 0.0]]]]",
    ),
    "a MultiGeometry's srsName": (
        doctype("MultiGeometry", '<!ATTLIST gml:MultiGeometry srsName CDATA "EPSG:4326">')
        + gml(members(POINT, kind="geometryMember"), "MultiGeometry"),
        gml(members(POINT, kind="geometryMember"), "MultiGeometry", ' srsName="EPSG:4326"'),
        "'coordinates': [2.0, 1.0]",
    ),
    "a line's srsDimension": (
        doctype("LineString", '<!ATTLIST gml:LineString srsDimension CDATA "3">')
        + gml("<gml:posList>1 2 3 4 5 6</gml:posList>", "LineString"),
        gml("<gml:posList>1 2 3 4 5 6</gml:posList>", "LineString", ' srsDimension="3"'),
        "[[1.0, 2.0, 3.0], [4.0, 5.0, 6.0]]",
    ),
    "an srsDimension that does not divide": (
        doctype("LineString", '<!ATTLIST gml:posList srsDimension CDATA "3">')
        + gml("<gml:posList>1 2 3 4</gml:posList>", "LineString"),
        gml('<gml:posList srsDimension="3">1 2 3 4</gml:posList>', "LineString"),
        "Invalid dimensionality",
    ),
    "gml:coordinates' separators": (
        doctype("LineString", '<!ATTLIST gml:coordinates cs CDATA ";" ts CDATA "/" decimal CDATA ",">')
        + gml("<gml:coordinates>1,5;2/3;4</gml:coordinates>", "LineString"),
        gml('<gml:coordinates cs=";" ts="/" decimal=",">1,5;2/3;4</gml:coordinates>', "LineString"),
        "[[1.5, 2.0], [3.0, 4.0]]",
    ),
}


def dtd_readings(key):
    declared, written, _ = DEFAULTS[key]
    return [read(declared), read(unexpanded(declared)), read(written)]


# --- An entity reference anywhere in the geometry is refused by name ----------------
#
# The reader parses the caller's text with entities left unexpanded, and a
# caller's parser may do so too: lxml then shows an entity reference as a
# node of its own, which neither the package nor the reader looks into,
# whether it stands for a value or for whole members.


def entity(name, content):
    return f"<!ENTITY {name} '{content}'>"


def made_in_the_tree():
    """A MultiPoint with an entity reference made by lxml, with no DTD."""
    e = etree.fromstring(gml(members(POINT), "MultiPoint"))
    e.append(etree.Entity("m"))
    return e


NS = f'xmlns:gml="{GML32}"'
ENTITIES = {
    "a whole member": (
        lambda: (
            doctype("MultiPoint", entity("m", f"<gml:pointMember {NS}>{POINT}</gml:pointMember>"))
            + gml(members(POINT) + "&m;", "MultiPoint")
        ),
        "Unsupported entity reference &m; in gml:MultiPoint (read there: gml:pointMember, gml:pointMembers)",
    ),
    "a polygon's exterior": (
        lambda: (
            doctype("Polygon", entity("r", ring(SQUARE).replace("<gml:exterior>", f"<gml:exterior {NS}>")))
            + gml("&r;", "Polygon")
        ),
        "Unsupported entity reference &r; in gml:Polygon (read there: gml:exterior, gml:interior)",
    ),
    "a member's point": (
        lambda: (
            doctype("MultiPoint", entity("p", POINT.replace("<gml:Point>", f"<gml:Point {NS}>")))
            + gml("<gml:pointMember>&p;</gml:pointMember>", "MultiPoint")
        ),
        "Unsupported entity reference &p; in gml:pointMember (read there: gml:Point)",
    ),
    "a MultiGeometry's member": (
        lambda: (
            doctype("MultiGeometry", entity("p", POINT.replace("<gml:Point>", f"<gml:Point {NS}>")))
            + gml("<gml:geometryMember>&p;</gml:geometryMember>", "MultiGeometry")
        ),
        "Unsupported entity reference &p; in gml:geometryMember",
    ),
    "the positions of a GML 3.3 polygon": (
        lambda: (
            f"<!DOCTYPE s [{entity('p', f'<gml:posList {NS}>{SQUARE}</gml:posList>')}]>"
            f'<gmlce:SimplePolygon xmlns:gmlce="{CE}">&p;</gmlce:SimplePolygon>'
        ),
        f"Unsupported entity reference &p; in {{{CE}}}SimplePolygon",
    ),
    "a value": (
        lambda: doctype("Point", entity("v", "1 2")) + gml("<gml:pos>&v;</gml:pos>", "Point"),
        "Unsupported entity reference &v; in gml:pos (read there: text)",
    ),
    "one made in the tree, with no DTD": (
        made_in_the_tree,
        "Unsupported entity reference &m; in gml:MultiPoint",
    ),
}


def entity_readings(key):
    make, _ = ENTITIES[key]
    x = make()
    return [read(x)] if not isinstance(x, str) else [read(x), read(unexpanded(x))]


def name_readings():
    """An entity in a gml:name, which holds no geometry, is passed over with it."""
    named = doctype("Point", entity("n", "a name")) + gml("<gml:name>&n;</gml:name><gml:pos>1 2</gml:pos>", "Point")
    return [read(named), read(unexpanded(named)), read(gml("<gml:pos>1 2</gml:pos>", "Point"))]


# --- An element of any class reads as lxml's own element of the same text ---------------
#
# lxml.objectify's elements count and iterate an element's same-named
# siblings, and a custom lookup's class may read anything otherwise: the
# reader reads them, and hands the package, a copy of lxml's own class.


class Hostile(etree.ElementBase):
    """Children, positions and attributes, all read otherwise."""

    def __iter__(self):
        return iter(reversed(list(etree.ElementBase.__iter__(self))))

    def __len__(self):
        return 0

    def iter(self, *tags):
        return iter(())

    def xpath(self, *args, **kwargs):
        return []

    def get(self, key, default=None):
        return default

    @property
    def text(self):
        return "0"

    @property
    def attrib(self):
        return {}


def hostile_parser():
    parser = etree.XMLParser(resolve_entities=False)
    parser.set_element_class_lookup(etree.ElementDefaultClassLookup(element=Hostile))
    return parser


PARSERS = {
    "lxml.objectify": lambda: objectify.makeparser(resolve_entities=False),
    "a custom lookup": hostile_parser,
}

MULTIPOINT = gml(members(POINT, "<gml:Point><gml:pos>3 4</gml:pos></gml:Point>"), "MultiPoint")
POLYGON = gml(ring(SQUARE) + ring(HOLE, "interior") + ring(HOLE, "interior"), "Polygon")
COLLECTION = gml(
    members(
        POINT, "<gml:LineString><gml:coordinates>1,2 3,4</gml:coordinates></gml:LineString>", kind="geometryMember"
    ),
    "MultiGeometry",
    ' srsName="EPSG:4326"',
)
# Documents, and the path of child indexes to the element read (the root: ()).
DOCUMENTS = {
    "a MultiPoint": (MULTIPOINT, ()),
    "a Polygon with two holes": (POLYGON, ()),
    "a MultiGeometry the look mends": (COLLECTION, ()),
    "a member taken out of its MultiGeometry": (COLLECTION, (0, 0)),
    "surfaces with an empty one": (
        gml(
            members("<gml:Polygon/>", f"<gml:Polygon>{ring(SQUARE)}</gml:Polygon>", kind="surfaceMember"),
            "MultiSurface",
        ),
        (),
    ),
    "a DTD's default": (DEFAULTS["a latitude-first srsName"][0], ()),
    "an entity among the members": (ENTITIES["a whole member"][0](), ()),
}
CLASSES = [(p, d) for p in PARSERS for d in DOCUMENTS]


def picked(root, path):
    for i in path:
        root = etree._Element.__getitem__(root, i)
    return root


def class_readings(parser, document):
    text, path = DOCUMENTS[document]
    root = etree.fromstring(text, PARSERS[parser]())
    e = picked(root, path)
    kind, before = type(e), etree.tostring(root)
    got = read(e)
    unchanged = type(e) is kind and etree.tostring(root) == before
    return [got, read(picked(unexpanded(text), path)), unchanged, kind is not etree._Element]


# --- The readings without the bridge ------------------------------------------------------


def readings():
    """Every reading of the tables above, by test."""
    return {
        **{f"dtd {k}": dtd_readings(k) for k in DEFAULTS},
        **{f"entity {k}": entity_readings(k) for k in ENTITIES},
        "name": name_readings(),
        **{f"class {p} {d}": class_readings(p, d) for p, d in CLASSES},
    }


@pytest.fixture(scope="module")
def off():
    return without_bridge("tests.geometry.test_writers_gml_lxml", "readings")


@pytest.mark.parametrize("key", DEFAULTS)
def test_what_a_dtd_gives_an_element_reads_as_if_written_on_it(key, off):
    for declared, as_element, written in (dtd_readings(key), off[f"dtd {key}"]):
        assert DEFAULTS[key][2] in str(written)
        assert declared == written
        assert as_element == written


@pytest.mark.parametrize("key", ENTITIES)
def test_an_entity_reference_anywhere_in_the_geometry_is_refused_by_name(key, off):
    for got in (entity_readings(key), off[f"entity {key}"]):
        for reading in got:
            assert reading[:2] == ["error", "ValueError"]
            assert ENTITIES[key][1] in reading[2]


def test_an_entity_in_a_name_is_passed_over_with_the_name(off):
    for declared, as_element, plain in (name_readings(), off["name"]):
        assert declared == as_element == plain == ["value", {"type": "Point", "coordinates": [1.0, 2.0]}]


@pytest.mark.parametrize("parser, document", CLASSES)
def test_an_element_of_another_class_reads_as_lxmls_own_element(parser, document, off):
    for got, plain, unchanged, other_class in (class_readings(parser, document), off[f"class {parser} {document}"]):
        assert other_class
        assert got == plain
        assert unchanged


class Noting(etree.CustomElementClassLookup):
    """lxml's own class for every element, the name of each element lxml
    makes an object for noted."""

    def __init__(self):
        super().__init__()
        self.made = []

    def lookup(self, node_type, document, namespace, name):
        self.made.append(name)


def test_an_element_taken_out_of_a_document_is_read_without_the_rest_of_it():
    # What stands around the element (here a DTD's default srsName) is read
    # in the caller's document from the element up, and only the element is
    # copied: reading each feature of a document costs the feature, not the
    # document.
    noting = Noting()
    parser = etree.XMLParser(resolve_entities=False)
    parser.set_element_class_lookup(noting)
    others = "<other><other/></other>"
    text = (
        '<!DOCTYPE fc [<!ATTLIST gml:MultiGeometry srsName CDATA "urn:ogc:def:crs:EPSG::4326">]>'
        f'<fc xmlns:gml="{GML32}">{others}{gml(members(POINT, kind="geometryMember"), "MultiGeometry")}{others}</fc>'
    )
    point = etree.fromstring(text, parser).find(f".//{{{GML32}}}Point")
    noting.made.clear()
    assert Geometry.fromGml(point) == {
        "type": "Point",
        "coordinates": [2.0, 1.0],
        "crs": {"type": "name", "properties": {"name": "urn:ogc:def:crs:EPSG::4326"}},
    }
    assert "other" not in noting.made


GLOBAL_LOOKUP = """
from lxml import etree, objectify
from tests.geometry.test_writers_gml_lxml import MULTIPOINT, POINT, GML32, read
etree.set_element_class_lookup(objectify.ObjectifyElementClassLookup())
print(read(MULTIPOINT))
print(read(etree.fromstring(MULTIPOINT)))
dtd = '<!DOCTYPE r [<!ATTLIST gml:Point srsName CDATA "EPSG:4326">]>'
for document in ("", dtd):
    root = etree.fromstring(f'{document}<r xmlns:gml="{GML32}"><a/><b>{POINT}</b></r>')
    print(read(root.find(f".//{{{GML32}}}Point")))
"""


@pytest.mark.parametrize("bridge", ["on", "off"])
def test_under_a_lookup_set_for_all_of_lxml_an_element_of_another_class_is_refused(bridge):
    # No element of lxml's own class can be had there, not even from text,
    # nor of an element inside a document, with a DTD or without.
    refused = (
        "['error', 'TypeError', \"Unsupported element class lxml.objectify.ObjectifiedElement: no element of "
        "lxml's own class can be had under the element class lookup in force\"]"
    )
    script = (BRIDGE_OFF if bridge == "off" else "") + GLOBAL_LOOKUP
    assert run_python(script).splitlines() == [refused] * 4
