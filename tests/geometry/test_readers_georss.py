"""fromGml reads GeoRSS's own geometries (point, line, polygon, box) latitude
first, as GeoRSS defines them, wherever they stand: alone, taken out of a
georss:where, a member of a MultiGeometry under any srsName, whole or taken
out; the axes are exchanged once, never twice, and a box's bbox agrees with
its ring.  The empty point is the empty point under any srsName and any
ancestor.  Each reading is the same with the lxml bridge on and off, and
through the package's own reading."""

import json

import pytest
from lxml import etree

from models.orbisk import Geometry

from .writers_helpers import without_bridge

GML = "http://www.opengis.net/gml/3.2"
GEORSS = "http://www.georss.org/georss"

# Each of GeoRSS's geometries as GeoRSS writes it, latitude first, and its
# coordinates longitude first.
KINDS = {
    "point": ("45 10", [10.0, 45.0]),
    "line": ("45 10 46 11", [[10.0, 45.0], [11.0, 46.0]]),
    "polygon": ("45 10 45 11 46 11 45 10", [[[10.0, 45.0], [11.0, 45.0], [11.0, 46.0], [10.0, 45.0]]]),
    "box": ("45 10 46 11", [[[10.0, 45.0], [10.0, 46.0], [11.0, 46.0], [11.0, 45.0], [10.0, 45.0]]]),
}

SRS_NAMES = {
    "no srsName": "",
    "EPSG:4326": ' srsName="EPSG:4326"',
    "4326's URN": ' srsName="urn:ogc:def:crs:EPSG::4326"',
    "EPSG:3857": ' srsName="EPSG:3857"',
}


def where(body):
    return f'<georss:where xmlns:georss="{GEORSS}" xmlns:gml="{GML}">{body}</georss:where>'


def multi(body, attrs=""):
    return f'<gml:MultiGeometry xmlns:gml="{GML}"{attrs}><gml:geometryMember>{body}</gml:geometryMember></gml:MultiGeometry>'


def multipoint(*points, attrs=""):
    members = "".join(f"<gml:pointMember>{p}</gml:pointMember>" for p in points)
    return f'<gml:MultiPoint xmlns:gml="{GML}"{attrs}>{members}</gml:MultiPoint>'


def places(kind):
    """Where a GeoRSS geometry stands: the document, the path to the element
    a caller takes out of it (None: the whole document, read as text and as
    an element), and the path to the geometry in what is read."""
    own = f'<georss:{kind} xmlns:georss="{GEORSS}">{KINDS[kind][0]}</georss:{kind}>'
    yield "alone", own, None, ()
    yield "taken out of a georss:where", where(own), (0,), ()
    yield "a MultiGeometry's member in a georss:where", where(multi(own)), None, ("geometries", 0)
    yield "taken out of a MultiGeometry in a georss:where", where(multi(own)), (0, 0, 0), ()
    for name, srs in SRS_NAMES.items():
        yield f"a member of a MultiGeometry of {name}", multi(own, attrs=srs), None, ("geometries", 0)
        yield f"taken out of a MultiGeometry of {name}", multi(own, attrs=srs), (0, 0), ()


GEORSS_CASES = {
    f"{kind}, {place}": (text, taken, inside, KINDS[kind][1])
    for kind in KINDS
    for place, text, taken, inside in places(kind)
}

EMPTY_POINT = "<gml:Point><gml:pos/></gml:Point>"
POINT = "<gml:Point><gml:pos>1 2</gml:pos></gml:Point>"
YX = ' srsName="EPSG:4326"'

