"""The stub's types against the running module: for sample calls of every
operation (the usual case and the edge cases that give None, empty or
other-shaped results), the arguments are of the types the stub declares and
the result is of the type the stub says the call returns, down to every key
and item of the result dictionaries."""

import ast
import collections.abc
import inspect
import itertools
import pathlib
import types
import typing
from decimal import Decimal
from fractions import Fraction

import numpy
import pytest
from lxml import etree
from shapely.geometry import GeometryCollection, LineString, MultiPoint, Point, Polygon

import models.orbisk as orbisk
from models.orbisk import Astronomy, Geometry, Projection, ProjectionHelper

STUB = pathlib.Path(__file__).resolve().parents[2] / "src" / "models" / "orbisk.pyi"
TREE = ast.parse(STUB.read_text(encoding="utf-8"))
NAMESPACE: dict = {}
exec(compile(TREE, str(STUB), "exec"), NAMESPACE)


def conforms(value, tp, where="result"):
    """The places where `value` is not of type `tp` (empty when it is), as
    a type checker reads the type: an int is a float, a TypedDict is a
    plain dictionary with exactly its keys."""
    origin, args = typing.get_origin(tp), typing.get_args(tp)
    if tp is typing.Any:
        return []
    if tp is None or tp is type(None):
        return [] if value is None else [f"{where}: {value!r} is not None"]
    if origin in (typing.Union, types.UnionType):
        failures = [conforms(value, member, where) for member in args]
        return [] if any(not f for f in failures) else [f"{where}: {value!r} is none of {tp}"]
    if origin is typing.Literal:
        return [] if value in args else [f"{where}: {value!r} is not one of {args}"]
    if typing.is_typeddict(tp):
        if type(value) is not dict:
            return [f"{where}: {type(value).__name__} is not a dictionary ({tp.__name__})"]
        keys = set(value)
        if not tp.__required_keys__ <= keys <= tp.__required_keys__ | tp.__optional_keys__:
            return [f"{where}: keys {sorted(keys)} are not those of {tp.__name__}"]
        hints = typing.get_type_hints(tp, globalns=NAMESPACE)
        return [f for k in value for f in conforms(value[k], hints[k], f"{where}[{k!r}]")]
    cls = origin or tp
    if cls is float:
        ok = isinstance(value, (int, float))
    elif cls is collections.abc.Iterator:
        if not isinstance(value, collections.abc.Iterator):
            return [f"{where}: {type(value).__name__} is not an iterator"]
        return [f for i, item in enumerate(value) for f in conforms(item, args[0], f"{where}[{i}]")]
    else:
        ok = isinstance(value, cls)
    if not ok:
        return [f"{where}: {type(value).__name__} is not {tp}"]
    if cls is list and args:
        return [f for i, item in enumerate(value) for f in conforms(item, args[0], f"{where}[{i}]")]
    if cls is tuple and args:
        items = args[:1] * len(value) if len(args) == 2 and args[1] is Ellipsis else args
        if len(items) != len(value):
            return [f"{where}: {len(value)} items, not {len(items)}"]
        return [f for i, (item, t) in enumerate(zip(value, items)) for f in conforms(item, t, f"{where}[{i}]")]
    if cls is dict and args:
        return [
            f for k, v in value.items() for f in conforms(k, args[0], where) + conforms(v, args[1], f"{where}[{k!r}]")
        ]
    return []


def stub_signatures(cls_name, name):
    """[(parameter types, result type)] of an operation in the stub, one
    per overload."""
    declared = name.removeprefix(f"_{cls_name}")
    stub_class = next(n for n in TREE.body if isinstance(n, ast.ClassDef) and n.name == cls_name)
    out = []
    for node in stub_class.body:
        if isinstance(node, ast.FunctionDef) and node.name == declared:
            params = {
                a.arg: eval(ast.unparse(a.annotation), NAMESPACE)
                for a in node.args.args + node.args.kwonlyargs
                if a.annotation is not None
            }
            result = eval(ast.unparse(node.returns), NAMESPACE) if node.returns is not None else typing.Any
            out.append((params, result))
    return out


def operations():
    for cls_name in orbisk.__all__:
        for stored, value in vars(getattr(orbisk, cls_name)).items():
            if isinstance(value, (classmethod, staticmethod)) or type(value).__name__ == "operation":
                yield cls_name, stored


