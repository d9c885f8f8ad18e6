"""ProjectionHelper: caller text never makes GDAL open a file, a device or a network address.

The forms that GDAL builds from the text itself and PROJ's database (WKT,
EPSG and AUTHORITY:CODE texts, URNs, PROJ strings, PROJJSON, ...) give what
GDAL gives; every other text is refused before GDAL sees it.

What GDAL and PROJ open is seen by the file-open recorder (open_recorder.py):
the calls run in a child process that has it preloaded, so an opening
anywhere is seen, not only in the folder of the bait files."""

import os
import random
import re
import sys
import zipfile
from pathlib import Path

import pytest
from osgeo import osr

from models.orbisk import ProjectionHelper
from tests.projection import screen_reproducers as reproducers
from tests.projection.open_recorder import Child, run_recorded, run_refusing_child

GK99 = ProjectionHelper.definition(centralMeridian=99)


def refused(parameter):
    return (
        rf"^Invalid \[{parameter}\] parameter\. Should be an EPSG code, an AUTHORITY:CODE text, WKT, a PROJ "
        r"string or PROJJSON; files, devices and network addresses are not read\.$"
    )


def construct(kwargs):
    """The constructor, as run in the recorded child."""
    ProjectionHelper(**kwargs)


def user_input(text):
    """What the constructor handed to GDAL before: GDAL's own reading of the text."""
    try:
        osr.SpatialReference().SetFromUserInput(text)
    except RuntimeError:
        pass  # read, but not a valid init or grid file


def warm_up():
    # the first constructions load what every later one shares (PROJ's
    # database, the list of its authorities, the interpreter's modules)
    ProjectionHelper(4326, GK99)
    ProjectionHelper("IGNF:LAMB93")


@pytest.fixture(scope="module")
def child():
    c = Child(warm_up=warm_up)
    yield c
    c.close()


def names(openings):
    """The file names opened or tried."""
    return [Path(o.path).name for o in openings]


def assert_refused(recorded, parameter):
    assert type(recorded.error) is Exception
    assert re.match(refused(parameter), str(recorded.error))
    assert recorded.openings == []


@pytest.fixture
def files(tmp_path, child):
    """A .prj file whose content GDAL would read as a valid reference, the same in a zip archive, and the child
    that runs the calls under the recorder."""
    prj = tmp_path / "gk99.prj"
    prj.write_text(GK99)
    with zipfile.ZipFile(tmp_path / "gk99.zip", "w") as z:
        z.write(prj, "gk99.prj")
    return tmp_path, child


@pytest.mark.parametrize(
    "form, opened",
    [
        (lambda t: str(t / "gk99.prj"), "gk99.prj"),
        (lambda t: "ESRI::" + str(t / "gk99.prj"), "gk99.prj"),
        (lambda t: "/vsizip/" + str(t / "gk99.zip") + "/gk99.prj", "gk99.zip"),
        (lambda t: "+proj=longlat +init=" + str(t / "gk99.prj") + ":1", "gk99.prj"),
        (lambda t: "+proj=longlat +datum=WGS84 +nadgrids=" + str(t / "gk99.prj"), "gk99.prj"),
    ],
)
def test_the_recorder_sees_gdal_open_the_file(files, form, opened):
    # what the constructor handed to GDAL before: GDAL opens the file, and
    # the allow-list does not cover it
    tmp, child = files
    recorded = child.call(user_input, form(tmp), cwd=tmp.parent)
    assert opened in names(recorded.openings)
    assert opened in names(recorded.outside())


def test_gdal_builds_the_reference_from_the_file(files):
    tmp, _ = files
    srs, direct = osr.SpatialReference(), osr.SpatialReference()
    srs.SetFromUserInput(str(tmp / "gk99.prj"))
    direct.SetFromUserInput(GK99)
    assert srs.IsSame(direct)


def wkt2(code):
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(code)
    return srs.ExportToWkt(["FORMAT=WKT2_2019"])


def projjson(code):
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(code)
    return srs.ExportToPROJJSON()


