"""Geometry.toOgr and Geometry.fromOgr."""

import json
import re
import sys
import threading
import warnings

import pytest
from osgeo import ogr, osr

from models.orbisk import Geometry

from .writers_helpers import recorder

pytestmark = pytest.mark.filterwarnings("error")


def spy_create(monkeypatch):
    texts = []
    original = ogr.CreateGeometryFromJson

    def create(text):
        texts.append(text)
        return original(text)

    monkeypatch.setattr(ogr, "CreateGeometryFromJson", create)
    return texts


@pytest.mark.parametrize(
    "g, wkt",
    [
        ({"type": "Point", "coordinates": [1.5, 2.25]}, "POINT (1.5 2.25)"),
        ({"type": "LineString", "coordinates": [[0, 0], [1, 1]]}, "LINESTRING (0 0,1 1)"),
        ({"type": "Polygon", "coordinates": [[[0, 0], [1, 0], [1, 1], [0, 0]]]}, "POLYGON ((0 0,1 0,1 1,0 0))"),
        ({"type": "MultiPoint", "coordinates": [[0, 0], [1, 1]], "extra": {"k": 1}}, "MULTIPOINT (0 0,1 1)"),
        (
            {"type": "GeometryCollection", "geometries": [{"type": "Point", "coordinates": [1, 2]}]},
            "GEOMETRYCOLLECTION (POINT (1 2))",
        ),
    ],
)
def test_to_ogr_hands_over_the_json_text_of_the_dictionary(monkeypatch, g, wkt):
    texts = spy_create(monkeypatch)
    geometry = Geometry.toOgr(g)
    assert isinstance(geometry, ogr.Geometry)
    assert geometry.ExportToWkt() == wkt
    assert texts == [json.dumps(g)]


@pytest.mark.parametrize(
    "g",
    [
        {"type": "MultiPolygon", "coordinates": []},
        {"type": "GeometryCollection", "geometries": []},
        {"type": "Circle", "coordinates": [1, 2]},
        {"type": "Point"},
    ],
)
def test_to_ogr_empty_or_unbuilt_gives_none(g):
    assert Geometry.toOgr(g) is None


def test_to_ogr_json_failure_passes_through():
    with pytest.raises(TypeError, match="not JSON serializable"):
        Geometry.toOgr({"type": "Point", "coordinates": {1, 2}})


def test_to_ogr_error_raised_by_ogr_passes_through(monkeypatch):
    def create(text):
        raise RuntimeError("OGR says no")

    monkeypatch.setattr(ogr, "CreateGeometryFromJson", create)
    with pytest.raises(RuntimeError, match="OGR says no"):
        Geometry.toOgr({"type": "Point", "coordinates": [1, 2]})


def test_to_ogr_non_dict_goes_through_loads_without_type_test(monkeypatch):
    texts = spy_create(monkeypatch)
    cls = recorder([1, 2])
    assert cls.toOgr("x") is None
    assert texts == ["[1, 2]"] and cls.calls == [("x", -1)]


def test_to_ogr_of_a_list_sends_the_readers_floats(monkeypatch):
    texts = spy_create(monkeypatch)
    coords = [1, 2]
    assert Geometry.toOgr(coords).ExportToWkt() == "POINT (1 2)"
    assert texts == ['{"type": "Point", "coordinates": [1.0, 2.0]}'] and coords == [1.0, 2.0]


class Exported:
    def __init__(self, text):
        self.text = text

    def ExportToJson(self):
        return self.text


@pytest.mark.parametrize(
    "text, expected",
    [
        (
            '{"type": "LineString", "coordinates": [[0, 0], [0, 0], [1, 1]]}',
            {"type": "LineString", "coordinates": [[0, 0], [0, 0], [1, 1]]},
        ),
        (
            '{"coordinates": [1.5, 2], "type": "Point", "x": null}',
            {"coordinates": [1.5, 2], "type": "Point", "x": None},
        ),
        ("null", None),
        # nothing to ask whether the point is empty: as it stands
        (
            '{"type": "MultiPoint", "coordinates": [[0.0, 0.0, 0.0], [1, 2, 3]]}',
            {"type": "MultiPoint", "coordinates": [[0.0, 0.0, 0.0], [1, 2, 3]]},
        ),
    ],
)
def test_from_ogr_reads_the_exported_text_as_it_stands(text, expected):
    got = Geometry.fromOgr(Exported(text))
    assert got == expected
    if got is not None:
        assert list(got) == list(expected)
        assert [type(v) for v in got["coordinates"]] == [type(v) for v in expected["coordinates"]]