SQUARE = "POLYGON ((116 39, 117 39, 117 40, 116 40, 116 39))"
EMPTY = {"type": "Polygon", "coordinates": []}
# Built by toShapely's door, written by toWkb's writer: a collection in a
# collection, an empty polygon, an open ring, tuples, ints, a 3-D point.
DOOR_COLLECTION = {
    "type": "GeometryCollection",
    "geometries": [
        {"type": "multipolygon", "coordinates": [[[]], [((0, 0), (1, 0), (1, 1))]]},
        {"type": "GeometryCollection", "geometries": [{"type": "Point", "coordinates": [1.5, 2, 3]}]},
    ],
}
EMPTY_RING = {"type": "Polygon", "coordinates": [[]]}
LINE = "LINESTRING (116 39, 117 40)"
FAR = "POINT (0 0)"
HELPER = ProjectionHelper(targetProjection=ProjectionHelper.definition(centralMeridian=117))
KML = Geometry.toKml(SQUARE)
# A MultiGeometry whose members take its latitude-first srsName, one of them
# an Envelope, and a GML 3.1 polygon whose older boundary names are mended.
GML_AXES = (
    '<gml:MultiGeometry xmlns:gml="http://www.opengis.net/gml/3.2" srsName="EPSG:4326">'
    "<gml:geometryMember><gml:Point><gml:pos>39 116</gml:pos></gml:Point></gml:geometryMember>"
    "<gml:geometryMember><gml:Envelope><gml:lowerCorner>39 116</gml:lowerCorner>"
    "<gml:upperCorner>40 117</gml:upperCorner></gml:Envelope></gml:geometryMember></gml:MultiGeometry>"
)
GML_OLD_NAMES = (
    '<gml:Polygon xmlns:gml="http://www.opengis.net/gml"><gml:outerBoundaryIs><gml:LinearRing>'
    "<gml:coordinates>0,0 1,0 1,1 0,0</gml:coordinates></gml:LinearRing></gml:outerBoundaryIs></gml:Polygon>"
)
GML_LOOKED = (
    '<gml:MultiGeometry xmlns:gml="http://www.opengis.net/gml/3.2" srsDimension="3" gml:id="g">'
    "<gml:geometryMember><gml:LineString><gml:coordinates>1,2,3 4,5,6</gml:coordinates></gml:LineString>"
    "</gml:geometryMember><gml:geometryMember><gml:Polygon><gml:exterior><gml:LinearRing>"
    "<gml:posList>0 0 1 1 0 1 1 1 1 0 0 1</gml:posList></gml:LinearRing></gml:exterior><gml:interior>"
    "<gml:LinearRing><gml:posList/></gml:LinearRing></gml:interior></gml:Polygon></gml:geometryMember>"
    "</gml:MultiGeometry>"
)

# A document whose DTD gives the line its srsDimension: read in a copy with
# the default written out.
GML_DTD = (
    '<!DOCTYPE gml:LineString [<!ATTLIST gml:LineString srsDimension CDATA "3">]>'
    '<gml:LineString xmlns:gml="http://www.opengis.net/gml/3.2"><gml:posList>1 2 3 4 5 6</gml:posList></gml:LineString>'
)


def _(*args, **kwargs):
    return args, kwargs