# The empty point, as toGml writes it, under a latitude-first srsName and in
# a georss:where (GeoRSS's GML is latitude first without one): the document,
# the path to the element taken out of it (None: the whole), the path to the
# coordinates in what is read, and what they read as.
EMPTY_CASES = {
    "a MultiPoint's": (multipoint(EMPTY_POINT, attrs=YX), None, ("coordinates",), [[]]),
    "a MultiPoint's beside a point": (
        multipoint(EMPTY_POINT, POINT, attrs=YX),
        None,
        ("coordinates",),
        [[], [2.0, 1.0]],
    ),
    "a MultiPoint's under 4326's URN, in GML 3.2's array of points": (
        f'<gml:MultiPoint xmlns:gml="{GML}" srsName="urn:ogc:def:crs:EPSG::4326">'
        f"<gml:pointMembers>{EMPTY_POINT}{POINT}</gml:pointMembers></gml:MultiPoint>",
        None,
        ("coordinates",),
        [[], [2.0, 1.0]],
    ),
    "a MultiPoint's of an empty gml:coordinates": (
        multipoint("<gml:Point><gml:coordinates/></gml:Point>", attrs=YX),
        None,
        ("coordinates",),
        [[]],
    ),
    # A member's srsName is the whole MultiPoint's, the empty member's too.
    "a MultiPoint's of its own latitude-first srsName": (
        multipoint(f"<gml:Point{YX}><gml:pos/></gml:Point>", POINT),
        None,
        ("coordinates",),
        [[], [2.0, 1.0]],
    ),
    "a MultiPoint's under a latitude-first MultiGeometry": (
        multi(multipoint(EMPTY_POINT), attrs=YX),
        None,
        ("geometries", 0, "coordinates"),
        [[]],
    ),
    "a MultiPoint's taken out of a latitude-first MultiGeometry": (
        multi(multipoint(EMPTY_POINT), attrs=YX),
        (0, 0),
        ("coordinates",),
        [[]],
    ),
    "a MultiPoint's in a georss:where": (where(multipoint(EMPTY_POINT)), None, ("coordinates",), [[]]),
    "a Point in a georss:where": (where(EMPTY_POINT), None, ("coordinates",), []),
    "a Point taken out of a georss:where": (where(EMPTY_POINT), (0,), ("coordinates",), []),
    "a MultiGeometry's in a georss:where": (where(multi(EMPTY_POINT)), None, ("geometries", 0, "coordinates"), []),
}


def reading(form, inside):
    """[kind, value or message]: what fromGml gives for `form` at the path
    `inside`, as JSON carries it over (a bbox's tuple a list)."""
    try:
        got = Geometry.fromGml(form)
    except Exception as e:
        return [type(e).__name__, str(e)]
    for step in inside:
        got = got[step]
    return ["value", json.loads(json.dumps(got))]


def read_cases(table, keys=None):
    readings = {}
    for key in table if keys is None else keys:
        text, taken, inside, _ = table[key]
        if taken is None:
            forms = [text, etree.fromstring(text)]
        else:
            element = etree.fromstring(text)
            for i in taken:
                element = element[i]
            forms = [element]
        readings[key] = [reading(form, inside) for form in forms]
    return readings


def all_readings():
    return {"georss": read_cases(GEORSS_CASES), "empty": read_cases(EMPTY_CASES)}


@pytest.fixture(scope="module")
def bridge_off():
    return without_bridge("tests.geometry.test_readers_georss", "all_readings")


def roads(request, table, group, key):
    """The readings of one case here, without the lxml bridge and through
    the package's own reading."""
    here = read_cases(table, [key])[key]
    request.getfixturevalue("package_reads")
    return here + request.getfixturevalue("bridge_off")[group][key] + read_cases(table, [key])[key]


@pytest.mark.parametrize("key", GEORSS_CASES)
def test_a_georss_geometry_is_read_latitude_first_wherever_it_stands(request, key):
    expected = GEORSS_CASES[key][3]
    for kind, got in roads(request, GEORSS_CASES, "georss", key):
        assert kind == "value", got
        assert got["coordinates"] == expected
        assert ("bbox" in got) == key.startswith("box")
        if "bbox" in got:
            ring = got["coordinates"][0]
            x, y = [v[0] for v in ring], [v[1] for v in ring]
            assert got["bbox"] == [min(x), min(y), max(x), max(y)]


@pytest.mark.parametrize("key", EMPTY_CASES)
def test_the_empty_point_is_the_empty_point_under_any_srs_name_and_ancestor(request, key):
    expected = EMPTY_CASES[key][3]
    assert roads(request, EMPTY_CASES, "empty", key) == [["value", expected]] * (1 if EMPTY_CASES[key][1] else 2) * 3