REFUSED_FORMS = [
    ("path", lambda t: str(t / "gk99.prj")),
    ("relative path", lambda t: os.path.relpath(t / "gk99.prj")),
    ("file: prefix", lambda t: "file:" + str(t / "gk99.prj")),
    ("file URL", lambda t: "file://" + str(t / "gk99.prj")),
    ("ESRI:: prefix and a path", lambda t: "ESRI::" + str(t / "gk99.prj")),
    ("/vsizip/", lambda t: "/vsizip/" + str(t / "gk99.zip") + "/gk99.prj"),
    ("/vsicurl/", lambda t: "/vsicurl/http://127.0.0.1:9/gk99.prj"),
    ("http URL", lambda t: "http://127.0.0.1:9/gk99.prj"),
    ("https URL", lambda t: "https://127.0.0.1:9/gk99.prj"),
    ("ftp URL", lambda t: "ftp://127.0.0.1:9/gk99.prj"),
    ("URL carrying a PROJ string", lambda t: "http://127.0.0.1:9/?+proj=longlat"),
    ("+init= file", lambda t: "+proj=longlat +init=" + str(t / "gk99.prj") + ":1"),
    ("init= without +", lambda t: "+proj=longlat init = " + str(t / "gk99.prj") + ":1"),
    ("+init= database file", lambda t: "+init=epsg:4326"),
    ("+init= after an EPSG code", lambda t: "EPSG:4326 +init=" + str(t / "gk99.prj") + ":1"),
    ("grid path", lambda t: "+proj=longlat +datum=WGS84 +nadgrids=" + str(t / "gk99.prj")),
    ("geoid grid path", lambda t: "+proj=longlat +datum=WGS84 +geoidgrids=@" + str(t / "gk99.prj")),
    ("grid path in a pipeline", lambda t: "+proj=pipeline +step +proj=hgridshift +grids=" + str(t / "gk99.prj")),
    ("operation file path", lambda t: "+proj=pipeline +step +proj=tinshift +file=" + str(t / "gk99.prj")),
    (
        "deformation grid paths",
        lambda t: (
            "+proj=deformation +xy_grids="
            + str(t / "gk99.prj")
            + " +z_grids="
            + str(t / "gk99.prj")
            + " +t_epoch=2000 +ellps=GRS80"
        ),
    ),
    ("deformation model path", lambda t: "+proj=defmodel +model=" + str(t / "gk99.prj")),
    (
        "grid path in WKT",
        lambda t: GK99[:-1] + ',EXTENSION["PROJ4","+proj=longlat +datum=WGS84 +nadgrids=' + str(t / "gk99.prj") + '"]]',
    ),
    (
        "parameter file path in WKT 2",
        lambda t: (
            "BOUNDCRS[SOURCECRS["
            + wkt2(4326)
            + "],TARGETCRS["
            + wkt2(4326)
            + '],ABRIDGEDTRANSFORMATION["x",METHOD["NTv2"],PARAMETERFILE['
            '"Latitude and longitude difference file","' + str(t / "gk99.prj") + '"]]]'
        ),
    ),
    (
        "parameter file path in lower-case WKT 2",
        lambda t: (
            "BOUNDCRS[SOURCECRS["
            + wkt2(4326)
            + "],TARGETCRS["
            + wkt2(4326)
            + '],ABRIDGEDTRANSFORMATION["x",METHOD["NTv2"],'
            'parameterfile["Latitude and longitude difference file","' + str(t / "gk99.prj") + '"]]]'
        ),
    ),
    (
        "parameter file path in PROJJSON",
        lambda t: (
            '{"type":"BoundCRS","source_crs":'
            + projjson(4326)
            + ',"target_crs":'
            + projjson(4326)
            + ',"transformation":{"name":"x",'
            '"method":{"name":"NTv2"},"parameters":[{"name":"Latitude and '
            'longitude difference file","value":"' + str(t / "gk99.prj") + '"}]}}'
        ),
    ),
    ("dictionary file", lambda t: "DICT:" + str(t / "gk99.prj") + ",1"),
    ("/dev/stdin", lambda t: "/dev/stdin"),
    ("bare number", lambda t: "2000"),
    ("bare word", lambda t: "gk99.prj"),
    ("empty text", lambda t: ""),
    ("WKT after a blank", lambda t: " " + GK99),
    ("unknown authority", lambda t: "FOO:123"),
    ("authority in the wrong case", lambda t: "ignf:LAMB93"),
    ("text after a NUL", lambda t: str(t / "gk99.prj") + "\0EPSG:4326"),
]


