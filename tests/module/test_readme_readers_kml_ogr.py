"""The README's section on reading GML, KML and OGR geometries, continued:
fromOgr, fromKml and toKml, and the note on what toGml refuses, held claim by
claim against the module (and, where it says what OGR does, against OGR)."""

import json
import warnings

import pytest
import shapely
from lxml import etree
from osgeo import gdal, ogr

from models.orbisk import Geometry, Topology

from ..geometry.test_writers_kml import GLOBAL_LOOKUP as KML_GLOBAL_LOOKUP
from ..geometry.writers_helpers import readme_kml_recipe, run_python
from .test_readme_readers import README, said


# --- fromOgr ----------------------------------------------------------------------------


@pytest.mark.parametrize(
    "wkt, coordinates",
    [
        ("POINT ZM (1 2 3 4)", [1.0, 2.0, 3.0]),
        ("LINESTRING Z (0 0 1,1 1 2)", [[0.0, 0.0, 1.0], [1.0, 1.0, 2.0]]),
        ("MULTIPOLYGON (((0 0,1 0,1 1,0 0)))", [[[[0.0, 0.0], [1.0, 0.0], [1.0, 1.0], [0.0, 0.0]]]]),
        ("MULTILINESTRING (EMPTY,(0 0,1 1))", [[], [[0.0, 0.0], [1.0, 1.0]]]),
        ("MULTIPOLYGON Z (EMPTY,((0 0 1,1 0 1,1 1 1,0 0 1)))", [[], [[[0, 0, 1], [1, 0, 1], [1, 1, 1], [0, 0, 1]]]]),
    ],
)
def test_what_fromogr_reads(wkt, coordinates):
    said(
        "the seven GeoJSON types, with their third value (OGR's GeoJSON leaves out a fourth, M)",
        "an empty line or polygon of a `MultiLineString` or `MultiPolygon` as the `[]` OGR writes for it",
    )
    g = ogr.CreateGeometryFromWkt(wkt)
    assert Geometry.fromOgr(g)["coordinates"] == coordinates == json.loads(g.ExportToJson())["coordinates"]


def test_fromogr_reads_the_values_of_ogrs_geojson_and_gives_no_crs():
    said(
        "The values are those of OGR's GeoJSON, which keeps 15 significant digits: `POINT (0.30000000000000004 "
        "1.0011058394965495)` reads as `[0.3, 1.00110583949655]` and `1e-16` as `0.0`, where OGR's `GetX()` keeps "
        "the double.",
        "a dictionary without `crs`: `fromOgr(toOgr(g))` loses the `crs` of `g`, which `toOgr` gave the OGR "
        "geometry as its spatial reference.",
    )
    g = ogr.CreateGeometryFromWkt("POINT (0.30000000000000004 1.0011058394965495)")
    assert Geometry.fromOgr(g)["coordinates"] == [0.3, 1.00110583949655]
    assert (g.GetX(), g.GetY()) == (0.30000000000000004, 1.0011058394965495)
    tiny = ogr.CreateGeometryFromWkt("POINT (1e-16 1)")
    assert Geometry.fromOgr(tiny)["coordinates"] == [0.0, 1.0] and tiny.GetX() == 1e-16
    crs = {"type": "name", "properties": {"name": "EPSG:4326"}}
    written = Geometry.toOgr({"type": "Point", "coordinates": [116.0, 39.0], "crs": crs})
    assert written.GetSpatialReference().GetAuthorityCode(None) == "4326"
    assert Geometry.fromOgr(written) == {"type": "Point", "coordinates": [116.0, 39.0]}