@pytest.mark.parametrize("text, name", [("[1, 2]", "list"), ("5", "int"), ('"x"', "str"), ("true", "bool")])
def test_from_ogr_refuses_json_that_is_not_an_object(text, name):
    with pytest.raises(TypeError, match=f"^Expected dict, got {name}$"):
        Geometry.fromOgr(Exported(text))


def test_from_ogr_failures():
    with pytest.raises(AttributeError):
        Geometry.fromOgr(None)
    with pytest.raises(json.JSONDecodeError):
        Geometry.fromOgr(Exported("not json"))


def test_round_trip_through_ogr():
    g = {"type": "Polygon", "coordinates": [[[0.5, 0.0], [1.0, 0.0], [1.0, 1.25], [0.5, 0.0]]]}
    assert Geometry.fromOgr(Geometry.toOgr(g)) == g


def test_gdal_warnings_reach_the_caller_as_without_the_module(monkeypatch):
    # GDAL 3.7 and later warn from inside their bindings when the process never
    # chose an exception mode; the caller's filters decide, and stay its own.
    original_create = ogr.CreateGeometryFromJson

    def create(text):
        warnings.warn(
            "Neither ogr.UseExceptions() nor ogr.DontUseExceptions() has been explicitly called.", FutureWarning
        )
        warnings.warn("deprecated", DeprecationWarning)
        return original_create(text)

    class Warns(Exported):
        def ExportToJson(self):
            warnings.warn("future", FutureWarning)
            return super().ExportToJson()

    monkeypatch.setattr(ogr, "CreateGeometryFromJson", create)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        filters = list(warnings.filters)
        assert Geometry.toOgr({"type": "Point", "coordinates": [1, 2]}).ExportToWkt() == "POINT (1 2)"
        assert Geometry.fromOgr(Warns('{"type": "Point", "coordinates": [1, 2]}'))
        warnings.warn("the caller's own", UserWarning)
        assert warnings.filters == filters
    assert [(str(w.message)[:7], w.category) for w in caught] == [
        ("Neither", FutureWarning),
        ("depreca", DeprecationWarning),
        ("future", FutureWarning),
        ("the cal", UserWarning),
    ]
    with pytest.raises(FutureWarning, match="^future$"):  # under the test's own filter, an error
        Geometry.fromOgr(Warns('{"type": "Point", "coordinates": [1, 2]}'))
    assert ogr.GetUseExceptions() in (0, 1)


# --- The caller's warnings state -------------------------------------------------------
#
# Neither bridge touches the process's warning filters, warnings.showwarning or
# the record of warnings shown once per location, which belong to the caller
# and to every other thread of its.


def point_ogr():
    return ogr.CreateGeometryFromWkt("POINT (1 2)")


BRIDGES = {
    "fromOgr": lambda g: Geometry.fromOgr(g),
    "toOgr": lambda g: Geometry.toOgr({"type": "Point", "coordinates": [1, 2]}),
}


@pytest.mark.parametrize("bridge", BRIDGES)
def test_calls_from_many_threads_leave_the_warning_filters_as_they_were(bridge):
    call, threads = BRIDGES[bridge], 8
    filters = list(warnings.filters)
    start = threading.Barrier(threads)
    failures = []

    def run():
        g = point_ogr()
        start.wait()
        try:
            for _ in range(4000):
                call(g)
        except BaseException as e:  # noqa: BLE001 - shown by the assertion below
            failures.append(e)

    workers = [threading.Thread(target=run) for _ in range(threads)]
    interval = sys.getswitchinterval()
    sys.setswitchinterval(1e-6)  # the threads take turns inside the calls, not only between them
    try:
        for w in workers:
            w.start()
        for w in workers:
            w.join()
    finally:
        sys.setswitchinterval(interval)
    assert failures == []
    assert warnings.filters == filters
    with pytest.raises(FutureWarning, match="^the caller's$"):  # the test's own filter, an error, still holds
        warnings.warn("the caller's", FutureWarning)