@pytest.mark.parametrize("form", [f for _, f in REFUSED_FORMS], ids=[n for n, _ in REFUSED_FORMS])
@pytest.mark.parametrize("parameter", ["sourceProjection", "targetProjection"])
def test_refused_before_gdal_sees_it(files, monkeypatch, form, parameter):
    tmp, child = files
    monkeypatch.chdir(tmp.parent)  # the relative path, relative to the child's working directory
    text = form(tmp)
    assert_refused(child.call(construct, {parameter: text}, cwd=tmp.parent), parameter)


def test_refusal_leaves_what_was_set():
    h = ProjectionHelper(targetProjection=GK99)
    with pytest.raises(Exception, match=refused("targetProjection")):
        h.__init__(3857, "/dev/stdin", 5, 6)
    assert h._ProjectionHelper__sourceScale == 5 and h.sourceProjection is not None
    assert h.targetProjection is None and h._ProjectionHelper__transformer is None


@pytest.mark.parametrize("wrap", [tuple, list], ids=["tuple", "list"])
@pytest.mark.parametrize("parameter", ["sourceProjection", "targetProjection"])
def test_a_text_inside_another_object_reaches_gdal_as_that_object(files, wrap, parameter):
    # The value is the reader's one argument, whatever it is: a text inside
    # a tuple once became the argument list and reached GDAL unscreened.
    tmp, child = files
    recorded = child.call(construct, {parameter: wrap([str(tmp / "gk99.prj")])}, cwd=tmp.parent)
    assert type(recorded.error) is TypeError
    assert "SetFromUserInput" in str(recorded.error)
    assert recorded.openings == []
    with pytest.raises(TypeError) as direct:
        osr.SpatialReference().SetFromUserInput(wrap(["EPSG:3857"]))
    assert str(recorded.error) == str(direct.value)


def esri(value):
    srs = osr.SpatialReference()
    srs.SetFromUserInput(value)
    srs.MorphToESRI()
    return srs.ExportToWkt()


def outcome(f, *args):
    try:
        return ("ok", f(*args))
    except Exception as e:
        return (type(e), str(e))


def both_readings(text):
    """The constructor's text and GDAL's own ESRI text of `text`."""
    return outcome(lambda: ProjectionHelper(text, text).sourceProjection), outcome(esri, text)


ACCEPTED = [
    "EPSG:4326",
    "epsg:3857",
    "EPSGA:4326",
    "EPSG:4326+5773",
    "IGNF:LAMB93",
    "IAU:2015:1000",
    "IAU:1000",
    "IAU_2015:1000",
    "ESRI:102100",
    "NKG:ETRF14",
    "urn:ogc:def:crs:EPSG::4326",
    "URN:OGC:DEF:CRS:EPSG::3857",
    "http://www.opengis.net/def/crs/EPSG/0/3857",
    "OGC:CRS84",
    "CRS:84",
    "WGS84",
    "nad27",
    "AUTO:42001,9001,99,0",
    "osgb:BNG",
    "+proj=tmerc +lon_0=99 +k=1 +x_0=500000 +ellps=GRS80 +units=m",
    "+proj=longlat +datum=WGS84 +nadgrids=@null",
    "+proj=longlat +ellps=WGS84 +towgs84=0,0,0",
    GK99,
    ProjectionHelper.definition("Lambert", crs=1954),
    "ESRI::" + esri(GK99),
    wkt2(3857),
    projjson(4326),
    projjson(2000),
]


GEOG = (
    'GEOGCS["x",DATUM["WGS_1984",SPHEROID["WGS 84",6378137,298.257223563]],PRIMEM["Greenwich",0],'
    'UNIT["degree",0.0174532925199433]]'
)

