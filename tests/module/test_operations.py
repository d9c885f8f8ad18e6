"""Operation objects of the module's classes: kinds, introspection, binding and the
interface tests made before any operation does its work."""

import inspect

import pytest

import models.orbisk as orbisk
from models.orbisk import Astronomy, Geometry, MapGrid, Projection, ProjectionHelper, Topology

from . import class_tables
from .interface_table import OPERATIONS, REQUIRED

# The class data each class table sets ahead of its operations.
CLASS_DATA = {
    "MapGrid": ["_MapGrid__mapcode", "_MapGrid__mapword", "_MapGrid__mapword5000", "_MapGrid__scalecode"],
    "Projection": ["__annotations__", "CRS", "datum"],
    "Astronomy": ["_rad", "_J20000101", "_alfa", "_sunshine"],
}


def stored(cls_name, name):
    return f"_{cls_name}{name}" if name.startswith("__") and not name.endswith("__") else name


# Each class's namespace: its data, then its operations in the order of
# OPERATIONS.
NAMESPACE_ORDER = {
    cls_name: CLASS_DATA.get(cls_name, []) + [stored(cls_name, op[0]) for op in ops]
    for cls_name, ops in OPERATIONS.items()
}

# The first help line of each operation is its class table's summary.
CASES = [(cls, *op, class_tables.summary(cls, op[0])) for cls, ops in OPERATIONS.items() for op in ops]


@pytest.mark.parametrize(
    "cls_name, name, place",
    [
        ("MapGrid", "noSuchOperation", "no row in src/models/orbisk/mapgrid/class_table.cpp"),
        ("Atlas", "noSuchOperation", "no class table declares Atlas"),
    ],
)
def test_an_operation_without_its_row_names_the_class_table(cls_name, name, place):
    # What an operation listed in OPERATIONS but missing from its class table
    # meets while this file is collected.
    with pytest.raises(class_tables.MissingRow) as missing:
        class_tables.summary(cls_name, name)
    assert place in str(missing.value) and '"Adding an operation", step 2' in str(missing.value)


@pytest.mark.parametrize("cls_name", list(NAMESPACE_ORDER))
def test_class_namespace_order(cls_name):
    keys = [
        k
        for k in vars(getattr(orbisk, cls_name))
        if k not in ("__module__", "__doc__", "__dict__", "__weakref__", "__qualname__")
    ]
    assert keys == NAMESPACE_ORDER[cls_name]


@pytest.mark.parametrize(
    "cls_name, name, kind, params, result, first_line", CASES, ids=[f"{c[0]}.{c[1]}" for c in CASES]
)
def test_introspection(cls_name, name, kind, params, result, first_line):
    cls = getattr(orbisk, cls_name)
    raw = vars(cls)[stored(cls_name, name)]
    wrapper = {"class-level": classmethod, "static": staticmethod}.get(kind)
    if wrapper:
        assert type(raw) is wrapper
        op = raw.__func__
    else:
        op = raw
    assert op.__name__ == name
    assert op.__qualname__ == f"{cls_name}.{name}"
    assert op.__module__ == "models.orbisk"
    assert op.__kwdefaults__ is None
    defaults = tuple(p[2] for p in params if p[2] is not REQUIRED)
    if defaults:
        # repr distinguishes 1 from 1.0 and True from 1
        assert repr(op.__defaults__) == repr(defaults)
    else:
        assert op.__defaults__ is None
    annotations = [(p[0], p[1]) for p in params if p[1] is not None]
    if result is not None:
        annotations.append(("return", result))
    assert list(op.__annotations__.items()) == annotations

    doc = op.__doc__
    if first_line is None:
        assert doc is None
        return
    lines = doc.split("\n")
    assert lines[0] == "" and lines[1] == "        " + first_line and lines[-1] == "        "
    param_lines = [line for line in lines if line.startswith("        :param ")]
    assert [line.split(":")[1][len("param ") :] for line in param_lines] == [p[0] for p in params]
    returns = [line for line in lines if line.startswith("        :return: ")]
    if name == "__init__":
        assert returns == []
    else:
        assert len(returns) == 1 and lines.index(returns[0]) == len(lines) - 2
        assert returns[0].endswith("失败时抛出异常") == (name != "JulianToUTC")


