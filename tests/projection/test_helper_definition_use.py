"""ProjectionHelper.definition's texts in use: every projection on every
spheroid, about its default or a given central meridian and false origin,
to and from EPSG:4326 and EPSG:4490, against PROJ built from the same
parameters as a PROJ string."""

import itertools
from decimal import Decimal
from fractions import Fraction

import numpy
import pytest
from osgeo import osr

from models.orbisk import Projection, ProjectionHelper

AXIS = {1954: 6378245.0, 1980: 6378140.0, 1984: 6378137.0, 2000: 6378137.0}
RF = {1954: 298.3, 1980: 298.257, 1984: 298.257223563, 2000: 298.257222101}

# Each projection's defaults as the definition fills them in.
DEFAULTS = {
    "GaussKruger": dict(centralMeridian=0.0, originLatitude=0.0, falseEasting=500000.0, falseNorthing=0.0),
    "Lambert": dict(centralMeridian=105.0, originLatitude=0.0, falseEasting=0.0, falseNorthing=0.0),
    "Albers": dict(centralMeridian=105.0, originLatitude=0.0, falseEasting=0.0, falseNorthing=0.0),
    "WebMercator": dict(centralMeridian=0.0, originLatitude=0.0, falseEasting=0.0, falseNorthing=0.0),
}
GIVEN = dict(centralMeridian=75.0, originLatitude=20.0, falseEasting=250000.0, falseNorthing=-1000.0)


def proj_string(projection, crs, p):
    """The same system as a PROJ string: Web Mercator is EPSG:3857's
    Pseudo-Mercator on WGS 84 and the ellipsoidal Mercator (Mercator_1SP)
    on every other spheroid."""
    lon, lat, fe, fn = p["centralMeridian"], p["originLatitude"], p["falseEasting"], p["falseNorthing"]
    method = {
        "GaussKruger": f"+proj=tmerc +lat_0={lat} +k=1",
        "Lambert": f"+proj=lcc +lat_0={lat} +lat_1=25 +lat_2=47",
        "Albers": f"+proj=aea +lat_0={lat} +lat_1=25 +lat_2=47",
        "WebMercator": "+proj=webmerc" if crs == 1984 else "+proj=merc +k=1",
    }[projection]
    return f"{method} +lon_0={lon} +x_0={fe} +y_0={fn} +a={AXIS[crs]} +rf={RF[crs]} +units=m +no_defs"


def reference(source, target):
    """Plain GDAL's transformation between EPSG codes and PROJ strings."""
    refs = []
    for side in (source, target):
        r = osr.SpatialReference()
        r.ImportFromEPSG(side) if isinstance(side, int) else r.ImportFromProj4(side)
        r.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
        refs.append(r)
    return osr.CoordinateTransformation(*refs)


def points(central, origin):
    # the origin itself and points about the central meridian, north and south
    lats = (origin, -35.0, 10.5, 36.5, 62.0)
    return [[central, origin]] + [[central + dl, lat] for dl in (-2.5, 1.25, 2.75) for lat in lats[1:]]


CASES = list(itertools.product(DEFAULTS, (1954, 1980, 1984, 2000), ("default", "given"), (4326, 4490)))


@pytest.mark.parametrize("projection, crs, parameters, geographic", CASES)
def test_definitions_are_used_by_their_parameters_both_ways(projection, crs, parameters, geographic):
    given = GIVEN if parameters == "given" else {}
    p = DEFAULTS[projection] | given
    text = ProjectionHelper.definition(projection=projection, crs=crs, **given)
    origin = 0.0 if projection == "WebMercator" else p["originLatitude"]
    lonlat = points(p["centralMeridian"], origin)

    forward = ProjectionHelper(geographic, text).project({"type": "MultiPoint", "coordinates": lonlat})
    xy = forward["coordinates"]
    proj = reference(geographic, proj_string(projection, crs, p))
    for (lon, lat), (x, y) in zip(lonlat, xy):
        px, py, _ = proj.TransformPoint(lon, lat)
        assert abs(x - px) < 1e-6 and abs(y - py) < 1e-6, (lon, lat, x, y, px, py)
    # the central meridian at the origin is the false origin
    assert abs(xy[0][0] - p["falseEasting"]) < 1e-6 and abs(xy[0][1] - p["falseNorthing"]) < 1e-6

    back = ProjectionHelper(text, geographic).project(forward)["coordinates"]
    for (lon, lat), (blon, blat) in zip(lonlat, back):
        assert abs(blon - lon) < 1e-9 and abs(blat - lat) < 1e-9, (lon, lat, blon, blat)