def test_what_the_writers_do_with_an_empty_geometry():
    for phrase in (
        "`POLYGON EMPTY` is `{'type': 'Polygon', 'coordinates': [[]]}` from shapely, `[]` from OGR",
        '"Unable to encode geometry of type MultiPolygon: polygon 1 has no rings"',
        "`'<svg xmlns=\"http://www.w3.org/2000/svg\"><g /></svg>'`",
        '"... a polygon has an empty interior ring"',
        '"Unable to list the end points of geometry of type Polygon: ring 0 has no vertices"',
    ):
        assert " ".join(phrase.split()) in README, phrase
    from_shapely = Geometry.fromShapely(shapely.from_wkt("POLYGON EMPTY"))
    from_ogr = Geometry.fromOgr(ogr.CreateGeometryFromWkt("POLYGON EMPTY"))
    assert from_shapely["coordinates"] == [[]] and from_ogr["coordinates"] == []
    square = [[[0.0, 0.0], [1.0, 0.0], [1.0, 1.0], [0.0, 0.0]]]
    with pytest.raises(ValueError, match="^Unable to encode geometry of type MultiPolygon: polygon 1 has no rings$"):
        Geometry.toKml({"type": "MultiPolygon", "coordinates": [square, []]})
    for g in (from_shapely, from_ogr):
        assert Geometry.toSvg(g) == '<svg xmlns="http://www.w3.org/2000/svg"><g /></svg>'
    with pytest.raises(ValueError, match="a polygon has an empty interior ring$"):
        Geometry.toSvg({"type": "Polygon", "coordinates": [square[0], []]})
    with pytest.raises(ValueError, match="^Unable to list the end points of geometry of type Polygon: ring 0 has no"):
        Geometry.getXY(from_shapely)
    assert Geometry.getXY(from_shapely, False) == [] == Geometry.getXY({"type": "LineString", "coordinates": []}, 0)
    assert '("Unable to rotate an empty geometry")' in " ".join(README.split())
    for name, args in (("rotate", (90,)), ("scale", (2,)), ("skew", (10,)), ("translate", (1,))):
        for g in (from_shapely, from_ogr, {"type": "LineString", "coordinates": []}):
            with pytest.raises(ValueError, match=f"^Unable to {name} an empty geometry$"):
                getattr(Geometry, name)(g, *args)


def test_check_refuses_an_empty_line_with_any_mask_but_0():
    assert (
        "`Topology.check` refuses an empty line with `getXY`'s words, with any `mask` but 0, which checks nothing"
        " and gives None, and reports nothing of an empty ring or an empty point."
    ) in " ".join(README.split())
    line = {"type": "LineString", "coordinates": []}
    for mask in (31, 1, 8, 16, 32, -1):
        with pytest.raises(ValueError, match="^Unable to list the end points of geometry of type LineString: it has"):
            Topology.check([line], mask)
    assert Topology.check([line], 0) is None
    assert Topology.check([{"type": "Polygon", "coordinates": [[]]}, {"type": "Point", "coordinates": []}]) is None


def test_fromogr_gives_none_for_a_json_null():
    said("for an object whose `ExportToJson` writes `null`")

    class Null:
        def ExportToJson(self):
            return "null"

    assert Geometry.fromOgr(Null()) is None


