"""Second readings of docs/srs-audit.md that the screen's own route tables (screen_routes.py, test_srs_routes.py)
do not spell out: variants of the identifier that GDAL 3.6 looks up again as user input when a transformation is
made (after ESRI::, the root of a WKT 1 system with TOWGS84 and of a compound system, a code that holds a PROJ
string, a name spelt with a doubled quote that GDAL's own node reader, behind CENTER_LONG, reads without it), a
remark holding a PROJ string in a geographic system, and the gap in GDAL's untrusted-input limitations that keeps
the screen's own refusal of DICT: texts needed.

For each route: plain GDAL, given the text and a transformation to and from Web Mercator, opens the file the text
names (the route is real), and ProjectionHelper refuses the text, on either side of a transformation to a
projected system, before anything is opened or connected to."""

import ctypes
import os
from pathlib import Path

import pytest
from osgeo import gdal, osr

from models.orbisk import ProjectionHelper
from tests.projection.open_recorder import NETWORK, Child, run_refusing_child
from tests.projection.test_helper_safety import assert_refused

CS2 = (
    'CS[ellipsoidal,2],AXIS["lon",east,ANGLEUNIT["degree",0.0174532925199433]],'
    'AXIS["lat",north,ANGLEUNIT["degree",0.0174532925199433]]'
)
WGS84 = 'DATUM["World Geodetic System 1984",ELLIPSOID["WGS 84",6378137,298.257223563]]'
GEOG2 = f'GEOGCRS["WGS 84",{WGS84},{CS2}'  # open: identifiers and remarks follow
GEOG1 = (
    'GEOGCS["WGS 84",DATUM["WGS_1984",SPHEROID["WGS 84",6378137,298.257223563]],PRIMEM["Greenwich",0],'
    'UNIT["degree",0.0174532925199433]'
)


def doubled(p):
    """p with a doubled quote after its first character: one quote in PROJ's reading, none in GDAL's."""
    return p[:1] + '""' + p[1:]


# (row of docs/srs-audit.md, route, text naming p, what GDAL opens for it, whether p may be a path (False: GDAL
# looks the name up in the working directory only))
ROUTES = [
    (
        "A1",
        "REMARK holding a PROJ CRS string, geographic",
        lambda p: f'{GEOG2},REMARK["PROJ CRS string: +proj=tinshift +file={p}"]]',
        lambda p: p,
        True,
    ),
    (
        "2",
        "root AUTHORITY after ESRI::",
        lambda p: "ESRI::" + GEOG1.replace('"WGS 84",DATUM', '"GCS_WGS_1984",DATUM', 1) + f',AUTHORITY["{p}","x"]]',
        lambda p: p + ":x",
        True,
    ),
    (
        "A5",
        "root AUTHORITY of a WKT 1 system with TOWGS84",
        lambda p: (
            'GEOGCS["A",DATUM["a",SPHEROID["GRS 1980",6378137,298.257222101],TOWGS84[1,2,3,0,0,0,0]],'
            f'PRIMEM["Greenwich",0],UNIT["degree",0.0174532925199433],AUTHORITY["{p}","x"]]'
        ),
        lambda p: p + ":x",
        True,
    ),
    (
        "A5",
        "root ID of a compound system",
        lambda p: (
            f'COMPOUNDCRS["c",{GEOG2}],VERTCRS["v",VDATUM["vd"],CS[vertical,1],'
            f'AXIS["h",up,LENGTHUNIT["metre",1]]],ID["{p}","x"]]'
        ),
        lambda p: p + ":x",
        True,
    ),
    (
        "2",
        "ID code holding a PROJ string",
        lambda p: f'{GEOG2},ID["EPSG","4326 +proj=longlat +datum=WGS84 +nadgrids={p}"]]',
        lambda p: p,
        True,
    ),
    (
        "3",
        "CENTER_LONG: AUTHORITY with a doubled quote",
        lambda p: f'{GEOG1},AUTHORITY["{doubled(p)}","x"],EXTENSION["CENTER_LONG","0"]]',
        lambda p: p + ":x",
        True,
    ),
]
IDS = [f"{row}: {name}" for row, name, *_ in ROUTES]
GK = ProjectionHelper.definition("GaussKruger", centralMeridian=117)


def gdal_transforms(text):
    """Plain GDAL: the text read, and made into transformations to and from Web Mercator."""
    osr.UseExceptions()
    srs, mercator = osr.SpatialReference(), osr.SpatialReference()
    try:
        srs.SetFromUserInput(text)
    except RuntimeError:
        return
    mercator.ImportFromEPSG(3857)
    for pair in ((srs, mercator), (mercator, srs)):
        try:
            osr.CoordinateTransformation(*pair)
        except RuntimeError:
            pass  # read, but not a valid grid, init or model file


