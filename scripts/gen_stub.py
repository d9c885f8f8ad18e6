"""Writes the type stub of models.orbisk (src/models/orbisk.pyi) from the
built module itself.

Every operation is an object made from its class-table row and carries the
row's signature (`__text_signature__`), annotations and defaults; the stub
takes its classes, operations, kinds, parameters and defaults from those, so
it lists exactly what the running module has.  The types are what type
checkers need, which the module's annotation texts (documentation, written
as the operations' own help describes them) say only roughly:

- the annotation texts are translated into the types they stand for
  (TYPE_OF_TEXT: a geometry argument is any form the reader takes, shapely
  geometries included; a bare `dict` is a GeoJSON-geometry dictionary);
- where an operation accepts or returns more precisely than its text says,
  the table SIGNATURES gives the type (fixed-key result dictionaries as the
  TypedDicts of DEFINITIONS, None where a result can be None, numpy's bool
  for the engine's predicates), and OVERLOADS the result by argument;
- a real parameter with a numeric default, or none (annotated "float"),
  takes any real number, which the module converts as float() does: its
  type is RealNumber, where one that defaults to None takes a float exactly
  and stays `float | None`;
- a parameter whose default the type does not admit (`color: 'str' = None`)
  is widened to admit it, so that a type checker accepts the calls the
  module accepts.

tests/module/test_stub_types.py holds the stub's types against what the
module really takes and returns; tests/module/test_typing.py runs mypy and
pyright on programs that use it.

Usage, from the checkout with the module built (make setup):
    .venv/bin/python scripts/gen_stub.py            # rewrites src/models/orbisk.pyi
    .venv/bin/python scripts/gen_stub.py --check    # exit status 1 when the stub is stale
"""

import argparse
import dataclasses
import inspect
import pathlib
import sys
import types
import typing

STUB = pathlib.Path(__file__).resolve().parent.parent / "src" / "models" / "orbisk.pyi"

# Annotation texts of the tables, and the type each stands for.
TYPE_OF_TEXT = {
    "dict | list | str": "GeometryInput",
    "str | list | dict": "GeometryInput",
    "dict": "GeoJSON",
    "dict | None": "GeoJSON | None",
    "list": "list[Any]",
    "tuple": "tuple[Any, ...]",
    "Iterator": "Iterator[Any]",
    "shapely.geometry": "BaseGeometry",
    "shapely.geometry.point": "Point",
    "str | tuple": "str | tuple[float, ...] | Point",
    "int | str | tuple | datetime": "int | str | tuple[float, ...] | datetime",
}

# The type of a parameter annotated "float" that has a numeric default, or
# none: the interface converts any real number to a double.
ANY_REAL = "RealNumber"

