"""The README's notes on what a user would otherwise trip over, held against
the running module: which parameters take what, what the errors are, what
the operations leave or change, and where their results are not what a
first reading suggests; and the look angles' accuracy that
docs/accuracy.md states."""

import copy
import json
import math
import pathlib
from decimal import Decimal
from fractions import Fraction

import numpy
import pytest
import shapely
from osgeo import osr
from shapely.ops import polylabel

from models.orbisk import Astronomy, Geometry, MapGrid, Projection, ProjectionHelper, Topology

ROOT = pathlib.Path(__file__).resolve().parents[2]
# The README and docs/accuracy.md with their lines joined, for phrases that a
# line break can split.
README_TEXT = " ".join((ROOT / "README.md").read_text(encoding="utf-8").split())
ACCURACY_TEXT = " ".join((ROOT / "docs" / "accuracy.md").read_text(encoding="utf-8").split())
SQUARE = "POLYGON ((0 0, 1 0, 1 1, 0 1, 0 0))"
DEGREES = "POLYGON ((116 39, 117 39, 117 40, 116 40, 116 39))"


def quoted(*phrases):
    for phrase in phrases:
        assert " ".join(phrase.split()) in README_TEXT, phrase


def test_the_modules_refusals_of_a_value_are_the_base_exception_of_a_geometry_a_valueerror():
    # a value a parameter does not take: the base Exception, naming it
    for call, message in (
        (lambda: Projection.gaussKruger(longitude=116.0, latitude=39.0, crs=1), "Invalid [crs] parameter."),
        (lambda: Astronomy.sun(200.0, 0.0), "[200.0] should be between [-180 ～ +180] in [longitude] parameter."),
    ):
        with pytest.raises(Exception) as own:
            call()
        assert type(own.value) is Exception and str(own.value) == message
    # a geometry or a document that cannot be read or written whole: ValueError, naming the part
    empty_line = {"type": "LineString", "coordinates": []}
    for call, message in (
        (
            lambda: Geometry.fromGml(
                '<gml:Point xmlns:gml="http://www.opengis.net/gml/3.2"><gml:pos>2</gml:pos></gml:Point>'
            ),
            "Invalid gml:pos: a position of 1 value",
        ),
        (
            lambda: Geometry.toKml({"type": "Polygon", "coordinates": []}),
            "Unable to encode geometry of type Polygon: it has no rings",
        ),
        (
            lambda: Geometry.toGml({"type": "Polygon", "coordinates": []}),
            "Unable to encode geometry of type Polygon: it has no rings",
        ),
        (
            lambda: Geometry.getXY(empty_line),
            "Unable to list the end points of geometry of type LineString: it has no vertices",
        ),
        (
            lambda: Topology.check([empty_line]),
            "Unable to list the end points of geometry of type LineString: it has no vertices",
        ),
        (lambda: Geometry.rotate(empty_line, 90), "Unable to rotate an empty geometry"),
    ):
        with pytest.raises(ValueError) as refused:
            call()
        assert type(refused.value) is ValueError and str(refused.value) == message
    with pytest.raises(TypeError, match=r"^Argument 'crs' has incorrect type \(expected int, got float\)$"):
        Topology.area(DEGREES, crs=2000.0)
    with pytest.raises(json.JSONDecodeError, match=r"^Expecting value: line 1 column 2 \(char 1\)$"):
        Geometry.loads("POINT EMPTY")
    with pytest.raises(RuntimeError, match="^PROJ: proj_create_from_database: crs not found$"):
        ProjectionHelper(4326, 999999)
    with pytest.raises(ZeroDivisionError, match="^float division by zero$"):
        Projection.lambert(longitude=10.0, latitude=30.0, parallel1=30.0, parallel2=-30.0)
    with pytest.raises(ValueError, match="^math domain error$"):
        Projection.gaussKruger(117.0, x=math.inf, y=500000.0)
    quoted(
        'a failing step of the arithmetic the interpreter\'s own error (ZeroDivisionError "float division by zero",'
        ' ValueError "math domain error")',
        "The module has no exception class of its own. Its refusals of a value a parameter does not take raise the"
        ' base `Exception`, with a message that names the parameter, mostly in square brackets ("Invalid [crs]'
        ' parameter.", "[200.0] should be between [-180 ～ +180] in [longitude] parameter.").',
        "Its refusals of a geometry or a document it cannot read or write whole raise ValueError, with a message that"
        " names the part at fault: the readers' (`fromGml`'s, `fromKml`'s and `fromOgr`'s: \"Invalid gml:pos: a"
        " position of 1 value\"), the writers' (`toKml`'s and `toGml`'s \"Unable to encode geometry of type Polygon:"
        " it has no rings\", `toSvg`'s), `getXY`'s and `Topology.check`'s (\"Unable to list the end points of geometry"
        ' of type LineString: it has no vertices"), the affine transforms\' ("Unable to rotate an empty geometry")'
        " and `Topology.voronoiDiagram`'s.",
        "\"Argument 'crs' has incorrect type (expected int, got float)\"",
        '`Geometry.loads("POINT EMPTY")`: "Expecting value: line 1 column 2 (char 1)"',
        '`ProjectionHelper(4326, 999999)`: "PROJ: proj_create_from_database: crs not found"',
    )


WHOLE_NUMBERS = [
    ("crs", lambda v: Topology.area(DEGREES, crs=v), 2000),
    ("crs", lambda v: Topology.length(DEGREES, crs=v), 2000),
    ("crs", lambda v: Projection.gaussKruger(longitude=116.0, latitude=39.0, crs=v), 2000),
    ("crs", lambda v: Projection.albers(longitude=116.0, latitude=39.0, crs=v), 2000),
    ("crs", lambda v: Projection.lambert(longitude=116.0, latitude=39.0, crs=v), 2000),
    ("crs", lambda v: ProjectionHelper.definition(crs=v), 2000),
    ("scale", lambda v: MapGrid.map(116.0, 39.0, v), 50000),
    ("zoom", lambda v: list(MapGrid.grid(40.0, 39.0, 116.0, 117.0, v)), 9),
    ("zoneCode", lambda v: Projection.zone(116.0, v), 3),
    ("zone", lambda v: Projection.centralMeridian(zone=v), 20),
    ("zoneCode", lambda v: Projection.centralMeridian(116.0, zoneCode=v), 3),
    ("quad_segs", lambda v: Topology.buffer(SQUARE, 1.0, quad_segs=v), 8),
    ("mask", lambda v: Topology.check([SQUARE], mask=v), 31),
    ("axis", lambda v: Topology.unions([SQUARE], axis=v), 0),
    ("srid", lambda v: Topology.unions([SQUARE], srid=v), 4326),
    ("sourceScale", lambda v: ProjectionHelper(4326, 3857, sourceScale=v), 1),
    ("targetScale", lambda v: ProjectionHelper(4326, 3857, targetScale=v), 1),
    ("month", lambda v: Astronomy.UTCtoJulian(2000, v), 1),
    ("day", lambda v: Astronomy.UTCtoJulian(2000, 1, v), 1),
    ("hour", lambda v: Astronomy.UTCtoJulian(2000, 1, 1, v), 1),
    ("minute", lambda v: Astronomy.UTCtoJulian(2000, 1, 1, 0, v), 1),
]


