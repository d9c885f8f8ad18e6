"""ProjectionHelper: what GDAL and PROJ read a second time from a definition is held to the screen's rules.

A method name that PROJ runs as a PROJ string, a system's own identifier that GDAL joins into "NAME:CODE" and
reads again as user input, and words that GDAL's own node reader takes otherwise than PROJ's each made plain GDAL
open a file the text names, or reach a network address, when the transformation was made (screen_routes.py).  The
constructor refuses them, by either parameter, before anything is opened or reached; a title and a long PROJ string
give what plain GDAL gives.

What GDAL opens is seen by the file-open recorder (open_recorder.py) in a child process; what it reaches, by a
listening socket of the test's own, which counts the connections made to it."""

import os
import re
import socket
import subprocess
import sys
import threading

import pytest
from osgeo import osr

from models.orbisk import ProjectionHelper
from tests.projection import screen_routes as routes
from tests.projection.open_recorder import Child, run_recorded, run_refusing_child

from .test_helper_canonical import outcome, ours, plain

osr.UseExceptions()

PARAMETERS = ["sourceProjection", "targetProjection"]
OTHER = {"sourceProjection": "targetProjection", "targetProjection": "sourceProjection"}
GK99 = ProjectionHelper.definition(centralMeridian=99)
GEOG = routes.GEOG


def wkt2(code):
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(code)
    return srs.ExportToWkt(["FORMAT=WKT2_2019"])


def wkt2_area_quote():
    return wkt2(5458)


def refused(parameter):
    return (
        rf"^Invalid \[{parameter}\] parameter\. Should be an EPSG code, an AUTHORITY:CODE text, WKT, a PROJ "
        r"string or PROJJSON; files, devices and network addresses are not read\.$"
    )


def construct(kwargs):
    """The constructor, as run in the recorded child."""
    ProjectionHelper(**kwargs)


def gdal_transformation(text, first, code=3857):
    """What the constructor handed to GDAL before: the text read, and a transformation made between it and
    EPSG:3857 or `code` (from it when `first`)."""
    source, other = osr.SpatialReference(), osr.SpatialReference()
    try:
        source.SetFromUserInput(text)
        other.ImportFromEPSG(code)
        osr.CoordinateTransformation(*((source, other) if first else (other, source)))
    except RuntimeError:
        pass  # read, but not a valid grid or file


def warm_up():
    ProjectionHelper(4326, GK99)
    ProjectionHelper("IGNF:LAMB93", 3857)


@pytest.fixture(scope="module")
def child():
    c = Child(warm_up=warm_up)
    yield c
    c.close()


class Listener:
    """A TCP socket on the loopback that accepts and closes every connection made to it, and counts them."""

    def __init__(self):
        self.socket = socket.create_server(("127.0.0.1", 0))
        self.port = self.socket.getsockname()[1]
        self.count = 0
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        while True:
            try:
                connection, _ = self.socket.accept()
            except OSError:
                return
            self.count += 1
            connection.close()

    def close(self):
        self.socket.close()


@pytest.fixture
def listener():
    server = Listener()
    yield server
    server.close()


def assert_refused(recorded, parameter, listener=None):
    assert type(recorded.error) is Exception, recorded.error
    assert re.match(refused(parameter), str(recorded.error))
    assert recorded.openings == []
    if listener is not None:
        assert listener.count == 0


def opened(recorded, cwd):
    return [os.path.normpath(os.path.join(cwd, o.path)) for o in recorded.outside()]


FILE_ROUTES = routes.METHOD_ROUTES + routes.QUOTE_ROUTES + routes.REMARK_ROUTES
FILE_IDS = [name for name, _ in FILE_ROUTES]


@pytest.mark.parametrize("make", [m for _, m in FILE_ROUTES], ids=FILE_IDS)
def test_gdal_opens_the_file_a_route_names(tmp_path, child, make):
    bait = tmp_path / f"route-{abs(hash(make('')))}.gsb"  # a name of its own: PROJ keeps the grids it read
    bait.write_text("x")
    recorded = child.call(gdal_transformation, make(str(bait)), True, cwd=tmp_path)
    assert str(bait) in opened(recorded, tmp_path)


