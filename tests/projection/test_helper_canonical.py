"""ProjectionHelper hands GDAL a text of its own, written from what the screen read of the caller's: whatever the
caller's spelling, GDAL reads what was checked, and every text accepted gives what plain GDAL gives for it."""

import json
import math
import re
import os
import random
import subprocess
import sys

import pytest
from osgeo import osr

from models.orbisk import ProjectionHelper

from . import screen_database
from .screen_reproducers import DEEP, GEOG, ROUTES, UNDERSCORE_AUTHORITY, opened_as, projjson

osr.UseExceptions()

GK99 = ProjectionHelper.definition(centralMeridian=99)
# GDAL finds no operation to it, and its error quotes the whole system as read
BAD_SPHEROID = GK99.replace("6378137.0,298.257222101", "378137.0,298.7222101")
NO_AUTHORITY = re.sub(r',AUTHORITY\["EPSG","\d+"\]', "", BAD_SPHEROID)
PARAMETERS = ["sourceProjection", "targetProjection"]


def refused(parameter):
    return (
        rf"^Invalid \[{parameter}\] parameter\. Should be an EPSG code, an AUTHORITY:CODE text, WKT, a PROJ "
        r"string or PROJJSON; files, devices and network addresses are not read\.$"
    )


def esri_wkt(code):
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(code)
    srs.MorphToESRI()
    return srs.ExportToWkt()


def outcome(f):
    try:
        return ("ok", f())
    except Exception as e:
        return (type(e), str(e))


def plain(text):
    """What the plain binding makes of `text`: its ESRI text, and the help text's worked point taken into it."""

    def read():
        srs = osr.SpatialReference()
        srs.SetFromUserInput(text)
        srs.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
        clone = srs.Clone()
        clone.MorphToESRI()
        geographic = osr.SpatialReference()
        geographic.ImportFromEPSG(4326)
        geographic.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
        if geographic.IsSame(srs):
            return clone.ExportToWkt(), None
        point = osr.CoordinateTransformation(geographic, srs).TransformPoint(100.0, 36.0, 0.0, 0.0)
        return clone.ExportToWkt(), list(point[:2])

    return outcome(read)


def ours(text, parameter="targetProjection"):
    def read():
        h = ProjectionHelper(**{parameter: text})
        wkt = h.targetProjection if parameter == "targetProjection" else h.sourceProjection
        if h._ProjectionHelper__transformer is None:
            return wkt, None
        point = ProjectionHelper(4326, text).project({"type": "Point", "coordinates": [100.0, 36.0]})
        return wkt, point["coordinates"]

    return outcome(read)


