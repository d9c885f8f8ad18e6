"""ProjectionHelper instances: spatial references, scales, ESRI texts and the transformation object."""

import re
import types
import warnings

import pytest
from osgeo import osr

import models.orbisk as orbisk
from models.orbisk import ProjectionHelper

GK99 = ProjectionHelper.definition(centralMeridian=99)


def esri(value):
    srs = osr.SpatialReference()
    if type(value) is int:
        srs.ImportFromEPSG(value)
    else:
        srs.SetFromUserInput(value)
    srs.MorphToESRI()
    return srs.ExportToWkt()


def test_defaults_describe_4326_on_both_sides():
    h = ProjectionHelper()
    assert list(vars(h)) == [
        "_ProjectionHelper__sourceScale",
        "_ProjectionHelper__targetScale",
        "sourceProjection",
        "targetProjection",
        "_ProjectionHelper__transformer",
    ]
    assert h._ProjectionHelper__transformer is None
    assert h._ProjectionHelper__sourceScale == 1 and h._ProjectionHelper__targetScale == 1
    assert h.sourceProjection == h.targetProjection == esri(4326)
    assert h.sourceProjection.startswith('GEOGCS["GCS_WGS_1984"')


def test_geographic_to_gauss_kruger():
    h = ProjectionHelper(targetProjection=GK99)
    assert isinstance(h._ProjectionHelper__transformer, osr.CoordinateTransformation)
    assert h.sourceProjection == esri(4326)
    assert h.targetProjection == esri(GK99)
    assert "PROJCS[" in h.targetProjection and 'PARAMETER["Central_Meridian",99.0]' in h.targetProjection


@pytest.mark.parametrize(
    "source, target",
    [
        (4326, 4326),
        (None, 4326),
        ("EPSG:4326", None),
        (3857, "EPSG:3857"),
        (GK99, GK99),
    ],
)
def test_same_systems_give_no_transformation(source, target):
    assert ProjectionHelper(source, target)._ProjectionHelper__transformer is None


def test_integer_is_always_an_epsg_code():
    h = ProjectionHelper(2000)
    assert h.sourceProjection == esri(2000)  # Anguilla 1957, not the registry's key 2000
    assert "Anguilla" in h.sourceProjection
    # the text is not an EPSG code: GDAL would take a bare number for a file
    # name, so it is refused before GDAL sees it
    with pytest.raises(Exception, match=r"^Invalid \[sourceProjection\] parameter\. ") as e:
        ProjectionHelper("2000")
    assert type(e.value) is Exception


@pytest.mark.parametrize("scale, stored", [(0, 1), (-5, 1), (-(2**80), 1), (1, 1), (7, 7), (2**70, 2**70)])
def test_scales_at_least_one(scale, stored):
    h = ProjectionHelper(sourceScale=scale, targetScale=scale)
    assert type(h._ProjectionHelper__sourceScale) is int
    assert h._ProjectionHelper__sourceScale == stored and h._ProjectionHelper__targetScale == stored
    # a geographic text has no metre unit, so it is never rewritten
    assert h.sourceProjection == esri(4326)


@pytest.mark.parametrize(
    "kwargs, name",
    [
        (dict(sourceScale=2.0), "sourceScale"),
        (dict(sourceScale=True), "sourceScale"),
        (dict(sourceScale=None), "sourceScale"),
        (dict(targetScale="2"), "targetScale"),
        (dict(sourceScale=1.5, targetScale=1.5), "sourceScale"),
    ],
)
def test_scale_interface(kwargs, name):
    with pytest.raises(TypeError, match=rf"^Argument '{name}' has incorrect type"):
        ProjectionHelper(**kwargs)


def test_metre_unit_rewritten_with_the_scale():
    h = ProjectionHelper(targetProjection=GK99, targetScale=2000)
    assert h._ProjectionHelper__targetScale == 2000
    plain = esri(GK99)
    assert re.search(r'UNIT\["Meter",1(\.0)?\]', plain)
    assert h.targetProjection == re.sub(r'UNIT\["Meter",[^\]\s]*\]', 'UNIT["Meter",2000]', plain)
    assert 'UNIT["Meter",2000]' in h.targetProjection
    # the source side is finished with its own scale
    h = ProjectionHelper(GK99, 3857, sourceScale=500, targetScale=10)
    assert 'UNIT["Meter",500]' in h.sourceProjection and 'UNIT["Meter",10]' in h.targetProjection
    # a geographic target keeps its text, and its scale
    h = ProjectionHelper(targetProjection=4326, targetScale=2000)
    assert h.targetProjection == esri(4326) and h._ProjectionHelper__targetScale == 2000


def test_unit_rewrite_leaves_a_foot_unit_in_place():
    # a foot-based system keeps its unit node
    h = ProjectionHelper(targetProjection=2229, targetScale=100)
    assert h.targetProjection == esri(2229) and "foot" in h.targetProjection


@pytest.mark.parametrize(
    "value, error",
    [
        (999999, RuntimeError),
        ("EPSG:999999", RuntimeError),
        ("PROJCS[nonsense", RuntimeError),
        (4326.0, (TypeError, RuntimeError)),
        (True, (TypeError, RuntimeError)),
        (b"EPSG:4326", (TypeError, RuntimeError)),
        ([4326], (TypeError, RuntimeError)),
        ("EPSG:4326\udcff", TypeError),
    ],
)
def test_gdal_refusals_pass_through(value, error):
    with pytest.raises(error):
        ProjectionHelper(value)
    with pytest.raises(error):
        ProjectionHelper(targetProjection=value)


