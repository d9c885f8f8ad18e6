"""ProjectionHelper.definition: WKT texts of the projections on the registry spheroids."""

import math
import sys
from decimal import Decimal
from fractions import Fraction

import numpy
import pytest

from models.orbisk import Projection, ProjectionHelper

D = ProjectionHelper.definition

DEFAULT = (
    'PROJCS["GRS 1980 / Gauss-Kruger",GEOGCS["GRS 1980",DATUM["GRS_1980",SPHEROID["GRS 1980",6378137.0,'
    '298.257222101,AUTHORITY["EPSG","1024"]],AUTHORITY["EPSG","1043"]],PRIMEM["Greenwich",0,AUTHORITY["EPSG",'
    '"8901"]],UNIT["degree",0.0174532925199433,AUTHORITY["EPSG","9122"]],AUTHORITY["EPSG","4490"]],'
    'PROJECTION["Transverse_Mercator"],PARAMETER["latitude_of_origin",0.0],PARAMETER["central_meridian",0],'
    'PARAMETER["false_easting",500000.0],PARAMETER["false_northing",0.0],UNIT["metre",1,AUTHORITY["EPSG",'
    '"9001"]],AXIS["Northing",NORTH],AXIS["Easting",EAST]]'
)

# An independent model of the templates: the texts written out in full, filled
# with str.format as the interpreter does.
TEMPLATES = {
    "gauss": (
        'PROJCS["{} / Gauss-Kruger",GEOGCS["{}",DATUM["{}",SPHEROID["{}",{},{},AUTHORITY["EPSG","1024"]],'
        'AUTHORITY["EPSG","1043"]],PRIMEM["Greenwich",0,AUTHORITY["EPSG","8901"]],UNIT["degree",'
        '0.0174532925199433,AUTHORITY["EPSG","9122"]],AUTHORITY["EPSG","4490"]],PROJECTION["Transverse_Mercator"],'
        'PARAMETER["latitude_of_origin",{}],PARAMETER["central_meridian",{}],PARAMETER["false_easting",{}],'
        'PARAMETER["false_northing",{}],UNIT["metre",1,AUTHORITY["EPSG","9001"]],AXIS["Northing",NORTH],'
        'AXIS["Easting",EAST]]'
    ),
    "lambert": (
        'PROJCS["{} / Lambert_Conformal_Conic",GEOGCS["{}",DATUM["{}",SPHEROID["{}",{},{},AUTHORITY["EPSG",'
        '"7019"]]],PRIMEM["Greenwich",0,AUTHORITY["EPSG","8901"]],UNIT["degree",0.0174532925199433,'
        'AUTHORITY["EPSG","9122"]]],PROJECTION["Lambert_Conformal_Conic_2SP"],PARAMETER["latitude_of_origin",'
        '{}],PARAMETER["central_meridian",{}],PARAMETER["standard_parallel_1",{}],PARAMETER['
        '"standard_parallel_2",{}],PARAMETER["false_easting",{}],PARAMETER["false_northing",{}],UNIT["metre",'
        '1,AUTHORITY["EPSG","9001"]],AXIS["Easting",EAST],AXIS["Northing",NORTH]]'
    ),
    "albers": (
        'PROJCS["{} / Albers_Conic_Equal_Area",GEOGCS["{}",DATUM["{}",SPHEROID["{}",{},{},AUTHORITY["EPSG",'
        '"7030"]],AUTHORITY["EPSG","6326"]],PRIMEM["Greenwich",0,AUTHORITY["EPSG","8901"]],UNIT["degree",'
        '0.0174532925199433,AUTHORITY["EPSG","9122"]]],PROJECTION["Albers_Conic_Equal_Area"],PARAMETER['
        '"latitude_of_center",{}],PARAMETER["longitude_of_center",{}],PARAMETER["standard_parallel_1",{}],'
        'PARAMETER["standard_parallel_2",{}],PARAMETER["false_easting",{}],PARAMETER["false_northing",{}],'
        'UNIT["metre",1,AUTHORITY["EPSG","9001"]],AXIS["Easting",EAST],AXIS["Northing",NORTH]]'
    ),
    "mercator": (
        'PROJCS["{} / Pseudo-Mercator",GEOGCS["{}",DATUM["{}",SPHEROID["{}",{},{},AUTHORITY["EPSG","7030"]],'
        'AUTHORITY["EPSG","6326"]],PRIMEM["Greenwich",0,AUTHORITY["EPSG","8901"]],UNIT["degree",'
        '0.0174532925199433,AUTHORITY["EPSG","9122"]],AUTHORITY["EPSG","4326"]],PROJECTION["Mercator_1SP"],'
        'PARAMETER["central_meridian",{}],PARAMETER["false_easting",{}],PARAMETER["false_northing",{}],'
        'UNIT["metre",1,AUTHORITY["EPSG","9001"]],AXIS["Easting",EAST],AXIS["Northing",NORTH],'
        'AUTHORITY["EPSG","3857"]]'
    ),
    # Albers and Web Mercator on a spheroid other than WGS 84: without the
    # codes of WGS 84 and of EPSG:3857
    "albers_uncoded": (
        'PROJCS["{} / Albers_Conic_Equal_Area",GEOGCS["{}",DATUM["{}",SPHEROID["{}",{},{}]],PRIMEM["Greenwich",0,'
        'AUTHORITY["EPSG","8901"]],UNIT["degree",0.0174532925199433,AUTHORITY["EPSG","9122"]]],'
        'PROJECTION["Albers_Conic_Equal_Area"],PARAMETER["latitude_of_center",{}],PARAMETER["longitude_of_center",{}],'
        'PARAMETER["standard_parallel_1",{}],PARAMETER["standard_parallel_2",{}],PARAMETER["false_easting",{}],'
        'PARAMETER["false_northing",{}],UNIT["metre",1,AUTHORITY["EPSG","9001"]],AXIS["Easting",EAST],'
        'AXIS["Northing",NORTH]]'
    ),
    "mercator_uncoded": (
        'PROJCS["{} / Pseudo-Mercator",GEOGCS["{}",DATUM["{}",SPHEROID["{}",{},{}]],PRIMEM["Greenwich",0,'
        'AUTHORITY["EPSG","8901"]],UNIT["degree",0.0174532925199433,AUTHORITY["EPSG","9122"]]],'
        'PROJECTION["Mercator_1SP"],PARAMETER["central_meridian",{}],PARAMETER["false_easting",{}],'
        'PARAMETER["false_northing",{}],UNIT["metre",1,AUTHORITY["EPSG","9001"]],AXIS["Easting",EAST],'
        'AXIS["Northing",NORTH]]'
    ),
    # Web Mercator on WGS 84 about another meridian or false origin: the
    # method of EPSG:3857, under a name PROJ does not read as that system
    "mercator_moved": (
        'PROJCS["{} / Popular Visualisation Pseudo-Mercator",GEOGCS["{}",DATUM["{}",SPHEROID["{}",{},{},'
        'AUTHORITY["EPSG","7030"]],AUTHORITY["EPSG","6326"]],PRIMEM["Greenwich",0,AUTHORITY["EPSG","8901"]],'
        'UNIT["degree",0.0174532925199433,AUTHORITY["EPSG","9122"]],AUTHORITY["EPSG","4326"]],'
        'PROJECTION["Popular_Visualisation_Pseudo_Mercator"],PARAMETER["central_meridian",{}],'
        'PARAMETER["false_easting",{}],PARAMETER["false_northing",{}],UNIT["metre",1,AUTHORITY["EPSG","9001"]],'
        'AXIS["Easting",EAST],AXIS["Northing",NORTH]]'
    ),
}