def test_signatures_are_introspectable():
    assert str(inspect.signature(Geometry.rotate)) == "(geometry, angle, origin=(0, 0, 0))"
    assert str(inspect.signature(MapGrid.grid)) == "(north, south, west, east, zoom=0, summary=False)"
    assert str(inspect.signature(vars(ProjectionHelper)["project"])) == "(self, geometry)"


def test_loads_help_text_sections():
    doc = Geometry.loads.__doc__
    for note in ("注1：", "注2：", "注3：", "注4："):
        assert f"\n        {note}" in doc
    for heading in (
        "一、coordinates 参数格式说明",
        "二、自由文本格式示例",
        "三、GeoJSON 格式示例",
        "四、WKT 格式示例",
        "五、WKB 格式示例",
    ):
        assert f"\n        # {heading}\n" in doc
    assert doc.index("注4：") < doc.index("一、") < doc.index(":param coordinates:")


def test_help_texts_of_the_classes():
    assert Topology.__doc__ == "\n    几何要素拓扑类。支持拓扑创建、拓扑检查、面积与长度计算和诸多空间运算功能。\n    "
    assert Projection.__doc__ == (
        "\n    几何要素坐标投影变换类，支持高斯-克吕格、球体墨卡托、阿尔勃斯、兰伯特投影正反算\n    "
    )
    assert MapGrid.__doc__.split("\n")[1] == "    国际标准比例尺图幅分幅网格与编号类"
    assert "1∶1000000" in MapGrid.__doc__ and MapGrid.__doc__.endswith("\n    ")
    assert Astronomy.__doc__.split("\n")[1] == (
        "    天文寻星计算类。支持太阳、月亮和静止轨道地球同步卫星基于地球参照系的相位参数计算。"
    )
    assert len(Astronomy.__doc__.split("\n")) == 6

    lines = Geometry.__doc__.split("\n")
    assert lines[0] == "" and lines[-1] == "    "
    assert lines[1].startswith("    支持地学实体几何要素加载")
    formats = ["GeoJSON", "WKT", "WKB", "GML", "KML", "Shapely", "GDAL/OGR"]
    types = ["Point", "LineString", "Polygon", "MultiPoint", "MultiLineString", "MultiPolygon", "GeometryCollection"]
    assert lines[2] == "    支持的几何格式如下："
    assert lines[10] == "    支持的几何类型如下："
    for line, name in zip(lines[3:10] + lines[11:18], formats + types):
        assert line.startswith("        ● ") and line[10:30] == name.ljust(20) and line[30:].strip()

    helper = ProjectionHelper.__doc__.split("\n")
    assert helper[1] == "    几何要素坐标投影助手类，支持高斯-克吕格、球体墨卡托、阿尔勃斯、兰伯特等投影正反算"
    assert helper[2] == "    用法示例："
    assert "[590165.115456953, 3986005.1900442634]" in ProjectionHelper.__doc__
    assert helper[-1] == "    "


def test_binding_receives_the_class_invoked_on():
    class Sub(Topology):
        pass

    assert Topology.loads.__self__ is Topology
    assert Sub.area.__self__ is Sub
    assert Geometry().toWkt.__self__ is Geometry
    assert Sub().loads.__self__ is Sub
    # static operations receive nothing, through the class or an instance
    assert not hasattr(MapGrid().grid, "__self__")
    assert MapGrid().grid is MapGrid.grid is vars(MapGrid)["grid"].__func__
    assert not hasattr(Astronomy.UTCtoJulian, "__self__")
    # instance operations bind like functions
    helper = object.__new__(ProjectionHelper)
    assert helper.project.__self__ is helper
    assert vars(ProjectionHelper)["project"].__get__(None, ProjectionHelper) is vars(ProjectionHelper)["project"]