def test_failed_construction_leaves_what_was_set():
    h = ProjectionHelper(targetProjection=GK99)
    with pytest.raises(RuntimeError):
        h.__init__(3857, 999999, 5, 6)
    assert h._ProjectionHelper__sourceScale == 5 and h._ProjectionHelper__targetScale == 6
    assert h.sourceProjection == esri(3857).replace('UNIT["Meter",1.0]', 'UNIT["Meter",5]')
    assert h.targetProjection is None
    assert h._ProjectionHelper__transformer is None


def set_exceptions(module, on):
    """One module's own switch (from GDAL 3.7 on, the public one switches them all)."""
    name = "_UseExceptions" if on else "_DontUseExceptions"
    getattr(module, name, getattr(module, name[1:]))()


def test_switches_osr_to_exceptions_only():
    from osgeo import gdal, ogr

    saved = [(m, m.GetUseExceptions()) for m in (gdal, ogr, osr)]
    try:
        set_exceptions(osr, False)
        before = (gdal.GetUseExceptions(), ogr.GetUseExceptions())
        ProjectionHelper()
        assert osr.GetUseExceptions() == 1
        assert (gdal.GetUseExceptions(), ogr.GetUseExceptions()) == before
    finally:
        for module, state in saved:
            set_exceptions(module, state)


def test_no_gdal_warnings_reach_the_caller():
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        h = ProjectionHelper(targetProjection=GK99, targetScale=10)
        h.project({"type": "Point", "coordinates": [100.0, 36.0]})
        ProjectionHelper.definition("Albers")


class FakeOsr(types.SimpleNamespace):
    """Stands in for the binding to show what the constructor relies on."""


def test_import_error_code_without_exception_is_refused(monkeypatch):
    calls = []

    class Srs:
        def ImportFromEPSG(self, code):
            calls.append(("ImportFromEPSG", code))
            return 7  # OGRERR_UNSUPPORTED_SRS, with exceptions held off by the caller

    fake = FakeOsr(UseExceptions=lambda: calls.append("UseExceptions"), SpatialReference=Srs)
    monkeypatch.setattr(orbisk, "osr", fake, raising=False)
    with pytest.raises(RuntimeError, match="^OGR Error: Unsupported SRS$"):
        ProjectionHelper(1234)
    assert calls == ["UseExceptions", ("ImportFromEPSG", 1234)]


def test_call_sequence_against_a_recording_binding(monkeypatch):
    log = []

    class Srs:
        def __init__(self, name="srs"):
            self.name = name

        def __getattr__(self, op):
            def call(*args):
                log.append((self.name, op) + args)
                if op == "Clone":
                    return Srs(self.name + "-clone")
                if op == "ExportToWkt":
                    return 'PROJCS["x",UNIT[ "meter" ,\t1.0 ] ,UNIT["Meter",0.3048]]'
                if op == "IsSame":
                    return 0
                return 0

            return call

    made = []

    def spatial_reference():
        made.append(Srs("srs%d" % len(made)))
        return made[-1]

    fake = FakeOsr(
        _UseExceptions=lambda: log.append("osr-only switch"),
        SpatialReference=spatial_reference,
        OAMS_TRADITIONAL_GIS_ORDER=0,
        CoordinateTransformation=lambda s, t: ("ct", s.name, t.name),
    )
    monkeypatch.setattr(orbisk, "osr", fake, raising=False)
    h = ProjectionHelper(3857, "EPSG:9999", sourceScale=2000)
    assert log == [
        "osr-only switch",
        ("srs0", "ImportFromEPSG", 3857),
        ("srs0", "SetAxisMappingStrategy", 0),
        ("srs0", "Clone"),
        ("srs0-clone", "MorphToESRI"),
        ("srs0-clone", "ExportToWkt"),
        ("srs1", "SetFromUserInput", "EPSG:9999"),
        ("srs1", "SetAxisMappingStrategy", 0),
        ("srs1", "Clone"),
        ("srs1-clone", "MorphToESRI"),
        ("srs1-clone", "ExportToWkt"),
        ("srs0", "IsSame", made[1]),
    ]
    # every metre node is rewritten, whatever its case, blanks and factor
    assert h.sourceProjection == 'PROJCS["x",UNIT["Meter",2000] ,UNIT["Meter",2000]]'
    assert h.targetProjection == 'PROJCS["x",UNIT[ "meter" ,\t1.0 ] ,UNIT["Meter",0.3048]]'
    assert h._ProjectionHelper__transformer == ("ct", "srs0", "srs1")


def test_subclass_and_reconstruction():
    class Sub(ProjectionHelper):
        pass

    s = Sub(targetProjection=3857)
    assert isinstance(s._ProjectionHelper__transformer, osr.CoordinateTransformation)
    s.__init__()
    assert s._ProjectionHelper__transformer is None


def test_help_text():
    doc = vars(ProjectionHelper)["__init__"].__doc__.split("\n")
    assert doc == [
        "",
        "        初始化函数。如果原始与目标投影一致时变换器将设置为：None",
        "        :param sourceProjection: 原始投影（支持：wkt/proj4/epsg），默认采用经纬度无投影（EPSG:4326）格式。"
        "注：此参数内容通常可采用【definition】类函数获取，如果参数不符合规定，便抛出异常",
        "        :param targetProjection: 目标投影（支持：wkt/proj4/epsg），默认采用经纬度无投影（EPSG:4326）格式。"
        "注：此参数内容通常可采用【definition】类函数获取，如果参数不符合规定，便抛出异常",
        "        :param sourceScale: 原始比例尺分母（不针对地理坐标系和球体墨卡托），默认：1",
        "        :param targetScale: 目标比例尺分母（不针对地理坐标系和球体墨卡托），默认：1",
        "        ",
    ]