def construct(args):
    ProjectionHelper(*args)


def warm_up():
    ProjectionHelper(3857, GK)
    ProjectionHelper("IGNF:LAMB93")


@pytest.fixture(scope="module")
def child():
    c = Child(warm_up=warm_up)
    yield c
    c.close()


@pytest.mark.parametrize("absolute", [True, False], ids=["path", "bare name"])
@pytest.mark.parametrize("make, opened, may_be_path", [r[2:] for r in ROUTES], ids=IDS)
def test_gdal_reads_again_what_the_route_names(tmp_path, child, make, opened, may_be_path, absolute):
    if absolute and not may_be_path:
        pytest.skip("GDAL looks this name up in the working directory only")
    name = f"bait-{abs(hash((make('x'), absolute))) % 10**8}"
    p = str(tmp_path / name) if absolute else name
    target = opened(p)
    Path(tmp_path, target).write_text("x")
    recorded = child.call(gdal_transforms, make(p), cwd=tmp_path)
    assert os.path.normpath(os.path.join(tmp_path, target)) in {os.path.normpath(o.path) for o in recorded.outside()}


@pytest.mark.parametrize("absolute", [True, False], ids=["path", "bare name"])
@pytest.mark.parametrize("make", [r[2] for r in ROUTES], ids=IDS)
@pytest.mark.parametrize("other", [3857, "Gauss-Kruger"])
@pytest.mark.parametrize("side", ["sourceProjection", "targetProjection"])
def test_refused_before_anything_is_read(tmp_path, child, make, other, side, absolute):
    p = str(tmp_path / "bait") if absolute else "bait"
    other = GK if other == "Gauss-Kruger" else other
    args = (make(p), other) if side == "sourceProjection" else (other, make(p))
    assert_refused(child.call(construct, args, cwd=tmp_path), side)


def test_no_route_naming_a_fifo_blocks(tmp_path):
    # the FIFO under the name each route makes GDAL open: opened, it would
    # wait for a writer for ever
    fifo = tmp_path / "fifo"
    names = {opened(p) for *_, opened, _ in ROUTES for p in (str(fifo), fifo.name)}
    for n in {os.path.normpath(tmp_path / n) for n in names}:
        os.mkfifo(n)
    texts = [
        (side, make(p))
        for *_, make, _, _ in ROUTES
        for p in (str(fifo), fifo.name)
        for side in ("sourceProjection", "targetProjection")
    ]
    cases = [(side, text, [3857, GK]) for side, text in texts]
    returncode, output, openings = run_refusing_child(cases, cwd=tmp_path, timeout=180)
    assert returncode == 0, output[-4000:]
    assert [o for o in openings if o.kind == "fifo" or o.kind in NETWORK] == []


def limited_user_input(text):
    """GDAL's user-input reader in its mode for untrusted input (ALLOW_NETWORK_ACCESS=NO, ALLOW_FILE_ACCESS=NO):
    the C++ method, which GDAL 3.6's binding does not reach, called on the binding's own object."""
    method = getattr(ctypes.CDLL(gdal._gdal.__file__), "_ZN19OGRSpatialReference16SetFromUserInputEPKcPKS1_")
    method.restype = ctypes.c_int
    method.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.POINTER(ctypes.c_char_p)]
    options = (ctypes.c_char_p * 3)(b"ALLOW_NETWORK_ACCESS=NO", b"ALLOW_FILE_ACCESS=NO", None)
    srs = osr.SpatialReference()
    return method(int(srs.this), text.encode(), ctypes.cast(options, ctypes.POINTER(ctypes.c_char_p)))


@pytest.mark.parametrize(
    "text, opens",
    [
        ("DICT:{p},4326", True),  # the dictionary branch comes before the test of file access
        ("{p}", False),
        ("ESRI::{p}", False),
        ("+proj=longlat +datum=WGS84 +nadgrids={p}", True),  # PROJ's file manager knows nothing of the option
    ],
    ids=["DICT:", "file name", "ESRI:: file name", "grid of a PROJ string"],
)
def test_what_gdal_s_limitations_leave_open(tmp_path, child, text, opens):
    # the reason the screen refuses these texts itself: the limitations
    # stop GDAL's own file reading only at the reader's last branch
    (tmp_path / "bait").write_text('4326,GEOGCS["x",DATUM["WGS_1984",SPHEROID["WGS 84",6378137,298.257223563]]]')
    recorded = child.call(limited_user_input, text.format(p="bait"), cwd=tmp_path)
    assert ("bait" in {Path(o.path).name for o in recorded.outside()}) is opens
