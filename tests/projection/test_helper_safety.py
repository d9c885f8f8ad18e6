"""ProjectionHelper: caller text never makes GDAL open a file, a device or a network address.

The forms that GDAL builds from the text itself and PROJ's database (WKT,
EPSG and AUTHORITY:CODE texts, URNs, PROJ strings, PROJJSON, ...) give what
GDAL gives; every other text is refused before GDAL sees it."""
import ctypes
import ctypes.util
import os
import struct
import zipfile

import pytest
from osgeo import osr

from models.orbisk import ProjectionHelper

GK99 = ProjectionHelper.definition(centralMeridian=99)


def refused(parameter):
    return (rf"^Invalid \[{parameter}\] parameter\. Should be an EPSG code, an AUTHORITY:CODE text, WKT, a PROJ "
            r"string or PROJJSON; files, devices and network addresses are not read\.$")


class OpenWatch:
    """Records every opening of the files of one directory (Linux inotify)."""

    IN_OPEN = 0x20
    IN_NONBLOCK = 0o4000

    def __init__(self, directory):
        self.libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
        self.fd = self.libc.inotify_init1(self.IN_NONBLOCK)
        assert self.fd >= 0
        assert self.libc.inotify_add_watch(self.fd, os.fsencode(directory), self.IN_OPEN) >= 0

    def opened(self):
        """Names opened since the last call."""
        names = []
        while True:
            try:
                data = os.read(self.fd, 65536)
            except BlockingIOError:
                return names
            at = 0
            while at < len(data):
                _, _, _, size = struct.unpack_from("iIII", data, at)
                name = data[at + 16:at + 16 + size].rstrip(b"\0")
                names.append(name.decode())
                at += 16 + size

    def close(self):
        os.close(self.fd)


@pytest.fixture
def files(tmp_path):
    """A .prj file whose content GDAL would read as a valid reference, the same in a zip archive, and a watch."""
    prj = tmp_path / "gk99.prj"
    prj.write_text(GK99)
    with zipfile.ZipFile(tmp_path / "gk99.zip", "w") as z:
        z.write(prj, "gk99.prj")
    watch = OpenWatch(tmp_path)
    watch.opened()
    yield tmp_path, watch
    watch.close()


@pytest.mark.parametrize("form, opened", [
    (lambda t: str(t / "gk99.prj"), "gk99.prj"),
    (lambda t: "ESRI::" + str(t / "gk99.prj"), "gk99.prj"),
    (lambda t: "/vsizip/" + str(t / "gk99.zip") + "/gk99.prj", "gk99.zip"),
    (lambda t: "+proj=longlat +init=" + str(t / "gk99.prj") + ":1", "gk99.prj"),
    (lambda t: "+proj=longlat +datum=WGS84 +nadgrids=" + str(t / "gk99.prj"), "gk99.prj"),
])
def test_the_watch_sees_gdal_open_the_file(files, form, opened):
    # what the constructor handed to GDAL before: GDAL opens the file
    tmp, watch = files
    try:
        osr.SpatialReference().SetFromUserInput(form(tmp))
    except RuntimeError:
        pass  # read, but not a valid init or grid file
    assert opened in watch.opened()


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
    ("deformation grid paths", lambda t: "+proj=deformation +xy_grids=" + str(t / "gk99.prj") + " +z_grids="
                                       + str(t / "gk99.prj") + " +t_epoch=2000 +ellps=GRS80"),
    ("deformation model path", lambda t: "+proj=defmodel +model=" + str(t / "gk99.prj")),
    ("grid path in WKT", lambda t: GK99[:-1] + ',EXTENSION["PROJ4","+proj=longlat +datum=WGS84 +nadgrids='
                                   + str(t / "gk99.prj") + '"]]'),
    ("parameter file path in WKT 2", lambda t: 'BOUNDCRS[SOURCECRS[' + wkt2(4326) + '],TARGETCRS[' + wkt2(4326)
                                             + '],ABRIDGEDTRANSFORMATION["x",METHOD["NTv2"],PARAMETERFILE['
                                             '"Latitude and longitude difference file","' + str(t / "gk99.prj")
                                             + '"]]]'),
    ("parameter file path in lower-case WKT 2", lambda t: 'BOUNDCRS[SOURCECRS[' + wkt2(4326) + '],TARGETCRS['
                                                        + wkt2(4326) + '],ABRIDGEDTRANSFORMATION["x",METHOD["NTv2"],'
                                                        'parameterfile["Latitude and longitude difference file","'
                                                        + str(t / "gk99.prj") + '"]]]'),
    ("parameter file path in PROJJSON", lambda t: '{"type":"BoundCRS","source_crs":' + projjson(4326)
                                                 + ',"target_crs":' + projjson(4326) + ',"transformation":{"name":"x",'
                                                 '"method":{"name":"NTv2"},"parameters":[{"name":"Latitude and '
                                                 'longitude difference file","value":"' + str(t / "gk99.prj")
                                                 + '"}]}}'),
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
    tmp, watch = files
    monkeypatch.chdir(tmp.parent)
    text = form(tmp)
    with pytest.raises(Exception, match=refused(parameter)) as e:
        ProjectionHelper(**{parameter: text})
    assert type(e.value) is Exception
    assert watch.opened() == []