SPHEROIDS = {
    1954: ("Krassowsky 1940", "Krassowsky_1940", "6378245.0", "298.3"),
    1980: ("IAG 1975", "IAG_1975", "6378140.0", "298.257"),
    1984: ("WGS 84", "WGS_1984", "6378137.0", "298.257223563"),
    2000: ("GRS 1980", "GRS_1980", "6378137.0", "298.257222101"),
}


def expected(kind, crs=2000, *rest):
    s, d, a, e = SPHEROIDS.get(crs, SPHEROIDS[2000])
    return TEMPLATES[kind].format(s, s, d, s, a, e, *rest)


def test_default_text():
    assert D() == DEFAULT == expected("gauss", 2000, 0.0, 0, 500000.0, 0.0)


CASES = [
    # (kwargs, kind, crs, placeholders 7..)
    (dict(centralMeridian=99), "gauss", 2000, (0.0, 99, 500000.0, 0.0)),
    (dict(centralMeridian=99.0), "gauss", 2000, (0.0, 99.0, 500000.0, 0.0)),
    (dict(falseEasting=500000), "gauss", 2000, (0.0, 0, 500000, 0.0)),
    (dict(projection=" LAMBERT "), "lambert", 2000, ("0.0", "105.0", "25.0", "47.0", "0", "0.0")),
    (
        dict(
            projection="Albers",
            crs=1980,
            originLatitude=10,
            standard_parallel_1=20,
            standard_parallel_2=50,
            falseEasting=1.5,
            falseNorthing=-7,
        ),
        "albers_uncoded",
        1980,
        (10.0, 105.0, 20.0, 50.0, 1.5, -7.0),
    ),
    (dict(projection="WEBMERCATOR", crs=1984), "mercator", 1984, (0, 0, 0.0)),
    (
        dict(projection="Pseudo-Mercator", centralMeridian=-180, falseNorthing=1e-05),
        "mercator_uncoded",
        2000,
        (-180, 0, 1e-05),
    ),
    (
        dict(projection="pseudo-mercator", originLatitude=1000.0, standard_parallel_1=-500.0),
        "mercator_uncoded",
        2000,
        (0, 0, 0.0),
    ),
    (dict(projection="gauss", crs=1954, standard_parallel_1=1000.0), "gauss", 1954, (0.0, 0, 500000.0, 0.0)),
    (
        dict(projection="gauss-kruger", centralMeridian=180, originLatitude=-90),
        "gauss",
        2000,
        (-90.0, 180, 500000.0, 0.0),
    ),
    (
        dict(projection="\tGaussKruger\n", originLatitude=90, falseNorthing=1e16),
        "gauss",
        2000,
        (90.0, 0, 500000.0, 1e16),
    ),
    (
        dict(projection="lambertconformalconic", falseEasting=-1),
        "lambert",
        2000,
        (0.0, 105.0, 25.0, 47.0, -1, 0.0),
    ),
    (
        dict(projection="albersconicequalarea", falseEasting=2.5),
        "albers_uncoded",
        2000,
        (0.0, 105.0, 25.0, 47.0, 2.5, 0.0),
    ),
    (dict(projection="lambert_conformal_conic", crs=1980), "lambert", 1980, (0.0, 105.0, 25.0, 47.0, 0, 0.0)),
    (dict(projection="albers_conic_equal_area", crs=1984), "albers", 1984, (0.0, 105.0, 25.0, 47.0, 0, 0.0)),
    # EPSG:3857's codes hold for the values of EPSG:3857 in any spelling
    (
        dict(projection="webmercator", crs=1984, centralMeridian=0.0, falseNorthing=-0.0),
        "mercator",
        1984,
        (0.0, 0, -0.0),
    ),
    (dict(projection="webmercator", crs=1984, centralMeridian=75.0), "mercator_moved", 1984, (75.0, 0, 0.0)),
    (dict(projection="webmercator", crs=1984, falseEasting=1.5), "mercator_moved", 1984, (0, 1.5, 0.0)),
    (dict(projection="webmercator", crs=1984, falseNorthing=-7), "mercator_moved", 1984, (0, 0, -7.0)),
    (dict(projection="webmercator", crs=1984, falseEasting=1), "mercator_moved", 1984, (0, 1, 0.0)),
    (dict(projection="webmercator", crs=1954, centralMeridian=99), "mercator_uncoded", 1954, (99, 0, 0.0)),
    (dict(projection="albers", crs=1954), "albers_uncoded", 1954, (0.0, 105.0, 25.0, 47.0, 0, 0.0)),
    (dict(projection="albers", crs=1234), "albers_uncoded", 2000, (0.0, 105.0, 25.0, 47.0, 0, 0.0)),
    (dict(crs=1234), "gauss", 2000, (0.0, 0, 500000.0, 0.0)),
    (dict(crs=0), "gauss", 2000, (0.0, 0, 500000.0, 0.0)),
    (dict(crs=-(2**70)), "gauss", 2000, (0.0, 0, 500000.0, 0.0)),
]