@pytest.mark.parametrize(
    "wkt, raises",
    [
        ("POINT EMPTY", False),
        ("CIRCULARSTRING (0 0,1 1,2 0)", True),
        ("TIN (((0 0,0 1,1 1,0 0)))", True),
        ("POLYHEDRALSURFACE (((0 0,0 1,1 1,0 0)))", True),
    ],
)
def test_what_fromogr_refuses(ogr_mode, wkt, raises):
    said(
        "alone, with OGR's own failure, the JSON reader's TypeError "
        '("the JSON object must be str, bytes or bytearray, not NoneType"), or, under `ogr.UseExceptions()`, '
        "OGR's RuntimeError for a curve or surface",
        "at any depth and in either of OGR's error modes",
        '"GeometryCollection member 1 (POINT EMPTY) has no GeoJSON form in OGR"',
        "OGR's error mode is left as it was",
    )
    alone = ogr.CreateGeometryFromWkt(wkt)
    if ogr_mode and raises:
        with pytest.raises(RuntimeError, match="unsupported as a GeoJSON geometry"):
            Geometry.fromOgr(alone)
    else:
        with pytest.raises(TypeError, match="the JSON object must be str, bytes or bytearray, not NoneType"):
            Geometry.fromOgr(alone)
    member = ogr.CreateGeometryFromWkt(f"GEOMETRYCOLLECTION (POINT (1 2), {wkt})")
    if ogr_mode and raises:
        with pytest.raises(RuntimeError):  # what OGR gives for the collection
            member.ExportToJson()
    else:
        assert '"geometries": null' in member.ExportToJson()
    for g, at in (
        (member, "1"),
        (ogr.CreateGeometryFromWkt(f"GEOMETRYCOLLECTION (GEOMETRYCOLLECTION ({wkt}))"), "0 of member 0"),
    ):
        with pytest.raises(ValueError, match=rf"^GeometryCollection member {at} \(.*\) has no GeoJSON form in OGR$"):
            Geometry.fromOgr(g)
    assert ogr.GetUseExceptions() == ogr_mode


@pytest.mark.parametrize(
    "wkt, at, written",
    [
        ("MULTIPOINT (EMPTY,(1 2))", 0, None),
        ("MULTIPOINT Z (EMPTY,(1 2 3))", 0, [[0.0, 0.0, 0.0], [1.0, 2.0, 3.0]]),
        ("MULTIPOINT ZM (EMPTY,(1 2 3 4))", 0, [[0.0, 0.0, 0.0], [1.0, 2.0, 3.0]]),
        # the points before it of two values: the empty point has its Z
        ("MULTIPOINT ((1 2),(3 4 5),EMPTY)", 2, [[1.0, 2.0], [3.0, 4.0, 5.0], [0.0, 0.0, 0.0]]),
    ],
)
def test_fromogr_refuses_an_empty_point_of_a_multipoint(ogr_mode, wkt, at, written):
    said(
        "as a member of a collection or a `MultiPoint`",
        '"MultiPoint member 0 (POINT EMPTY) has no GeoJSON form in OGR"',
        "where OGR gives `null`, its RuntimeError, or a point that is not there "
        "(`[0.0, 0.0, 0.0]` for an empty point with a Z)",
    )
    g = ogr.CreateGeometryFromWkt(wkt)
    assert g.GetGeometryRef(at).IsEmpty() and g.GetGeometryCount() == len(written or [at, at])
    text = g.ExportToJson()
    assert (text and json.loads(text)["coordinates"]) == written
    with pytest.raises(ValueError, match=rf"^MultiPoint member {at} \(POINT EMPTY\) has no GeoJSON form in OGR$"):
        Geometry.fromOgr(g)
    nested = ogr.Geometry(ogr.wkbGeometryCollection)
    nested.AddGeometry(ogr.CreateGeometryFromWkt("POINT (1 2)"))
    nested.AddGeometry(g)
    with pytest.raises(ValueError, match=rf"^GeometryCollection member {at} of member 1 \(POINT EMPTY\) has no"):
        Geometry.fromOgr(nested)
    assert ogr.GetUseExceptions() == ogr_mode


def test_gdals_warnings_reach_the_caller_and_its_filters_stay(monkeypatch):
    said(
        "Neither `fromOgr` nor `toOgr` touches the warnings state: "
        "what GDAL's bindings warn reaches the caller as it would without the module"
    )
    # as GDAL 3.7 and later warn when the process chose no exception mode
    message = "Neither ogr.UseExceptions() nor ogr.DontUseExceptions() has been explicitly called."

    class Warns(ogr.Geometry):
        def ExportToJson(self):
            warnings.warn(message, FutureWarning)
            return super().ExportToJson()

    def create(text, original=ogr.CreateGeometryFromJson):
        warnings.warn(message, FutureWarning)
        return original(text)

    monkeypatch.setattr(ogr, "CreateGeometryFromJson", create)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("default")
        filters = list(warnings.filters)
        for _ in range(2):
            assert Geometry.fromOgr(Warns(wkt="POINT (1 2)")) == {"type": "Point", "coordinates": [1.0, 2.0]}
            assert Geometry.toOgr({"type": "Point", "coordinates": [1, 2]}).ExportToWkt() == "POINT (1 2)"
        assert warnings.filters == filters
    # once per place, as the caller's own filter says
    assert [(w.category, str(w.message)) for w in caught] == [(FutureWarning, message)] * 2