# Types more precise than the annotation texts, by "Class.stored_name" and
# parameter name ("return" for the result).
MAYBE_GEOMETRY = {"return": "BaseGeometry | None"}  # None for an empty geometry or result
PREDICATE = {"return": "numpy.bool"}
# Astronomy.sun's date fields: any real number (compared with the bounds,
# then truncated as int() truncates), or None for the clock's.
SUN_DATE = {name: "RealNumber | None" for name in ("year", "month", "day", "hour", "minute", "second")}
SIGNATURES = {
    # None for an element of a kind it does not read (a Placemark, a LinearRing alone)
    "Geometry.fromKml": {"return": "GeoJSON | None"},
    # bytes too: a text that declares its encoding is read only as bytes
    "Geometry.fromGml": {"geometry": "str | bytes | etree._Element"},
    "Geometry.toWkb": {"return": "str | None"},
    "Geometry.dumps": {"return": "str | None"},  # None: WKB of an empty geometry, as toWkb
    "Geometry.toShapely": MAYBE_GEOMETRY,
    "Geometry.getXY": {"return": "list[tuple[float, ...]]"},
    "Topology.area": {"return": "AreaResult"},
    "Topology.length": {"return": "LengthResult"},
    "Topology.build": {"return": "BuildResult"},
    "Topology.check": {"return": "CheckResult | None"},
    **{
        f"Topology.{name}": MAYBE_GEOMETRY
        for name in (
            "buffer",
            "clip",
            "difference",
            "intersection",
            "intersections",
            "repair",
            "shortest",
            "simplify",
            "snap",
            "union",
            "unions",
        )
    },
    **{
        f"Topology.{name}": PREDICATE
        for name in (
            "contains",
            "containsPoint",
            "covers",
            "crosses",
            "intersects",
            "intersectsPoint",
            "overlaps",
            "touches",
        )
    },
    "Topology.pointOnLine": {"return": "Point | None"},
    "Topology.relate": {"return": "str | None"},
    "Topology.triangulate": {"return": "list[BaseGeometry]"},
    "Topology.voronoiDiagram": {"return": "list[BaseGeometry] | None"},
    "MapGrid._MapGrid__corner1000000": {"return": "Corner"},
    "MapGrid.map": {"return": "SheetResult"},
    "MapGrid.parse": {"return": "ParseResult"},
    "MapGrid.grid": {"return": "Iterator[GridLine | GridSummary]"},
    **{
        f"Projection.{name}": {"return": "tuple[float, float]"}
        for name in ("webMercator", "gaussKruger", "albers", "lambert")
    },
    # written as text: a number, a numpy scalar or a Decimal as str() writes it
    "Projection.angle": {"deg": "RealNumber | str | None", "dms": "RealNumber | str | None"},
    # any real number but a truth value, written as its float value
    "ProjectionHelper.definition": {"centralMeridian": "RealNumber | None", "falseEasting": "RealNumber | None"},
    "ProjectionHelper.__init__": {"return": "None"},
    "ProjectionHelper.project": {"geometry": "GeoJSON | dict[str, Any]"},
    "Astronomy.sun": {**SUN_DATE, "return": "SunResult"},
    # moon's year to minute are ints exactly, its second any real number
    "Astronomy.moon": {"second": "RealNumber | None", "return": "MoonResult"},
    "Astronomy.geostationarySatellite": {"return": "SatelliteResult"},
    **{
        f"Astronomy._Astronomy__{name}": {"H": "float", "phi": "float", "dec": "float"}
        for name in ("azimuth", "altitude")
    },
    "Astronomy._Astronomy__siderealTime": {"d": "float", "lw": "float", "return": "float"},
    "Astronomy._Astronomy__solarMeanAnomaly": {"d": "float", "return": "float"},
    "Astronomy._Astronomy__eclipticLongitude": {"M": "float", "return": "float"},
    "Astronomy._Astronomy__sunCoords": {"d": "float", "return": "tuple[float, float]"},
}

# Operations whose result depends on an argument: the particular cases, each
# a table of parameter types (a name written "*name" becomes a required
# keyword-only parameter) and its result, ahead of the general signature.
OVERLOADS = {
    # the format names as written (they are read in any case): only "wkb" gives None
    "Geometry.dumps": [({"format": 'Literal["json", "geojson", "wkt", "kml", "gml"]'}, "str")],
    "MapGrid.grid": [
        ({"summary": "Literal[False]"}, "Iterator[GridLine]"),
        ({"*summary": "Literal[True]"}, "Iterator[GridSummary]"),
    ],
}

# Where the names the stub's annotations use come from.
IMPORTS = [
    "from collections.abc import Iterator",
    "from dataclasses import dataclass",
    "from datetime import datetime",
    "from typing import Any, Literal, NotRequired, SupportsFloat, SupportsIndex, TypeAlias, TypedDict, overload",
    "",
    "import numpy",
    "import shapely",
    "from lxml import etree",
    "from osgeo import ogr, osr",
    "from shapely.geometry import Point",
    "from shapely.geometry.base import BaseGeometry",
]