@pytest.mark.parametrize("kwargs, kind, crs, rest", CASES)
def test_texts(kwargs, kind, crs, rest):
    assert D(**kwargs) == expected(kind, crs, *rest)


# The texts whose codes hold, written as the templates always wrote them:
# Gauss-Kruger and Lambert on every spheroid, Albers on WGS 84 and Web
# Mercator on WGS 84 about the meridian 0 with no false origin (EPSG:3857).
GIVEN = dict(centralMeridian=75.0, originLatitude=20.0, falseEasting=250000.0, falseNorthing=-1000.0)
KEPT = (
    [("GaussKruger", "gauss", crs, {}, (0.0, 0, 500000.0, 0.0)) for crs in SPHEROIDS]
    + [("GaussKruger", "gauss", crs, GIVEN, (20.0, 75.0, 250000.0, -1000.0)) for crs in SPHEROIDS]
    + [("Lambert", "lambert", crs, {}, (0.0, 105.0, 25.0, 47.0, 0, 0.0)) for crs in SPHEROIDS]
    + [("Lambert", "lambert", crs, GIVEN, (20.0, 75.0, 25.0, 47.0, 250000.0, -1000.0)) for crs in SPHEROIDS]
    + [
        ("Albers", "albers", 1984, {}, (0.0, 105.0, 25.0, 47.0, 0, 0.0)),
        ("Albers", "albers", 1984, GIVEN, (20.0, 75.0, 25.0, 47.0, 250000.0, -1000.0)),
        ("WebMercator", "mercator", 1984, {}, (0, 0, 0.0)),
    ]
)


