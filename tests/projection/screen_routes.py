"""Texts in which GDAL 3.6.2 or PROJ 9.1 read a checked definition a second time: a method name run as a PROJ
string, an identifier joined into "NAME:CODE" and read again as user input, and words that GDAL's own node reader
(which a text holding "CENTER_LONG" switches on) reads otherwise than PROJ's.  Shared by the tests that check that
ProjectionHelper refuses them and by the tests that record what GDAL itself opens or reaches.

`METHOD_ROUTES` and `QUOTE_ROUTES` hold (name, make) pairs: make(p) is the text naming the file p (an absolute
path, or a bare name that PROJ looks up in the working directory); GDAL opens p when it makes a transformation from
the text's system (the method routes) or towards EPSG:3857 (all).  `IDENTIFIER_ROUTES` hold (name, make) pairs:
make(name) is a system whose own identifier has the authority `name` and the code "prj", which GDAL joins into
"name:prj" and reads again when it makes a transformation to a system that is not the same."""

from .screen_reproducers import GEOG, projjson, wkt2

BASE = (
    'BASEGEOGCRS["WGS 84",DATUM["World Geodetic System 1984",ELLIPSOID["WGS 84",6378137,298.257223563,'
    'LENGTHUNIT["metre",1]]],PRIMEM["Greenwich",0,ANGLEUNIT["degree",0.0174532925199433]]]'
)
GEOG_CS = (
    'CS[ellipsoidal,2],AXIS["latitude",north,ORDER[1],ANGLEUNIT["degree",0.0174532925199433]],'
    'AXIS["longitude",east,ORDER[2],ANGLEUNIT["degree",0.0174532925199433]]'
)
PROJ_CS = (
    'CS[Cartesian,2],AXIS["easting",east,ORDER[1],LENGTHUNIT["metre",1]],'
    'AXIS["northing",north,ORDER[2],LENGTHUNIT["metre",1]]'
)


def derived(method, parameters=""):
    """A derived geographic system (WKT 2) whose conversion has the method `method`."""
    return f'GEOGCRS["x",{BASE},DERIVINGCONVERSION["c",METHOD["{method}"]{parameters}],{GEOG_CS}]'


def projected(method, parameters=""):
    """A projected system (WKT 2) whose conversion has the method `method`."""
    return f'PROJCRS["x",{BASE},CONVERSION["c",METHOD["{method}"]{parameters}],{PROJ_CS}]'


def wkt1(method, parameters=""):
    """A projected system (WKT 1) whose projection is `method`."""
    return f'PROJCS["x",{GEOG},PROJECTION["{method}"]{parameters},UNIT["metre",1]]'


def esri(method):
    geog = (
        'GEOGCS["GCS_WGS_1984",DATUM["D_WGS_1984",SPHEROID["WGS_1984",6378137.0,298.257223563]],'
        'PRIMEM["Greenwich",0.0],UNIT["Degree",0.0174532925199433]]'
    )
    return f'ESRI::PROJCS["x",{geog},PROJECTION["{method}"],UNIT["Meter",1.0]]'


def json_projected(method, parameters=""):
    """The PROJJSON form of `projected`."""
    base = projjson(4326)
    return (
        '{"type":"ProjectedCRS","name":"x","base_crs":'
        + base
        + ',"conversion":{"name":"c","method":{"name":"'
        + method
        + '"}'
        + parameters
        + '},"coordinate_system":{"subtype":"Cartesian","axis":['
        '{"name":"Easting","abbreviation":"E","direction":"east","unit":"metre"},'
        '{"name":"Northing","abbreviation":"N","direction":"north","unit":"metre"}]}}'
    )


def bound(method):
    """A bound system whose transformation has the method `method`."""
    return (
        "BOUNDCRS[SOURCECRS[" + wkt2(4326) + "],TARGETCRS[" + wkt2(4326) + '],ABRIDGEDTRANSFORMATION["t",'
        'METHOD["' + method + '"]]]'
    )


METHOD_ROUTES = [
    ("derived system, method words", lambda p: derived("PROJ hgridshift grids=" + p)),
    ("projected system, method words", lambda p: projected("PROJ hgridshift grids=" + p)),
    ("WKT 1 projection", lambda p: wkt1("PROJ hgridshift grids=" + p)),
    ("ESRI:: projection", lambda p: esri("PROJ hgridshift grids=" + p)),
    ("PROJJSON method", lambda p: json_projected("PROJ hgridshift grids=" + p)),
    ("PROJ-based method", lambda p: derived("PROJ-based operation method: +proj=hgridshift +grids=" + p)),
    ("bound system's transformation", lambda p: bound("PROJ-based operation method: +proj=hgridshift +grids=" + p)),
    ("vertical grid", lambda p: derived("PROJ vgridshift grids=" + p + " multiplier=1")),
    ("triangulation file", lambda p: derived("PROJ tinshift file=" + p)),
    ("geocentric grid", lambda p: derived("PROJ xyzgridshift grids=" + p)),
    ("deformation grids", lambda p: derived("PROJ deformation xy_grids=" + p + " z_grids=" + p + " t_epoch=2000")),
    ("deformation model", lambda p: derived("PROJ defmodel model=" + p)),
    ("init file", lambda p: derived("PROJ longlat init=" + p + ":1")),
    ("optional grid", lambda p: derived("PROJ hgridshift grids=@" + p)),
]

# The method's parameters are keys of its PROJ string: a number names the file.
PARAMETER_ROUTES = [
    ("derived system, parameter", lambda n: derived("PROJ hgridshift", f',PARAMETER["grids",{n}]')),
    ("WKT 1 projection, parameter", lambda n: wkt1("PROJ hgridshift", f',PARAMETER["grids",{n}]')),
    (
        "PROJJSON method, parameter",
        lambda n: json_projected(
            "PROJ hgridshift", ',"parameters":[{"name":"grids","value":' + str(n) + ',"unit":"metre"}]'
        ),
    ),
]


def wkt1_identified(name):
    return GEOG[:-1] + f',AUTHORITY["{name}","prj"]]'


def wkt2_identified(name):
    return wkt2(4326)[:-1].rsplit(",ID[", 1)[0] + f',ID["{name}","prj"]]'


def json_identified(name):
    text = projjson(4326)
    return text[: text.rindex('"id"')] + '"id":{"authority":"' + name + '","code":"prj"}}'


IDENTIFIER_ROUTES = [
    ("WKT 1 AUTHORITY", wkt1_identified),
    ("WKT 2 ID", wkt2_identified),
    ("PROJJSON id", json_identified),
]


def centre(text):
    """`text` with "CENTER_LONG" in its name, which makes GDAL read it with its own node reader too."""
    return text.replace('GEOGCS["x"', 'GEOGCS["CENTER_LONG"', 1)


QUOTE_ROUTES = [
    (
        "PROJ4 extension spelt with a doubled quote",
        lambda p: centre(GEOG[:-1] + ',EXTENSION["PROJ""4","+proj=longlat +ellps=WGS84 +nadgrids=' + p + '"]]'),
    ),
    (
        "grid extension spelt with a doubled quote",
        lambda p: centre(GEOG.replace("298.257223563]", '298.257223563],EXTENSION["PROJ4_""GRIDS","' + p + '"]')),
    ),
    (
        "extension keyword spelt with a doubled quote",
        lambda p: centre(GEOG[:-1] + ',"EXTEN""SION"["PROJ4","+proj=longlat +ellps=WGS84 +nadgrids=' + p + '"]]'),
    ),
]