def test_refusal_leaves_what_was_set():
    h = ProjectionHelper(targetProjection=GK99)
    with pytest.raises(Exception, match=refused("targetProjection")):
        h.__init__(3857, "/dev/stdin", 5, 6)
    assert h._ProjectionHelper__sourceScale == 5 and h.sourceProjection is not None
    assert h.targetProjection is None and h._ProjectionHelper__transformer is None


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


ACCEPTED = [
    "EPSG:4326", "epsg:3857", "EPSGA:4326", "EPSG:4326+5773", "IGNF:LAMB93", "IAU:2015:1000", "IAU:1000",
    "IAU_2015:1000", "ESRI:102100", "NKG:ETRF14", "urn:ogc:def:crs:EPSG::4326", "URN:OGC:DEF:CRS:EPSG::3857",
    "http://www.opengis.net/def/crs/EPSG/0/3857", "OGC:CRS84", "CRS:84", "WGS84", "nad27",
    "AUTO:42001,9001,99,0", "osgb:BNG", "+proj=tmerc +lon_0=99 +k=1 +x_0=500000 +ellps=GRS80 +units=m",
    "+proj=longlat +datum=WGS84 +nadgrids=@null", "+proj=longlat +ellps=WGS84 +towgs84=0,0,0",
    GK99, ProjectionHelper.definition("Lambert", crs=1954), "ESRI::" + esri(GK99), wkt2(3857), projjson(4326),
    projjson(2000),
]


@pytest.mark.parametrize("text", ACCEPTED)
def test_forms_gdal_reads_by_itself_are_unchanged(files, text):
    _, watch = files
    # the same text or, where GDAL has no ESRI text for the system (planetary
    # and geocentric systems), the same GDAL error
    ours = outcome(lambda: ProjectionHelper(text, text).sourceProjection)
    assert ours == outcome(esri, text)
    assert watch.opened() == []


@pytest.mark.parametrize("text", [
    "EPSG:abc", "EPSG:999999", "PROJCS[x", "GEOGCRS[", "IGNF:/etc/passwd", "PROJ:x", "urn:ogc:def:crs:FOO::1",
    "http://www.opengis.net/def/crs/EPSG/0/99999999", "OGC:x", "+proj=nonsense", '{"type":"GeographicCRS"}',
])
def test_gdal_errors_of_readable_forms_are_unchanged(text):
    with pytest.raises(Exception) as direct:
        osr.SpatialReference().SetFromUserInput(text)
    with pytest.raises(Exception) as ours:
        ProjectionHelper(targetProjection=text)
    assert (type(ours.value), str(ours.value)) == (type(direct.value), str(direct.value))


def test_gdal_error_text_cut_inside_a_character():
    # GDAL quotes the text it stopped at, cut at a byte count: here inside
    # the two-byte é, and the binding fails to decode its own message
    text = '{"type":"GeographicCRS","name":" "é"}'
    try:
        osr.SpatialReference().SetFromUserInput(text)
    except UnicodeDecodeError as e:
        expected = e.object.decode("utf-8", "replace")
    except RuntimeError as e:  # a binding that decodes it itself
        expected = str(e)
    for parameter in ("sourceProjection", "targetProjection"):
        with pytest.raises(RuntimeError) as e:
            ProjectionHelper(**{parameter: text})
        assert type(e.value) is RuntimeError
        assert str(e.value) == expected
        assert "\ufffd" in str(e.value) and str(e.value).startswith("PROJ: proj_create: ")