# The stub's own names: the forms the operations take and the fixed-key
# dictionaries they return.  They exist for type checkers only; the module
# does not have them (a program imports them under `if TYPE_CHECKING:`).
DEFINITIONS = """
# Names for type checkers only: the module itself does not have them (import
# them under `if typing.TYPE_CHECKING:`).

# A GeoJSON-geometry dictionary: "type", then "coordinates" or, for a
# GeometryCollection, "geometries"; read from GML, also the "crs" that the
# GML names.
class GeoJSON(TypedDict):
    type: str
    coordinates: NotRequired[list[Any]]
    geometries: NotRequired[list["GeoJSON"]]
    crs: NotRequired[dict[str, Any]]


# A real number as the operations read one, float(x): a float, an int or a
# bool, and any other number with a real value (numpy's scalars, Decimal,
# Fraction).
RealNumber: TypeAlias = SupportsFloat | SupportsIndex


# A geometry argument: a GeoJSON-geometry dictionary (as the module returns
# it, or any dictionary), a bare coordinate list, any text the reader takes
# (WKT, GeoJSON, WKB hex, free coordinates) or a shapely geometry.
GeometryInput: TypeAlias = GeoJSON | dict[str, Any] | list[Any] | str | BaseGeometry


class Bounds(TypedDict):
    west: float
    south: float
    east: float
    north: float


class AreaResult(TypedDict):
    area: float
    perimeter: float
    boundary: Bounds
    type: Literal["Polygon", "MultiPolygon"]


class LengthResult(TypedDict):
    length: float
    boundary: Bounds


# The label point; both None only for an empty MultiPoint.
class Centroid(TypedDict):
    x: float | None
    y: float | None


class PointSummary(TypedDict):
    type: Literal["Point", "MultiPoint", "GeometryCollection"]
    centroid: Centroid
    boundary: Bounds


class LineSummary(TypedDict):
    type: Literal["LineString", "MultiLineString"]
    centroid: Centroid
    boundary: Bounds
    length: float


class PolygonSummary(TypedDict):
    type: Literal["Polygon", "MultiPolygon"]
    centroid: Centroid
    boundary: Bounds
    perimeter: float
    area: float


# Topology.build: the keys after "type", "centroid" and "boundary" depend on
# the type; test "type" to reach them.
BuildResult: TypeAlias = PointSummary | LineSummary | PolygonSummary


class CheckEntry(TypedDict):
    flag: Literal["Overlap", "DangleNode", "PseudoNode", "SelfIntersection", "Intersection"]
    type: Literal["Point", "MultiPoint"]
    # one position [x, y, ...] for "Point", a list of them for "MultiPoint"
    coordinates: list[Any]


# Topology.check: only the keys that have findings are present.
class CheckResult(TypedDict, total=False):
    point: list[CheckEntry]
    line: list[CheckEntry]
    polygon: list[CheckEntry]


class Corner(TypedDict):
    longitude: int
    latitude: int


# MapGrid.map: a sheet's codes and bounds (integers at 1:1,000,000).
class SheetResult(TypedDict):
    new: str
    old: str
    boundary: Bounds


class ParseResult(TypedDict):
    scale: int
    boundary: Bounds


class GridLine(TypedDict):
    remarks: Literal["longitude", "latitude"]
    type: Literal["LineString"]
    coordinates: list[list[float]]
    scale: int


class GridSummary(TypedDict):
    count: list[int]
    step: list[float]
    scale: int


class TimeStampRecord(TypedDict):
    UTC: str
    ServerDateTime: str
    ServerTimeZone: str


class LocationRecord(TypedDict):
    Longitude: float
    Latitude: float
    Elevation: float


# The day's sun events as time-stamp texts, in time order, then, as None,
# those that do not happen that day: on a polar day or night the sun does
# not reach their altitude (midnight and noon always happen).
class SunPhase(TypedDict):
    midnight: str
    nightEnd: str | None
    nauticalDawn: str | None
    dawn: str | None
    sunrise: str | None
    sunriseEnd: str | None
    morning: str | None
    noon: str
    evening: str | None
    sunsetStart: str | None
    sunset: str | None
    dusk: str | None
    nauticalDusk: str | None
    night: str | None


class SunResult(TypedDict):
    Body: Literal["Sun"]
    TimeStamp: TimeStampRecord
    Location: LocationRecord
    Azimuth: float
    Altitude: float
    Distance: float
    Phase: SunPhase


# Rise and Set are None when the moon does not rise or set within the 24
# hours (AlwaysUp or AlwaysDown when it does neither).
class MoonPhase(TypedDict):
    parallacticAngle: float
    fraction: float
    phaseName: str
    angle: float
    Rise: str | None
    Set: str | None
    AlwaysUp: bool
    AlwaysDown: bool


class MoonResult(TypedDict):
    Body: Literal["Moon"]
    TimeStamp: TimeStampRecord
    Location: LocationRecord
    Azimuth: float
    Altitude: float
    Distance: float
    Phase: MoonPhase


SatelliteResult = TypedDict("SatelliteResult", {
    "Body": Literal["Geostationary Satellite"],
    "Location": LocationRecord,
    "Satellite Longitude": float,
    "Azimuth": float,
    "Altitude": float,
    "Distance": float,
})
"""

# Module prefix under which the stub names a class of these modules.
MODULE_ALIAS = {"osgeo.osr": "osr", "osgeo.ogr": "ogr", "lxml.etree": "etree"}

# Instances whose attributes the stub declares: the constructors' calls that
# between them give every attribute each type it takes.
SAMPLE_CALLS = {
    "ProjectionHelper": [((), {}), ((4326, 3857), {})],
}

# Names every class body has that are no part of the interface.
# (`__slotnames__` is copyreg's cache, which pickling or Dask's tokenizer may
# leave in a class.)
CLASS_MACHINERY = {
    "__module__",
    "__qualname__",
    "__doc__",
    "__dict__",
    "__weakref__",
    "__annotations__",
    "__firstlineno__",
    "__static_attributes__",
    "__slotnames__",
}