def test_what_togml_refuses_and_how_it_writes_a_collections_crs():
    # Said among the README's notes, beside the readers' section.
    for phrase in (
        '"Unable to encode geometry of type Polygon: it has no rings"',
        "writes a `GeometryCollection`'s `crs` on each member",
        "a collection without members carries it on its own `MultiGeometry`, and reads back with it",
    ):
        assert " ".join(phrase.split()) in README
    with pytest.raises(ValueError, match="^Unable to encode geometry of type Polygon: it has no rings$"):
        Geometry.toGml({"type": "Polygon", "coordinates": []})
    with pytest.raises(ValueError, match="fewer than two values"):
        Geometry.toGml(
            {"type": "Point", "coordinates": [1], "crs": {"type": "name", "properties": {"name": "EPSG:4326"}}}
        )
    yx = {"type": "name", "properties": {"name": "EPSG:4326"}}
    collection = {
        "type": "GeometryCollection",
        "geometries": [{"type": "Point", "coordinates": [116.0, 39.0]}],
        "crs": yx,
    }
    back = Geometry.fromGml(etree.tostring(Geometry.toGml(collection)))
    assert back["geometries"] == [{"type": "Point", "coordinates": [116.0, 39.0], "crs": yx}]
    empty = {"type": "GeometryCollection", "geometries": [], "crs": yx}
    assert Geometry.toGml(empty).get("srsName") == "EPSG:4326"
    assert Geometry.fromGml(etree.tostring(Geometry.toGml(empty))) == empty


# --- fromKml ----------------------------------------------------------------------------

KML_NS = "http://www.opengis.net/kml/2.2"
GX = "http://www.google.com/kml/ext/2.2"


def coordinates(text):
    return f"<coordinates>{text}</coordinates>"


KML_READS = [
    (f"<Point>{coordinates('1,2,3 4,5,6')}</Point>", {"type": "Point", "coordinates": [1.0, 2.0, 3.0]}),
    (
        "<Polygon><outerBoundaryIs><LinearRing>" + coordinates("0,0 4,0 4,4 0,0") + "</LinearRing></outerBoundaryIs>"
        "<innerBoundaryIs><LinearRing>" + coordinates("1,1 2,1 2,2 1,1") + "</LinearRing></innerBoundaryIs>"
        "<extrude>1</extrude><altitudeMode>absolute</altitudeMode></Polygon>",
        {
            "type": "Polygon",
            "coordinates": [
                [[0.0, 0.0], [4.0, 0.0], [4.0, 4.0], [0.0, 0.0]],
                [[1.0, 1.0], [2.0, 1.0], [2.0, 2.0], [1.0, 1.0]],
            ],
        },
    ),
    (
        f"<MultiGeometry><LineString>{coordinates('0,0 1,1')}</LineString><Point>{coordinates('1,2')}</Point>"
        f"<MultiGeometry><Point>{coordinates('3,4')}</Point></MultiGeometry></MultiGeometry>",
        {
            "type": "GeometryCollection",
            "geometries": [
                {"type": "Point", "coordinates": [1.0, 2.0]},
                {"type": "Point", "coordinates": [3.0, 4.0]},
                {"type": "LineString", "coordinates": [[0.0, 0.0], [1.0, 1.0]]},
            ],
        },
    ),
    (
        f"<MultiGeometry><Point>{coordinates('1,2')}</Point><Point>{coordinates('3,4')}</Point></MultiGeometry>",
        {"type": "MultiPoint", "coordinates": [[1.0, 2.0], [3.0, 4.0]]},
    ),
    (
        f'<gx:Track xmlns:gx="{GX}"><when>2024-05-01T08:00:00Z</when><gx:coord>116 39 50</gx:coord></gx:Track>',
        {"type": "LineString", "coordinates": [[116.0, 39.0, 50.0]]},
    ),
    ("<LineString><tessellate>1</tessellate></LineString>", {"type": "LineString", "coordinates": None}),
    (
        "<Polygon><outerBoundaryIs><LinearRing>" + coordinates("0,0 4,0 4,4 0,0") + "</LinearRing></outerBoundaryIs>"
        "<innerBoundaryIs><LinearRing/></innerBoundaryIs></Polygon>",
        {"type": "Polygon", "coordinates": [[[0.0, 0.0], [4.0, 0.0], [4.0, 4.0], [0.0, 0.0]], None]},
    ),
    (f'<Point xmlns="{KML_NS}">{coordinates("1,2")}</Point>', None),
    ("<Placemark/>", None),
    (f"<LinearRing>{coordinates('0,0 1,0 1,1 0,0')}</LinearRing>", None),
    ("<MultiGeometry/>", None),
    ("<LineString><coordinates/></LineString>", {"type": "LineString", "coordinates": []}),
]