class Waits(Exported):
    """An OGR geometry whose JSON writer waits until `go` is set, once `inside` is."""

    def __init__(self, text, inside, go):
        super().__init__(text)
        self.inside, self.go = inside, go

    def ExportToJson(self):
        self.inside.set()
        assert self.go.wait(60)
        return super().ExportToJson()


@pytest.mark.parametrize("bridge", BRIDGES)
def test_warning_settings_another_thread_makes_during_a_call_stay(monkeypatch, bridge):
    inside, go = threading.Event(), threading.Event()
    g = Waits(POINT_12, inside, go)
    original_create = ogr.CreateGeometryFromJson

    def create(text):
        inside.set()
        assert go.wait(60)
        return original_create(text)

    monkeypatch.setattr(ogr, "CreateGeometryFromJson", create)
    results = []
    worker = threading.Thread(target=lambda: results.append(BRIDGES[bridge](g)))

    def shown(*args, **kwargs):
        pass

    with warnings.catch_warnings():
        worker.start()
        assert inside.wait(60)
        warnings.filterwarnings("ignore", message="set while the bridge ran")
        warnings.showwarning = shown
        go.set()
        worker.join()
        assert len(results) == 1
        assert warnings.filters[0] == ("ignore", re.compile("set while the bridge ran", re.I), Warning, None, 0)
        assert warnings.showwarning is shown


@pytest.mark.parametrize("bridge", BRIDGES)
def test_a_warning_shown_once_per_location_is_not_shown_again_after_a_call(bridge):
    g = point_ogr()
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("default")
        for _ in range(3):
            warnings.warn("once here", UserWarning)
            BRIDGES[bridge](g)
    assert [str(w.message) for w in caught] == ["once here"]


def test_exception_mode_of_gdal_is_not_chosen():
    before = ogr.GetUseExceptions()
    Geometry.toOgr({"type": "Point", "coordinates": [1, 2]})
    Geometry.fromOgr(Geometry.toOgr({"type": "Point", "coordinates": [1, 2]}))
    assert ogr.GetUseExceptions() == before


# --- Members OGR writes no JSON for -------------------------------------------------
#
# OGR's JSON writer gives null for a GeometryCollection's whole member list
# when one member has no JSON form (an empty point, a curve, a TIN, ...), or
# raises for the whole collection when its exceptions are on; it gives None
# for a MultiPoint holding an empty point of two values, and writes the
# values an empty point keeps ([0.0, 0.0, 0.0]) for one of three.  fromOgr
# reads the members from OGR instead and refuses the one GeoJSON has no form
# for, by its place and OGR's name, in both of OGR's error modes.


def no_form(at, name, top="GeometryCollection"):
    return f"{top} member {at} ({name}) has no GeoJSON form in OGR"


def refused_alike(g, message):
    """fromOgr refuses `g` with `message`, leaving OGR's error mode and the geometry as they were."""
    mode, wkt = ogr.GetUseExceptions(), g.ExportToIsoWkt()
    with pytest.raises(ValueError) as info:
        Geometry.fromOgr(g)
    assert str(info.value) == message
    assert ogr.GetUseExceptions() == mode and g.ExportToIsoWkt() == wkt