# Operation -> sample calls (positional and keyword arguments).  Every
# operation of the module has at least one.
SAMPLES = {
    "Geometry.loads": [
        _(SQUARE),
        _([[1, 2], [3, 4]], 1),
        _(Point(1, 2)),
        _({"type": "Point", "coordinates": [1, 2]}),
        _("GEOMETRYCOLLECTION (POINT (1 2), LINESTRING (0 0, 1 1))"),
        _(Geometry.toWkb(SQUARE)),
        # a collection in a collection, big-endian, an SRID and a NaN z
        _("00000000070000000100800000070000000100a0000001000010e63ff0000000000000fff00000000000007ff8000000000000"),
        _('{"type": "GeometryCollection", "geometries": [{"type": "Point", "coordinates": [1, 2]}]}'),
    ],
    "Geometry.dumps": [_(SQUARE), _(SQUARE, format="wkt"), _(SQUARE, "WKB"), _(EMPTY, "wkb")],
    "Geometry.fromKml": [
        _(KML),
        _("<Point><coordinates>1,2</coordinates></Point>"),
        _("<MultiGeometry><Point><coordinates>1,2</coordinates></Point><extrude>1</extrude></MultiGeometry>"),
        # an element of a kind it does not read
        _("<Placemark/>"),
    ],
    "Geometry.fromGml": [
        _(Geometry.toGml(SQUARE)),
        # read after a look: an inherited srsDimension, gml:coordinates, an empty ring
        _(GML_LOOKED),
        _(etree.fromstring(GML_LOOKED)),
        # the package fails on the empty line, the reader mends a copy
        _(Geometry.toGml({"type": "MultiLineString", "coordinates": [[], [[1, 2], [3, 4]]]})),
        _(GML_AXES),
        _(etree.fromstring(GML_OLD_NAMES)),
        _(GML_DTD),
        # a text that declares its encoding, as bytes
        _(b'<?xml version="1.0" encoding="UTF-8"?>' + GML_AXES.encode()),
    ],
    "Geometry.fromShapely": [
        _(Polygon([(0, 0), (1, 0), (1, 1)])),
        _(GeometryCollection([MultiPoint([(0, 0), (1, 1)]), GeometryCollection([Point(1, 2, 3)])])),
    ],
    "Geometry.fromOgr": [_(Geometry.toOgr(SQUARE))],
    "Geometry.toSvg": [_(SQUARE, 2, "#ff0000", 0.5), _(Point(1, 2))],
    "Geometry.toKml": [_(SQUARE)],
    "Geometry.toWkt": [_(SQUARE), _(LineString([(0, 0), (1, 1)]))],
    "Geometry.toWkb": [
        _(SQUARE),
        _(SQUARE, None),
        _(EMPTY),
        # a ring closed by a NaN z, written as given
        _(
            {
                "type": "Polygon",
                "coordinates": [[[0.0, 0.0, float("nan")], [1.0, 0.0, 1.0], [1.0, 1.0, 1.0], [0.0, 0.0, float("nan")]]],
            }
        ),
        _(DOOR_COLLECTION, -1),
    ],
    "Geometry.toShapely": [_(SQUARE), _(EMPTY), _(DOOR_COLLECTION, None)],
    "Geometry.toGml": [
        _(SQUARE),
        # a collection's crs written on its members, one of them 3-D, and on
        # the member without members of its own
        _(
            {
                "type": "GeometryCollection",
                "geometries": [
                    {"type": "LineString", "coordinates": [[1, 2], [3, 4, 5]]},
                    EMPTY_RING,
                    {"type": "GeometryCollection", "geometries": []},
                ],
                "crs": {"type": "name", "properties": {"name": "EPSG:4326"}},
            }
        ),
    ],
    "Geometry.toOgr": [_(SQUARE), _(EMPTY)],
    "Geometry.swapXY": [_(SQUARE), _([[1, 2], [3, 4]])],
    "Geometry.getXY": [_(SQUARE), _({"type": "Point", "coordinates": [1, 2, 3]}, False)],
    "Geometry.rotate": [_(SQUARE, 90), _(SQUARE, 90.0, "center"), _(SQUARE, 45.0, Point(0, 0))],
    "Geometry.scale": [_(SQUARE, 2.0, 2.0, origin="centroid")],
    "Geometry.skew": [_(SQUARE, 10.0)],
    "Geometry.translate": [_(SQUARE, 1.0, 2.0)],
    "Topology.area": [
        _(SQUARE),
        _([[0, 0], [4, 0], [4, 3]], crs=0),
        _("MULTIPOLYGON (((0 0, 2 0, 2 2, 0 0)), ((5 5, 6 5, 6 6, 5 5)))", 0),
    ],
    "Topology.buffer": [_(SQUARE, 0.1), _(Point(0, 0), 1, cap_style="square"), _(EMPTY, 1.0)],
    "Topology.build": [
        _(g)
        for g in (
            "POINT (1 2)",
            "MULTIPOINT (1 2, 3 4)",
            LINE,
            "MULTILINESTRING ((0 0, 1 1), (2 2, 3 3))",
            SQUARE,
            "MULTIPOLYGON (((0 0, 2 0, 2 2, 0 0)))",
            "GEOMETRYCOLLECTION (POINT (1 2), LINESTRING (0 0, 1 1))",
            {"type": "MultiPoint", "coordinates": []},
            MultiPoint([(0, 0), (2, 2)]),
        )
    ],
    "Topology.check": [
        _([SQUARE]),
        _(
            [
                "POINT (1 2)",
                "POINT (1 2)",
                "LINESTRING (0 0, 2 2)",
                "LINESTRING (0 2, 2 0)",
                {"type": "Polygon", "coordinates": [[[0, 0], [2, 0], [2, 2], [0, 2]]]},
            ]
        ),
        _([SQUARE], 0),
    ],
    "Topology.clearance": [_(SQUARE), _("POINT (1 1)")],
    "Topology.clip": [_(SQUARE, 116.0, 39.0, 116.5, 39.5), _(EMPTY, 0, 0, 1, 1)],
    "Topology.contains": [_(SQUARE, "POINT (116.5 39.5)"), _(EMPTY, SQUARE)],
    "Topology.containsPoint": [_(SQUARE, 116.5, 39.5)],
    "Topology.convexHull": [_(SQUARE)],
    "Topology.covers": [_(SQUARE, FAR)],
    "Topology.crosses": [_(LINE, SQUARE)],
    "Topology.difference": [_(SQUARE, FAR), _(SQUARE, SQUARE), _(EMPTY, SQUARE)],
    "Topology.distanceOnLine": [_(LINE, "POINT (116.5 39.5)")],
    "Topology.equals": [_(SQUARE, SQUARE)],
    "Topology.equal": [_(SQUARE, FAR)],
    "Topology.intersection": [_(SQUARE, LINE), _(SQUARE, FAR)],
    "Topology.intersections": [_([SQUARE, LINE]), _([SQUARE, FAR])],
    "Topology.intersects": [_(SQUARE, FAR)],
    "Topology.intersectsPoint": [_(SQUARE, 0, 0)],
    "Topology.length": [_(LINE), _(SQUARE, 0)],
    "Topology.overlaps": [_(SQUARE, SQUARE)],
    "Topology.pointOnLine": [_(LINE, 0.5), _({"type": "LineString", "coordinates": []}, 1.0)],
    "Topology.rectangle": [_(SQUARE)],
    "Topology.relate": [_(SQUARE, FAR), _(EMPTY, SQUARE)],
    "Topology.repair": [_("POLYGON ((0 0, 2 2, 2 0, 0 2, 0 0))"), _(EMPTY)],
    "Topology.shortest": [_(SQUARE, FAR), _(EMPTY, SQUARE)],
    "Topology.similarity": [_(SQUARE, FAR), _(SQUARE, FAR, 0.5)],
    "Topology.simplify": [_(SQUARE, 0.1), _(EMPTY, 1.0)],
    "Topology.snap": [_(SQUARE, FAR, 0.1), _(EMPTY, SQUARE, 1.0)],
    "Topology.touches": [_(SQUARE, FAR)],
    "Topology.triangulate": [_(SQUARE), _(SQUARE, edges=True)],
    "Topology.unions": [_([SQUARE, FAR]), _([EMPTY]), _([SQUARE], 0.5, srid=4326)],
    "Topology.union": [_(SQUARE, FAR), _(EMPTY, EMPTY)],
    "Topology.voronoiDiagram": [_("MULTIPOINT (0 0, 1 0, 0 1)"), _(SQUARE, edges=True), _(EMPTY)],
    "MapGrid._MapGrid__corner1000000": [_("J50"), _("SC05")],
    "MapGrid.map": [_(116.39, 39.9), _(116, 40, 200000), _(-70.5, -33.4, 500)],
    "MapGrid.grid": [
        _(40, 39, 116, 117),
        _(40.0, 39.0, 116.0, 117.0, 6, summary=True),
        _(40.0, 39.0, 116.0, 117.0, zoom=10, summary=False),
    ],
    "MapGrid.parse": [_("J50"), _("J50D001001"), _("J-50-5-B"), _("J-50-(03)")],
    "Projection.angle": [
        _(116.5),
        _("116.5", digit=2),
        _(dms=116.3),
        _(None, "116°30′"),
        _(deg=numpy.int64(116)),
        _(dms=Decimal("116.3")),
    ],
    "Projection.zone": [_(116.39), _(116.39, 3)],
    "Projection.centralMeridian": [_(116.39), _(zone=20, zoneCode=3)],
    "Projection.webMercator": [_(116.39, 39.9), _(x=12956215.0, y=4852834.0)],
    "Projection.gaussKruger": [_(longitude=116.39, latitude=39.9), _(117.0, 4419000.0, 20500000.0)],
    "Projection.albers": [_(116.39, 39.9), _(x=100000.0, y=4000000.0, crs=1980)],
    "Projection.lambert": [_(116.39, 39.9), _(x=100000.0, y=4000000.0)],
    "ProjectionHelper.definition": [
        _(),
        _("Albers", 1980, 105),
        _(centralMeridian=Fraction(235, 2), falseEasting=Decimal("500000"), standard_parallel_1=numpy.int64(30)),
    ],
    "ProjectionHelper.__init__": [],  # through the class, below
    "ProjectionHelper.project": [
        _({"type": "Point", "coordinates": [116.39, 39.9]}),
        _({"type": "GeometryCollection", "geometries": [{"type": "Point", "coordinates": [116.0, 39.0]}]}),
    ],
    "Astronomy.UTCtoJulian": [
        _(),
        _(2024, 6, 21, 4, 0, 30),
        _("2024-06-21 04:00:00+00:00"),
        _((2024, 6, 21, 4, 0, 0.5)),
        _(Astronomy.JulianToUTC(2460482.5)),
    ],
    "Astronomy.JulianToUTC": [_(), _(2460482)],
    "Astronomy._Astronomy__to2000Year": [_(Astronomy.JulianToUTC(2460482.5))],
    "Astronomy._Astronomy__rightAscension": [_(1.0, 0.5)],
    "Astronomy._Astronomy__declination": [_(1.0, 0.5)],
    "Astronomy._Astronomy__azimuth": [_(1.0, 0.5, 0.2)],
    "Astronomy._Astronomy__altitude": [_(1.0, 0.5, 0.2)],
    "Astronomy._Astronomy__siderealTime": [_(8969.0, -2.0)],
    "Astronomy._Astronomy__solarMeanAnomaly": [_(8969.0)],
    "Astronomy._Astronomy__eclipticLongitude": [_(1.5)],
    "Astronomy._Astronomy__sunCoords": [_(8969.0)],
    # polar day and night: events that do not happen are None
    "Astronomy.sun": [
        _(116.39, 39.9, 50, 2024, 6, 21, 4, 0, 0),
        _(101.75, 36.61, 2222.0, 2024, 7, 22, 4, 0, 12.5),
        _(0.0, 80.0, 0.0, 2024, 6, 21, 12, 0, 0.0),
        _(0.0, 80.0, 0.0, 2024, 12, 21, 12, 0, 0.0),
        _(0.0, -90.0, 0.0, 2024, 3, 1),
        # the date fields take any real number
        _(116.39, 39.9, 50.0, 2024.0, 6, 21, 4),
        _(numpy.float64(116.39), 39.9, year=numpy.int64(2024), second=Decimal("1.5")),
    ],
    # the moon always up (5 June) and always down (20 June) at 80 N
    "Astronomy.moon": [
        _(116.39, 39.9, 50.0, 2024, 6, 21, 4, 0, 0),
        _(-70.5, -33.4, 0.0, 2024, 8, 12, 15),
        _(0.0, 80.0, 0.0, 2024, 6, 5, 0, 0, 0.0),
        _(0.0, 80.0, 0.0, 2024, 6, 20, 0, 0, 0.0),
        _(numpy.int64(116), 39.9, 50.0, 2024, 6, 21, 4, 0, numpy.float32(1.5)),
    ],
    "Astronomy.geostationarySatellite": [_(116.39, 39.9), _(101.75, 36.61, 2222, 110.5)],
}