@pytest.mark.parametrize("text, expected", KML_READS)
def test_what_fromkml_reads_and_what_gives_none(text, expected):
    said(
        "as KML documents write it, gives None",
        "A `LineString` without `coordinates` gives `'coordinates': None`",
        "a `LinearRing` without one None in its place among the rings: "
        "`<innerBoundaryIs><LinearRing/></innerBoundaryIs>` gives `[[...], None]`",
        "an empty `<coordinates/>` reads as a blank one (the text of `toKml`'s empty `LineString` reads back so)",
    )
    assert Geometry.fromKml(text) == expected


KML_REFUSES = [
    (
        f"<MultiGeometry><LinearRing>{coordinates('0,0 1,0 1,1 0,0')}</LinearRing></MultiGeometry>",
        ValueError,
        "Unsupported LinearRing in MultiGeometry",
    ),
    (f'<MultiGeometry><Point xmlns="{KML_NS}">{coordinates("1,2")}</Point></MultiGeometry>', ValueError, "Unsupported"),
    (
        "<Polygon>"
        + "<outerBoundaryIs><LinearRing>"
        + coordinates("0,0 1,0 1,1 0,0")
        + "</LinearRing></outerBoundaryIs>" * 1
        + "<outerBoundaryIs><LinearRing>"
        + coordinates("5,5 6,5 6,6 5,5")
        + "</LinearRing></outerBoundaryIs></Polygon>",
        ValueError,
        "More than one outerBoundaryIs in Polygon",
    ),
    (
        "<Polygon><outerBoundaryIs><LinearRing>" + coordinates("0,0 4,0 4,4 0,0") + "</LinearRing></outerBoundaryIs>"
        "<innerBoundaryIs>" + coordinates("1,1 2,1 2,2 1,1") + "</innerBoundaryIs></Polygon>",
        ValueError,
        "Unsupported coordinates in innerBoundaryIs",
    ),
    (
        "<Polygon><outerBoundaryIs>" + coordinates("0,0 4,0 4,4 0,0") + "</outerBoundaryIs></Polygon>",
        ValueError,
        "Unsupported coordinates in outerBoundaryIs",
    ),
    (
        f'<Polygon><outerBoundaryIs><LinearRing xmlns="{KML_NS}">{coordinates("0,0 4,0 4,4 0,0")}</LinearRing>'
        "</outerBoundaryIs></Polygon>",
        ValueError,
        f"Unsupported {{{KML_NS}}}LinearRing in outerBoundaryIs",
    ),
    (
        f"<LineString>{coordinates('0,0 1,1')}{coordinates('2,2 3,3')}</LineString>",
        ValueError,
        "More than one coordinates",
    ),
    (f"<LineString>{coordinates('0,0 <!-- c --> 1,1')}</LineString>", ValueError, "Unsupported comment"),
    (
        f'<!DOCTYPE g [<!ENTITY p "<Point>{coordinates("1,2")}</Point>">]><MultiGeometry>&p;</MultiGeometry>',
        ValueError,
        "Unsupported entity reference &p; in MultiGeometry",
    ),
    (
        f'<!DOCTYPE g [<!ENTITY c "{coordinates("0,0 1,1")}">]><LineString>&c;</LineString>',
        ValueError,
        "Unsupported entity reference &c; in LineString",
    ),
    (
        f'<gx:Track xmlns:gx="{GX}"><coord>1 2 3</coord><gx:coord>4 5 6</gx:coord></gx:Track>',
        ValueError,
        "Unsupported coord beside gx:coord in gx:Track",
    ),
    (
        f'<gx:Track xmlns:gx="{GX}"><gx:coord>4 5 6</gx:coord><coord>1 2 3</coord></gx:Track>',
        ValueError,
        "Unsupported coord beside gx:coord in gx:Track",
    ),
    (
        f"<Point>{coordinates('2')}</Point>",
        ValueError,
        "Unsupported position '2' in coordinates: fewer than two values",
    ),
    (f"<Point>{coordinates('1,2 3')}</Point>", ValueError, "Unsupported position '3' in coordinates"),
    (f"<LineString>{coordinates('1,2 3')}</LineString>", ValueError, "Unsupported position '3' in coordinates"),
    ("<Track><coord>1</coord></Track>", ValueError, "Unsupported position '1' in coord"),
    (
        f'<gx:Track xmlns:gx="{GX}"><gx:coord>1</gx:coord></gx:Track>',
        ValueError,
        "Unsupported position '1' in gx:coord",
    ),
    (f"<Point>{coordinates('1, 2')}</Point>", ValueError, "could not convert string to float"),
    ("<Point/>", ValueError, "Invalid Point: no coordinates"),
    ("<Polygon/>", ValueError, "Invalid Polygon: no LinearRing in outerBoundaryIs"),
    (
        "<Polygon><innerBoundaryIs><LinearRing>" + coordinates("1,1 2,1 2,2 1,1") + "</LinearRing></innerBoundaryIs>"
        "</Polygon>",
        ValueError,
        "Invalid Polygon: no LinearRing in outerBoundaryIs",
    ),
    ("<Polygon><outerBoundaryIs/></Polygon>", ValueError, "Invalid Polygon: no LinearRing in outerBoundaryIs"),
    ("<Point><coordinates/></Point>", ValueError, "Invalid Point: no position in coordinates"),
    (f"<Point>{coordinates('  ')}</Point>", ValueError, "Invalid Point: no position in coordinates"),
    (f'<gx:Track xmlns:gx="{GX}"><gx:coord/></gx:Track>', ValueError, "Unsupported position '' in gx:coord"),
    ("<Track><coord>1 2 3</coord><coord/></Track>", ValueError, "Unsupported position '' in coord"),
    (f"<Point>{coordinates('1,2')}</Point>".encode(), Exception, "The [geometry] parameter type not supported."),
    (
        f'<Polygon xmlns:k="{KML_NS}"><outerBoundaryIs><LinearRing>{coordinates("0,0 4,0 4,4 0,0")}</LinearRing>'
        f"</outerBoundaryIs><k:innerBoundaryIs><LinearRing>{coordinates('1,1 2,1 2,2 1,1')}</LinearRing>"
        "</k:innerBoundaryIs></Polygon>",
        ValueError,
        f"Unsupported {{{KML_NS}}}innerBoundaryIs in Polygon",
    ),
    (
        f'<Point xmlns:k="{KML_NS}">{coordinates("1,2")}<k:coordinates>3,4</k:coordinates></Point>',
        ValueError,
        f"Unsupported {{{KML_NS}}}coordinates in Point",
    ),
    (
        f'<gx:Track xmlns:gx="{GX}" xmlns:k="{KML_NS}"><gx:coord>4 5 6</gx:coord><k:coord>1 2 3</k:coord></gx:Track>',
        ValueError,
        f"Unsupported {{{KML_NS}}}coord in gx:Track",
    ),
    (
        '<LineString><k:coordinates xmlns:k="http://earth.google.com/kml/2.1">1,2 3,4</k:coordinates>'
        f"{coordinates('5,6 7,8')}</LineString>",
        ValueError,
        "Unsupported {http://earth.google.com/kml/2.1}coordinates in LineString",
    ),
]