# Texts whose canonical form is not the caller's spelling: white space, brackets, letter case, escapes, what
# follows the last node, the separators of PROJ strings, the digits GDAL takes from an EPSG code.
SPELLINGS = [
    ("pretty WKT", lambda: osr.SpatialReference(GK99).ExportToPrettyWkt()),
    ("round brackets", lambda: GK99.replace("[", "(").replace("]", ")")),
    ("mixed brackets", lambda: GK99.replace("[", "(", 3)),
    ("lower case", lambda: GK99.lower()),
    # PROJ guesses the dialect of WKT 1 from marks such as "AXIS[" in the raw text, so the kind of bracket and
    # the white space stay: here the error quotes the system GDAL read
    ("round brackets, read as ESRI's", lambda: BAD_SPHEROID.replace("[", "(").replace("]", ")")),
    ("blank before the brackets, read as ESRI's", lambda: NO_AUTHORITY.replace("AXIS[", "AXIS [")),
    ("marks after the node", lambda: NO_AUTHORITY.replace("AXIS[", "AXIS (") + "  AXIS[  ,"),
    ("blanks around separators", lambda: GK99.replace(",", " ,\t").replace("[", " [\n ")),
    ("text after the node", lambda: GK99 + "  trailing, words ]"),
    ("a second node", lambda: GK99 + ',VERT_CS["x"]'),
    ("name beyond ASCII", lambda: GEOG.replace('"x"', '"北京 1954 坐标系"')),
    ("ESRI compound system", lambda: "ESRI::" + esri_wkt(6871)),
    ("ESRI compound system, blanks", lambda: "ESRI::" + esri_wkt(6871).replace("],VERTCS", "] ,  VERTCS")),
    ("WKT 2 bound system", lambda: osr.SpatialReference(GK99).ExportToWkt(["FORMAT=WKT2_2019"])),
    ("PROJ4 extension", lambda: GEOG[:-1] + ',EXTENSION["PROJ4","+proj=longlat +ellps=WGS84 +over"]]'),
    ("pretty PROJJSON", lambda: json.dumps(json.loads(projjson(2000)), indent=4)),
    ("PROJJSON escapes", lambda: projjson(4326).replace('"WGS 84"', '"\\u0057GS\\/84 \\"\\\\ \\u5317"', 1)),
    ("PROJJSON surrogate pair", lambda: projjson(4326).replace('"WGS 84"', '"WGS \\ud83c\\udf0d"', 1)),
    ("PROJJSON names spelt with escapes", lambda: projjson(3857).replace('"name"', '"n\\u0061me"', 1)),
    ("PROJ string separators", lambda: " +proj=tmerc;+lon_0 = 99\t+k=1\n+x_0=500000 ;;+ellps=GRS80 +units=m ;"),
    ("PROJ string without '+'", lambda: "+proj=tmerc lon_0=99 k=1 x_0=500000 ellps=GRS80 units=m"),
    ("PROJ string, '+' doubled", lambda: "+ +proj=longlat +ellps=WGS84"),
    ("ESRI:: PROJ string", lambda: "ESRI::+proj=longlat +datum=WGS84 +no_defs"),
    ("code then PROJ string", lambda: "EPSG:4326 +proj=longlat +ellps=GRS80"),
    ("authority code then PROJ string", lambda: "IGNF:LAMB93 +proj=longlat +ellps=GRS80"),
    ("EPSG code and letters", lambda: "EPSG:3857abc"),
    ("EPSG code after a blank", lambda: "EPSG: 3857"),
    ("EPSG code and a line end", lambda: "EPSG:3857\n"),
    ("EPSG code list", lambda: "EPSG:3857,4326"),
    ("EPSG code beyond int", lambda: "EPSG:99999999999"),
    ("EPSG letters", lambda: "EPSG:abc"),
    ("EPSGA code", lambda: "epsga:4326"),
    ("compound EPSG code", lambda: "EPSG:4326+5773"),
    ("compound URN", lambda: "urn:ogc:def:crs,crs:EPSG::4326,crs:EPSG::5773"),
    ("compound URN in capitals", lambda: "URN:OGC:DEF:CRS,CRS:EPSG::4326,CRS:EPSG::5773"),
    ("compound URN, one part", lambda: "urn:ogc:def:crs,crs:EPSG::4326"),
    ("compound URN after ESRI::", lambda: "ESRI::urn:ogc:def:crs,crs:EPSG::4326,crs:EPSG::5773"),
    ("URN after a versioned authority", lambda: "urn:ogc:def:crs:IAU:2015:1000"),
    ("versioned authority", lambda: "IAU:2015:1000"),
    ("versioned authority, version left out", lambda: "IAU:1000"),
    ("long WKT", lambda: GK99[:-1] + " " * 100_001 + "]"),
    ("long PROJ string", lambda: "+proj=longlat" + " " * 10_000 + "+ellps=WGS84"),
    ("malformed WKT: end", lambda: "PROJCS[x"),
    ("malformed WKT: open bracket", lambda: "GEOGCRS["),
    ("malformed WKT: two words", lambda: 'GEOGCS["x" "y"]'),
    ("malformed WKT: root and a word", lambda: "GEOGCS x"),
    ("malformed WKT: open string", lambda: 'GEOGCS["x'),
    ("malformed WKT: after a comma", lambda: 'GEOGCS["x",'),
    ("malformed WKT: empty node", lambda: "geogcs[]"),
    ("invalid PROJJSON: end", lambda: '{"type":"GeographicCRS",'),
    ("invalid PROJJSON: after the value", lambda: '{"type": "GeographicCRS", "name": "x"}  junk'),
    ("invalid PROJJSON: missing comma", lambda: '{"type":"GeographicCRS" "name":1}'),
]