@pytest.mark.parametrize("absolute", [True, False], ids=["path", "bare name"])
@pytest.mark.parametrize("make", [m for _, m in FILE_ROUTES], ids=FILE_IDS)
@pytest.mark.parametrize("parameter", PARAMETERS)
def test_file_routes_are_refused(tmp_path, child, make, parameter, absolute):
    bait = tmp_path / "grid.gsb"
    bait.write_text("x")
    text = make(str(bait) if absolute else bait.name)
    assert_refused(child.call(construct, {parameter: text, OTHER[parameter]: 3857}, cwd=tmp_path), parameter)


GEOID_IDS = [name for name, _ in routes.GEOID_ROUTES]


@pytest.mark.parametrize("make", [m for _, m in routes.GEOID_ROUTES], ids=GEOID_IDS)
def test_gdal_opens_the_grid_a_geoid_model_names(tmp_path, child, make):
    bait = tmp_path / f"geoid-{abs(hash(make('')))}.gtx"
    bait.write_text("x")
    recorded = child.call(gdal_transformation, make(str(bait)), True, 4979, cwd=tmp_path)
    assert str(bait) in opened(recorded, tmp_path)


@pytest.mark.parametrize("make", [m for _, m in routes.GEOID_ROUTES], ids=GEOID_IDS)
@pytest.mark.parametrize("parameter", PARAMETERS)
def test_geoid_models_read_as_files_are_refused(tmp_path, child, make, parameter):
    (tmp_path / "geoid.gtx").write_text("x")
    recorded = child.call(construct, {parameter: make("geoid.gtx"), OTHER[parameter]: 4979}, cwd=tmp_path)
    assert_refused(recorded, parameter)


PARAMETER_IDS = [name for name, _ in routes.PARAMETER_ROUTES]


@pytest.mark.parametrize("make", [m for _, m in routes.PARAMETER_ROUTES], ids=PARAMETER_IDS)
def test_gdal_opens_the_file_a_method_parameter_names(tmp_path, child, make):
    # the parameter's value, a number, is the file name, looked up in the working directory
    recorded = child.call(gdal_transformation, make(7), True, cwd=tmp_path)
    assert str(tmp_path / "7") in opened(recorded, tmp_path)


@pytest.mark.parametrize("make", [m for _, m in routes.PARAMETER_ROUTES], ids=PARAMETER_IDS)
@pytest.mark.parametrize("parameter", PARAMETERS)
def test_method_parameters_are_refused(tmp_path, child, make, parameter):
    (tmp_path / "7").write_text("x")
    assert_refused(child.call(construct, {parameter: make(7), OTHER[parameter]: 3857}, cwd=tmp_path), parameter)


def identifier_names(tmp_path, port):
    """Authority names that GDAL, joining them with the code "prj", reads as a file, a URL or a PROJ string."""
    bait = tmp_path / "bait.gsb"
    bait.write_text("x")
    return {
        "path": (str(tmp_path / "bait"), str(tmp_path / "bait:prj")),
        "URL": (f"http://127.0.0.1:{port}/x", None),
        "/vsicurl/": (f"/vsicurl/http://127.0.0.1:{port}/x", None),
        "PROJ string": (f"+proj=longlat +ellps=WGS84 +nadgrids={bait} +wktext", str(bait)),
    }


NAME_KINDS = ["path", "URL", "/vsicurl/", "PROJ string"]
IDENTIFIER_IDS = [name for name, _ in routes.IDENTIFIER_ROUTES]


@pytest.mark.parametrize("kind", NAME_KINDS)
@pytest.mark.parametrize("make", [m for _, m in routes.IDENTIFIER_ROUTES], ids=IDENTIFIER_IDS)
@pytest.mark.parametrize("first", [True, False], ids=["from it", "to it"])
def test_gdal_reads_the_joined_identifier_again(tmp_path, child, listener, make, kind, first):
    name, opens = identifier_names(tmp_path, listener.port)[kind]
    recorded = child.call(gdal_transformation, make(name), first, cwd=tmp_path)
    if opens:
        assert opens in opened(recorded, tmp_path)
    else:
        assert listener.count > 0