def test_every_operation_has_samples():
    assert set(SAMPLES) == {f"{c}.{s}" for c, s in operations()}


def test_conformance_checker_sees_faults():
    hints = NAMESPACE["AreaResult"]
    good = {
        "area": 1.0,
        "perimeter": 4,
        "boundary": {"west": 0.0, "south": 0, "east": 1.0, "north": 1.0},
        "type": "Polygon",
    }
    assert conforms(good, hints) == []
    assert conforms({**good, "extra": 1}, hints)
    assert conforms({**good, "type": "LineString"}, hints)
    assert conforms({**good, "boundary": {**good["boundary"], "west": None}}, hints)
    assert conforms(numpy.True_, bool) and not conforms(numpy.True_, numpy.bool) and conforms(True, numpy.bool)
    assert conforms(None, NAMESPACE["BaseGeometry"]) and not conforms(None, NAMESPACE["BaseGeometry"] | None)
    assert conforms((1.0, 2.0, 3.0), tuple[float, float]) and not conforms((1, 2.0), tuple[float, float])


def call(cls_name, stored, args, kwargs):
    if stored == "project":
        return HELPER.project(*args, **kwargs)
    return getattr(getattr(orbisk, cls_name), stored)(*args, **kwargs)


@pytest.mark.parametrize("qualname", sorted(SAMPLES))
def test_samples_take_and_give_what_the_stub_says(qualname):
    cls_name, stored = qualname.split(".", 1)
    op = vars(getattr(orbisk, cls_name))[stored]
    op = getattr(op, "__func__", op)
    signature = inspect.signature(op)
    receiver = [] if isinstance(vars(getattr(orbisk, cls_name))[stored], staticmethod) else [None]
    for args, kwargs in SAMPLES[qualname]:
        bound = signature.bind(*receiver, *args, **kwargs).arguments
        # The first overload whose parameters take the arguments is the one
        # a type checker picks.
        for params, result in stub_signatures(cls_name, stored):
            if all(not conforms(value, params[name]) for name, value in bound.items() if name in params):
                break
        else:
            pytest.fail(f"{qualname}{args, kwargs}: the stub takes none of these arguments")
        value = call(cls_name, stored, args, kwargs)
        assert conforms(value, result) == [], (qualname, args, kwargs)