@pytest.mark.parametrize("projection, kind, crs, kwargs, rest", KEPT)
def test_texts_whose_codes_hold_are_written_as_before(projection, kind, crs, kwargs, rest):
    assert D(projection, crs, **kwargs) == expected(kind, crs, *rest)


def test_positional_arguments_and_1954_keeps_template_authorities():
    text = D("GaussKruger", 1954, 117, 0.0, None, 0.0, 25.0, 47.0)
    assert text.startswith('PROJCS["Krassowsky 1940 / Gauss-Kruger"')
    assert 'SPHEROID["Krassowsky 1940",6378245.0,298.3,AUTHORITY["EPSG","1024"]]' in text
    assert 'AUTHORITY["EPSG","4490"]' in text


PROJECTION_MESSAGE = (
    'Invalid [projection: {}] parameter. Should be one of ["GaussKruger", "Lambert", "Albers", "WebMercator"].'
)

REFUSALS = [
    (dict(projection="UTM"), PROJECTION_MESSAGE.format("UTM")),
    (dict(projection=" utm "), PROJECTION_MESSAGE.format(" utm ")),
    (dict(projection="Gauss Kruger"), PROJECTION_MESSAGE.format("Gauss Kruger")),
    (dict(projection="Transverse_Mercator"), PROJECTION_MESSAGE.format("Transverse_Mercator")),
    (dict(projection=""), PROJECTION_MESSAGE.format("")),
    (dict(projection="gauss\udcff"), PROJECTION_MESSAGE.format("gauss\udcff")),
    (dict(centralMeridian=181), "Invalid [centralMeridian: 181] parameter. Should be between -180 and +180."),
    (dict(centralMeridian=180.5), "Invalid [centralMeridian: 180.5] parameter. Should be between -180 and +180."),
    (
        dict(centralMeridian=180.000001),
        "Invalid [centralMeridian: 180.000001] parameter. Should be between -180 and +180.",
    ),
    (dict(centralMeridian=math.nan), "Invalid [centralMeridian: nan] parameter. Should be between -180 and +180."),
    (dict(centralMeridian=-math.inf), "Invalid [centralMeridian: -inf] parameter. Should be between -180 and +180."),
    (
        dict(projection="webmercator", centralMeridian=-181),
        "Invalid [centralMeridian: -181] parameter. Should be between -180 and +180.",
    ),
    (dict(originLatitude=91), "Invalid [originLatitude: 91.0] parameter. Should be between -90 and +90."),
    (dict(originLatitude=math.nan), "Invalid [originLatitude: nan] parameter. Should be between -90 and +90."),
    (
        dict(projection="albers", centralMeridian=200, standard_parallel_1=100),
        "Invalid [centralMeridian: 200] parameter. Should be between -180 and +180.",
    ),
    (
        dict(projection="lambert", standard_parallel_1=91, standard_parallel_2=-91),
        "Invalid [standard_parallel_1: 91.0] parameter. Should be between -90 and +90.",
    ),
    (
        dict(projection="albers", standard_parallel_2=-1e-05 - 90),
        "Invalid [standard_parallel_2: -90.00001] parameter. Should be between -90 and +90.",
    ),
    (
        dict(projection="lambert", originLatitude=-90.5, standard_parallel_1=91),
        "Invalid [originLatitude: -90.5] parameter. Should be between -90 and +90.",
    ),
    # the name is examined before any range
    (dict(projection="utm", centralMeridian=500), PROJECTION_MESSAGE.format("utm")),
]