@pytest.mark.parametrize("kind", NAME_KINDS)
@pytest.mark.parametrize("make", [m for _, m in routes.IDENTIFIER_ROUTES], ids=IDENTIFIER_IDS)
@pytest.mark.parametrize("parameter", PARAMETERS)
def test_identifiers_read_again_are_refused(tmp_path, child, listener, make, kind, parameter):
    name, _ = identifier_names(tmp_path, listener.port)[kind]
    recorded = child.call(construct, {parameter: make(name), OTHER[parameter]: 3857}, cwd=tmp_path)
    assert_refused(recorded, parameter, listener)


@pytest.mark.parametrize(
    "text",
    [
        # an identifier below the root: the root of a part of the system
        GEOG.replace("6378137,298.257223563]", '6378137,298.257223563,AUTHORITY["/tmp/x","1"]]'),
        routes.wkt1_identified("ignf"),  # not the database's spelling: a file name to GDAL
        routes.wkt1_identified("IGNF:"),
        routes.wkt1_identified(""),
        routes.wkt1_identified("DICT"),  # GDAL's dictionary files, which its limits for untrusted input let through
        GEOG[:-1] + ',AUTHORITY["DICT","bait,1"]]',
        GEOG[:-1] + ',AUTHORITY["EPSG","4326+5773"]]',  # not a plain code
        GEOG[:-1] + ',AUTHORITY["EPSG","4326 +proj=longlat"]]',
        routes.json_identified("ignf"),
        routes.projjson(4326).replace('"code": 4326', '"code": "4326:x"'),
        routes.projjson(4326).replace('"code": 4326', '"code": 4326.5'),
    ],
)
@pytest.mark.parametrize("parameter", PARAMETERS)
def test_identifiers_are_database_look_ups(parameter, text):
    with pytest.raises(Exception, match=refused(parameter)):
        ProjectionHelper(**{parameter: text})


@pytest.mark.parametrize(
    "text",
    [
        GK99.lower(),  # GDAL's reader takes "EPSG:" in any letter case
        routes.wkt1_identified("IAU").replace('"prj"', '"49902"'),  # as GDAL writes IAU_2015's systems
        routes.wkt1_identified("IAU_2015").replace('"prj"', '"49900"'),
        routes.wkt2_identified("IGNF").replace('"prj"', '"LAMB93"'),
        # other spellings of a geographic system's code, which the database reads as that code
        routes.wkt1_identified("EPSG").replace('"prj"', '"04326"'),
        routes.wkt2_identified("EPSG").replace('"prj"', "4326.0"),
    ],
)
def test_identifiers_of_the_database_are_read(text):
    assert ours(text) == plain(text)


# A geographic system identified as a geodetic system of the database that is not geographic (geocentric, or
# one of IAU's "other" systems): PROJ, making a transformation, looks the system up again by its identifier and,
# finding the one GDAL's reading of "NAME:CODE" put in its cache, crashes.  The database compares a code that
# reads as a number as that number ("04978" is 4978): the second transformation finds it in the cache.
NOT_GEOGRAPHIC = [
    ("WKT 1, geocentric", routes.wkt1_identified("EPSG").replace('"prj"', '"4978"')),
    ("WKT 2, geocentric", routes.wkt2_identified("EPSG").replace('"prj"', "4978")),
    ("PROJJSON, geocentric", routes.json_identified("EPSG").replace('"prj"', "4978")),
    ("WKT 1, IAU other", routes.wkt1_identified("IAU_2015").replace('"prj"', '"49902"')),
    ("WKT 1, authority in small letters", routes.wkt1_identified("epsg").replace('"prj"', '"4978"')),
    ("WKT 2, versioned authority", routes.wkt2_identified("IAU").replace('"prj"', '49902,"2015"')),
    (
        "PROJJSON, versioned authority",
        routes.json_identified("IAU").replace('"code":"prj"', '"code":49902,"version":2015'),
    ),
    (
        "PROJJSON ids",
        routes.json_identified("EPSG").replace(
            '"id":{"authority":"EPSG","code":"prj"}', '"ids":[{"authority":"EPSG","code":4978}]'
        ),
    ),
    ("WKT 1, code with a leading zero", routes.wkt1_identified("EPSG").replace('"prj"', '"04978"')),
    ("WKT 2, code ending in a point", routes.wkt2_identified("EPSG").replace('"prj"', "4978.")),
    (
        "WKT 1, code with digits beyond a double's",
        routes.wkt1_identified("EPSG").replace('"prj"', '"4978.0000000000001"'),
    ),
    ("WKT 1, IAU code with a leading zero", routes.wkt1_identified("IAU_2015").replace('"prj"', '"049902"')),
    ("PROJJSON, code as a text with a leading zero", routes.json_identified("EPSG").replace('"prj"', '"04978"')),
]