@pytest.mark.parametrize("make", [m for _, m in SPELLINGS], ids=[n for n, _ in SPELLINGS])
def test_gdal_reads_the_same_from_the_canonical_text(make):
    text = make()
    expected = plain(text)
    assert ours(text) == expected
    assert ours(text, "sourceProjection")[0] == expected[0]


def test_compound_urn_is_the_compound_system():
    h = ProjectionHelper(targetProjection="urn:ogc:def:crs,crs:EPSG::4326,crs:EPSG::5773")
    srs = osr.SpatialReference()
    srs.SetFromUserInput("EPSG:4326+5773")
    srs.MorphToESRI()
    assert h.targetProjection == srs.ExportToWkt()


def database_sample():
    """A few systems of every authority and kind (geographic, projected, vertical, compound, bound, planetary)."""
    rnd = random.Random(25)
    by_kind = {}
    for s in screen_database.systems():
        by_kind.setdefault(s[0], []).append(s)
    sample = [s for systems in by_kind.values() for s in rnd.sample(systems, min(4, len(systems)))]
    fixed = {("EPSG", c) for c in ("4326", "3857", "4490", "2000", "6871", "5972", "7405", "4979", "9518")}
    return sample + [s for s in screen_database.systems() if (s[0], s[1]) in fixed]


@pytest.mark.parametrize("system", database_sample(), ids=lambda s: f"{s[0]}:{s[1]}")
def test_database_systems_in_every_form_read_as_gdal_reads_them(system):
    results = screen_database.check(system)
    assert [form for form, *_ in results][:2] == ["code", "URN"]
    # refused: the PROJ strings of vertical systems (no "+proj") and of systems with geoid grids, the ESRI
    # texts of vertical systems (VERTCS, which GDAL opens as a file name): refused before too
    for form, verdict, text in results:
        if verdict == "refused":
            assert (form == "PROJ" and ("+proj" not in text or "grids=" in text)) or (
                form == "ESRI WKT" and text.startswith("ESRI::VERTCS")
            ), text
        else:
            assert verdict == "same", (form, text)


def nested_wkt(levels):
    return "GEOGCS[" + "X[" * (levels - 2) + "1" + "]" * (levels - 1)


def nested_json(levels):
    return '{"type":"GeographicCRS","x":' + "[" * (levels - 1) + "1" + "]" * (levels - 1) + "}"


@pytest.mark.parametrize("nested", [nested_wkt, nested_json])
def test_nesting_limit(nested):
    # as deep as PROJ's WKT reader reads: GDAL's own answer; one level more: refused
    assert ours(nested(16)) == plain(nested(16))
    with pytest.raises(Exception, match=refused("targetProjection")):
        ProjectionHelper(targetProjection=nested(17))


def bare_and_absolute(tmp_path):
    return [("bare name", "grid.gsb"), ("path", str(tmp_path / "grid.gsb"))]


