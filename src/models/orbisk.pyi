"""Type stub of models.orbisk, written by scripts/gen_stub.py from the built module."""
from collections.abc import Iterator
from dataclasses import dataclass
from datetime import datetime
from typing import Any, Literal, NotRequired, SupportsFloat, SupportsIndex, TypeAlias, TypedDict, overload

import numpy
import shapely
from lxml import etree
from osgeo import ogr, osr
from shapely.geometry import Point
from shapely.geometry.base import BaseGeometry

__version__: str
__author__: str
__copyright__: str
__all__: list[str]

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


class Geometry:
    @classmethod
    def loads(cls, coordinates: GeometryInput, code: int | None = -1) -> GeoJSON: ...
    @overload
    @classmethod
    def dumps(cls, geometry: GeometryInput, format: Literal["json", "geojson", "wkt", "kml", "gml"] = 'json') -> str: ...
    @overload
    @classmethod
    def dumps(cls, geometry: GeometryInput, format: str = 'json') -> str | None: ...
    @classmethod
    def fromKml(cls, geometry: str | etree._Element) -> GeoJSON | None: ...
    @classmethod
    def fromGml(cls, geometry: str | bytes | etree._Element) -> GeoJSON: ...
    @classmethod
    def fromShapely(cls, geometry: BaseGeometry) -> GeoJSON: ...
    @classmethod
    def fromOgr(cls, geometry: ogr.Geometry) -> GeoJSON: ...
    @classmethod
    def toSvg(cls, geometry: GeometryInput, scale_factor: RealNumber = 1.0, color: str | None = None, opacity: float | None = None) -> str: ...
    @classmethod
    def toKml(cls, geometry: GeometryInput) -> etree._Element: ...
    @classmethod
    def toWkt(cls, geometry: GeometryInput) -> str: ...
    @classmethod
    def toWkb(cls, geometry: GeometryInput, srid: int | None = 4326) -> str | None: ...
    @classmethod
    def toShapely(cls, geometry: GeometryInput, srid: int | None = 4326) -> BaseGeometry | None: ...
    @classmethod
    def toGml(cls, geometry: GeometryInput) -> etree._Element: ...
    @classmethod
    def toOgr(cls, geometry: GeometryInput) -> ogr.Geometry | None: ...
    @classmethod
    def swapXY(cls, geometry: GeometryInput) -> GeoJSON: ...
    @classmethod
    def getXY(cls, geometry: GeometryInput, endpoint: bool = True) -> list[tuple[float, ...]]: ...
    @classmethod
    def rotate(cls, geometry: GeometryInput, angle: RealNumber, origin: str | tuple[float, ...] | Point = (0, 0, 0)) -> BaseGeometry: ...
    @classmethod
    def scale(cls, geometry: GeometryInput, xfact: RealNumber = 1.0, yfact: RealNumber = 1.0, zfact: RealNumber = 1.0, origin: str | tuple[float, ...] | Point = (0, 0, 0)) -> BaseGeometry: ...
    @classmethod
    def skew(cls, geometry: GeometryInput, xs: RealNumber = 0.0, ys: RealNumber = 0.0, origin: str | tuple[float, ...] | Point = (0, 0, 0)) -> BaseGeometry: ...
    @classmethod
    def translate(cls, geometry: GeometryInput, xoff: RealNumber = 0.0, yoff: RealNumber = 0.0, zoff: RealNumber = 0.0) -> BaseGeometry: ...