@pytest.mark.parametrize("name, call, value", WHOLE_NUMBERS)
def test_whole_number_parameters_take_an_exact_int(name, call, value):
    call(value)
    for other in (float(value), numpy.int64(value), value == 1):
        with pytest.raises(TypeError, match=rf"^Argument '{name}' has incorrect type \(expected int, got "):
            call(other)
    assert f"`{name}`" in README_TEXT[README_TEXT.index("- A whole-number parameter takes an `int` exactly") :]
    quoted(
        "a float, a bool or a numpy integer is a TypeError (`crs=2000.0`, `crs=True` and `crs=numpy.int64(2000)` alike)"
    )


@pytest.mark.parametrize(
    "call",
    [
        lambda v: Geometry.toSvg(SQUARE, v),
        lambda v: Geometry.rotate(SQUARE, v),
        lambda v: Topology.buffer(SQUARE, v, mitre_limit=v),
        lambda v: Topology.clip(SQUARE, -v, -v, v, v),
        lambda v: Topology.containsPoint(SQUARE, v / 4, v / 4),
        lambda v: Topology.simplify(SQUARE, v),
        lambda v: Projection.zone(v * 50),
        lambda v: Projection.albers(longitude=116.0, latitude=39.0, centralMeridian=v * 50, parallel1=v * 10),
        lambda v: MapGrid.map(v * 50, v * 15),
        lambda v: Astronomy.geostationarySatellite(v * 50, v * 15, v, v * 60),
        lambda v: Astronomy.JulianToUTC(2451545 + v),
        # None by default, and still any number
        lambda v: ProjectionHelper.definition(centralMeridian=v * 50, falseEasting=v),
        lambda v: Projection.angle(deg=v * 50),
        lambda v: Projection.angle(dms=v * 500000),
    ],
)
def test_the_other_numeric_parameters_take_any_real_number(call):
    for value in (2, 2.5, numpy.float64(2.5), numpy.int64(2)):
        call(value)
    quoted("The other parameters with a numeric default, or none, take any real number, a numpy scalar too.")


def test_angle_and_definitions_numbers_take_more_than_a_float():
    assert Projection.angle(deg=116) == "116°0′0.0″" == Projection.angle(deg=numpy.int64(116))
    for value in (Fraction(235, 2), Decimal("117.5"), numpy.float32(117.5)):
        assert 'PARAMETER["central_meridian",117.5]' in ProjectionHelper.definition(centralMeridian=value)
    for value in (True, "117.5"):
        with pytest.raises(TypeError, match=r"^Argument 'centralMeridian' has incorrect type"):
            ProjectionHelper.definition(centralMeridian=value)
    for value in (math.inf, math.nan):
        with pytest.raises(Exception, match=r"^Invalid \[falseEasting: (inf|nan)\] parameter"):
            ProjectionHelper.definition(falseEasting=value)
    quoted(
        "`Projection.angle`'s `deg` and `dms`, None too by default, take an int and a numpy scalar as well"
        " (`Projection.angle(deg=116)` is `'116°0′0.0″'`), and so do `ProjectionHelper.definition`'s"
        " `centralMeridian` and `falseEasting`, which take any real number, a `Decimal` or a `Fraction` too, and"
        " write it as its float value (`definition(centralMeridian=Fraction(235, 2))` writes 117.5); a bool, a"
        " text, an infinity or NaN is refused with a message naming the parameter."
    )


@pytest.mark.parametrize("field", range(5))
def test_moons_date_fields_take_an_exact_int_where_suns_take_any_number(field):
    given = [2024, 6, 21, 4, 0]
    for kind, name in ((float, "float"), (numpy.int64, "numpy.int64"), (bool, "bool")):
        fields = list(given)
        fields[field] = kind(fields[field])
        Astronomy.sun(116.39, 39.9, 50.0, *fields)
        with pytest.raises(TypeError, match=rf"^Expected int, got {name}$"):
            Astronomy.moon(116.39, 39.9, 50.0, *fields)
    quoted(
        "`Astronomy.moon`'s `year`, `month`, `day`, `hour` and `minute` take an `int` exactly as well, refused with"
        ' "Expected int, got float" (`Astronomy.moon(116.39, 39.9, 50.0, 2024.0, 6, 21, 4)`), where `Astronomy.sun`'
        " takes the same values."
    )