WITHOUT_JSON = [
    ("GEOMETRYCOLLECTION (POINT (1 2), POINT EMPTY)", no_form(1, "POINT EMPTY")),
    ("GEOMETRYCOLLECTION (POINT Z EMPTY)", no_form(0, "POINT EMPTY")),
    ("GEOMETRYCOLLECTION (LINESTRING (0 0,1 1), POINT M EMPTY)", no_form(1, "POINT EMPTY")),
    ("GEOMETRYCOLLECTION (GEOMETRYCOLLECTION (POINT EMPTY), POINT (1 2))", no_form("0 of member 0", "POINT EMPTY")),
    (
        "GEOMETRYCOLLECTION (POINT (1 2), GEOMETRYCOLLECTION (POINT (3 4), GEOMETRYCOLLECTION (POINT EMPTY)))",
        no_form("0 of member 1 of member 1", "POINT EMPTY"),
    ),
]
# Geometries OGR's writer refuses with an error (raised when OGR raises).
CURVES = [
    ("GEOMETRYCOLLECTION (CIRCULARSTRING (0 0,1 1,2 0))", no_form(0, "CIRCULARSTRING")),
    ("GEOMETRYCOLLECTION (POINT (1 2), COMPOUNDCURVE ((0 0,1 1)))", no_form(1, "COMPOUNDCURVE")),
    ("GEOMETRYCOLLECTION (CURVEPOLYGON ((0 0,1 0,0 1,0 0)))", no_form(0, "CURVEPOLYGON")),
    ("GEOMETRYCOLLECTION (MULTICURVE ((0 0,1 1)))", no_form(0, "MULTICURVE")),
    ("GEOMETRYCOLLECTION (MULTISURFACE (((0 0,1 0,0 1,0 0))))", no_form(0, "MULTISURFACE")),
    ("GEOMETRYCOLLECTION (TIN (((0 0,1 0,0 1,0 0))))", no_form(0, "TIN")),
    ("GEOMETRYCOLLECTION (TRIANGLE ((0 0,1 0,0 1,0 0)))", no_form(0, "TRIANGLE")),
    ("GEOMETRYCOLLECTION (POLYHEDRALSURFACE (((0 0,1 0,0 1,0 0))))", no_form(0, "POLYHEDRALSURFACE")),
    (
        "GEOMETRYCOLLECTION (GEOMETRYCOLLECTION (CIRCULARSTRING (0 0,1 1,2 0)))",
        no_form("0 of member 0", "CIRCULARSTRING"),
    ),
    (
        "GEOMETRYCOLLECTION (POINT (1 2), GEOMETRYCOLLECTION (POINT (3 4), TIN (((0 0,1 0,0 1,0 0)))), POINT EMPTY)",
        no_form("1 of member 1", "TIN"),
    ),
]


@pytest.mark.parametrize("wkt, message", WITHOUT_JSON + CURVES)
def test_member_without_json_is_refused_by_its_place_and_name(ogr_mode, wkt, message):
    g = ogr.CreateGeometryFromWkt(wkt)
    if not ogr_mode:
        assert '"geometries": null' in g.ExportToJson()
    refused_alike(g, message)


# MultiPoints by dimension: how to set each point's values.
DIMENSIONS = {
    "2D": lambda g, x, y: g.AddPoint_2D(x, y),
    "Z": lambda g, x, y: g.AddPoint(x, y, 3),
    "M": lambda g, x, y: g.AddPointM(x, y, 4),
    "ZM": lambda g, x, y: g.AddPointZM(x, y, 3, 4),
}


def multipoint(dimension, empty_at, n=3, cls=ogr.Geometry):
    """A MultiPoint of `dimension` with n points, those at `empty_at` empty."""
    g = cls(ogr.wkbMultiPoint)
    for i in range(n):
        p = ogr.Geometry(ogr.wkbPoint)
        p.Set3D("Z" in dimension)
        p.SetMeasured("M" in dimension)
        if i not in empty_at:
            DIMENSIONS[dimension](p, i + 1, 2)
        g.AddGeometry(p)
    g.Set3D("Z" in dimension)
    g.SetMeasured("M" in dimension)
    return g


def collection(*members):
    g = ogr.Geometry(ogr.wkbGeometryCollection)
    for m in members:
        g.AddGeometry(m)
    return g


POINT = ogr.CreateGeometryFromWkt("POINT (1 2)")


@pytest.mark.parametrize("dimension", DIMENSIONS)
@pytest.mark.parametrize(
    "make, message",
    [
        (lambda d: multipoint(d, {0}), no_form(0, "POINT EMPTY", "MultiPoint")),
        (lambda d: multipoint(d, {2, 1}), no_form(1, "POINT EMPTY", "MultiPoint")),
        (lambda d: collection(POINT, multipoint(d, {1})), no_form("1 of member 1", "POINT EMPTY")),
        (
            lambda d: collection(collection(POINT, multipoint(d, {0})), multipoint(d, {2})),
            no_form("0 of member 1 of member 0", "POINT EMPTY"),
        ),
        # an OGR subclass: asked point by point through the binding
        (lambda d: multipoint(d, {1}, cls=type("Sub", (ogr.Geometry,), {})), no_form(1, "POINT EMPTY", "MultiPoint")),
    ],
    ids=["first", "second of three", "in a collection", "nested", "subclass"],
)
def test_multipoint_with_an_empty_point_is_refused_by_its_place(ogr_mode, dimension, make, message):
    refused_alike(make(dimension), message)


class Subclass(ogr.Geometry):
    pass