# PROJ strings, WKT and PROJJSON in the other forms their readers take.
EXTRA_ACCEPTED = [
    "+proj=longlat +ellps=WGS84;+towgs84=0,0,0",
    "+proj=tmerc lon_0=99 k=1 x_0=500000 ellps=GRS80 units=m",
    "+proj=tmerc\t+lon_0=99\n+k=1\r\n+x_0=500000\f+ellps=GRS80\v+units=m",
    " +proj=tmerc +lon_0 = 99 +ellps= GRS80 ;",
    "+proj=merc +a=6378137 +b=6378137 +lat_ts=0 +lon_0=0 +x_0=0 +y_0=0 +k=1 +units=m +nadgrids=@null +wktext +no_defs",
    "+proj=lcc +lat_1=30d30'N +lat_2=45 +lon_0=105E +ellps=krass +towgs84=15.8,-154.4,-82.3 +units=m",
    "+proj=longlat +datum=WGS84 +pm=lisbon +over",
    "+proj=utm +zone=50 +south +ellps=GRS80 +approx",
    "ESRI::+proj=longlat +datum=WGS84",
    "IGNF:LAMB93 +proj=longlat +ellps=GRS80",
    "EPSG:4326 +proj=longlat +ellps=GRS80",
    "EPSG:4326 ",
    "EPSG:4326+5773",
    "urn:ogc:def:crs:EPSG::3857 ",
    "+proj=pipeline +step +proj=axisswap +order=2,1 +step +proj=unitconvert +xy_in=deg +xy_out=rad",
    "http://www.opengis.net/def/crs-compound?1=http://www.opengis.net/def/crs/EPSG/0/4326"
    "&2=http://www.opengis.net/def/crs/EPSG/0/5773",
    GK99[:-1] + ',EXTENSION["PROJ4","+proj=tmerc +lat_0=0 +lon_0=99 +k=1 +x_0=500000 +y_0=0 +ellps=GRS80 +units=m '
    '+no_defs"]]',
    GEOG[:-1] + ',EXTENSION["PROJ4","+proj=longlat +ellps=WGS84 +lon_wrap=180 +over"]]',
    GK99.lower(),
    GK99.replace("[", "(").replace("]", ")"),
    GK99.replace(",", " , "),
    projjson(4326).replace('"WGS 84"', '"\\u0057GS 84"', 1),
    projjson(3857).replace('"value"', '"value" '),
]


@pytest.mark.parametrize("text", ACCEPTED + EXTRA_ACCEPTED)
def test_forms_gdal_reads_by_itself_are_unchanged(files, text):
    tmp, child = files
    # the same text or, where GDAL has no ESRI text for the system (planetary
    # and geocentric systems), the same GDAL error
    recorded = child.call(both_readings, text, cwd=tmp)
    ours, gdal = recorded.result
    assert ours == gdal
    assert recorded.outside() == []


@pytest.fixture
def gdal_raises():
    """GDAL's binding switched to exceptions, as every construction switches it (GDAL's errors are compared with the
    constructor's, and this process may not have made one yet)."""
    ProjectionHelper()


@pytest.mark.parametrize(
    "text",
    [
        "EPSG:abc",
        "EPSG:999999",
        "PROJCS[x",
        "GEOGCRS[",
        "IGNF:/etc/passwd",
        "PROJ:x",
        "urn:ogc:def:crs:FOO::1",
        "http://www.opengis.net/def/crs/EPSG/0/99999999",
        "OGC:x",
        "+proj=nonsense",
        '{"type":"GeographicCRS"}',
    ],
)
def test_gdal_errors_of_readable_forms_are_unchanged(gdal_raises, text):
    with pytest.raises(Exception) as direct:
        osr.SpatialReference().SetFromUserInput(text)
    with pytest.raises(Exception) as ours:
        ProjectionHelper(targetProjection=text)
    assert (type(ours.value), str(ours.value)) == (type(direct.value), str(direct.value))


def test_gdal_error_text_cut_inside_a_character(gdal_raises):
    # GDAL quotes the text it stopped at, cut at a byte count: here inside
    # the two-byte é, and the binding fails to decode its own message.  A
    # character beyond ASCII outside a JSON string is refused before GDAL
    # reads it, so the broken message no longer reaches the caller.
    text = '{"type":"GeographicCRS","name":" "é"}'
    with pytest.raises(UnicodeDecodeError) as e:
        osr.SpatialReference().SetFromUserInput(text)
    assert e.value.object.startswith(b"PROJ: proj_create: ")
    for parameter in ("sourceProjection", "targetProjection"):
        with pytest.raises(Exception, match=refused(parameter)) as e:
            ProjectionHelper(**{parameter: text})
        assert type(e.value) is Exception