REFUSED = [
    *[(name, make) for name, make in ROUTES],
    *[(f"authority {t}", lambda p, t=t: t) for t in UNDERSCORE_AUTHORITY],
    ("compound URN, other prefix", lambda p: "urn:ogc:def:crs,EPSG::4326,crs:" + p),
    ("NUL after a code", lambda p: "EPSG:4326\0" + p),
    ("NUL in a WKT name", lambda p: GEOG.replace('"x"', '"x\0' + p + '"')),
    ("NUL escaped in a PROJJSON name", lambda p: projjson(4326).replace('"WGS 84"', '"WGS\\u0000' + p + '"', 1)),
    ("control character after a code", lambda p: "EPSG:4326\x01"),
    ("DEL in a PROJ string", lambda p: "+proj=longlat +ellps=WGS84\x7f"),
    ("tab inside a WKT name", lambda p: GEOG.replace('"x"', '"x\ty"')),
    ("control character escaped in PROJJSON", lambda p: projjson(4326).replace('"WGS 84"', '"WGS\\n84"', 1)),
    ("printed quotes in a WKT name", lambda p: GEOG.replace('"x"', '"\u201cx\u201d"')),
    ("printed quotes around a WKT word", lambda p: GEOG.replace('"x"', "\u201cx\u201d")),
    ("single printed quotes", lambda p: GEOG.replace('"x"', "\u2018x\u2019")),
    ("printed quote escaped in PROJJSON", lambda p: projjson(4326).replace('"WGS 84"', '"\\u201cWGS\\u201d"', 1)),
    ("printed quote in a PROJ string", lambda p: "+proj=longlat +ellps=\u201cWGS84\u201d"),
    ("letter beyond ASCII in a WKT keyword", lambda p: GEOG.replace("DATUM", "DATUMé")),
    ("letter beyond ASCII in a PROJ string", lambda p: "+proj=longlat +ellps=WGS84 +title=é"),
    ("letter beyond ASCII after a code", lambda p: "EPSG:4326é"),
    ("letter beyond ASCII in an authority code", lambda p: "IGNF:LAMB93é"),
    ("letter beyond ASCII in a URN", lambda p: "urn:ogc:def:crs:EPSG::4326é"),
    ("letter beyond ASCII in invalid PROJJSON", lambda p: '{"type":"GeographicCRS","name":" "é"}'),
    ("member given twice", lambda p: projjson(4326).replace('"name": "WGS 84"', '"name": "WGS 84", "name": "x"', 1)),
    (
        "member given twice, once with escapes",
        lambda p: projjson(4326).replace('"name": "WGS 84"', '"name": "WGS 84", "\\u006eame": "x"', 1),
    ),
    (
        "datum ensemble spelt with escapes",
        lambda p: projjson(4326).replace('"datum_ensemble"', '"datum\\u005fensemble"'),
    ),
    ("invalid PROJJSON with a datum ensemble", lambda p: projjson(4326)[:-1] + ",}"),
    ("invalid PROJJSON with an escape", lambda p: '{"type":"GeographicCRS","name":"\\u0041"'),
    # PROJ reads these as names (and finds none); re-joined, they would be PROJ strings
    ("PROJ string PROJ does not read as one", lambda p: "++proj=longlat ++ellps=WGS84"),
    ("PROJ string after ';'", lambda p: "EPSG:4326;+proj=longlat"),
]


@pytest.mark.parametrize("form", [f for _, f in REFUSED], ids=[n for n, _ in REFUSED])
@pytest.mark.parametrize("parameter", PARAMETERS)
def test_refused(tmp_path, monkeypatch, form, parameter):
    monkeypatch.chdir(tmp_path)
    for _, p in bare_and_absolute(tmp_path):
        with pytest.raises(Exception, match=refused(parameter)) as e:
            ProjectionHelper(**{parameter: form(p)})
        assert type(e.value) is Exception


FIFO_CHILD = r"""
import json, sys
from osgeo import osr
osr.UseExceptions()
plain, texts = json.load(sys.stdin)
for parameter, text in texts:
    if plain:
        source, target = osr.SpatialReference(), osr.SpatialReference()
        source.SetFromUserInput(text)
        target.ImportFromEPSG(4326)
        osr.CoordinateTransformation(source, target)
        continue
    from models.orbisk import ProjectionHelper
    try:
        ProjectionHelper(**{parameter: text})
    except Exception as e:
        if type(e) is not Exception or not str(e).startswith("Invalid [" + parameter + "] parameter."):
            raise
    else:
        sys.exit("accepted: " + text[:200])
"""


