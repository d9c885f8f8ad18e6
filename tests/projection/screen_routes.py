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


def remarked(remark):
    """A projected system (WKT 2) with remarks."""
    return (
        projected("Mercator (variant A)", ',PARAMETER["Longitude of natural origin",0]')[:-1] + f',REMARK["{remark}"]]'
    )


def json_remarked(remark):
    text = projjson(4326)
    return text[: text.rindex('"id"')] + '"remarks":"' + remark + '",' + text[text.rindex('"id"') :]


# PROJ takes what follows "PROJ CRS string: " in a system's remarks as its PROJ string.
REMARK_ROUTES = [
    ("remark", lambda p: remarked("x. PROJ CRS string: +proj=tinshift +file=" + p + ". y")),
    ("PROJJSON remarks", lambda p: json_remarked("PROJ CRS string: +proj=longlat +ellps=WGS84 +nadgrids=" + p)),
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


def bound_identified(name):
    """A bound system whose source system has the identifier: GDAL's WKT 1 view of a bound system is its source."""
    source = (
        'GEOGCRS["A",DATUM["a",ELLIPSOID["GRS 1980",6378137,298.257222101]],CS[ellipsoidal,2],'
        'AXIS["lon",east,ANGLEUNIT["degree",0.0174532925199433]],AXIS["lat",north,ANGLEUNIT["degree",0.0174532925199433]],'
        f'ID["{name}","prj"]]'
    )
    return (
        f"BOUNDCRS[SOURCECRS[{source}],TARGETCRS[{wkt2(4326)}],"
        'ABRIDGEDTRANSFORMATION["t",METHOD["Geocentric translations",ID["EPSG",1031]],'
        'PARAMETER["X-axis translation",1,ID["EPSG",8605]],PARAMETER["Y-axis translation",2,ID["EPSG",8606]],'
        'PARAMETER["Z-axis translation",3,ID["EPSG",8607]]]]'
    )


IDENTIFIER_ROUTES = [
    ("WKT 1 AUTHORITY", wkt1_identified),
    ("WKT 2 ID", wkt2_identified),
    ("PROJJSON id", json_identified),
    ("bound system's source", bound_identified),
]


def geoid_model(name):
    """A compound system whose vertical part has a geoid model of that name."""
    vertical = (
        'VERTCRS["v",VDATUM["vd"],CS[vertical,1],AXIS["gravity-related height (H)",up,LENGTHUNIT["metre",1]],'
        f'GEOIDMODEL["{name}"]]'
    )
    return f'COMPOUNDCRS["c",{wkt2(4326)},{vertical}]'


def json_geoid_model(name):
    vertical = (
        '{"type":"VerticalCRS","name":"v","datum":{"type":"VerticalReferenceFrame","name":"vd"},'
        '"coordinate_system":{"subtype":"vertical","axis":[{"name":"Gravity-related height","abbreviation":"H",'
        '"direction":"up","unit":"metre"}]},"geoid_model":{"name":"' + name + '"}}'
    )
    return '{"type":"CompoundCRS","name":"c","components":[' + projjson(4326) + "," + vertical + "]}"


# A geoid model named "PROJ <file>" is a grid file to PROJ, towards a system with ellipsoidal heights.
GEOID_ROUTES = [
    ("geoid model", lambda p: geoid_model("PROJ " + p)),
    ("PROJJSON geoid model", lambda p: json_geoid_model("PROJ " + p)),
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
        "quoted extension keyword",
        lambda p: centre(GEOG[:-1] + ',"EXTENSION"["PROJ4","+proj=longlat +ellps=WGS84 +nadgrids=' + p + '"]]'),
    ),
    (
        "extension keyword spelt with a doubled quote",
        lambda p: centre(GEOG[:-1] + ',"EXTEN""SION"["PROJ4","+proj=longlat +ellps=WGS84 +nadgrids=' + p + '"]]'),
    ),
]