# Texts that an earlier screen, which looked for shapes to refuse, let
# through to GDAL; PROJ then opened the file they name (most of them: the
# `opens` column, checked below against GDAL itself).  Each names `p`, an
# absolute path or a bare name that PROJ also looks up in the working
# directory.
def bound_crs(parameter_file):
    return (
        "BOUNDCRS[SOURCECRS[" + wkt2(4267) + "],TARGETCRS[" + wkt2(4326) + '],ABRIDGEDTRANSFORMATION["x",'
        'METHOD["NTv2",ID["EPSG",9615]],' + parameter_file + "]]"
    )


SMUGGLED_FORMS = [
    # (name, text naming p, GDAL opens p, target system of GDAL's check)
    (
        "grid list whose later member is a path",
        lambda p: "+proj=longlat +ellps=WGS84 +nadgrids=@null, " + p,
        True,
        4326,
    ),
    ("grid list, blank before the comma", lambda p: "+proj=longlat +ellps=WGS84 +nadgrids=@null ," + p, True, 4326),
    ("grid list, comma and tab", lambda p: "+proj=longlat +ellps=WGS84 +nadgrids=@null,\t" + p, True, 4326),
    ("quoted grid value", lambda p: '+proj=longlat +ellps=WGS84 +nadgrids="' + p + '"', True, 4326),
    ("grid after ';'", lambda p: '+proj=longlat +ellps="clrk66";nadgrids=' + p, True, 4326),
    ("init file after ';'", lambda p: '+proj=longlat +ellps="WGS84";init=' + p + ":1", True, 4326),
    ("grid list in a pipeline step", lambda p: "+proj=pipeline +step +proj=hgridshift +grids=@null, " + p, True, 4326),
    ("after ESRI::", lambda p: "ESRI::+proj=longlat +ellps=WGS84 +nadgrids=@null, " + p, True, 4326),
    ("after an EPSG code", lambda p: "EPSG:4326 +proj=longlat +ellps=WGS84 +nadgrids=@null, " + p, True, 4326),
    ("init file after an EPSG code", lambda p: "EPSG:4326 +init=" + p + ":1", True, 4326),
    ("init file after an authority code", lambda p: "IGNF:LAMB93 +init=" + p + ":1", True, 4326),
    ("init file after a URN", lambda p: "urn:ogc:def:crs:EPSG::4326 +init=" + p + ":1", True, 4326),
    ("init file after a CRS URL", lambda p: "http://www.opengis.net/def/crs/EPSG/0/4326 +init=" + p + ":1", True, 4326),
    ("keys without '+'", lambda p: "+proj=longlat datum=WGS84 nadgrids=" + p, True, 4326),
    ("blanks around '='", lambda p: "+proj=longlat +datum=WGS84 +nadgrids = " + p, True, 4326),
    ("vertical tab", lambda p: "+proj=longlat +datum=WGS84\v+nadgrids=" + p, True, 4326),
    ("geoid grid", lambda p: "+proj=longlat +datum=WGS84 +geoidgrids=" + p + " +vunits=m", True, 4979),
    ("key in capitals", lambda p: "+proj=longlat +datum=WGS84 +NADGRIDS=" + p, False, 4326),
    (
        "WKT 1 PROJ4 extension",
        lambda p: GEOG[:-1] + ',EXTENSION["PROJ4","+proj=longlat +ellps=WGS84 +nadgrids=@null, ' + p + '"]]',
        True,
        4326,
    ),
    (
        "lower-case PROJ4 extension",
        lambda p: GEOG.lower()[:-1] + ',extension["proj4","+proj=longlat +ellps=WGS84 +nadgrids=' + p + '"]]',
        True,
        4326,
    ),
    (
        "PROJ4 extension in round brackets",
        lambda p: (
            GEOG.replace("[", "(").replace("]", ")")[:-1]
            + ',EXTENSION("PROJ4","+proj=longlat +ellps=WGS84 +nadgrids='
            + p
            + '"))'
        ),
        True,
        4326,
    ),
    (
        "PROJ4 extension of a projected system",
        lambda p: GK99[:-1] + ',EXTENSION["PROJ4","+proj=tmerc +lon_0=99 +ellps=GRS80 +nadgrids=' + p + '"]]',
        True,
        4326,
    ),
    (
        "PROJ4 extension of a datum",
        lambda p: GEOG.replace(
            "298.257223563]", '298.257223563],EXTENSION["PROJ4","+proj=longlat +nadgrids=' + p + '"]'
        ),
        False,
        4326,
    ),
    (
        "WKT 1 grid extension",
        lambda p: GEOG.replace("298.257223563]", '298.257223563],EXTENSION["PROJ4_GRIDS","' + p + '"]'),
        True,
        4326,
    ),
    (
        "WKT 2 parameter file",
        lambda p: bound_crs('PARAMETERFILE["Latitude and longitude difference file","' + p + '"]'),
        True,
        4326,
    ),
    (
        "WKT 2 parameter file whose name holds ']'",
        lambda p: bound_crs('PARAMETERFILE["Latitude and longitude difference file]","' + p + '"]'),
        False,
        4326,
    ),
    (
        "PROJJSON key written with escapes",
        lambda p: (
            '{"type":"BoundCRS","source_crs":'
            + projjson(4267)
            + ',"target_crs":'
            + projjson(4326)
            + ',"transformation":{"name":"x","method":{"name":"NTv2","id":'
            '{"authority":"EPSG","code":9615}},"parameters":[{"name":"Latitude and longitude difference file",'
            '"\\u0076alue":"' + p + '"}]}}'
        ),
        True,
        4326,
    ),
]
SMUGGLED_IDS = [name for name, *_ in SMUGGLED_FORMS]