# OGR's WKT reader keeps each point's own count of values, and its JSON writer
# writes an empty point with a Z as [0.0, 0.0, 0.0] whatever the points before
# it hold.
MIXED_COUNTS = "MULTIPOINT ((1 2),(3 4 5),EMPTY)"


@pytest.mark.parametrize("cls", [ogr.Geometry, Subclass])
@pytest.mark.parametrize(
    "wkt, message",
    [
        (MIXED_COUNTS, no_form(2, "POINT EMPTY", "MultiPoint")),
        ("MULTIPOINT ((1 2),(3 4 5 6),EMPTY,(7 8))", no_form(2, "POINT EMPTY", "MultiPoint")),
        (f"GEOMETRYCOLLECTION ({MIXED_COUNTS})", no_form("2 of member 0", "POINT EMPTY")),
        (f"GEOMETRYCOLLECTION (MULTIPOINT ((1 2)),{MIXED_COUNTS})", no_form("2 of member 1", "POINT EMPTY")),
        (
            f"GEOMETRYCOLLECTION (POINT (1 2),GEOMETRYCOLLECTION (LINESTRING (0 0,1 1),{MIXED_COUNTS}))",
            no_form("2 of member 1 of member 1", "POINT EMPTY"),
        ),
    ],
)
def test_an_empty_point_is_refused_whatever_the_values_of_the_points_before_it(ogr_mode, cls, wkt, message):
    refused_alike(cls(wkt=wkt), message)


def test_an_empty_point_is_refused_whatever_values_ogr_left_in_it(ogr_mode):
    # A transformation moves an empty point's unset values, which OGR then
    # writes as a point far from the origin.
    wgs84, utm = osr.SpatialReference(), osr.SpatialReference()
    wgs84.ImportFromEPSG(4326)
    wgs84.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
    utm.ImportFromEPSG(32631)
    g = multipoint("Z", {1})
    assert g.Transform(osr.CoordinateTransformation(wgs84, utm)) == 0
    assert json.loads(g.ExportToJson())["coordinates"][1][0] > 100000
    refused_alike(g, no_form(1, "POINT EMPTY", "MultiPoint"))
    refused_alike(collection(g), no_form("1 of member 0", "POINT EMPTY"))


@pytest.mark.parametrize("cls", [ogr.Geometry, Subclass])
@pytest.mark.parametrize(
    "wkt",
    [
        "MULTIPOINT Z ((0 0 0),(1 2 3))",
        "MULTIPOINT ZM ((0 0 0 0))",
        "GEOMETRYCOLLECTION Z (POINT Z (0 0 0),MULTIPOINT Z ((1 1 1),(0 0 0)))",
        # points of their own counts of values, none empty
        "MULTIPOINT ((1 2),(0 0 0))",
        "MULTIPOINT ((1 2),(3 4 5 6),(0 0))",
        "GEOMETRYCOLLECTION (POINT (1 2),MULTIPOINT ((1 2),(0 0 0)))",
    ],
)
def test_points_at_the_origin_are_read_as_written(ogr_mode, monkeypatch, cls, wkt):
    # OGR's own geometries are asked of GDAL at once; any other class of
    # geometry point by point through the binding.
    refs = []
    original = ogr.Geometry.GetGeometryRef
    monkeypatch.setattr(ogr.Geometry, "GetGeometryRef", lambda self, i: refs.append(i) or original(self, i))
    g = cls(wkt=wkt)
    assert Geometry.fromOgr(g) == json.loads(g.ExportToJson())
    assert (refs == []) == (cls is ogr.Geometry)


def part(kind, dimension, empty):
    """A LineString or Polygon of `dimension`: empty, or 0 0, 1 0, 1 1, 0 0."""
    line = ogr.Geometry(ogr.wkbLinearRing if kind == "MultiPolygon" else ogr.wkbLineString)
    for x, y in () if empty else ((0, 0), (1, 0), (1, 1), (0, 0)):
        DIMENSIONS[dimension](line, x, y)
    if kind == "MultiLineString":
        g = line
    else:
        g = ogr.Geometry(ogr.wkbPolygon)
        if not empty:
            g.AddGeometry(line)
    g.Set3D("Z" in dimension)
    g.SetMeasured("M" in dimension)
    return g