@pytest.mark.parametrize("text, error, message", KML_REFUSES)
def test_what_fromkml_refuses(text, error, message):
    said(
        '"Unsupported LinearRing in MultiGeometry"',
        '"More than one outerBoundaryIs in Polygon"',
        'anything but a `LinearRing` in a boundary, outer or inner ("Unsupported coordinates in outerBoundaryIs")',
        'a `Point` without a position ("Invalid Point: no coordinates" for `<Point/>`, "Invalid Point: no position in '
        'coordinates" for empty or blank coordinates) and a `Polygon` without a ring in its `outerBoundaryIs` '
        "(`<Polygon/>`, one with only an `innerBoundaryIs`, or an empty `<outerBoundaryIs/>`: "
        '"Invalid Polygon: no LinearRing in outerBoundaryIs") are refused',
        "an empty `<gx:coord/>` or `<coord/>` is a position of fewer than two values",
        "a track's `coord` beside its `gx:coord`, in either order (the `gx:coord` alone would be read: "
        '"Unsupported coord beside gx:coord in gx:Track")',
        "a position of fewer than two values, in `coordinates` (`2`, or the `3` of `1,2 3`, even after a `Point`'s "
        "first position) or a track's `coord` or `gx:coord` (`1`) "
        "(\"Unsupported position '2' in coordinates: fewer than two values\")",
        "markup (a comment) inside the positions, an entity reference anywhere in the element, which the "
        'reader\'s parser leaves unexpanded ("Unsupported entity reference &p; in MultiGeometry")',
        '"The [geometry] parameter type not supported."',
        "an element in a KML namespace (OGC's `http://www.opengis.net/kml/2.2`, or the older "
        "`http://earth.google.com/kml/2.0`, `2.1` and `2.2`) where it reads or refuses the bare one (a boundary, "
        "`coordinates`, a track's `coord`: `<k:innerBoundaryIs>` in a `Polygon` gives "
        '"Unsupported {http://www.opengis.net/kml/2.2}innerBoundaryIs in Polygon", and a `coordinates` in KML 2.1\'s '
        'namespace beside a bare one "Unsupported {http://earth.google.com/kml/2.1}coordinates in LineString")',
    )
    with pytest.raises(error) as refused:
        Geometry.fromKml(text)
    assert type(refused.value) is error and message in str(refused.value)