def gdal_reads(text, target):
    """What the constructor handed to GDAL before: reference, transformation."""
    source, target_srs = osr.SpatialReference(), osr.SpatialReference()
    try:
        source.SetFromUserInput(text)
        target_srs.ImportFromEPSG(target)
        osr.CoordinateTransformation(source, target_srs)
    except RuntimeError:
        pass  # read, but not a valid init or grid file


@pytest.mark.parametrize("absolute", [True, False], ids=["path", "bare name"])
@pytest.mark.parametrize(
    "form, opens, target", [f[1:] for f in SMUGGLED_FORMS if f[2]], ids=[f[0] for f in SMUGGLED_FORMS if f[2]]
)
def test_gdal_opens_the_file_a_smuggled_form_names(files, form, opens, target, absolute):
    tmp, child = files
    # a name of its own: PROJ keeps the init files and grids it has read
    name = f"smuggled-{abs(hash((form(''), absolute)))}.prj"
    (tmp / name).write_text((tmp / "gk99.prj").read_text())
    recorded = child.call(gdal_reads, form(str(tmp / name) if absolute else name), target, cwd=tmp)
    assert name in names(recorded.openings)
    assert name in names(recorded.outside())


@pytest.mark.parametrize("absolute", [True, False], ids=["path", "bare name"])
@pytest.mark.parametrize("form", [f[1] for f in SMUGGLED_FORMS], ids=SMUGGLED_IDS)
@pytest.mark.parametrize("parameter", ["sourceProjection", "targetProjection"])
def test_smuggled_forms_are_refused(files, form, parameter, absolute):
    tmp, child = files
    text = form(str(tmp / "gk99.prj") if absolute else "gk99.prj")
    assert_refused(child.call(construct, {parameter: text}, cwd=tmp), parameter)


def fifo_openings(openings, fifo):
    return [o for o in openings if o.kind == "fifo" or os.path.normpath(o.path) == str(fifo)]


def test_a_fifo_named_by_a_smuggled_form_blocks_gdal(fifo):
    # the reason for the test below: GDAL waits for a writer for ever; the
    # recorder logs the FIFO before the call that waits
    code = (
        "from osgeo import osr\nosr.UseExceptions()\n"
        "osr.SpatialReference().SetFromUserInput(" + repr(SMUGGLED_FORMS[0][1](str(fifo))) + ")\n"
    )
    returncode, _, openings = run_recorded([sys.executable, "-c", code], timeout=3, cwd=fifo.parent)
    assert returncode is None
    assert [(o.kind, o.path) for o in fifo_openings(openings, fifo)] == [("fifo", str(fifo))]