@pytest.mark.parametrize("dimension", DIMENSIONS)
@pytest.mark.parametrize("kind", ["MultiLineString", "MultiPolygon"])
def test_empty_lines_and_polygons_are_read_as_ogr_writes_them(ogr_mode, dimension, kind):
    # OGR writes an empty line or polygon member as [], which is what it is;
    # a vertex keeps x, y and Z (OGR's GeoJSON leaves M out).
    g = ogr.Geometry(ogr.wkbMultiLineString if kind == "MultiLineString" else ogr.wkbMultiPolygon)
    for empty in (True, False, True):
        g.AddGeometry(part(kind, dimension, empty))
    assert g.GetGeometryCount() == 3 and g.GetGeometryRef(0).IsEmpty()
    line = [[x, y] + ([3.0] if "Z" in dimension else []) for x, y in ((0.0, 0.0), (1.0, 0.0), (1.0, 1.0), (0.0, 0.0))]
    expected = {"type": kind, "coordinates": [[], line if kind == "MultiLineString" else [line], []]}
    assert Geometry.fromOgr(g) == expected == json.loads(g.ExportToJson())
    assert Geometry.fromOgr(collection(g)) == {"type": "GeometryCollection", "geometries": [expected]}


def unwritable_multipoint():
    """A MultiPoint Z whose first point OGR writes no JSON for, though not empty."""
    g = multipoint("Z", set(), n=2)
    g.GetGeometryRef(0).SetPoint(0, 1, 2, float("nan"))
    assert not g.GetGeometryRef(0).IsEmpty()
    return g


@pytest.mark.parametrize(
    "wkt, with_exceptions",
    [
        # a lone geometry OGR writes no JSON for keeps OGR's own failure
        ("POINT EMPTY", TypeError),
        ("POINT ZM EMPTY", TypeError),
        ("CIRCULARSTRING (0 0,1 1,2 0)", RuntimeError),
        ("MULTICURVE ((0 0,1 1))", RuntimeError),
        ("TIN (((0 0,0 1,1 1,0 0)))", RuntimeError),
        ("POLYHEDRALSURFACE (((0 0,0 1,1 1,0 0)))", RuntimeError),
        # a MultiPoint whose point OGR does not write, though not empty
        (unwritable_multipoint, TypeError),
    ],
)
def test_a_lone_geometry_without_json_keeps_ogrs_own_error(ogr_mode, wkt, with_exceptions):
    g = wkt() if callable(wkt) else ogr.CreateGeometryFromWkt(wkt)
    error, message = (
        (RuntimeError, "^OGR geometry type unsupported as a GeoJSON geometry")
        if ogr_mode and with_exceptions is RuntimeError
        else (TypeError, "^the JSON object must be str, bytes or bytearray, not NoneType$")
    )
    with pytest.raises(error, match=message):
        Geometry.fromOgr(g)
    assert ogr.GetUseExceptions() == ogr_mode


@pytest.mark.parametrize(
    "wkt",
    [
        "GEOMETRYCOLLECTION (POINT (1 2), LINESTRING EMPTY, POLYGON EMPTY, MULTIPOINT EMPTY)",
        "GEOMETRYCOLLECTION (GEOMETRYCOLLECTION (POINT (1 2)), GEOMETRYCOLLECTION EMPTY)",
        "GEOMETRYCOLLECTION EMPTY",
    ],
)
def test_collection_whose_members_all_have_json_is_read_as_ogr_writes_it(wkt):
    g = ogr.CreateGeometryFromWkt(wkt)
    got = Geometry.fromOgr(g)
    assert got == json.loads(g.ExportToJson())
    assert Geometry.toWkt(got).startswith("GEOMETRYCOLLECTION")


class Collection(Exported):
    """A collection as OGR's bindings show one, its members given."""

    def __init__(self, text, members):
        super().__init__(text)
        self.members = members

    def GetGeometryCount(self):
        return len(self.members)

    def GetGeometryRef(self, i):
        return self.members[i]


NULL_LIST = '{"type": "GeometryCollection", "geometries": null}'
POINT_12 = '{"type": "Point", "coordinates": [1, 2]}'


class Raises(Collection):
    """A geometry whose JSON writer raises `error`, as OGR's does for a
    geometry without JSON when its exceptions are on."""

    def __init__(self, error, members=(), name="GEOMETRYCOLLECTION"):
        super().__init__(None, list(members))
        self.error, self.name = error, name

    def ExportToJson(self):
        raise self.error

    def GetGeometryName(self):
        return self.name