@pytest.fixture
def fifos(tmp_path, monkeypatch):
    """A FIFO where each route makes GDAL open one, the working directory beside it."""
    monkeypatch.chdir(tmp_path)
    for name, _ in ROUTES:
        for _, p in bare_and_absolute(tmp_path):
            path = tmp_path / opened_as(name, p)  # an absolute path stays itself
            if not path.exists():
                path.parent.mkdir(parents=True, exist_ok=True)
                os.mkfifo(path)
    return tmp_path


def run_child(stdin, timeout):
    return subprocess.run(
        [sys.executable, "-c", FIFO_CHILD], input=stdin, capture_output=True, text=True, timeout=timeout
    )


@pytest.mark.parametrize("make", [m for _, m in ROUTES], ids=[n for n, _ in ROUTES])
def test_a_fifo_on_the_route_blocks_plain_gdal(fifos, make):
    # the reason for the test below: GDAL waits for a writer for ever
    with pytest.raises(subprocess.TimeoutExpired):
        run_child(json.dumps([True, [["", make("grid.gsb")]]]), timeout=3)


def test_no_route_to_a_fifo_blocks(fifos):
    texts = [
        [parameter, make(p)] for _, make in ROUTES for _, p in bare_and_absolute(fifos) for parameter in PARAMETERS
    ]
    done = run_child(json.dumps([False, texts]), timeout=120)
    assert done.returncode == 0, done.stdout[-2000:] + done.stderr[-2000:]


DEEP_CHILD = r"""
import sys
sys.path.insert(0, sys.argv[1])
from screen_reproducers import DEEP
from models.orbisk import ProjectionHelper
for name, make in DEEP:
    text = make(10_000)
    for parameter in ("sourceProjection", "targetProjection"):
        try:
            ProjectionHelper(**{parameter: text})
        except Exception as e:
            assert type(e) is Exception and str(e).startswith("Invalid [" + parameter + "] parameter."), e
        else:
            sys.exit("accepted: " + name)
"""


def test_deep_nesting_is_refused_in_a_child():
    # 10,000 levels: PROJ's JSON reader recursed once a level and the process died
    assert [n for n, _ in DEEP] == ["deep PROJJSON", "deep WKT"]
    done = subprocess.run(
        [sys.executable, "-c", DEEP_CHILD, os.path.dirname(__file__)], capture_output=True, text=True, timeout=120
    )
    assert done.returncode == 0, done.stdout[-2000:] + done.stderr[-2000:]


PROJECT_CHILD = r"""
import json, sys
from models.orbisk import ProjectionHelper
h = ProjectionHelper(3857, 4326)
out = {}
for x in map(float, sys.argv[1:]):
    line = [[x * (1 - k * 1e-9), 0.0] for k in range(10_000)]
    got = h.project({"type": "LineString", "coordinates": line})["coordinates"]
    out[repr(x)] = [got[0], got[-1], len(got)]
print(json.dumps(out))
"""


def test_project_at_the_edge_of_the_turn_caps_completes():
    # 10,000 vertices just under the former cap of a million turns took 8.7 s; under the new cap of a
    # thousand turns GDAL's loop still runs, as briefly as that allows
    old_edge, new_edge = 4.0e13, 4.0e10
    done = subprocess.run(
        [sys.executable, "-c", PROJECT_CHILD, repr(old_edge), repr(-old_edge), repr(new_edge)],
        capture_output=True,
        text=True,
        timeout=120,
    )
    assert done.returncode == 0, done.stderr
    out = json.loads(done.stdout)
    for x in (old_edge, -old_edge):
        first, last, n = out[repr(x)]
        assert n == 10_000 and first == last == [math.inf, math.inf]
    first, last, n = out[repr(new_edge)]
    ct = osr.CoordinateTransformation(_srs(3857), _srs(4326))
    assert first == list(ct.TransformPoint(new_edge, 0.0, 0.0, 0.0)[:2])
    assert all(math.isfinite(v) for v in first + last)


def _srs(code):
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(code)
    srs.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
    return srs