def test_no_form_naming_a_fifo_blocks(fifo):
    texts = [
        (parameter, form(p))
        for _, form, *_ in SMUGGLED_FORMS
        for p in (str(fifo), fifo.name)
        for parameter in ("sourceProjection", "targetProjection")
    ]
    texts += [
        (parameter, text)
        for text in (
            str(fifo),
            "ESRI::" + str(fifo),
            "+proj=longlat +init=" + str(fifo) + ":1",
            "+proj=longlat +datum=WGS84 +nadgrids=" + str(fifo),
        )
        for parameter in ("sourceProjection", "targetProjection")
    ]
    cases = [(parameter, text, []) for parameter, text in texts]
    returncode, output, openings = run_refusing_child(cases, cwd=fifo.parent, timeout=120)
    assert returncode == 0, output[-4000:]
    assert fifo_openings(openings, fifo) == []


def mutations(rnd, text, p):
    """Texts made from an accepted one: stray characters, files named in the ways PROJ, WKT and PROJJSON name
    them, and wrappers."""
    chars = ['"', ";", "\t", "\n", "\v", " ", "+", ",", "=", "#", "[", "]", "(", ")", "{", "}", "\\", ":", "@"]
    payloads = [
        " +nadgrids=@null," + p,
        "+init=" + p + ":1",
        " nadgrids=" + p,
        ";nadgrids=" + p,
        '"' + p + '"',
        ',"' + p + '"',
        " +geoidgrids=" + p,
        " +grids=" + p,
        " file=" + p,
        " +proj=tinshift +file=" + p,
        ',EXTENSION["PROJ4","+nadgrids=' + p + '"]',
        ',EXTENSION["PROJ4_GRIDS","' + p + '"]',
        ',PARAMETERFILE["x","' + p + '"]',
        ',"\\u0076alue":"' + p + '"',
        ',"value":"' + p + '"',
        "\\u0022",
        " +init=" + os.path.basename(p) + ":1",
        " +nadgrids=" + os.path.basename(p),
    ]
    wrappers = [
        lambda t: "ESRI::" + t,
        lambda t: "EPSG:4326 " + t,
        lambda t: "urn:ogc:def:crs:EPSG::4326 " + t,
        lambda t: t + " +nadgrids=" + p,
        lambda t: GEOG[:-1] + ',EXTENSION["PROJ4","' + t + '"]]',
        lambda t: "+proj=pipeline +step " + t,
    ]
    for _ in range(rnd.randint(1, 3)):
        at = rnd.randint(0, len(text))
        kind = rnd.random()
        if kind < 0.45:
            text = text[:at] + rnd.choice(chars) + text[at:]
        elif kind < 0.85:
            text = text[:at] + rnd.choice(payloads) + text[at:]
        else:
            text = rnd.choice(wrappers)(text)
    return text


def construct_either(args):
    """The constructor, its refusals and GDAL's errors taken as outcomes."""
    outcome(ProjectionHelper, *args)


def test_mutated_forms_open_no_file(files):
    tmp, child = files
    grid = tmp / "mutant.gsb"
    grid.write_text((tmp / "gk99.prj").read_text())
    rnd = random.Random(2025)
    bases = [t for t in ACCEPTED + EXTRA_ACCEPTED if "IAU" not in t]
    for _ in range(400):
        text = mutations(rnd, rnd.choice(bases), str(grid))
        recorded = child.call(construct_either, (text,) if rnd.random() < 0.5 else (4326, text), cwd=tmp)
        assert recorded.error is None
        assert recorded.outside() == [], text


# The readers' disagreements with an earlier screen (screen_reproducers.py):
# GDAL itself opens the file each route names, and the constructor refuses
# every route, by either parameter, before anything is opened.
@pytest.mark.parametrize("absolute", [True, False], ids=["path", "bare name"])
@pytest.mark.parametrize("name, make", reproducers.ROUTES, ids=[name for name, _ in reproducers.ROUTES])
def test_gdal_opens_the_file_a_reproducer_names(files, name, make, absolute):
    tmp, child = files
    # a name of its own: PROJ keeps the grids it has read
    p = f"reproduced-{abs(hash((name, absolute)))}.gsb"
    (tmp / p).write_text((tmp / "gk99.prj").read_text())
    p = str(tmp / p) if absolute else p
    recorded = child.call(gdal_reads, make(p), 4326, cwd=tmp)
    opened = os.path.normpath(os.path.join(tmp, reproducers.opened_as(name, p)))
    assert opened in [os.path.normpath(o.path) for o in recorded.outside()]