BINDING = [
    (lambda: Geometry.loads(), "Geometry.loads() missing 1 required positional argument: 'coordinates'"),
    (lambda: Geometry.loads(1, 2, 3), "Geometry.loads() takes from 2 to 3 positional arguments but 4 were given"),
    (lambda: Geometry.loads(1, coordinates=2), "Geometry.loads() got multiple values for argument 'coordinates'"),
    (lambda: Geometry.loads(1, kode=2), "Geometry.loads() got an unexpected keyword argument 'kode'"),
    (lambda: Geometry.toWkt(1, 2), "Geometry.toWkt() takes 2 positional arguments but 3 were given"),
    (lambda: Topology.contains(), "Topology.contains() missing 2 required positional arguments: 'a' and 'b'"),
    (
        lambda: Topology.clip(1),
        "Topology.clip() missing 4 required positional arguments: 'west', 'south', 'east', and 'north'",
    ),
    (lambda: Geometry.rotate(1), "Geometry.rotate() missing 1 required positional argument: 'angle'"),
    (
        lambda: MapGrid.grid(1, 2, 3, 4, 5, 6, 7),
        "MapGrid.grid() takes from 4 to 6 positional arguments but 7 were given",
    ),
    (
        lambda: Astronomy.JulianToUTC(1, 2),
        "Astronomy.JulianToUTC() takes from 0 to 1 positional arguments but 2 were given",
    ),
    (lambda: vars(Geometry)["loads"].__func__(), "Geometry.loads() missing 1 required positional argument: 'cls'"),
]


@pytest.mark.parametrize("call, message", BINDING)
def test_binding_errors(call, message):
    with pytest.raises(TypeError) as e:
        call()
    assert str(e.value) == message


def test_keyword_binding_repeated_from_one_call_site_with_and_without_positions():
    # One call site passes the same tuple of keyword names at every call;
    # each call binds, and fails, as the first one did.
    def gk(*args, **kw):
        return Projection.gaussKruger(*args, centralMeridian=99.0, longitude=100.5, latitude=35.2, **kw)

    first = gk()
    for _ in range(3):
        assert gk() == first
        with pytest.raises(TypeError) as e:
            gk(98.0)
        assert str(e.value) == "Projection.gaussKruger() got multiple values for argument 'centralMeridian'"
        assert gk(crs=2000) == first
        with pytest.raises(TypeError) as e:
            gk(kode=1)
        assert str(e.value) == "Projection.gaussKruger() got an unexpected keyword argument 'kode'"
    # The same names in another order, and another operation between.
    for _ in range(3):
        assert Projection.gaussKruger(latitude=35.2, longitude=100.5, centralMeridian=99.0) == first
        assert Projection.zone(longitude=100.5) == 17
        assert Projection.gaussKruger(centralMeridian=99.0, longitude=100.5, latitude=35.2) == first


def incorrect(name, expected, got):
    return f"Argument '{name}' has incorrect type (expected {expected}, got {got})"