@pytest.mark.parametrize(
    "kwargs, point, expected",
    [
        # EPSG:3857 itself, and its method about another meridian: the northing of Projection.webMercator
        (dict(crs=1984), [2.5, 36.5], (278298.72698318394, 4369640.510649828)),
        (dict(crs=1984, centralMeridian=105.0), [105.0, 36.5], (0.0, 4369640.510649828)),
        (dict(crs=1984, falseEasting=-1.5, falseNorthing=2.0), [0.0, 0.0], (-1.5, 2.0)),
        # the ellipsoidal Mercator of the spheroid
        (dict(crs=2000), [2.5, 36.5], (278298.72698318394, 4344222.881386592)),
        (dict(crs=1954, centralMeridian=-75), [-72.5, 36.5], (278303.4393721643, 4344300.083287072)),
    ],
)
def test_which_mercator_web_mercator_is(kwargs, point, expected):
    text = ProjectionHelper.definition(projection="WebMercator", **kwargs)
    x, y = ProjectionHelper(4326, text).project({"type": "Point", "coordinates": point})["coordinates"]
    assert abs(x - expected[0]) < 1e-6 and abs(y - expected[1]) < 1e-6
    if kwargs == dict(crs=1984):
        assert (x, y) == pytest.approx(Projection.webMercator(longitude=point[0], latitude=point[1]), abs=1e-6)


class Whole(int):
    def __format__(self, spec):
        return "W" + int.__format__(self, spec)


# Values each numeric parameter takes, of every numeric type, at the ends of
# its range and of what GDAL carries (a false origin up to the largest double
# that GDAL writes for PROJ as a finite number).
LARGEST = 1.797693134862315e308
ANY = [0, -0.0, 5e-324, 1e-05, numpy.int64(5), numpy.float32(1.5), Decimal("0.1"), Fraction(1, 3), Whole(7)]
ACCEPTED = {
    "centralMeridian": ANY + [-180, 180.0, Decimal("-180"), Fraction(359, 2), numpy.int16(180)],
    "originLatitude": ANY + [-90, 90.0, Decimal("89.999999"), True, numpy.float64(-90)],
    "falseEasting": ANY + [10**308, -(10**308), int(LARGEST), LARGEST, -LARGEST, Decimal("-1e308"), 10**22 + 1],
    "falseNorthing": ANY + [10**308, int(LARGEST), LARGEST, -LARGEST, Fraction(10**308, 3), numpy.longdouble(1e300)],
    "standard_parallel_1": ANY + [-89.5, 90, Decimal("-89.999"), numpy.int8(-60)],
    "standard_parallel_2": ANY + [-90, 89.5, Fraction(-179, 2), numpy.float16(60)],
}
USERS = {
    "centralMeridian": ("GaussKruger", "Lambert", "Albers", "WebMercator"),
    "originLatitude": ("GaussKruger", "Lambert", "Albers"),
    "falseEasting": ("GaussKruger", "Lambert", "Albers", "WebMercator"),
    "falseNorthing": ("GaussKruger", "Lambert", "Albers", "WebMercator"),
    "standard_parallel_1": ("Lambert", "Albers"),
    "standard_parallel_2": ("Lambert", "Albers"),
}


@pytest.mark.parametrize("name, projection", [(n, p) for n in ACCEPTED for p in USERS[n]])
def test_every_value_taken_is_written_as_a_number_gdal_reads(name, projection):
    for crs in (1984, 2000):
        for value in ACCEPTED[name]:
            if projection == "Lambert" and name.startswith("standard") and abs(value) == 90:
                # no conformal cone meets a pole's parallel: PROJ refuses the
                # projection, as it does opposite parallels
                continue
            text = ProjectionHelper.definition(projection, crs, **{name: value})
            ProjectionHelper(4326, text)  # raises where GDAL or PROJ cannot read the text