REPRODUCED = (
    [(name, make(p)) for name, make in reproducers.ROUTES for p in ("/tmp/p25-bait/grid.gsb", "grid.gsb")]
    + [(name, deep(levels)) for name, deep in reproducers.DEEP for levels in (1000, 10000)]
    + [("authority " + text, text) for text in reproducers.UNDERSCORE_AUTHORITY]
)


@pytest.mark.parametrize("text", [t for _, t in REPRODUCED], ids=[name for name, _ in REPRODUCED])
@pytest.mark.parametrize("parameter", ["sourceProjection", "targetProjection"])
def test_reproducers_are_refused_before_anything_is_opened(files, text, parameter):
    tmp, child = files
    assert_refused(child.call(construct, {parameter: text}, cwd=tmp), parameter)


# Found by the helper_screen fuzzing harness: from a PROJ string that names
# the null grid, PROJ looks for a file named "@null" after its data folders,
# in the working directory too, and a FIFO of that name there blocks the
# constructor (the README's limits).  The name is PROJ's own, never a path of
# the caller's, and it is the one name looked up there.  A geographic string
# does so on either side; the Web Mercator string that PROJ reads as
# EPSG:3857 (a = b, k = 1, the null grid) does not, nor do the module's own
# Web Mercator definitions.
WEB_MERCATOR = (
    "+proj=merc +a=6378137 +b=6378137 +lat_ts=0 +lon_0=0 +x_0=0 +y_0=0 +k=1 +units=m +nadgrids=@null +wktext +no_defs"
)
NULL_GRID = [
    (
        "spherical Mercator",
        dict(sourceProjection="+proj=merc +a=6378137 +b=6378137 +nadgrids=@null +wktext +no_defs"),
        True,
    ),
    ("geographic, source", dict(sourceProjection="+proj=longlat +ellps=WGS84 +nadgrids=@null"), True),
    ("geographic, target", dict(targetProjection="+proj=longlat +ellps=WGS84 +nadgrids=@null"), True),
    ("Web Mercator, source", dict(sourceProjection=WEB_MERCATOR), False),
    ("Web Mercator, target", dict(targetProjection=WEB_MERCATOR), False),
    (
        "Web Mercator definition about 75",
        dict(targetProjection=ProjectionHelper.definition("WebMercator", crs=1984, centralMeridian=75.0)),
        False,
    ),
    ("Web Mercator definition on GRS 1980", dict(sourceProjection=ProjectionHelper.definition("WebMercator")), False),
]


@pytest.mark.parametrize("kwargs, looked_up", [c[1:] for c in NULL_GRID], ids=[c[0] for c in NULL_GRID])
def test_the_null_grid_is_the_one_name_looked_up_in_the_working_directory(tmp_path, kwargs, looked_up):
    child = Child(warm_up=warm_up)  # of its own: PROJ remembers the grids it did not find
    try:
        recorded = child.call(construct, kwargs, cwd=tmp_path)
    finally:
        child.close()
    assert recorded.error is None
    here = [(o.kind, o.path) for o in recorded.openings if o.path.startswith(str(tmp_path))]
    assert here == ([("failed", str(tmp_path / "@null"))] if looked_up else [])
    assert recorded.outside() == []


# Found by the helper_screen fuzzing harness: texts whose "+init" or "+proj"
# PROJ's splitting takes into the value of the word before, so that their
# words re-joined hold neither and GDAL's reader, given them, opens the text
# as a file name in the working directory (a bait file of that name is there).
FOUND_BY_FUZZING = [
    ("'+init' taken into a value", "+datum= +init", "+datum=init"),
    ("'+proj' taken into a value", "+ellps= +proj", "+ellps=proj"),
    ("after an authority code", "G:nad27\r;\r\r\r\r\r\r\r+datum=\r\r\r\r+init\r\r\r\r\r", "G:nad27 +datum=init"),
]


@pytest.mark.parametrize("text, joined", [f[1:] for f in FOUND_BY_FUZZING], ids=[f[0] for f in FOUND_BY_FUZZING])
@pytest.mark.parametrize("parameter", ["sourceProjection", "targetProjection"])
def test_words_re_joined_keep_the_branch_of_the_text(files, text, joined, parameter):
    tmp, child = files
    (tmp / joined).write_text(GK99)
    assert_refused(child.call(construct, {parameter: text}, cwd=tmp), parameter)