KINDS = {classmethod: "classmethod", staticmethod: "staticmethod"}


def split_union(text):
    """The members of a top-level `a | b` annotation text."""
    members, depth, start = [], 0, 0
    for i, ch in enumerate(text):
        if ch in "[(":
            depth += 1
        elif ch in "])":
            depth -= 1
        elif ch == "|" and depth == 0:
            members.append(text[start:i].strip())
            start = i + 1
    members.append(text[start:].strip())
    return members


def admits(annotation, value):
    """Whether a type (as the stub's names evaluate at run time) admits a
    default value, as type checkers read it: an int fits a float."""
    origin = typing.get_origin(annotation)
    if annotation is typing.Any:
        return True
    if annotation is None or annotation is type(None):
        return value is None
    if origin in (typing.Union, types.UnionType):
        return any(admits(member, value) for member in typing.get_args(annotation))
    if origin is typing.Literal:
        return any(type(value) is type(v) and value == v for v in typing.get_args(annotation))
    cls = origin or annotation
    if typing.is_typeddict(cls):
        cls = dict
    return isinstance(value, cls) or (cls is float and type(value) is int)


def widened(members, default, namespace=None):
    """The union of `members` (type texts), with the default's type added
    where they do not admit the default."""
    if default is not inspect.Parameter.empty:
        ns = namespace if namespace is not None else stub_namespace()
        if not admits(eval(" | ".join(members), ns), default):
            members = [*members, "None" if default is None else type(default).__name__]
    return " | ".join(members)


def stub_annotation(text, default=inspect.Parameter.empty, namespace=None):
    """The stub's type for a table's annotation text; with a default,
    widened by the default's type where the type does not admit it."""
    whole = TYPE_OF_TEXT.get(text)
    members = split_union(whole) if whole else [TYPE_OF_TEXT.get(m, m) for m in split_union(text)]
    return widened(members, default, namespace)


def stub_namespace():
    """The names the stub's imports and its own definitions bind."""
    ns = {}
    exec("\n".join(line for line in IMPORTS if line) + "\n" + DEFINITIONS, ns)
    return ns


def stub_types(qualname, op, namespace=None):
    """Parameter name (and "return") -> the stub's type text of an
    operation: the SIGNATURES entry where there is one, else the translated
    annotation text."""
    ns = namespace if namespace is not None else stub_namespace()
    sig = inspect.signature(op)
    annotations = op.__annotations__
    precise = SIGNATURES.get(qualname, {})
    out = {}
    for p in sig.parameters.values():
        if p.name in precise:
            out[p.name] = widened(split_union(precise[p.name]), p.default, ns)
        elif annotations.get(p.name) == "float" and p.default is not None:
            out[p.name] = ANY_REAL
        elif p.name in annotations:
            out[p.name] = stub_annotation(annotations[p.name], p.default, ns)
    if "return" in precise:
        out["return"] = precise["return"]
    elif "return" in annotations:
        out["return"] = stub_annotation(annotations["return"])
    return out


def type_text(value):
    """The annotation of a class-level or instance value, from its type."""
    if value is None:
        return "None"
    t = type(value)
    if t is list:
        items = sorted({type_text(v) for v in value})
        return f"list[{' | '.join(items)}]" if items else "list"
    if t.__module__ == "builtins":
        return t.__qualname__
    return f"{MODULE_ALIAS.get(t.__module__, t.__module__)}.{t.__qualname__}"


def declared_name(cls_name, stored):
    """The name as written in the class body: "_Class__x" is "__x"."""
    prefix = f"_{cls_name.lstrip('_')}__"
    return stored[len(prefix) - 2 :] if stored.startswith(prefix) else stored


def operation_of(value):
    """(kind, operation) of a class-dict entry that is an operation, else None."""
    for wrapper, kind in KINDS.items():
        if isinstance(value, wrapper):
            return kind, value.__func__
    if hasattr(value, "__text_signature__") and callable(value) and not isinstance(value, type):
        return "instance", value
    return None