def real_numbers(value):
    """Other real numbers of the value of a sample's int or float: what a
    parameter that takes any real number takes as well."""
    if type(value) not in (int, float):
        return []
    others = [Decimal(repr(value)), Fraction(value)]
    if value == int(value):
        others.append(numpy.int64(int(value)))
    return others


@pytest.mark.parametrize("qualname", sorted(SAMPLES))
def test_what_the_stub_types_as_any_real_number_takes_one(qualname):
    # Where the stub says RealNumber, a Decimal, a Fraction or a numpy
    # integer of a sample's value, or of the default, passes the interface (Projection.angle,
    # which reads its angle as text, is held to what str() writes: a
    # Fraction's 233/2 is no angle).
    cls_name, stored = qualname.split(".", 1)
    op = vars(getattr(orbisk, cls_name))[stored]
    signature = inspect.signature(getattr(op, "__func__", op))
    receiver = [] if isinstance(op, staticmethod) else [None]
    params, _result = stub_signatures(cls_name, stored)[-1]
    real = NAMESPACE["RealNumber"]
    for args, kwargs in SAMPLES[qualname]:
        bound = signature.bind(*receiver, *args, **kwargs)
        bound.apply_defaults()
        names = [
            n
            for n in bound.arguments
            if n in params and set(typing.get_args(real)) <= set(typing.get_args(params[n]) or [params[n]])
        ]
        for name in names:
            for other in real_numbers(bound.arguments[name]):
                if qualname == "Projection.angle" and isinstance(other, Fraction):
                    continue
                changed = bound.arguments | {name: other}
                given = {k: v for k, v in changed.items() if k not in ("cls", "self")}
                value = call(cls_name, stored, (), given)
                if isinstance(value, collections.abc.Iterator):
                    list(itertools.islice(value, 2))


def test_constructor_takes_what_the_stub_says():
    [(params, result)] = stub_signatures("ProjectionHelper", "__init__")
    assert result is None
    for args in [(), (4326, 3857), ("EPSG:4326", None, 1, 2000)]:
        bound = inspect.signature(ProjectionHelper).bind(*args).arguments
        assert all(not conforms(v, params[k]) for k, v in bound.items())
        ProjectionHelper(*args)


@pytest.mark.parametrize(
    "name, value",
    [
        ("Projection.datum", Projection.datum),
        ("Astronomy._sunshine", Astronomy._sunshine),
        ("Astronomy._rad", Astronomy._rad),
    ],
)
def test_class_data_is_what_the_stub_says(name, value):
    cls_name, attr = name.split(".")
    stub_class = next(n for n in TREE.body if isinstance(n, ast.ClassDef) and n.name == cls_name)
    [annotation] = [n.annotation for n in stub_class.body if isinstance(n, ast.AnnAssign) and n.target.id == attr]
    ns = {**NAMESPACE, "CRS": Projection.CRS}
    assert conforms(value, eval(ast.unparse(annotation), ns)) == []