@pytest.mark.parametrize("text", [t for _, t in NOT_GEOGRAPHIC], ids=[n for n, _ in NOT_GEOGRAPHIC])
def test_gdal_crashes_on_a_geographic_system_identified_as_another(text):
    code = (
        "from osgeo import osr\nosr.UseExceptions()\ns, t = osr.SpatialReference(), osr.SpatialReference()\n"
        f"s.SetFromUserInput({text!r})\nt.ImportFromEPSG(4326)\n"
        "first = osr.CoordinateTransformation(t, s)\nsecond = osr.CoordinateTransformation(t, s)\n"
    )
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=60)
    # A signal ends the plain interpreter; under the sanitized build's runtime the child reports the fault
    # and exits with a status of its own.
    assert done.returncode < 0 or "ERROR: AddressSanitizer: SEGV" in done.stderr


@pytest.mark.parametrize("text", [t for _, t in NOT_GEOGRAPHIC], ids=[n for n, _ in NOT_GEOGRAPHIC])
@pytest.mark.parametrize("parameter", PARAMETERS)
def test_a_geographic_system_identified_as_another_is_refused(text, parameter):
    with pytest.raises(Exception, match=refused(parameter)):
        ProjectionHelper(**{parameter: text, OTHER[parameter]: 4326})


def export(code, form, authority="EPSG"):
    srs = osr.SpatialReference()
    srs.SetFromUserInput(f"{authority}:{code}")
    return srs.ExportToPROJJSON() if form == "PROJJSON" else srs.ExportToWkt([f"FORMAT={form}"])


@pytest.mark.parametrize("form", ["WKT1_GDAL", "WKT2_2019", "PROJJSON"])
@pytest.mark.parametrize("system", [("EPSG", 4978), ("IAU_2015", 49902), ("IGNF", "RGF93G")], ids=str)
def test_the_database_systems_themselves_are_read(system, form):
    authority, code = system
    text = export(code, form, authority)
    assert ours(text) == plain(text)


def test_a_fifo_named_by_an_identifier_blocks_gdal(tmp_path):
    # the reason for the test below: GDAL waits for a writer for ever
    os.mkfifo(tmp_path / "bait:prj")
    code = (
        "from osgeo import osr\nosr.UseExceptions()\ns, t = osr.SpatialReference(), osr.SpatialReference()\n"
        f"s.SetFromUserInput({routes.wkt1_identified(str(tmp_path / 'bait'))!r})\nt.ImportFromEPSG(3857)\n"
        "osr.CoordinateTransformation(s, t)\n"
    )
    returncode, _, openings = run_recorded([sys.executable, "-c", code], timeout=5, cwd=tmp_path)
    assert returncode is None
    assert ("fifo", str(tmp_path / "bait:prj")) in [(o.kind, o.path) for o in openings]


def test_no_route_naming_a_fifo_blocks(tmp_path, fifo):
    os.mkfifo(tmp_path / "bait:prj")
    texts = [make(p) for _, make in FILE_ROUTES for p in (str(fifo), fifo.name)]
    texts += [make(str(tmp_path / "bait")) for _, make in routes.IDENTIFIER_ROUTES]
    texts += [make(f"+proj=longlat +ellps=WGS84 +nadgrids={fifo}") for _, make in routes.IDENTIFIER_ROUTES]
    cases = [(parameter, text, [3857]) for text in texts for parameter in PARAMETERS]
    returncode, output, openings = run_refusing_child(cases, cwd=tmp_path, timeout=120)
    assert returncode == 0, output[-4000:]
    baits = (str(fifo), str(tmp_path / "bait:prj"))
    assert [o for o in openings if o.kind == "fifo" or os.path.normpath(o.path) in baits] == []