class Topology(Geometry):
    @classmethod
    def area(cls, coordinates: GeometryInput, crs: int = 2000) -> AreaResult: ...
    @classmethod
    def buffer(cls, geometry: GeometryInput, distance: RealNumber, quad_segs: int = 8, cap_style: shapely.BufferCapStyle | str = 'round', join_style: shapely.BufferJoinStyle | str = 'round', mitre_limit: RealNumber = 5.0, single_sided: bool = False) -> BaseGeometry | None: ...
    @classmethod
    def build(cls, coordinates: GeometryInput) -> BuildResult: ...
    @classmethod
    def check(cls, geometries: list[Any], mask: int = 31) -> CheckResult | None: ...
    @classmethod
    def clearance(cls, geometry: GeometryInput) -> float: ...
    @classmethod
    def clip(cls, geometry: GeometryInput, west: RealNumber, south: RealNumber, east: RealNumber, north: RealNumber) -> BaseGeometry | None: ...
    @classmethod
    def contains(cls, a: GeometryInput, b: GeometryInput) -> numpy.bool: ...
    @classmethod
    def containsPoint(cls, geometry: GeometryInput, longitude: RealNumber, latitude: RealNumber) -> numpy.bool: ...
    @classmethod
    def convexHull(cls, geometry: GeometryInput) -> BaseGeometry: ...
    @classmethod
    def covers(cls, a: GeometryInput, b: GeometryInput) -> numpy.bool: ...
    @classmethod
    def crosses(cls, a: GeometryInput, b: GeometryInput) -> numpy.bool: ...
    @classmethod
    def difference(cls, a: GeometryInput, b: GeometryInput) -> BaseGeometry | None: ...
    @classmethod
    def distanceOnLine(cls, line: GeometryInput, point: GeometryInput) -> float: ...
    @classmethod
    def equals(cls, a: GeometryInput, b: GeometryInput) -> bool: ...
    @classmethod
    def equal(cls, a: GeometryInput, b: GeometryInput) -> bool: ...
    @classmethod
    def intersection(cls, a: GeometryInput, b: GeometryInput) -> BaseGeometry | None: ...
    @classmethod
    def intersections(cls, geometries: list[Any]) -> BaseGeometry | None: ...
    @classmethod
    def intersects(cls, a: GeometryInput, b: GeometryInput) -> numpy.bool: ...
    @classmethod
    def intersectsPoint(cls, geometry: GeometryInput, longitude: RealNumber, latitude: RealNumber) -> numpy.bool: ...
    @classmethod
    def length(cls, coordinates: GeometryInput, crs: int = 2000) -> LengthResult: ...
    @classmethod
    def overlaps(cls, a: GeometryInput, b: GeometryInput) -> numpy.bool: ...
    @classmethod
    def pointOnLine(cls, line: GeometryInput, distance: RealNumber) -> Point | None: ...
    @classmethod
    def rectangle(cls, geometry: GeometryInput) -> BaseGeometry: ...
    @classmethod
    def relate(cls, a: GeometryInput, b: GeometryInput) -> str | None: ...
    @classmethod
    def repair(cls, geometry: GeometryInput) -> BaseGeometry | None: ...
    @classmethod
    def shortest(cls, a: GeometryInput, b: GeometryInput) -> BaseGeometry | None: ...
    @classmethod
    def similarity(cls, a: GeometryInput, b: GeometryInput, densify: float | None = None) -> float: ...
    @classmethod
    def simplify(cls, geometry: GeometryInput, tolerance: RealNumber, preserveTopology: bool = True) -> BaseGeometry | None: ...
    @classmethod
    def snap(cls, geometry: GeometryInput, reference: GeometryInput, tolerance: RealNumber) -> BaseGeometry | None: ...
    @classmethod
    def touches(cls, a: GeometryInput, b: GeometryInput) -> numpy.bool: ...
    @classmethod
    def triangulate(cls, geometry: GeometryInput, tolerance: RealNumber = 0.0, edges: bool = False) -> list[BaseGeometry]: ...
    @classmethod
    def unions(cls, geometries: list[Any], gridSize: float | None = None, axis: int | None = None, srid: int | None = None) -> BaseGeometry | None: ...
    @classmethod
    def union(cls, a: GeometryInput, b: GeometryInput) -> BaseGeometry | None: ...
    @classmethod
    def voronoiDiagram(cls, geometry: GeometryInput, envelope: BaseGeometry | None = None, tolerance: RealNumber = 0.0, edges: bool = False) -> list[BaseGeometry] | None: ...


class MapGrid:
    __mapcode: str
    __mapword: str
    __mapword5000: str
    __scalecode: str
    @classmethod
    def __corner1000000(cls, code: str) -> Corner: ...
    @classmethod
    def map(cls, longitude: RealNumber, latitude: RealNumber, scale: int = 1000000) -> SheetResult: ...
    @overload
    @staticmethod
    def grid(north: RealNumber, south: RealNumber, west: RealNumber, east: RealNumber, zoom: int = 0, summary: Literal[False] = False) -> Iterator[GridLine]: ...
    @overload
    @staticmethod
    def grid(north: RealNumber, south: RealNumber, west: RealNumber, east: RealNumber, zoom: int = 0, *, summary: Literal[True]) -> Iterator[GridSummary]: ...
    @overload
    @staticmethod
    def grid(north: RealNumber, south: RealNumber, west: RealNumber, east: RealNumber, zoom: int = 0, summary: bool = False) -> Iterator[GridLine | GridSummary]: ...
    @classmethod
    def parse(cls, code: str) -> ParseResult: ...