def def_line(name, op, types, keyword_only=()):
    """`def name(...) -> result: ...` with the given types; the parameters
    named in `keyword_only` become required keyword-only ones."""
    params = []
    for p in inspect.signature(op).parameters.values():
        text = p.name
        if p.name in keyword_only:
            if "*" not in params:
                params.append("*")
            params.append(f"{text}: {types[p.name]}")
            continue
        if p.name in types:
            text += ": " + types[p.name]
            if p.default is not inspect.Parameter.empty:
                text += " = " + repr(p.default)
        elif p.default is not inspect.Parameter.empty:
            text += "=" + repr(p.default)
        params.append(text)
    result = f" -> {types['return']}" if "return" in types else ""
    return f"def {name}({', '.join(params)}){result}: ..."


def operation_lines(cls_name, stored, kind, op, ns):
    qualname = f"{cls_name}.{stored}"
    name = declared_name(cls_name, stored)
    types = stub_types(qualname, op, ns)
    decorators = [f"@{kind}"] if kind != "instance" else []
    cases = OVERLOADS.get(qualname)
    if not cases:
        return decorators + [def_line(name, op, types)]
    lines = []
    for case, result in cases:
        keyword_only = {p.lstrip("*") for p in case if p.startswith("*")}
        case_types = {**types, **{p.lstrip("*"): t for p, t in case.items()}, "return": result}
        lines += ["@overload", *decorators, def_line(name, op, case_types, keyword_only)]
    return lines + ["@overload", *decorators, def_line(name, op, types)]


def dataclass_lines(cls):
    lines = ["@dataclass", f"class {cls.__name__}:"]
    for f in dataclasses.fields(cls):
        lines.append(f"    {f.name}: {f.type}")
    return lines


def instance_attributes(cls):
    """name -> annotation of the attributes the constructor sets, from the
    sample instances."""
    types = {}
    for args, kwargs in SAMPLE_CALLS.get(cls.__name__, []):
        for stored, value in vars(cls(*args, **kwargs)).items():
            types.setdefault(declared_name(cls.__name__, stored), set()).add(type_text(value))
    return {name: " | ".join(sorted(t, key=lambda s: (s == "None", s))) for name, t in types.items()}


def class_lines(cls, ns):
    bases = [b.__name__ for b in cls.__bases__ if b is not object]
    head = f"class {cls.__name__}({', '.join(bases)}):" if bases else f"class {cls.__name__}:"
    body = []
    own_annotations = cls.__dict__.get("__annotations__", {})
    for stored, value in cls.__dict__.items():
        if stored in CLASS_MACHINERY:
            continue
        name = declared_name(cls.__name__, stored)
        found = operation_of(value)
        if found:
            body += operation_lines(cls.__name__, stored, *found, ns)
        elif isinstance(value, type) and dataclasses.is_dataclass(value):
            body += dataclass_lines(value)
        elif stored in own_annotations:
            body.append(f"{name}: {own_annotations[stored]}")
        else:
            body.append(f"{name}: {type_text(value)}")
    for name, text in instance_attributes(cls).items():
        body.append(f"{name}: {text}")
    return [head] + ["    " + line if line else "" for line in body]


def check_tables(module):
    """Every entry of SIGNATURES and OVERLOADS names an operation, and its
    parameters, that the module has."""
    ops = {}
    for cls_name in module.__all__:
        for stored, value in vars(getattr(module, cls_name)).items():
            found = operation_of(value) if stored not in CLASS_MACHINERY else None
            if found:
                ops[f"{cls_name}.{stored}"] = set(inspect.signature(found[1]).parameters) | {"return"}
    for qualname, table in [*SIGNATURES.items(), *((q, c) for q, cases in OVERLOADS.items() for c, _ in cases)]:
        if qualname not in ops or not {p.lstrip("*") for p in table} <= ops[qualname]:
            raise SystemExit(f"gen_stub.py: {qualname} {sorted(table)} is no operation (parameter) of the module")


def stub_text(module):
    check_tables(module)
    ns = stub_namespace()
    out = [
        f'"""Type stub of {module.__name__}, written by scripts/gen_stub.py from the built module."""',
        *IMPORTS,
        "",
        "__version__: str",
        "__author__: str",
        "__copyright__: str",
        "__all__: list[str]",
        *DEFINITIONS.rstrip("\n").split("\n"),
    ]
    for name in module.__all__:
        out += ["", ""] + class_lines(getattr(module, name), ns)
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true", help="only report whether the stub is current")
    args = parser.parse_args()
    import models.orbisk

    text = stub_text(models.orbisk)
    if args.check:
        current = STUB.read_text(encoding="utf-8") if STUB.exists() else ""
        if current != text:
            print(f"{STUB} is stale: run .venv/bin/python scripts/gen_stub.py", file=sys.stderr)
            return 1
        return 0
    STUB.write_text(text, encoding="utf-8")
    print(f"wrote {STUB}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