def test_fromkml_refuses_text_under_a_lookup_for_all_of_lxml_by_its_class():
    said(
        "under an element class lookup set for all of lxml (`etree.set_element_class_lookup`), a `str` TypeError "
        '"Unsupported element class …", as in `fromGml`'
    )
    # The lookup is the process's own: set in a process of its own.
    for line in run_python(KML_GLOBAL_LOOKUP).splitlines():
        assert line.startswith("TypeError Unsupported element class "), line


KML_DOCUMENT = f"""<?xml version="1.0" encoding="UTF-8"?>
<kml xmlns="{KML_NS}" xmlns:gx="{GX}">
  <Document>
    <Placemark><name>gate</name><Point><coordinates>116.39,39.91,0</coordinates></Point></Placemark>
    <Folder>
      <Placemark><MultiGeometry><Point><coordinates>1,2</coordinates></Point>
        <Point><coordinates>3,4</coordinates></Point></MultiGeometry></Placemark>
    </Folder>
    <Placemark><gx:Track><when>2024-05-01T08:00:00Z</when><gx:coord>116 39 50</gx:coord></gx:Track></Placemark>
    <Placemark><gx:MultiTrack><gx:Track><gx:coord>1 2 3</gx:coord></gx:Track></gx:MultiTrack></Placemark>
  </Document>
</kml>""".encode()