class Projection:
    @dataclass
    class CRS:
        a: float
        f: float
        name: str
        spheroid: str
        datum: str
    datum: dict[int | str, CRS]
    @staticmethod
    def angle(deg: RealNumber | str | None = None, dms: RealNumber | str | None = None, digit: int | str | None = None) -> float | str: ...
    @classmethod
    def zone(cls, longitude: RealNumber, zoneCode: int = 6) -> int: ...
    @classmethod
    def centralMeridian(cls, longitude: float | None = None, zone: int | None = None, zoneCode: int = 6) -> float: ...
    @classmethod
    def webMercator(cls, longitude: float | None = None, latitude: float | None = None, x: float | None = None, y: float | None = None) -> tuple[float, float]: ...
    @classmethod
    def gaussKruger(cls, centralMeridian: float | None = None, x: float | None = None, y: float | None = None, longitude: float | None = None, latitude: float | None = None, crs: int = 2000) -> tuple[float, float]: ...
    @classmethod
    def albers(cls, longitude: float | None = None, latitude: float | None = None, centralMeridian: RealNumber = 0.0, originLatitude: RealNumber = 0.0, parallel1: RealNumber = 20.0, parallel2: RealNumber = 50.0, x: float | None = None, y: float | None = None, crs: int = 2000) -> tuple[float, float]: ...
    @classmethod
    def lambert(cls, longitude: float | None = None, latitude: float | None = None, centralMeridian: RealNumber = 0.0, originLatitude: RealNumber = 0.0, parallel1: RealNumber = 20.0, parallel2: RealNumber = 50.0, x: float | None = None, y: float | None = None, crs: int = 2000) -> tuple[float, float]: ...


class ProjectionHelper(Projection):
    @classmethod
    def definition(cls, projection: str = 'GaussKruger', crs: int = 2000, centralMeridian: RealNumber | None = None, originLatitude: RealNumber = 0.0, falseEasting: RealNumber | None = None, falseNorthing: RealNumber = 0.0, standard_parallel_1: RealNumber = 25.0, standard_parallel_2: RealNumber = 47.0) -> str: ...
    def __init__(self, sourceProjection: str | int | None = None, targetProjection: str | int | None = None, sourceScale: int = 1, targetScale: int = 1) -> None: ...
    def project(self, geometry: GeoJSON | dict[str, Any]) -> GeoJSON: ...
    __sourceScale: int
    __targetScale: int
    sourceProjection: str
    targetProjection: str
    __transformer: osr.CoordinateTransformation | None


class Astronomy:
    _rad: float
    _J20000101: int
    _alfa: float
    _sunshine: list[list[str]]
    @staticmethod
    def UTCtoJulian(year: int | str | tuple[float, ...] | datetime = 1970, month: int = 1, day: int = 1, hour: int = 0, minute: int = 0, second: RealNumber = 0.0) -> float: ...
    @staticmethod
    def JulianToUTC(julian: RealNumber = 2440587.5) -> datetime: ...
    @classmethod
    def __to2000Year(cls, date: datetime) -> float: ...
    @classmethod
    def __rightAscension(cls, l: RealNumber, b: RealNumber) -> float: ...
    @classmethod
    def __declination(cls, l: RealNumber, b: RealNumber) -> float: ...
    @classmethod
    def __azimuth(cls, H: float, phi: float, dec: float) -> float: ...
    @classmethod
    def __altitude(cls, H: float, phi: float, dec: float) -> float: ...
    @classmethod
    def __siderealTime(cls, d: float, lw: float) -> float: ...
    @classmethod
    def __solarMeanAnomaly(cls, d: float) -> float: ...
    @classmethod
    def __eclipticLongitude(cls, M: float) -> float: ...
    @classmethod
    def __sunCoords(cls, d: float) -> tuple[float, float]: ...
    @classmethod
    def sun(cls, longitude: RealNumber, latitude: RealNumber, elevation: RealNumber = 0.0, year: RealNumber | None = 1970, month: RealNumber | None = 1, day: RealNumber | None = 1, hour: RealNumber | None = 0, minute: RealNumber | None = 0, second: RealNumber | None = 0.0) -> SunResult: ...
    @classmethod
    def moon(cls, longitude: RealNumber, latitude: RealNumber, elevation: RealNumber = 0.0, year: int | None = 1970, month: int | None = 1, day: int | None = 1, hour: int | None = 0, minute: int | None = 0, second: RealNumber | None = 0.0) -> MoonResult: ...
    @classmethod
    def geostationarySatellite(cls, longitude: RealNumber, latitude: RealNumber, elevation: RealNumber = 0.0, satelliteLongitude: RealNumber = 140.0) -> SatelliteResult: ...