REFUSED = [
    # (call, message)
    (lambda: Geometry.dumps({}, None), incorrect("format", "str", "NoneType")),
    (lambda: Geometry.toSvg({}, opacity=1), incorrect("opacity", "float", "int")),
    (lambda: Geometry.toSvg({}, color=5), incorrect("color", "str", "int")),
    (lambda: Geometry.rotate({}, "90"), "must be real number, not str"),
    (lambda: Topology.area({}, crs=2000.0), incorrect("crs", "int", "float")),
    (lambda: Topology.area({}, crs=True), incorrect("crs", "int", "bool")),
    (lambda: Topology.area({}, crs=None), incorrect("crs", "int", "NoneType")),
    (lambda: Topology.buffer({}, 1.0, quad_segs=8.0), incorrect("quad_segs", "int", "float")),
    (lambda: Topology.unions([], gridSize=1), incorrect("gridSize", "float", "int")),
    (lambda: Topology.similarity({}, {}, densify=1), incorrect("densify", "float", "int")),
    (lambda: Topology.check(({}, {})), incorrect("geometries", "list", "tuple")),
    (lambda: Topology.check(type("L", (list,), {})()), incorrect("geometries", "list", "L")),
    (lambda: Topology.intersections(None), incorrect("geometries", "list", "NoneType")),
    (lambda: Topology.unions([], axis=1.0), incorrect("axis", "int", "float")),
    # real conversions come first, whatever the parameter order
    (lambda: Topology.buffer({}, 1.0, quad_segs=None, mitre_limit="x"), "must be real number, not str"),
    (lambda: Topology.buffer({}, 10**400), "int too large to convert to float"),
    (lambda: MapGrid.map(116.0, 40.0, 50000.0), incorrect("scale", "int", "float")),
    (lambda: MapGrid.parse(None), incorrect("code", "str", "NoneType")),
    (lambda: MapGrid._MapGrid__corner1000000(None), incorrect("code", "str", "NoneType")),
    (lambda: MapGrid.parse(type("S", (str,), {})("J50")), incorrect("code", "str", "S")),
    (lambda: MapGrid.grid(40, 39, 116, 117, zoom=12.5), incorrect("zoom", "int", "float")),
    (lambda: Projection.gaussKruger(longitude=100, latitude=36), incorrect("longitude", "float", "int")),
    (lambda: Projection.zone(100, zoneCode=True), incorrect("zoneCode", "int", "bool")),
    (lambda: Projection.centralMeridian(zone=7.0), incorrect("zone", "int", "float")),
    (lambda: Projection.albers(longitude=100, parallel1="x"), "must be real number, not str"),
    (
        lambda: ProjectionHelper.definition(None, standard_parallel_1="x"),
        incorrect("standard_parallel_1", "float", "str"),
    ),
    (lambda: ProjectionHelper.definition(None), incorrect("projection", "str", "NoneType")),
    (lambda: ProjectionHelper(sourceScale=1.0), incorrect("sourceScale", "int", "float")),
    (
        lambda: vars(ProjectionHelper)["project"](object.__new__(ProjectionHelper), []),
        incorrect("geometry", "dict", "list"),
    ),
    (
        lambda: vars(ProjectionHelper)["project"](object.__new__(ProjectionHelper), type("D", (dict,), {})()),
        incorrect("geometry", "dict", "D"),
    ),
    (lambda: Astronomy.UTCtoJulian(2024, 1.0), incorrect("month", "int", "float")),
    (lambda: Astronomy.UTCtoJulian(2024, True), incorrect("month", "int", "bool")),
    (lambda: Astronomy.UTCtoJulian(2024, 1.0, second="x"), "must be real number, not str"),
    (lambda: Astronomy.sun("x", 36.0), "must be real number, not str"),
    (lambda: Astronomy._Astronomy__rightAscension("x", 1.0), "must be real number, not str"),
]


@pytest.mark.parametrize("call, message", REFUSED)
def test_interface_refusals(call, message):
    with pytest.raises((TypeError, OverflowError)) as e:
        call()
    assert str(e.value) == message


def interface_message(e):
    text = str(e)
    return isinstance(e, (TypeError, OverflowError)) and (
        text.startswith("Argument '")
        or text.startswith("must be real number")
        or "positional argument" in text
        or "keyword argument" in text
        or "int too large" in text
    )


PASSED = [
    lambda: Geometry.dumps({"type": "Point", "coordinates": [1.0, 2.0]}),
    lambda: Geometry.toSvg({"type": "Point", "coordinates": [1.0, 2.0]}, 2),
    lambda: Geometry.toSvg({"type": "Point", "coordinates": [1.0, 2.0]}, opacity=1.0, color=None),
    lambda: Geometry.rotate({"type": "Point", "coordinates": [1.0, 2.0]}, True),
    lambda: Geometry.toWkb({"type": "Point", "coordinates": [1.0, 2.0]}, srid="4326"),
    lambda: Geometry.getXY({"type": "Point", "coordinates": [1.0, 2.0]}, endpoint=0),
    lambda: Topology.buffer({"type": "Point", "coordinates": [1.0, 2.0]}, 1, cap_style=2),
    lambda: Topology.unions([], gridSize=1.0, axis=None, srid=4326),
    lambda: Topology.contains(None, {"type": "Point", "coordinates": [1.0, 2.0]}),
    lambda: MapGrid.map(116, 40),
    lambda: MapGrid.grid(39, 40, 116, 117),
    lambda: Projection.zone(100),
    lambda: Projection.angle("116.5"),
    lambda: ProjectionHelper.definition("GaussKruger", centralMeridian=99),
    lambda: Astronomy.UTCtoJulian(2024, 1, 1, 0, 0, 30),
    lambda: Astronomy.sun(101.0, 36.0, year=None),
    lambda: Astronomy.geostationarySatellite(101, 36),
]


@pytest.mark.parametrize("call", PASSED)
def test_arguments_that_pass_the_interface(call):
    try:
        call()
    except Exception as e:  # the operation's own behaviour is not this test's business
        assert not interface_message(e), e