@pytest.mark.parametrize(
    "g, expected",
    [
        # members read one by one where the list was null, at any depth
        (
            Collection(NULL_LIST, [Exported(POINT_12), Collection(NULL_LIST, [Exported(POINT_12)])]),
            {
                "type": "GeometryCollection",
                "geometries": [
                    {"type": "Point", "coordinates": [1, 2]},
                    {"type": "GeometryCollection", "geometries": [{"type": "Point", "coordinates": [1, 2]}]},
                ],
            },
        ),
        (
            Collection(
                '{"type": "GeometryCollection", "geometries": [{"type": "Point", "coordinates": [5, 6]}, '
                + NULL_LIST
                + "]}",
                [None, Collection(NULL_LIST, [])],
            ),
            {
                "type": "GeometryCollection",
                "geometries": [
                    {"type": "Point", "coordinates": [5, 6]},
                    {"type": "GeometryCollection", "geometries": []},
                ],
            },
        ),
        # a collection OGR raises for is read as one whose list it wrote null
        (
            Raises(RuntimeError("no JSON"), [Exported(POINT_12), Raises(RuntimeError(), [Exported(POINT_12)])]),
            {
                "type": "GeometryCollection",
                "geometries": [
                    {"type": "Point", "coordinates": [1, 2]},
                    {"type": "GeometryCollection", "geometries": [{"type": "Point", "coordinates": [1, 2]}]},
                ],
            },
        ),
    ],
)
def test_null_member_list_is_read_from_the_members(g, expected):
    assert Geometry.fromOgr(g) == expected


@pytest.mark.parametrize(
    "g, error, message",
    [
        # a lone geometry without JSON keeps the JSON reader's error
        (ogr.CreateGeometryFromWkt("POINT EMPTY"), TypeError, "must be str, bytes or bytearray, not NoneType$"),
        (Exported(NULL_LIST), ValueError, "^GeometryCollection members have no GeoJSON form in OGR$"),
        (
            Collection('{"type": "GeometryCollection", "geometries": [' + NULL_LIST + "]}", [Exported(NULL_LIST)]),
            ValueError,
            "^GeometryCollection members of member 0 have no GeoJSON form in OGR$",
        ),
        (Collection(NULL_LIST, [Exported(POINT_12), Exported("null")]), ValueError, r"member 1 \(Exported\) has no"),
        (Collection(NULL_LIST, [Exported(None)]), ValueError, r"member 0 \(Exported\) has no"),
        (Collection(NULL_LIST, [Exported("[1, 2]")]), TypeError, "^Expected dict, got list$"),
        (Collection(NULL_LIST, [Exported("{")]), json.JSONDecodeError, "^Expecting"),
        (Collection(NULL_LIST, [None]), AttributeError, "ExportToJson"),
        (
            Exported('{"type": "GeometryCollection", "geometries": [' + NULL_LIST + "]}"),
            ValueError,
            "^GeometryCollection members have no GeoJSON form in OGR$",
        ),
        # OGR's error for a member is its refusal; any other error passes
        (
            Collection(NULL_LIST, [Raises(RuntimeError("x"), name="CIRCULARSTRING")]),
            ValueError,
            r"^Geo.*CIRCULARSTRING",
        ),
        # (a member collection is read member by member, its own JSON unasked)
        (Collection(NULL_LIST, [Raises(NotImplementedError("x"), name="POINT")]), NotImplementedError, "^x$"),
        (
            Collection(NULL_LIST, [Raises(RuntimeError(), [Raises(NotImplementedError("x"), name="POINT")])]),
            NotImplementedError,
            "^x$",
        ),
        (Raises(RuntimeError("not a collection"), name="CIRCULARSTRING"), RuntimeError, "^not a collection$"),
        (Raises(RecursionError("deep")), RecursionError, "^deep$"),
        (Raises(TypeError("odd")), TypeError, "^odd$"),
    ],
)
def test_null_member_list_failures(g, error, message):
    with pytest.raises(error, match=message):
        Geometry.fromOgr(g)


class Interrupted(Collection):
    def GetGeometryRef(self, i):
        raise KeyboardInterrupt


def test_an_interrupt_while_reading_the_members_passes_through():
    with pytest.raises(KeyboardInterrupt):
        Geometry.fromOgr(Interrupted(NULL_LIST, [Exported(POINT_12)]))