# GDAL's own node reader, switched on by "CENTER_LONG" anywhere in a WKT text, drops every double quote: a
# doubled quote would make words that PROJ's reader does not see.  The text of an AREA node is the one place the
# database writes one (extents named after a latitude in seconds).
@pytest.mark.parametrize(
    "text",
    [
        GEOG.replace('"x"', '"clon = 180, ""quoted"" name"'),
        GEOG.replace('"x"', '"a ""quoted"" [name], = 1"'),
        GEOG.replace('"x"', '"CENTER_LONG ""x"""'),
        routes.centre(GEOG[:-1] + ',EXTENSION["PROJ""4","+proj=longlat +ellps=WGS84"]]'),
        # an AREA's text where GDAL's node reader reads it too
        wkt2_area_quote().replace('PROJCRS["', 'PROJCRS["CENTER_LONG ', 1),
    ],
)
@pytest.mark.parametrize("parameter", PARAMETERS)
def test_doubled_quotes_are_refused(parameter, text):
    with pytest.raises(Exception, match=refused(parameter)):
        ProjectionHelper(**{parameter: text})


# A quote within a word: PROJ's reader keeps the quotes of '"WGS"84' and 'WGS"84"' in the word, GDAL's node reader
# drops them ("WGS84"), so that the readers would see different words.
@pytest.mark.parametrize("word", ['"WGS"84', 'WGS"84"', '"WGS"84"'])
@pytest.mark.parametrize("parameter", PARAMETERS)
def test_a_quote_within_a_word_is_refused(parameter, word):
    text = routes.centre(GEOG).replace('"WGS 84"', word)
    with pytest.raises(Exception, match=refused(parameter)):
        ProjectionHelper(**{parameter: text})


# The database's own method "PROJ mill" (IGNF:MILLER), and its ESRI spelling, which no reader runs
@pytest.mark.parametrize("form", ["WKT1_GDAL", "WKT2_2019", "PROJJSON", "ESRI"])
def test_the_database_method_run_as_a_proj_string_is_read(form):
    srs = osr.SpatialReference()
    srs.SetFromUserInput("IGNF:MILLER")
    if form == "ESRI":
        srs.MorphToESRI()
        text = "ESRI::" + srs.ExportToWkt()
        assert 'PROJECTION["PROJ_mill"]' in text
    else:
        text = srs.ExportToPROJJSON() if form == "PROJJSON" else srs.ExportToWkt([f"FORMAT={form}"])
    assert ours(text) == plain(text)


@pytest.mark.parametrize(
    "name", ["proj hgridshift grids=x", " PROJ hgridshift grids=x", "PROJ\thgridshift", "PROJ-based operation x"]
)
def test_other_spellings_of_a_proj_method_are_refused(name):
    with pytest.raises(Exception, match=refused("targetProjection")):
        ProjectionHelper(targetProjection=routes.derived(name))


# Guatemala north (AREA["Guatemala - north of 15°51'30""N."]), Norway zone I (its area in seconds east of Greenwich)
@pytest.mark.parametrize("code", [5458, 27391])
@pytest.mark.parametrize("parameter", PARAMETERS)
def test_a_doubled_quote_in_an_area_is_read(parameter, code):
    text = wkt2(code)
    assert '""' in text
    assert ours(text, parameter)[0] == plain(text)[0]


def gdal_reference(value):
    srs = osr.SpatialReference()
    if isinstance(value, int):
        srs.ImportFromEPSG(value)
    else:
        srs.SetFromUserInput(value)
    srs.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
    return srs


def esri_text(srs):
    clone = srs.Clone()
    clone.MorphToESRI()
    return clone.ExportToWkt()


def plain_between(source, target, point):
    """Plain GDAL between two systems: both ESRI texts, and `point` of the source taken into the target."""

    def run():
        s, t = gdal_reference(source), gdal_reference(target)
        texts = (esri_text(s), esri_text(t))
        if s.IsSame(t):
            return texts, None
        return texts, list(osr.CoordinateTransformation(s, t).TransformPoint(*point, 0.0, 0.0)[:2])

    return outcome(run)


def ours_between(source, target, point):
    """The same through ProjectionHelper."""

    def run():
        h = ProjectionHelper(source, target)
        texts = (h.sourceProjection, h.targetProjection)
        if h._ProjectionHelper__transformer is None:
            return texts, None
        return texts, h.project({"type": "Point", "coordinates": list(point)})["coordinates"]

    return outcome(run)


