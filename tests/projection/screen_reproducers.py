"""Texts that GDAL 3.6.2 reads differently from a screen that only looks at them: each names a file (or nests
deep enough to crash PROJ's reader) in a way that a reader which disagrees with GDAL's about one character does
not see.  Shared by the tests that check ProjectionHelper refuses them and by the tests that record what GDAL
itself opens.

`ROUTES` holds (name, make) pairs: make(p) is the text naming the file p (an absolute path, or a bare name that
GDAL or PROJ looks up in the working directory); `opened_as(name, p)` is the path, relative to the working
directory when p is bare, that GDAL opens for it."""

from osgeo import osr

GEOG = (
    'GEOGCS["x",DATUM["WGS_1984",SPHEROID["WGS 84",6378137,298.257223563]],PRIMEM["Greenwich",0],'
    'UNIT["degree",0.0174532925199433]]'
)


def projjson(code):
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(code)
    return srs.ExportToPROJJSON()


def wkt2(code):
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(code)
    return srs.ExportToWkt(["FORMAT=WKT2_2019"])


COMPOUND_URN = "urn:ogc:def:crs-compound:/"

# A grid-based transformation whose file parameter is spelt "value\u0000x": json-c, through which GDAL first
# rewrites a PROJJSON text holding a datum ensemble, cuts member names at the NUL, so PROJ reads "value".
NUL_MEMBER_TRANSFORMATION = (
    '"transformation":{"name":"x","method":{"name":"NTv2","id":{"authority":"EPSG","code":9615}},'
    '"parameters":[{"name":"Latitude and longitude difference file","value\\u0000x":"%s"}]}'
)

ROUTES = [
    ("compound URN prefix GDAL does not know", lambda p: COMPOUND_URN + p),
    ("compound URN prefix after ESRI::", lambda p: "ESRI::" + COMPOUND_URN + p),
    (
        "WKT 1 PROJ4 extension in printed quotes",
        lambda p: GEOG[:-1] + ',EXTENSION[\u201cPROJ4\u201d,"+proj=longlat +ellps=WGS84 +nadgrids=' + p + '"]]',
    ),
    (
        "PROJJSON member name cut at an escaped NUL",
        lambda p: (
            '{"type":"BoundCRS","source_crs":'
            + projjson(4267)
            + ',"target_crs":'
            + projjson(4326)
            + ","
            + NUL_MEMBER_TRANSFORMATION % p
            + "}"
        ),
    ),
]


def opened_as(name, p):
    """The path GDAL opens for the route `name` given p."""
    if name.startswith("compound URN"):
        return COMPOUND_URN + p
    return p


HELMERT = (
    '"transformation":{"name":"x","method":{"name":"Geocentric translations (geog2D domain)",'
    '"id":{"authority":"EPSG","code":9603}},"parameters":['
    '{"name":"X-axis translation","value":1,"unit":"metre"},'
    '{"name":"Y-axis translation","value":2,"unit":"metre"},'
    '{"name":"Z-axis translation","value":3,"unit":"metre"}]}'
)


def deep_projjson(levels):
    """A BoundCRS whose source is again a BoundCRS, `levels` deep: PROJ's JSON reader recurses once a level."""
    inner = projjson(4326)
    return (
        '{"type":"BoundCRS","source_crs":' * levels + inner + (',"target_crs":' + inner + "," + HELMERT + "}") * levels
    )


def deep_wkt(levels):
    """The WKT 2 form of the same nesting."""
    inner = wkt2(4326)
    helmert = (
        'ABRIDGEDTRANSFORMATION["x",METHOD["Geocentric translations (geog2D domain)",ID["EPSG",9603]],'
        'PARAMETER["X-axis translation",1],PARAMETER["Y-axis translation",2],PARAMETER["Z-axis translation",3]]'
    )
    return "BOUNDCRS[SOURCECRS[" * levels + inner + ("],TARGETCRS[" + inner + "]," + helmert + "]") * levels


DEEP = [("deep PROJJSON", deep_projjson), ("deep WKT", deep_wkt)]

# Authority names must be spelt as the database spells them (colons for the underscores of a versioned
# name only when the whole name matches).
UNDERSCORE_AUTHORITY = ["IAU:2015:x:1000", "IAU:20:1000", "IAU_:1000", "IAU:2015_:1000"]