@pytest.mark.parametrize("kwargs, message", REFUSALS)
def test_refusals(kwargs, message):
    with pytest.raises(Exception) as e:
        D(**kwargs)
    assert type(e.value) is Exception and str(e.value) == message


@pytest.mark.parametrize(
    "kwargs, error",
    [
        (dict(crs="2000"), TypeError),
        (dict(crs=2000.0), TypeError),
        (dict(crs=True), TypeError),
        (dict(projection=None), TypeError),
        (dict(centralMeridian="99"), TypeError),
        (dict(centralMeridian=1j), TypeError),
        (dict(originLatitude="x"), TypeError),
    ],
)
def test_interpreter_errors(kwargs, error):
    with pytest.raises(error):
        D(**kwargs)


def test_registry_read_through_the_class_received():
    base = Projection.datum[2000]

    class Record:
        spheroid, datum, a, f = "Test\udcff spheroid", "Test_datum", 1, 0.25

    class Sub(ProjectionHelper):
        datum = {7: Record, 2000: base}

    assert Sub.definition(crs=7).startswith('PROJCS["Test\udcff spheroid / Gauss-Kruger"')
    assert 'SPHEROID["Test\udcff spheroid",1,4.0,' in Sub.definition(crs=7)
    assert Sub.definition(crs=8) == DEFAULT
    assert Sub().definition.__self__ is Sub

    class Flat(ProjectionHelper):
        datum = {2000: type("R", (), {"spheroid": "s", "datum": "d", "a": 1.0, "f": 0})}

    with pytest.raises(ZeroDivisionError):  # looked up before the name is examined
        Flat.definition("nonsense")

    class Missing(ProjectionHelper):
        datum = {}

    with pytest.raises(KeyError):
        Missing.definition()


class Meridian(int):
    def __format__(self, spec):
        return "M" + int.__format__(self, spec)


class Easting(float):
    def __repr__(self):
        return "E"


# A number as the text writes it: an int or a float as it is, any other real
# number as its float value.
NUMBERS = [
    (99, "99"),
    (99.0, "99.0"),
    (-0.0, "-0.0"),
    (1e-05, "1e-05"),
    (numpy.int64(99), "99.0"),
    (numpy.float32(1.5), "1.5"),
    (numpy.float64(99.25), "99.25"),
    (Decimal("117.5"), "117.5"),
    (Decimal("0.1"), "0.1"),
    (Fraction(235, 2), "117.5"),
    (Fraction(1, 3), repr(1 / 3)),
    (Meridian(99), "99"),
    (Easting(99.5), "99.5"),
]