# A point of each system: longitudes past 180 show whether GDAL wraps them.
GK117 = ProjectionHelper.definition(centralMeridian=117)
GEOGRAPHIC_POINT, PROJECTED_POINT = (-170.0, 10.0), (500000.0, 3000000.0)
OTHERS = [(4326, GEOGRAPHIC_POINT), (GK117, PROJECTED_POINT)]


def pairings(text, point):
    """(source, target, point of the source) with `text` on either side of a geographic and a projected system."""
    for other, other_point in OTHERS:
        yield text, other, point
        yield other, text, other_point


def wrapped(space):
    """A geographic system (WKT 1) whose longitudes GDAL wraps around 180, `space` in the places marked '|'."""
    return GEOG[:-1] + ',|EXTENSION|["CENTER_LONG"|,|"180"|]|]'.replace("|", space)


def mercator(space):
    """A projected system named "CENTER_LONG", `space` around the names of its projection and ellipsoid: GDAL
    writes the system PROJ reads when the transformation is made from its node reader's words."""
    base = GEOG.replace('"x"', '"CENTER_LONG"').replace('"WGS 84"', '|"WGS 84"|')
    return f'PROJCS["m",{base},PROJECTION[|"Mercator_1SP"|],UNIT["metre",1]]'.replace("|", space)


WRITTEN = [("wrapped geographic", wrapped, GEOGRAPHIC_POINT), ("projected", mercator, PROJECTED_POINT)]
OTHER_SPACE = ["\v", "\f", "\v\t", "\t\f\n"]


# GDAL's own node reader, switched on by "CENTER_LONG" in a WKT text, takes blank, tab, CR and LF for white space
# and keeps a vertical tab or a form feed in the word beside it (",\vEXTENSION" is no extension to it, and
# "\vMercator_1SP" no projection that PROJ knows when it reads what GDAL writes from those words), where PROJ's
# reader takes them for white space: a text written with a blank in their place shows GDAL another system.
@pytest.mark.parametrize("space", OTHER_SPACE, ids=repr)
@pytest.mark.parametrize("make, point", [r[1:] for r in WRITTEN], ids=[r[0] for r in WRITTEN])
def test_gdal_s_node_reader_keeps_other_white_space_in_its_words(make, point, space):
    written = [plain_between(*p) for p in pairings(make(space), point)]
    blank = [plain_between(*p) for p in pairings(make(" "), point)]
    assert [r[0] for r in blank] == ["ok"] * 4
    assert written != blank


@pytest.mark.parametrize("space", OTHER_SPACE, ids=repr)
@pytest.mark.parametrize("make", [r[1] for r in WRITTEN], ids=[r[0] for r in WRITTEN])
@pytest.mark.parametrize("parameter", PARAMETERS)
@pytest.mark.parametrize("other", [4326, GK117], ids=["geographic", "projected"])
def test_white_space_gdal_s_node_reader_does_not_take_is_refused(make, space, parameter, other):
    with pytest.raises(Exception, match=refused(parameter)):
        ProjectionHelper(**{parameter: make(space), OTHER[parameter]: other})


@pytest.mark.parametrize("space", [" ", "\t", "\r\n", "\n    "], ids=repr)
@pytest.mark.parametrize("make, point", [r[1:] for r in WRITTEN], ids=[r[0] for r in WRITTEN])
def test_white_space_every_reader_takes_gives_plain_gdal_s_result(make, point, space):
    for pairing in pairings(make(space), point):
        expected = plain_between(*pairing)
        assert expected[0] == "ok"
        assert ours_between(*pairing) == expected, pairing


# PROJ's reader takes a node that follows a node with no comma between them, and drops a comma before a closing
# bracket; GDAL's node reader stops at the first (its tree holds the nodes before it, and GDAL then fails with a
# "General Error") and makes an empty word of the second.  The canonical text keeps every comma and every missing
# one, so that each reader reads what it reads in the caller's text.
COMMAS = [
    ("left out", lambda t: t.replace("],PRIMEM", "] PRIMEM")),
    ("left out, no blank", lambda t: t.replace("],UNIT", "]UNIT")),
    ("before a closing bracket", lambda t: t.replace("298.257223563]", "298.257223563,]")),
    ("doubled", lambda t: t.replace(",PRIMEM", ",,PRIMEM")),
]