def test_the_readmes_recipe_reads_a_kml_documents_geometries():
    assert readme_kml_recipe()(KML_DOCUMENT) == [
        {"type": "Point", "coordinates": [116.39, 39.91, 0.0]},
        {"type": "MultiPoint", "coordinates": [[1.0, 2.0], [3.0, 4.0]]},
        {"type": "LineString", "coordinates": [[116.0, 39.0, 50.0]]},
        None,
    ]


def ogr_kml_reads(coordinates_text, driver=None):
    """The driver OGR reads a KML file's line with (the one it picks when
    `driver` is None) and the line it reads, as ISO WKT."""
    doc = (
        f'<kml xmlns="{KML_NS}"><Document><Placemark><LineString><coordinates>{coordinates_text}</coordinates>'
        "</LineString></Placemark></Document></kml>"
    )
    path = "/vsimem/readme_fourth.kml"
    gdal.FileFromMemBuffer(path, doc)
    try:
        source = gdal.OpenEx(path, gdal.OF_VECTOR, allowed_drivers=[driver] if driver else [])
        # The geometry belongs to the feature, which must outlive the reading.
        feature = source.GetLayer(0).GetNextFeature()
        read = source.GetDriver().ShortName, feature.GetGeometryRef().ExportToIsoWkt()
        del feature, source
    finally:
        gdal.Unlink(path)
    return read


def test_tokml_writes_a_fourth_value_that_fromkml_reads_back_and_ogr_misreads():
    said(
        "`toKml` writes every value of a position, a fourth too (`{'type': 'Point', 'coordinates': [1, 2, 3, 4]}` "
        "gives `<Point><coordinates>1,2,3,4</coordinates></Point>`), and `fromKml` reads it back",
        "its LIBKML driver, which opens a `.kml` file when GDAL has it, misreads `1,2,3,4 5,6,7,8` as "
        "`(1 2 3, 4 6 7)`; its KML driver leaves the fourth out, `(1 2 3, 5 6 7)`",
    )
    point = Geometry.toKml({"type": "Point", "coordinates": [1, 2, 3, 4]})
    assert etree.tostring(point) == b"<Point><coordinates>1,2,3,4</coordinates></Point>"
    assert Geometry.fromKml(point) == {"type": "Point", "coordinates": [1.0, 2.0, 3.0, 4.0]}
    line = {"type": "LineString", "coordinates": [[1, 2, 3, 4], [5, 6, 7, 8]]}
    text = etree.tostring(Geometry.toKml(line)).decode()
    assert text == "<LineString><coordinates>1,2,3,4 5,6,7,8</coordinates></LineString>"
    assert Geometry.fromKml(text) == {"type": "LineString", "coordinates": [[1.0, 2.0, 3.0, 4.0], [5.0, 6.0, 7.0, 8.0]]}
    assert ogr_kml_reads("1,2,3,4 5,6,7,8") == ("LIBKML", "LINESTRING Z (1 2 3,4 6 7)")
    assert ogr_kml_reads("1,2,3,4 5,6,7,8", "KML") == ("KML", "LINESTRING Z (1 2 3,5 6 7)")
    # Three values each, both read what is written.
    for driver in ("LIBKML", "KML"):
        assert ogr_kml_reads("1,2,3 5,6,7", driver) == (driver, "LINESTRING Z (1 2 3,5 6 7)")