@pytest.mark.parametrize("value, written", NUMBERS)
def test_numbers_of_any_type_are_written_as_numbers(value, written):
    assert f'PARAMETER["central_meridian",{written}]' in D(centralMeridian=value)
    assert f'PARAMETER["false_easting",{written}]' in D(falseEasting=value)
    assert f'PARAMETER["longitude_of_center",{written}]' in D("Albers", centralMeridian=value)
    assert f'PARAMETER["central_meridian",{written}]' in D("WebMercator", centralMeridian=value)


def test_a_fraction_meridian_makes_a_usable_definition():
    helper = ProjectionHelper(4326, D(centralMeridian=Fraction(235, 2)))
    assert helper.project({"type": "Point", "coordinates": [117.5, 30.0]})["coordinates"][0] == pytest.approx(500000.0)


@pytest.mark.parametrize("value", [True, False, numpy.True_, "99", "text", 1j])
@pytest.mark.parametrize("name", ["centralMeridian", "falseEasting"])
def test_what_is_no_real_number_is_refused_by_name(name, value):
    for projection in ("GaussKruger", "Lambert", "WebMercator"):
        with pytest.raises(TypeError, match=rf"^Argument '{name}' has incorrect type \(expected float, got "):
            D(projection, **{name: value})


@pytest.mark.parametrize(
    "kwargs, message",
    [
        (
            dict(centralMeridian=Decimal("Infinity")),
            "Invalid [centralMeridian: inf] parameter. Should be between -180 and +180.",
        ),
        (
            dict(centralMeridian=Decimal("NaN")),
            "Invalid [centralMeridian: nan] parameter. Should be between -180 and +180.",
        ),
        (
            dict(centralMeridian=Fraction(361, 2)),
            "Invalid [centralMeridian: 180.5] parameter. Should be between -180 and +180.",
        ),
        (dict(falseEasting=math.inf), "Invalid [falseEasting: inf] parameter. Should be a finite number."),
        (dict(falseEasting=numpy.float64("nan")), "Invalid [falseEasting: nan] parameter. Should be a finite number."),
        (
            dict(projection="Albers", falseEasting=Decimal("-Infinity")),
            "Invalid [falseEasting: -inf] parameter. Should be a finite number.",
        ),
        (dict(falseNorthing=math.nan), "Invalid [falseNorthing: nan] parameter. Should be a finite number."),
        (
            dict(projection="WebMercator", falseNorthing=-math.inf),
            "Invalid [falseNorthing: -inf] parameter. Should be a finite number.",
        ),
        # the ranges first, then the false origin
        (
            dict(originLatitude=91, falseEasting=math.inf),
            "Invalid [originLatitude: 91.0] parameter. Should be between -90 and +90.",
        ),
    ],
)
def test_infinities_and_nan_are_refused_by_name(kwargs, message):
    with pytest.raises(Exception) as e:
        D(**kwargs)
    assert type(e.value) is Exception and str(e.value) == message


# Every numeric parameter, the projection that writes it and its refusal of
# a value out of its range or GDAL's, in which "{}" is the value as written.
RANGE = "Invalid [{name}: {{}}] parameter. Should be between {bounds}."
FINITE = "Invalid [{name}: {{}}] parameter. Should be a finite number."
NUMERIC = {
    "centralMeridian": RANGE.format(name="centralMeridian", bounds="-180 and +180"),
    "originLatitude": RANGE.format(name="originLatitude", bounds="-90 and +90"),
    "falseEasting": FINITE.format(name="falseEasting"),
    "falseNorthing": FINITE.format(name="falseNorthing"),
    "standard_parallel_1": RANGE.format(name="standard_parallel_1", bounds="-90 and +90"),
    "standard_parallel_2": RANGE.format(name="standard_parallel_2", bounds="-90 and +90"),
}

# Values that are no real number: the interface's TypeError, by name.
NO_NUMBER = ["99", b"99", 1j, [1.0], object()]