@pytest.mark.parametrize("make, point", [r[1:] for r in WRITTEN], ids=[r[0] for r in WRITTEN])
@pytest.mark.parametrize("commas", [c for _, c in COMMAS], ids=[n for n, _ in COMMAS])
def test_commas_as_written_give_plain_gdal_s_result(make, point, commas):
    for pairing in pairings(commas(make(" ")), point):
        assert ours_between(*pairing) == plain_between(*pairing), pairing


# PROJ splits a PROJ string at ';' and at any white space of the C library (isspace: the vertical tab and the form
# feed too), as the screen does; JSON's white space is blank, tab, CR and LF alone, to PROJ's reader and to the
# screen's, so that a PROJJSON text holding another is no JSON to either.
@pytest.mark.parametrize("space", ["\v", "\f", "\t\v;\f "], ids=repr)
@pytest.mark.parametrize(
    "template, point",
    [
        ("+proj=longlat|+datum=WGS84|+lon_wrap=180", GEOGRAPHIC_POINT),
        ("+proj=tmerc|+lon_0=117|+k=1|+x_0=500000|+ellps=GRS80|+units=m", PROJECTED_POINT),
    ],
    ids=["geographic", "projected"],
)
def test_proj_strings_split_at_any_white_space_as_gdal_splits_them(template, point, space):
    for pairing in pairings(template.replace("|", space), point):
        expected = plain_between(*pairing)
        assert expected[0] == "ok"
        assert ours_between(*pairing) == expected, pairing


# (GDAL first rewrites a text holding a datum ensemble through json-c, which takes the same four)
@pytest.mark.parametrize("space", ["\v", "\f"], ids=repr)
@pytest.mark.parametrize("code", [4490, 4326], ids=["PROJ's reader", "json-c"])
@pytest.mark.parametrize("parameter", PARAMETERS)
def test_projjson_with_other_white_space_is_no_json(parameter, code, space):
    text = routes.projjson(code).replace("\n", space + "\n")
    with pytest.raises(RuntimeError, match="syntax error while parsing object key|quoted object property name"):
        gdal_reference(text)
    with pytest.raises(Exception, match=refused(parameter)):
        ProjectionHelper(**{parameter: text})


# PROJ reads "+title=" at the start of a text, when a blank comes before the first " +", as a title running to
# that " +": the words in it are no flags.
TITLES = [
    "+title=x south +proj=utm +zone=50 +datum=WGS84",
    "+title=x  south +proj=utm +zone=50 +datum=WGS84",
    "+title=x geoc +proj=longlat +datum=WGS84",
    "+title=x over +proj=longlat +datum=WGS84 +lon_0=170",
    "+title=x no_defs +proj=longlat +datum=WGS84",
    "+title=Xian 1980 (GK 99) +proj=tmerc +lon_0=99 +x_0=500000 +ellps=IAU76",
    "ESRI::+title=x south +proj=utm +zone=50 +datum=WGS84",
    "+title=x +south +proj=utm +zone=50 +datum=WGS84",
    " \t+title=x south +proj=utm +zone=50 +datum=WGS84",  # PROJ drops the white space first
    # no title for PROJ: its words are flags
    ";+title=x south +proj=utm +zone=50 +datum=WGS84",
    "\f+title=x south +proj=utm +zone=50 +datum=WGS84",
    "+proj=utm +zone=50 +title=x south +datum=WGS84",
    "+title=x;south;+proj=utm;+zone=50;+datum=WGS84",  # no blank: GDAL's " +type=crs" ends no title
]


@pytest.mark.parametrize("text", TITLES)
def test_a_title_is_read_as_proj_reads_it(text):
    expected = plain(text)
    assert expected[0] == "ok"
    assert ours(text) == expected
    assert ours(text, "sourceProjection")[0] == expected[0]


def test_a_title_of_the_form_a_reader_could_split_is_refused():
    with pytest.raises(Exception, match=refused("targetProjection")):
        ProjectionHelper(targetProjection="+title=x nadgrids=/tmp/x +proj=longlat +datum=WGS84")