def test_gauss_kruger_numbers_zones_west_of_greenwich_from_180_and_reads_them_back_in_the_east():
    assert Projection.zone(-1.0) == 60 and Projection.centralMeridian(-1.0) == -3.0
    e, n = Projection.gaussKruger(longitude=-1.0, latitude=39.9)
    assert f"{e:.2f}" == "30671042.81" and int(e // 1e6) == 30
    # the prefixes of the west count from 180 W: zone's number less 30
    for longitude in (-179.0, -100.0, -6.0, -1.0):
        prefix = int(Projection.gaussKruger(longitude=longitude, latitude=39.9)[0] // 1e6)
        assert prefix == Projection.zone(longitude) - 30
    assert Projection.gaussKruger(x=n, y=e)[0] == pytest.approx(179.0, abs=1e-8)
    assert Projection.gaussKruger(Projection.centralMeridian(-1.0), x=n, y=e)[0] == pytest.approx(-1.0, abs=1e-8)
    # 180 itself: prefix 31 about -177, read back as the 3-degree zone about 93
    e, n = Projection.gaussKruger(longitude=180.0, latitude=39.9)
    assert int(e // 1e6) == 31
    assert Projection.gaussKruger(-177.0, x=n, y=e)[0] == pytest.approx(-180.0, abs=1e-8)
    assert Projection.gaussKruger(x=n, y=e)[0] == pytest.approx(90.0, abs=1e-8)
    # east of Greenwich the prefix is zone's number, floor(longitude / 6) + 1, just below a border too,
    # and the recipe brings such a longitude back
    below = 59.99999999999999
    e, n = Projection.gaussKruger(longitude=below, latitude=30.0)
    assert int(e // 1e6) == 10 == Projection.zone(below) and Projection.centralMeridian(below) == 57.0
    assert f"{Projection.gaussKruger(Projection.centralMeridian(below), x=n, y=e)[0]:.10f}" == "60.0000000028"
    # 0 has no prefix, and the inverse without a meridian refuses its easting
    e, n = Projection.gaussKruger(longitude=0.0, latitude=30.0)
    assert f"{e:.2f}" == "210474.54" and e == Projection.gaussKruger(3.0, longitude=0.0, latitude=30.0)[0]
    with pytest.raises(Exception, match=r"^Invalid \[y\] parameter\.$"):
        Projection.gaussKruger(x=n, y=e)
    quoted(
        "East of Greenwich it is the number of the 6° zone that holds the longitude, `Projection.zone`'s,"
        " floor(longitude / 6) + 1; without a `centralMeridian`, the forward projects about that zone's meridian.",
        "West of Greenwich the zones are numbered 1 to 30 from 180° W, `zone`'s number less 30:"
        " `Projection.zone(-1.0)` is 60, and `e, n = gaussKruger(longitude=-1.0, latitude=39.9)` gives the easting"
        " 30671042.81 (prefix 30)",
        "`gaussKruger(x=n, y=e)` gives longitude 179.0",
        "So does 180° itself, prefix 31 about the meridian -177 (read back as the 3° zone about 93°)",
        "The longitude 0 has no prefix: `gaussKruger(longitude=0.0, latitude=30.0)` gives the easting 210474.54,"
        ' about the meridian 3, which the inverse without `centralMeridian` refuses ("Invalid [y] parameter.")',
        "`gaussKruger(Projection.centralMeridian(-1.0), x=n, y=e)` gives -1.0, and so for every longitude, the"
        " doubles beside a zone border included (`59.99999999999999`, at latitude 30, lies in zone 10, about 57, and"
        " comes back as 60.0000000028",
    )


def zone_edge_round_trip(latitude):
    """The worst errors, in degrees of longitude and of latitude, of the
    forward and inverse series about the zone's meridian at the edges of
    every 6° zone (each border and the double west of it), at a latitude."""
    worst_lon = worst_lat = 0.0
    for border in range(-180, 181, 6):
        for lon in (math.nextafter(float(border), -math.inf), float(border)):
            if -180.0 <= lon <= 180.0 and lon != 0.0:
                e, n = Projection.gaussKruger(longitude=lon, latitude=latitude)
                back = Projection.gaussKruger(Projection.centralMeridian(lon), x=n, y=e)
                # 180 comes back as -180, about the meridian -177
                worst_lon = max(worst_lon, abs((back[0] - lon + 180.0) % 360.0 - 180.0))
                worst_lat = max(worst_lat, abs(back[1] - latitude))
    return worst_lon, worst_lat


def test_the_series_round_trip_at_a_zones_edge_is_under_1e_8_degrees_worst_near_the_poles():
    figures = {30.0: "2.8e-09", 60.0: "6.4e-09", 84.0: "8.75e-09", 89.9: "8.9e-09"}
    for latitude, figure in figures.items():
        for signed in (latitude, -latitude):
            worst = zone_edge_round_trip(signed)[0]
            assert f"{worst:.{len(figure.split('e')[0]) - 2}e}" == figure, (signed, worst)
    sweep = [zone_edge_round_trip(lat / 20) for lat in range(-1799, 1800)]  # every 0.05° off the poles
    near_pole = [zone_edge_round_trip(lat) for lat in (89.99, 89.995, 89.999, -89.999)]
    assert max(lon for lon, _ in sweep + near_pole) < 1e-8
    assert max(lat for _, lat in sweep + near_pole) < 3e-9
    assert zone_edge_round_trip(89.9999)[0] > 1e-8  # nearer the pole, where a degree of longitude is 0.2 m
    quoted(
        "comes back as 60.0000000028). At a zone's edge, 3° from its meridian, the series brings the longitude back"
        " to within 1e-8° up to latitude 89.999 (nearer a pole a degree of longitude spans less than 2 m), worst"
        " towards the poles: 2.8e-9° at latitude 30, 6.4e-9° at 60, 8.75e-9° at 84 and 8.9e-9° at 89.9; the latitude"
        " to within 3e-9° everywhere."
    )


def test_an_easting_about_a_given_meridian_below_zero_borrows_from_the_zone_number():
    e, n = Projection.gaussKruger(117.0, longitude=112.4, latitude=0.0)
    assert f"{e:.3f}" == "18987375.623" and f"{19e6 - e:.3f}" == "12624.377"
    assert f"{Projection.gaussKruger(117.0, x=n, y=e)[0]:.3f}" == "121.374"
    # and one above 1,000,000 carries into it; the same longitudes nearer the meridian come back
    e, n = Projection.gaussKruger(117.0, longitude=121.6, latitude=0.0)
    assert int(e // 1e6) == 22 == Projection.zone(121.6) + 1
    assert Projection.gaussKruger(117.0, x=n, y=e)[0] == pytest.approx(112.626, abs=1e-3)
    for lon in (112.6, 121.4):
        e, n = Projection.gaussKruger(117.0, longitude=lon, latitude=0.0)
        assert Projection.gaussKruger(117.0, x=n, y=e)[0] == pytest.approx(lon, abs=1e-8)

    # how far from the meridian the easting about it leaves 0 to 1,000,000
    def reach(latitude):
        near, far = 0.0, 20.0
        while far - near > 1e-6:
            mid = (near + far) / 2
            e = Projection.gaussKruger(117.0, longitude=117.0 - mid, latitude=latitude)[0]
            near, far = (mid, far) if e % 1e6 > 0 and e // 1e6 == Projection.zone(117.0 - mid) else (near, mid)
        return near

    assert [f"{reach(lat):.1f}" for lat in (0.0, 30.0, 60.0)] == ["4.5", "5.2", "9.0"]
    quoted(
        "`gaussKruger` with a given `centralMeridian` writes the easting about that meridian (500,000 on it) behind"
        " the zone number of the longitude, and its inverse with a `centralMeridian` takes the millions in front for"
        " the zone number and the rest for the easting about that meridian. A longitude far enough from the"
        " meridian, about 4.5° at the equator (5.2° at latitude 30, 9.0° at 60), has an easting about it below zero"
        " or above 1,000,000, which borrows from or carries into the zone number: about the meridian 117, the"
        " longitude 112.4 at latitude 0 gives the easting 18987375.623 (19,000,000 less 12,624.377), and the inverse"
        " with the same meridian, `gaussKruger(117.0, x=n, y=e)`, gives the longitude 121.374, not 112.4."
    )


def test_zones_hold_a_longitude_as_written_and_3_degree_zone_1_takes_0_to_1_5():
    assert (Projection.zone(-1e-14), Projection.zone(-1e-14, 3)) == (60, 120)
    assert Projection.zone(0.5, 3) == 1 and Projection.centralMeridian(0.5, zoneCode=3) == 3
    assert [Projection.zone(v, 3) for v in (-1.5, -1e-14, 0.0, 1.4999999999999998, 1.5)] == [120, 120, 1, 1, 1]
    assert Projection.zone(math.nextafter(-1.5, -math.inf), 3) == 119
    quoted(
        "`Projection.zone` gives a longitude the zone whose range holds it as written, a border the zone east of it,"
        " and a longitude just west of 0 (`-1e-14`) zone 60, the 3° zone 120.",
        "The 3° zone 1 also takes 0 to 1.5 (`Projection.zone(0.5, 3)` is 1, meridian 3), so zone 120, about the"
        " meridian 0, holds only -1.5 up to 0.",
    )


@pytest.mark.parametrize(
    "forward",
    [
        lambda lon, meridian: Projection.gaussKruger(meridian, longitude=lon, latitude=30.0),
        lambda lon, meridian: Projection.albers(longitude=lon, latitude=30.0, centralMeridian=meridian),
        lambda lon, meridian: Projection.lambert(longitude=lon, latitude=30.0, centralMeridian=meridian),
    ],
)
def test_a_longitude_difference_beyond_180_degrees_is_not_reduced(forward):
    # 20 degrees west of the meridian 170, across 180, lies as far north as
    # 20 degrees east of it would if the difference were reduced; it does
    # not, where within the range the two sides mirror each other
    assert abs(forward(-170.0, 170.0)[1] - forward(150.0, 170.0)[1]) > 1e6
    assert forward(-10.0, 10.0)[1] == pytest.approx(forward(30.0, 10.0)[1])
    albers = Projection.albers(longitude=-170.0, latitude=30.0, centralMeridian=170.0)
    assert [f"{v:.2f}" for v in albers] == ["1410177.59", "22515979.75"]
    back = Projection.albers(x=albers[0], y=albers[1], centralMeridian=170.0)
    assert f"{back[0]:.2f}" == "479.78"
    quoted(
        "`Projection.albers(longitude=-170.0, latitude=30.0, centralMeridian=170.0)` gives `(1410177.59,"
        " 22515979.75)`, whose inverse is longitude 479.78"
    )


@pytest.mark.parametrize(
    "call",
    [
        lambda: Projection.lambert(longitude=10.0, latitude=30.0, parallel1=30.0, parallel2=30.0),
        lambda: Projection.lambert(x=1.0, y=1.0, parallel1=30.0, parallel2=30.0),
        lambda: Projection.lambert(longitude=10.0, latitude=30.0, parallel1=30.0, parallel2=-30.0),
        lambda: Projection.lambert(x=1.0, y=1.0, parallel1=-30.0, parallel2=30.0),
        lambda: Projection.albers(longitude=10.0, latitude=30.0, parallel1=30.0, parallel2=-30.0),
    ],
)
def test_cones_without_a_slope_raise_zero_division(call):
    with pytest.raises(ZeroDivisionError, match="^float division by zero$"):
        call()
    assert Projection.albers(longitude=10.0, latitude=30.0, parallel1=30.0, parallel2=30.0)[1] > 0
    quoted("`Projection.lambert` with equal standard parallels", '"float division by zero"')


@pytest.mark.parametrize("projection", ["Lambert", "Albers"])
def test_a_definition_with_opposite_parallels_is_refused_by_the_helper_with_an_empty_message(projection):
    text = ProjectionHelper.definition(projection, standard_parallel_1=30, standard_parallel_2=-30)
    with pytest.raises(RuntimeError) as refused:
        ProjectionHelper(4326, text)
    assert str(refused.value) == ""
    ProjectionHelper(4326, ProjectionHelper.definition(projection, standard_parallel_1=30, standard_parallel_2=-20))
    quoted(
        "`ProjectionHelper.definition` writes a Lambert or Albers text with opposite standard parallels all the same,"
        " and `ProjectionHelper` refuses it with a RuntimeError of an empty message"
        " (`ProjectionHelper(4326, ProjectionHelper.definition('Lambert', standard_parallel_1=30,"
        " standard_parallel_2=-30))`)."
    )


def test_overlays_give_none_or_an_empty_geometry_as_the_readme_says():
    inner = "POLYGON ((0.2 0.2, 0.4 0.2, 0.4 0.4, 0.2 0.4, 0.2 0.2))"
    difference = Topology.difference(inner, SQUARE)
    assert isinstance(difference, shapely.Polygon) and difference.is_empty
    assert Topology.intersection(inner, "POLYGON ((5 5, 6 5, 6 6, 5 6, 5 5))") is None
    empty = {"type": "Polygon", "coordinates": []}
    for overlay in (Topology.union, Topology.difference, Topology.intersection):
        assert overlay(copy.deepcopy(empty), SQUARE) is None and overlay(SQUARE, copy.deepcopy(empty)) is None
    assert Topology.union(inner, SQUARE).equals(shapely.from_wkt(SQUARE))
    assert Topology.unions([copy.deepcopy(empty), SQUARE]).equals(shapely.from_wkt(SQUARE))
    quoted(
        "`difference` gives shapely's empty geometry (`Topology.difference` of a square inside another is"
        " `<POLYGON EMPTY>`)",
        "`Topology.union({'type': 'Polygon', 'coordinates': []}, \"POLYGON ((0 0, 1 0, 1 1, 0 1, 0 0))\")` is"
        " None, not the square (`unions` leaves such a member out)",
    )


def test_writers_take_a_dictionary_unchecked():
    assert Geometry.toWkt({"type": "LineString", "coordinates": [[1.0], [2.0, 3.0]]}) == "LINESTRING (1.0,2.0 3.0)"
    with pytest.raises(Exception, match=r"^Invalid \[coordinates\] parameter\. Dimension should be greater than 1\.$"):
        Geometry.toWkt([[1.0], [2.0, 3.0]])
    quoted(
        "`Geometry.toWkt({'type': 'LineString', 'coordinates': [[1.0], [2.0, 3.0]]})` gives `'LINESTRING"
        " (1.0,2.0 3.0)'`"
    )


REPEATED = {"type": "LineString", "coordinates": [[1.0, 2.0], [1.0, 2.0], [3.0, 4.0]]}


@pytest.mark.parametrize(
    "given, vertices",
    [
        (lambda: copy.deepcopy(REPEATED), 3),
        (lambda: Geometry.toWkb(copy.deepcopy(REPEATED)), 3),
        (lambda: "LINESTRING (1 2, 1 2, 3 4)", 2),
        (lambda: json.dumps(REPEATED), 2),
        (lambda: copy.deepcopy(REPEATED["coordinates"]), 2),
    ],
)
def test_a_repeated_vertex_stays_from_a_dictionary_and_wkb_only(given, vertices):
    assert len(Geometry.getXY(given(), False)) == vertices
    assert len(Geometry.swapXY(given())["coordinates"]) == vertices
    points = Geometry.toSvg(given()).split('points="')[1].split('"')[0]
    assert len(points.split()) == vertices
    quoted(
        "`Geometry.getXY(line, False)`, `Geometry.swapXY(line)` and `Geometry.toSvg(line)` hold three vertices,"
        " as they do for `Geometry.toWkb(line)`, and two for `'LINESTRING (1 2, 1 2, 3 4)'`"
    )


def test_svg_opacity_of_polygons_is_shapelys_not_the_helps():
    assert "点为0.6，线与多边形为0.8" in Geometry.toSvg.__doc__
    assert 'opacity="0.6"' in Geometry.toSvg("POLYGON ((0 0, 1 0, 1 1, 0 0))")
    assert 'opacity="0.8"' in Geometry.toSvg("LINESTRING (0 0, 1 0)")
    assert 'opacity="0.6"' in Geometry.toSvg("POINT (0 0)")
    quoted('`Geometry.toSvg("POLYGON ((0 0, 1 0, 1 1, 0 0))")` has `opacity="0.6"`, a line `opacity="0.8"`')


SMALL_FIRST = [[[0.2, 0.2], [0.4, 0.2], [0.4, 0.4], [0.2, 0.4], [0.2, 0.2]], [[0, 0], [1, 0], [1, 1], [0, 1], [0, 0]]]
OUTER = [[0, 0], [10, 0], [10, 10], [0, 10], [0, 0]]
HOLE = [[2, 2], [4, 2], [4, 4], [2, 4], [2, 2]]


def test_build_leaves_its_argument_and_keeps_the_rings_order():
    given = copy.deepcopy(SMALL_FIRST)
    open_ring = [[[0, 0], [0, 1], [1, 1], [1, 0]]]  # open and clockwise: area would close and turn it
    assert Topology.build(given)["area"] == pytest.approx(-0.96) and given == SMALL_FIRST
    assert Topology.area(copy.deepcopy(SMALL_FIRST), crs=0)["area"] == pytest.approx(0.96)
    Topology.build(open_ring)
    assert open_ring == [[[0, 0], [0, 1], [1, 1], [1, 0]]]
    quoted(
        "`Topology.build` leaves its argument as it is and takes the rings in their order, the first as the outer one",
        "has `area` -0.96, 0.96 from `Topology.area` with `crs=0`",
    )


def test_build_counts_the_holes_of_a_polygon_but_not_of_a_multipolygon_in_its_perimeter():
    polygon = Topology.build({"type": "Polygon", "coordinates": [OUTER, HOLE]})
    multi = Topology.build({"type": "MultiPolygon", "coordinates": [[OUTER, HOLE]]})
    assert (polygon["perimeter"], multi["perimeter"]) == (48.0, 40.0)
    assert polygon["area"] == multi["area"] == 96.0
    quoted(
        f"the square `{OUTER}` with the hole `{HOLE}` has `perimeter` 48.0 as a Polygon and 40.0 as a"
        " MultiPolygon of that one polygon (`area` 96.0 both)"
    )


def test_builds_label_search_stops_at_one_coordinate_unit():
    ring = [[116, 39], [117, 39], [117, 39.3], [116.3, 39.3], [116.3, 40], [116, 40], [116, 39]]
    label = Topology.build([ring])["centroid"]
    outline = shapely.Polygon(ring).exterior
    best = polylabel(shapely.Polygon(ring), 1e-9)
    assert (round(label["x"], 6), round(label["y"], 6)) == (116.25, 39.25)
    assert round(outline.distance(shapely.Point(label["x"], label["y"])), 3) == 0.071
    assert round(outline.distance(best), 3) == 0.176 and (round(best.x, 3), round(best.y, 3)) == (116.176, 39.176)
    # the same shape in metres: the search goes on to within a metre
    metres = [[x * 1e5, y * 1e5] for x, y in ring]
    label = Topology.build([metres])["centroid"]
    depth = shapely.Polygon(metres).exterior.distance(shapely.Point(label["x"], label["y"]))
    assert depth > outline.distance(best) * 1e5 - 1.0
    quoted(f"the L shape `{ring}` gets the label (116.25, 39.25), 0.071° from its outline, where (116.176, 39.176)")


POLYGON = "Polygon"


@pytest.mark.parametrize(
    "geometries, found",
    [
        # back to the first vertex: not seen
        ([{"type": POLYGON, "coordinates": [[[0, 0], [4, 0], [4, 4], [0, 0], [0, 4], [-4, 4], [0, 0]]]}], None),
        ([{"type": "LineString", "coordinates": [[0, 0], [2, 0], [0, 0], [0, 1]]}], None),
        # the same at another vertex: seen
        (
            [
                {
                    "type": POLYGON,
                    "coordinates": [[[0, 0], [4, 0], [4, 4], [0, 4], [0, 0], [1, 1], [2, 1], [2, 2], [0, 0]]],
                }
            ],
            {"polygon": [{"flag": "SelfIntersection", "type": "Point", "coordinates": [1.0, 1.0]}]},
        ),
        (
            [{"type": "LineString", "coordinates": [[0, 1], [0, 0], [2, 0], [0, 0]]}],
            {"line": [{"flag": "SelfIntersection", "type": "Point", "coordinates": [0.0, 0.0]}]},
        ),
        # separate polygons whose rings cross
        (
            [
                {"type": POLYGON, "coordinates": [[[0, 0], [2, 0], [2, 2], [0, 2], [0, 0]]]},
                {"type": POLYGON, "coordinates": [[[1, 1], [3, 1], [3, 3], [1, 3], [1, 1]]]},
            ],
            None,
        ),
    ],
)
def test_check_misses_a_return_to_the_first_vertex_and_overlapping_polygons(geometries, found):
    assert Topology.check(copy.deepcopy(geometries), 8) == found
    if found is None:
        # with every check on, the line shows only its two ends
        ends = [{"flag": "DangleNode", "type": "MultiPoint", "coordinates": [[0.0, 0.0], [0.0, 1.0]]}]
        line = geometries[0]["type"] == "LineString"
        assert Topology.check(copy.deepcopy(geometries)) == ({"line": ends} if line else None)
    quoted(
        "the ring `[[0, 0], [4, 0], [4, 4], [0, 0], [0, 4], [-4, 4], [0, 0]]`, which shapely calls invalid"
        ' ("Ring Self-intersection[0 0]"), gives None',
        'and the line `[[0, 0], [2, 0], [0, 0], [0, 1]]` only its two ends as a "DangleNode"',
        "two overlapping squares give None, even where their rings cross",
    )
    assert shapely.is_valid_reason(shapely.Polygon([[0, 0], [4, 0], [4, 4], [0, 0], [0, 4], [-4, 4]])) == (
        "Ring Self-intersection[0 0]"
    )


@pytest.mark.parametrize(
    "longitude, latitude, scale, code, edge",
    [
        (117.0, -4.0, 1000000, "SB50", "north"),
        (117.25, -4.0, 100000, "SB50D001007", "north"),
        (117.25, -8.0, 500, "SC50K00011249", "north"),
        (117.0, -36.0, 1000000, "SJ50", "north"),
        # other parallels south of the equator, those north of it and the
        # equator: the sheet to the north
        (117.25, -5.0, 100000, "SB50D003007", "south"),
        (117.25, -6.0, 500000, "SB50B001002", "south"),
        (117.0, 4.0, 1000000, "B50", "south"),
        (117.25, 5.0, 100000, "B50D009007", "south"),
        (117.0, 0.0, 1000000, "A50", "south"),
        # on a meridian: the sheet to the east, either side of Greenwich
        (120.0, 30.5, 1000000, "H51", "west"),
        (-6.0, 30.5, 1000000, "H30", "west"),
    ],
)
def test_map_gives_a_position_on_a_4_degree_parallel_south_of_the_equator_the_sheet_towards_the_pole(
    longitude, latitude, scale, code, edge
):
    sheet = MapGrid.map(longitude, latitude, scale)
    assert sheet["new"] == code
    on = longitude if edge == "west" else latitude
    assert math.isclose(sheet["boundary"][edge], on, abs_tol=1e-12)
    assert "右上角图幅" in MapGrid.map.__doc__
    quoted(
        "`MapGrid.map(117.0, -4.0)` is SB50 (from -8 to -4), not SA50",
        "`MapGrid.map(117.0, -4.0, 100000)` is SB50D001007, the first row below -4, while"
        " `MapGrid.map(117.25, -5.0, 100000)` is SB50D003007, the row above -5",
    )
    assert MapGrid.map(117.0, -4.0, 100000)["new"] == "SB50D001007"


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: Astronomy.sun(116.0, 39.0, 0.0, 1, 1, 1, 12), "year 0 is out of range"),
        (lambda: Astronomy.sun(116.0, 39.0, 0.0, 9999, 12, 31, 23), "year 10000 is out of range"),
        (lambda: Astronomy.moon(116.0, 39.0, 0.0, 9999, 12, 31, 12), "year 10000 is out of range"),
    ],
)
def test_astronomy_refuses_instants_at_the_ends_of_its_years(call, message):
    with pytest.raises(ValueError, match=f"^{message}$"):
        call()
    for year, month, day in ((1, 1, 2), (9999, 12, 30)):
        Astronomy.sun(116.0, 39.0, 0.0, year, month, day, 12)
        Astronomy.moon(116.0, 39.0, 0.0, year, month, day, 12)
    quoted(
        '`Astronomy.sun(116.0, 39.0, 0.0, 1, 1, 1, 12)` raises ValueError "year 0 is out of range"',
        '`Astronomy.sun(116.0, 39.0, 0.0, 9999, 12, 31, 23)` "year 10000 is out of range"',
    )


def test_constructing_a_helper_switches_osr_exceptions_on():
    osr.DontUseExceptions()
    try:
        assert osr.SpatialReference().ImportFromEPSG(999999) == 6
        ProjectionHelper(4326, 3857)
        assert osr.GetUseExceptions() == 1
        with pytest.raises(RuntimeError):
            osr.SpatialReference().ImportFromEPSG(999999)
    finally:
        osr.UseExceptions()
    quoted(
        "after `osr.DontUseExceptions()`, `ProjectionHelper(4326, 3857)` switches them on again",
        "(`osr.SpatialReference().ImportFromEPSG(999999)`, which returned 6)",
    )


@pytest.mark.parametrize("projection", ["GaussKruger", "Lambert", "Albers", "WebMercator"])
def test_definition_writes_the_2000_spheroid_for_another_crs(projection):
    for crs in (4326, 1, 0):
        assert ProjectionHelper.definition(projection, crs) == ProjectionHelper.definition(projection, 2000)
    assert ProjectionHelper.definition(projection, 1954) != ProjectionHelper.definition(projection, 2000)
    with pytest.raises(Exception, match=r"^Invalid \[crs\] parameter\.$"):
        Projection.gaussKruger(longitude=116.0, latitude=39.0, crs=4326)
    assert Topology.area(DEGREES, crs=4326)["area"] == 1.0
    quoted("`definition(crs=4326)` and `definition(crs=1)` are the text of `definition(crs=2000)`")


def test_definitions_codes_on_wgs84_and_web_mercator_without_an_origin_latitude():
    albers = ProjectionHelper.definition("Albers", 1984)
    assert 'AUTHORITY["EPSG","7030"]' in albers and 'AUTHORITY["EPSG","6326"]' in albers
    assert 'AUTHORITY["EPSG","4326"]' not in albers
    mercator = ProjectionHelper.definition("WebMercator", 1984)
    assert all(f'AUTHORITY["EPSG","{code}"]' in mercator for code in ("7030", "6326", "4326", "3857"))
    for crs in (1954, 1980, 2000):
        for projection in ("Albers", "WebMercator"):
            text = ProjectionHelper.definition(projection, crs)
            assert not any(f'"{code}"' in text for code in ("7030", "6326", "4326", "3857"))
    # no origin latitude in Web Mercator's text, whichever is given
    assert ProjectionHelper.definition("WebMercator", 1984, originLatitude=30.0) == mercator
    assert "latitude" not in mercator and "latitude_of_origin" in ProjectionHelper.definition()
    quoted(
        "about the given central meridian, origin latitude and false origin (Web Mercator has no origin latitude:"
        " its text leaves `originLatitude` out, as EPSG:3857 has none)",
        "Albers carries EPSG codes for the spheroid and datum, and Web Mercator for those and the geographic system,"
        " only on WGS 84",
    )


def test_loads_reads_wkt_to_its_last_closing_parenthesis():
    assert Geometry.loads("POINT (1 2) 5") == {"type": "Point", "coordinates": [1.0, 2.0]}
    for text in ("POINT (1 2))", "POINT (1 2) (3 4)"):
        with pytest.raises(Exception) as refused:
            Geometry.loads(text)
        assert type(refused.value) is Exception and str(refused.value) == "Invalid [coordinates] parameter."
    assert Geometry.loads("GEOMETRYCOLLECTION (POINT (1 2)) POINT (3 4))")["geometries"] == [
        {"type": "Point", "coordinates": [1.0, 2.0]},
        {"type": "Point", "coordinates": [3.0, 4.0]},
    ]
    quoted(
        "`Geometry.loads` reads WKT from its first opening parenthesis to its last closing one and ignores the"
        " text after that: `Geometry.loads('POINT (1 2) 5')` is the point (1, 2). Text after the geometry that"
        " holds a closing parenthesis is read as part of it: `'POINT (1 2))'` and `'POINT (1 2) (3 4)'` are refused"
        ' ("Invalid [coordinates] parameter."), and a collection takes what follows as further members'
        " (`'GEOMETRYCOLLECTION (POINT (1 2)) POINT (3 4))'` is a collection of two points).",
    )


def test_wkb_and_engine_geometries_leave_out_m():
    zm, m = shapely.from_wkt("POINT ZM (1 2 3 4)"), shapely.from_wkt("POINT M (1 2 4)")
    hex_zm = "01B90B0000000000000000F03F000000000000004000000000000008400000000000001040"
    assert shapely.to_wkb(zm, hex=True, flavor="iso") == hex_zm
    for read in (Geometry.fromShapely, Geometry.loads):
        assert read(zm) == {"type": "Point", "coordinates": [1.0, 2.0, 3.0]}
        assert read(m) == {"type": "Point", "coordinates": [1.0, 2.0]}
    for flavor in ("iso", "extended"):
        assert Geometry.loads(shapely.to_wkb(zm, hex=True, flavor=flavor))["coordinates"] == [1.0, 2.0, 3.0]
        assert Geometry.loads(shapely.to_wkb(m, hex=True, flavor=flavor))["coordinates"] == [1.0, 2.0]
    quoted(
        "`Geometry.loads` of hexadecimal WKB and `Geometry.fromShapely` leave out a fourth value, M, as `fromOgr`"
        " does: a `POINT ZM (1 2 3 4)` gives `[1.0, 2.0, 3.0]` and a `POINT M (1 2 4)` `[1.0, 2.0]`, whether"
        " `fromShapely` reads the engine's point (`Geometry.fromShapely(shapely.from_wkt('POINT ZM (1 2 3 4)'))`)"
        f" or `loads` its WKB (`'{hex_zm}'`).",
    )


# The look angles of a geostationary satellite from the geodetic latitude on
# the WGS 84 ellipsoid and a geostationary orbit's radius.
WGS84_A = 6378.137
WGS84_F = 1 / 298.257223563
GEOSTATIONARY_KM = 42164.17


def look_angles(longitude, latitude, elevation, satellite):
    """Azimuth and altitude in degrees and distance in km of the satellite
    over the equator at the longitude `satellite`, from a place at a
    geodetic latitude and an elevation in metres."""
    e2 = WGS84_F * (2 - WGS84_F)
    phi, lam, h = math.radians(latitude), math.radians(longitude), elevation / 1000.0
    n = WGS84_A / math.sqrt(1 - e2 * math.sin(phi) ** 2)
    place = (
        (n + h) * math.cos(phi) * math.cos(lam),
        (n + h) * math.cos(phi) * math.sin(lam),
        (n * (1 - e2) + h) * math.sin(phi),
    )
    sat = (
        GEOSTATIONARY_KM * math.cos(math.radians(satellite)),
        GEOSTATIONARY_KM * math.sin(math.radians(satellite)),
        0.0,
    )
    dx, dy, dz = (s - p for s, p in zip(sat, place))
    east = -math.sin(lam) * dx + math.cos(lam) * dy
    north = -math.sin(phi) * math.cos(lam) * dx - math.sin(phi) * math.sin(lam) * dy + math.cos(phi) * dz
    up = math.cos(phi) * math.cos(lam) * dx + math.cos(phi) * math.sin(lam) * dy + math.sin(phi) * dz
    azimuth = math.degrees(math.atan2(east, north)) % 360
    return azimuth, math.degrees(math.atan2(up, math.hypot(east, north))), math.sqrt(dx * dx + dy * dy + dz * dz)


def geocentric_look_angles(longitude, latitude, elevation, satellite):
    """The same, as the README says the module takes them: the latitude a
    geocentric one on the ellipsoid, the place raised along the ellipse's
    normal there, and the satellite at 42,145,059 m from the centre."""
    b = WGS84_A * (1 - WGS84_F)
    psi, lam, h = math.radians(latitude), math.radians(longitude), elevation / 1000.0
    rho = 1 / math.hypot(math.cos(psi) / WGS84_A, math.sin(psi) / b)
    x, z = rho * math.cos(psi), rho * math.sin(psi)
    phi = math.atan2(z * WGS84_A**2, x * b**2)
    x, z = x + h * math.cos(phi), z + h * math.sin(phi)
    radius = 42145.059
    dx = radius * math.cos(math.radians(satellite) - lam) - x
    dy = radius * math.sin(math.radians(satellite) - lam)
    east, north = dy, -math.sin(phi) * dx + math.cos(phi) * -z
    up = math.cos(phi) * dx + math.sin(phi) * -z
    azimuth = math.degrees(math.atan2(east, north)) % 360
    return azimuth, math.degrees(math.atan2(up, math.hypot(east, north))), math.sqrt(dx * dx + dy * dy + z * z)


def look_angle_errors(longitude, latitude, elevation, satellite):
    got = Astronomy.geostationarySatellite(longitude, latitude, elevation, satellite)
    azimuth, altitude, distance = look_angles(longitude, latitude, elevation, satellite)
    return (
        abs((got["Azimuth"] - azimuth + 180) % 360 - 180),
        abs(got["Altitude"] - altitude),
        abs(got["Distance"] - distance),
        altitude,
    )


def test_geostationary_look_angles_against_the_ellipsoid_as_stated():
    for place in ((116.39, 39.9, 0.0, 140.0), (80.0, 20.0, 3000.0, 60.0), (130.0, 50.0, 0.0, 160.0)):
        got = Astronomy.geostationarySatellite(*place)
        expected = geocentric_look_angles(*place)
        assert [got["Azimuth"], got["Altitude"], got["Distance"]] == pytest.approx(expected, rel=1e-12)
    quoted("`Astronomy.geostationarySatellite` takes the latitude as a geocentric one on the WGS 84 ellipsoid")
    azimuth, altitude, distance, _ = look_angle_errors(116.39, 39.9, 0.0, 140.0)
    assert (f"{azimuth:.2f}", f"{altitude:.2f}", round(distance)) == ("0.11", "0.18", 5)
    # the stated domain, on the grid the figures come from
    worst = [0.0, 0.0, 0.0]
    for latitude in range(18, 55):
        for longitude in range(73, 136):
            for satellite in range(60, 161, 5):
                for elevation in (0.0, 5000.0):
                    *errors, above = look_angle_errors(float(longitude), float(latitude), elevation, float(satellite))
                    if above >= 5.0:
                        worst = [max(w, e) for w, e in zip(worst, errors)]
    assert (f"{worst[0]:.2f}", f"{worst[1]:.2f}", round(worst[2])) == ("0.17", "0.22", 18)
    quoted(
        "at Beijing (116.39° E, 39.9° N) to a satellite at 140° E its azimuth is 0.11° off, its altitude 0.18° and"
        " its distance 5 km; over China, up to 0.17°, 0.22° and 18 km"
    )
    assert (
        "the azimuth is 0.11° off, the altitude 0.18° and the distance 5 km; over China, places from 73° to 135° E"
        " and 18° to 54° N at 0 or 5,000 m on a 1° grid, to satellites from 60° to 160° E every 5° that stand at"
        " least 5° above the horizon, up to 0.17° in azimuth, 0.22° in altitude and 18 km in distance"
    ) in ACCURACY_TEXT


def test_loads_reads_back_what_the_writers_write_but_for_what_the_readme_lists():
    nan, inf = float("nan"), float("inf")
    point = {"type": "Point", "coordinates": [nan, -inf]}
    assert Geometry.toWkt(point) == "POINT (nan -inf)"
    for text in (Geometry.toWkt(point), Geometry.toWkb(point), "POINT (NaN -Infinity)"):
        assert repr(Geometry.loads(text)) == repr(point)
    with pytest.raises(json.JSONDecodeError):
        Geometry.loads("POINT (NAN 1)")
    one = {"type": "MultiPoint", "coordinates": [[1.0, 2.0]]}
    assert Geometry.toWkt(one) == "MULTIPOINT (1.0 2.0)" and Geometry.loads(Geometry.toWkt(one)) == one
    # what does not come back
    for empty in (
        "POINT EMPTY",
        *(Geometry.toWkt(g) for g in ({**one, "coordinates": []}, {"type": "Polygon", "coordinates": []})),
    ):
        with pytest.raises(json.JSONDecodeError):
            Geometry.loads(empty)
    assert Geometry.toWkb({"type": "GeometryCollection", "geometries": []}) is None
    inner = {"type": "GeometryCollection", "geometries": [{"type": "Point", "coordinates": [1.0, 2.0]}]}
    nested = {"type": "GeometryCollection", "geometries": [inner, {"type": "Point", "coordinates": [3.0, 4.0]}]}
    assert Geometry.loads(Geometry.toWkb(nested)) == nested == Geometry.loads(nested)
    assert Geometry.loads("GEOMETRYCOLLECTION (GEOMETRYCOLLECTION (POINT (1 2)), POINT (3 4))") == {
        "type": "GeometryCollection",
        "geometries": [{"type": "Point", "coordinates": [1.0, 2.0]}, {"type": "Point", "coordinates": [3.0, 4.0]}],
    }
    z = {"type": "Point", "coordinates": [1.0, 2.0, 3]}
    assert repr(Geometry.loads(Geometry.toWkt(z))) == repr(z)
    assert repr(Geometry.loads(Geometry.toWkb(z))["coordinates"]) == "[1.0, 2.0, 3.0]"
    assert Geometry.loads(Geometry.toWkb({"type": "Point", "coordinates": [nan, nan]})) == {
        "type": "Point",
        "coordinates": [],
    }
    multi = Geometry.loads(Geometry.toWkb({"type": "MultiPoint", "coordinates": [[nan, nan], [1.0, 2.0]]}))
    assert multi["coordinates"] == [[1.0, 2.0]]
    line = {"type": "LineString", "coordinates": [[1.0, 2.0], [1.0, 2.0], [3.0, 4.0]]}
    assert Geometry.loads(Geometry.toWkt(line))["coordinates"] == [[1.0, 2.0], [3.0, 4.0]]
    assert Geometry.loads(Geometry.toWkb(line)) == line
    quoted(
        "`toWkt` writes them `nan`, `inf` and `-inf`, which `loads` reads as it reads JSON's `NaN`, `Infinity` and"
        " `-Infinity` (other spellings, `NAN` or `+inf`, are a `json.JSONDecodeError`)",
        "`toWkt` writes `MULTIPOINT (1.0 2.0)`, reads back as one",
        'WKT\'s `EMPTY` is not read (`Geometry.loads("POINT EMPTY")` is a `json.JSONDecodeError`)',
        "`toWkb` gives None for an empty geometry",
        "is a collection of two points. WKB and dictionaries keep the nesting",
        "(the z `3` as `3.0`; WKT keeps `3`)",
        "it reads as `{'type': 'Point', 'coordinates': []}`, and a MultiPoint loses it",
        "text other than WKB loses its repeated vertices and has its rings closed, as a list does (WKB is read as"
        " written)",
    )


def test_to_shapely_closes_and_pads_rings_and_to_wkb_writes_alike_ends_as_given():
    nan = float("nan")

    def ring_sizes(g):
        return [len(r.coords) for r in [g.exterior, *g.interiors]]

    polygon = {"type": "Polygon", "coordinates": [[[0, 0, nan], [1, 0, 1], [1, 1, 1], [0, 0, nan]]]}
    assert ring_sizes(Geometry.toShapely(polygon)) == [5]
    assert ring_sizes(shapely.from_wkb(Geometry.toWkb(polygon))) == [4]
    assert Geometry.toWkb(polygon) != shapely.to_wkb(
        Geometry.toShapely(polygon), hex=True, byte_order=1, include_srid=True
    )
    in_numpy = {"type": "Polygon", "coordinates": [[[numpy.float64(v) for v in p] for p in polygon["coordinates"][0]]]}
    assert Geometry.toWkb(in_numpy) == Geometry.toWkb(polygon)
    in_decimals = {"type": "Polygon", "coordinates": [[[Decimal(v) for v in p] for p in polygon["coordinates"][0]]]}
    assert ring_sizes(shapely.from_wkb(Geometry.toWkb(in_decimals))) == [5]
    for three in ([[0, 0, 5], [1, 1, 5], [0, 0, 5]], [[0, 0], [1, 1], [0, 0]], [[0, 0], [1, 0], [1, 1]]):
        g = {"type": "Polygon", "coordinates": [three]}
        assert ring_sizes(Geometry.toShapely(g)) == [4] == ring_sizes(shapely.from_wkb(Geometry.toWkb(g)))
        assert Geometry.toWkb(g) == shapely.to_wkb(Geometry.toShapely(g), hex=True, byte_order=1, include_srid=True)
    with pytest.raises(ValueError, match=r"^A linearring requires at least 4 coordinates\.$"):
        Geometry.toShapely({"type": "Polygon", "coordinates": [[[0, 0], [1, 1]]]})
    with pytest.raises(shapely.errors.GEOSException):
        Geometry.toWkb({"type": "Polygon", "coordinates": [[[nan, 0], [1, 0], [1, 1], [nan, 0]]]})
    quoted(
        "`Geometry.toShapely` gives the very geometry `shapely.geometry.shape` makes of a dictionary",
        'refuses a ring of fewer than three vertices ("A linearring requires at least 4 coordinates.") and one'
        " whose first x or y is NaN",
        "`[[0, 0, nan], [1, 0, 1], [1, 1, 1], [0, 0, nan]]` keeps its four vertices, where the engine's geometry"
        " has five. That holds for values that are Python's own numbers or numpy's float64; a ring of other values (a"
        " `Decimal`, numpy's float32) is written as the engine writes it, closed once more.",
        "(`[[0, 0, 5], [1, 1, 5], [0, 0, 5]]` is written with four vertices)",
    )