# Real numbers GDAL reads as no finite number, and how the refusal writes
# them: beyond a double's range (an int's digits, a Fraction, a Decimal,
# past the interpreter's digit limit too) as the infinity of its sign, any
# NaN, a signalling one included, as nan.
NOT_FINITE = [
    (10**400, "inf"),
    (-(10**400), "-inf"),
    (2 * 10**308, "inf"),
    (10**5000, "inf"),
    (Fraction(10**400), "inf"),
    (Fraction(-(10**400), 3), "-inf"),
    (Decimal("1e400"), "inf"),
    (Decimal("sNaN"), "nan"),
    (Decimal("-sNaN"), "nan"),
    (Decimal("NaN"), "nan"),
    (math.inf, "inf"),
    (-math.inf, "-inf"),
    (numpy.float64("nan"), "nan"),
]


@pytest.mark.parametrize("name", NUMERIC)
def test_every_numeric_parameter_refuses_by_name(name):
    for value in NO_NUMBER + ([] if name in ("centralMeridian", "falseEasting") else [None]):
        with pytest.raises(TypeError) as e:
            D("Lambert", **{name: value})
        assert str(e.value) == f"Argument '{name}' has incorrect type (expected float, got {type(value).__name__})"
    for value, written in NOT_FINITE:
        with pytest.raises(Exception) as e:
            D("Lambert", **{name: value})
        assert type(e.value) is Exception and str(e.value) == NUMERIC[name].format(written), (value, e.value)


@pytest.mark.parametrize("name", ["falseEasting", "falseNorthing"])
def test_a_false_origin_gdal_would_carry_as_an_infinity_is_refused(name):
    # GDAL hands PROJ the parameters to 15 significant digits: above the
    # largest of these, 1.79769313486232e+308 is beyond a double's range.
    # falseEasting writes an int as its digits, falseNorthing as a float.
    largest = 1.797693134862315e308
    for value in (math.nextafter(largest, math.inf), sys.float_info.max, int(sys.float_info.max)):
        for signed in (value, -value):
            written = signed if name == "falseEasting" and isinstance(signed, int) else float(signed)
            with pytest.raises(Exception) as e:
                D("GaussKruger", **{name: signed})
            assert type(e.value) is Exception and str(e.value) == NUMERIC[name].format(written)
    parameter = {"falseEasting": "false_easting", "falseNorthing": "false_northing"}[name]
    for signed in (largest, -largest):
        assert f'PARAMETER["{parameter}",{signed!r}]' in D(**{name: signed})


def test_the_conversions_name_their_parameter_before_the_type_tests():
    with pytest.raises(TypeError, match=r"^Argument 'standard_parallel_1' has incorrect type"):
        D(None, standard_parallel_1="x")
    with pytest.raises(TypeError, match=r"^Argument 'falseNorthing' has incorrect type"):
        D("GaussKruger", "2000", falseNorthing=None)


@pytest.mark.parametrize(
    "zero", [0, 0.0, -0.0, numpy.int64(0), numpy.float32(0), Decimal(0), Decimal("-0"), Fraction(0), Meridian(0)]
)
def test_a_zero_meridian_and_origin_of_any_numeric_type_give_epsg_3857(zero):
    text = D("WebMercator", 1984, centralMeridian=zero, falseEasting=zero, falseNorthing=zero)
    assert text.endswith('AUTHORITY["EPSG","3857"]]') and 'PROJECTION["Mercator_1SP"]' in text


def test_help_text():
    doc = ProjectionHelper.definition.__doc__.split("\n")
    assert doc[0] == "" and doc[-1] == " " * 8
    assert doc[1].startswith(" " * 8 + "定义投影参数。")
    assert (
        doc[2] == "        :param projection: 投影名称；支持：'GaussKruger'（默认）、'Lambert'、'Albers'、'WebMercator'"
    )
    assert doc[-2] == "        :return: 投影变换器所需的投影字符串（wkt格式）。失败时抛出异常"
    assert len(doc) == 12