# GDAL appends " +type=crs" to a PROJ string that holds no "type=crs" before PROJ reads it: a title with no " +"
# after it in the caller's text runs to that one, over every word, and PROJ finds no system (the screen took the
# words for flags and gave a system where plain GDAL gives an error).
@pytest.mark.parametrize("space", [";", "\t", "\v", "\n"], ids=repr)
@pytest.mark.parametrize("parameter", PARAMETERS)
def test_a_title_running_to_gdal_s_type_is_refused(parameter, space):
    text = f"+title=x y{space}+proj=longlat{space}+datum=WGS84"
    with pytest.raises(RuntimeError, match="not a SingleCRS"):
        gdal_reference(text)
    with pytest.raises(Exception, match=refused(parameter)):
        ProjectionHelper(**{parameter: text})


# GDAL's reader tests the prefixes of a text as the caller wrote it: white space or ';' before a PROJ string's first
# word keeps it from an earlier branch, which its canonical form, written without them, must not reach.  Given
# "DICT:x +proj=longlat +towgs84=0,0,0", GDAL opens the dictionary file "x +proj=longlat +towgs84=0".
DICTIONARY = "DICT:{} +proj=longlat +towgs84=0,0,0"


def test_gdal_opens_the_dictionary_a_first_word_names(tmp_path, child):
    opens = str(tmp_path / "bait +proj=longlat +towgs84=0")
    with open(opens, "w") as f:
        f.write("4326,GEOGCS[x]")
    assert opens in opened(child.call(gdal_transformation, DICTIONARY.format("bait"), True, cwd=tmp_path), tmp_path)
    spelt = " " + DICTIONARY.format("bait")  # a PROJ string to GDAL
    assert opens not in opened(child.call(gdal_transformation, spelt, True, cwd=tmp_path), tmp_path)


FIRST_WORDS = [
    DICTIONARY.format("bait"),
    "ESRI::" + DICTIONARY.format("bait"),
    "EPSG:4326 +proj=longlat +ellps=GRS80",
    "urn:ogc:def:crs:EPSG::4326 +proj=longlat +ellps=GRS80",
    "OGC:CRS84 +proj=longlat +ellps=GRS80",
    "GEOGCS:1 +proj=longlat +ellps=GRS80",
]


@pytest.mark.parametrize("leading", [" ", "\t", ";", "\n ;"], ids=repr)
@pytest.mark.parametrize("text", FIRST_WORDS)
@pytest.mark.parametrize("parameter", PARAMETERS)
def test_a_first_word_of_an_earlier_branch_is_refused(tmp_path, child, parameter, text, leading):
    (tmp_path / "bait +proj=longlat +towgs84=0").write_text("4326,GEOGCS[x]")
    recorded = child.call(construct, {parameter: leading + text, OTHER[parameter]: 3857}, cwd=tmp_path)
    assert_refused(recorded, parameter)


@pytest.mark.parametrize(
    "text",
    [
        " +proj=longlat +datum=WGS84 +lon_wrap=180",
        "\t\n+proj=longlat +datum=WGS84",
        " IGNF:LAMB93 +proj=longlat +ellps=GRS80",
    ],
)
def test_white_space_before_a_proj_string_keeps_its_branch(text):
    for pairing in pairings(text, GEOGRAPHIC_POINT):
        expected = plain_between(*pairing)
        assert expected[0] == "ok"
        assert ours_between(*pairing) == expected, pairing


@pytest.mark.parametrize(
    "text",
    [
        "+proj=longlat datum=WGS84" + " no_defs" * 1200,  # 9,625 bytes, within GDAL's 10,000
        "+proj=longlat datum=WGS84" + " no_defs" * 1246,  # 9,993
        "+proj=longlat datum=WGS84" + " no_defs" * 1247,  # 10,001: too long for GDAL
        "+proj=longlat +datum=WGS84" + "\t;+no_defs" * 1000,
    ],
    ids=["9625 bytes", "9993 bytes", "10001 bytes", "separators"],
)
def test_the_canonical_text_keeps_within_gdal_limits(text):
    expected = plain(text)
    assert ours(text) == expected
    assert ours(text, "sourceProjection")[0] == expected[0]
