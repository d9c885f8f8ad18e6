"""Topology.check: the argument tests, the mask, how members are sorted into
points, lines and polygons, and the repeated-vertex scan (compared with the
interpreter's own printed forms)."""

import math
import random

import pytest
import shapely

from models.orbisk import Geometry, Topology

from .buildcheck_model import model_repeats


def pt(*c):
    return {"type": "Point", "coordinates": list(c)}


def test_mask_zero_reads_nothing():
    assert Topology.check([object(), "not a geometry", {}], 0) is None
    assert Topology.check([], 0) is None


@pytest.mark.parametrize("mask", [31, 0, 1, 32, -1])
def test_empty_list_is_none(mask):
    assert Topology.check([], mask) is None


@pytest.mark.parametrize("mask", [32, 64])
def test_mask_without_known_bits_still_reads_members(mask):
    with pytest.raises(KeyError):
        Topology.check([{"coordinates": [1, 2]}], mask)
    assert Topology.check([pt(1, 2), pt(1, 2)], mask) is None


def test_negative_mask_runs_everything():
    g = [pt(1, 2), pt(1, 2), {"type": "LineString", "coordinates": [[0, 0], [1, 1]]}]
    assert Topology.check(g, -1) == Topology.check(g, 31) is not None


@pytest.mark.parametrize(
    "args, kwargs, name, expected, got",
    [
        (((1, 2),), {}, "geometries", "list", "tuple"),
        ((None,), {}, "geometries", "list", "NoneType"),
        (([], True), {}, "mask", "int", "bool"),
        (([], 1.0), {}, "mask", "int", "float"),
        (([],), {"mask": None}, "mask", "int", "NoneType"),
    ],
)
def test_argument_types(args, kwargs, name, expected, got):
    with pytest.raises(TypeError) as e:
        Topology.check(*args, **kwargs)
    assert str(e.value) == f"Argument '{name}' has incorrect type (expected {expected}, got {got})"


def test_list_subclass_refused_and_binding():
    class L(list):
        pass

    with pytest.raises(TypeError):
        Topology.check(L())
    g = [pt(1, 2), pt(1.0, 2.0)]
    assert Topology.check(g, 1) == Topology.check(geometries=g, mask=1) == Topology.check(g, mask=1)
    for call in [lambda: Topology.check(), lambda: Topology.check([], 1, 2), lambda: Topology.check([], x=1)]:
        with pytest.raises(TypeError):
            call()


def test_point_coordinates_are_the_callers_own_list():
    a, b = [1, 2], [1, 2]
    r = Topology.check([{"type": "Point", "coordinates": a}, {"type": "MultiPoint", "coordinates": [b, [3, 4]]}], 1)
    assert r == {"point": [{"flag": "Overlap", "type": "Point", "coordinates": [1.0, 2.0]}]}
    # The reported key is new; the repeated-vertex entries of lines report the caller's vertices.
    line = [[0, 0], [0, 0], [5, 5]]
    r = Topology.check([{"type": "LineString", "coordinates": line}], 1)
    assert r["line"][0]["coordinates"] is line[1]


def test_collections_are_opened_to_any_depth():
    inner = {"type": "GeometryCollection", "geometries": [pt(1, 2)]}
    outer = {"type": "GeometryCollection", "geometries": [pt(1, 2), inner]}
    assert Topology.check([outer], 1) == {"point": [{"flag": "Overlap", "type": "Point", "coordinates": [1.0, 2.0]}]}


def test_collection_holding_itself_is_a_recursion_error():
    gc = {"type": "GeometryCollection", "geometries": []}
    gc["geometries"].append(gc)
    with pytest.raises(RecursionError):
        Topology.check([gc])


@pytest.mark.parametrize(
    "member",
    [
        {"type": "GeometryCollection", "geometries": (pt(1, 2), pt(1, 2))},
        {"type": "MultiPoint", "geometries": [pt(1, 2), pt(1, 2)]},
        {"type": None, "coordinates": [1, 2]},
        {"type": "", "coordinates": [1, 2]},
        {"type": "Point"},
    ],
)
def test_members_skipped_silently(member):
    assert Topology.check([member, member]) is None


@pytest.mark.parametrize(
    "member, error, message",
    [
        ({"type": "point", "coordinates": [1, 2]}, Exception, "Invalid geometry type."),
        ({"type": "GeometryCollection", "coordinates": []}, Exception, "Invalid geometry type."),
        ({"coordinates": [1, 2]}, KeyError, "'type'"),
        ({"type": "MultiPoint", "coordinates": 5}, TypeError, "'int' object is not iterable"),
        ((1, 2), Exception, "[tuple] is not a valid type in [coordinates] parameter."),
    ],
)
def test_member_errors(member, error, message):
    with pytest.raises(error) as e:
        Topology.check([member])
    assert str(e.value) == message


def test_multipart_coordinates_any_iterable():
    r = Topology.check([{"type": "MultiPoint", "coordinates": ([1, 2], [1, 2])}], 1)
    assert r["point"][0]["coordinates"] == [1.0, 2.0]
    r = Topology.check([{"type": "MultiPoint", "coordinates": iter([[1, 2], [1, 2]])}], 1)
    assert r["point"][0]["coordinates"] == [1.0, 2.0]


def test_non_dictionary_members_go_through_loads_on_the_class():
    seen = []

    class T(Topology):
        @classmethod
        def loads(cls, coordinates, code=-1):
            seen.append(coordinates)
            return Geometry.loads(coordinates)

    line = [[0, 0], [0, 0], [3, 3]]
    T.check(["LINESTRING (0 0, 1 1)", line, shapely.Point(1, 2), {"type": "Point", "coordinates": [1, 2]}], 1)
    assert len(seen) == 3
    assert line == [[0.0, 0.0], [3.0, 3.0]]  # normalised in place by the reader


def test_wkt_line_lands_among_lines():
    r = Topology.check(["LINESTRING (0 0, 1 1)"], 2)
    assert r == {"line": [{"flag": "DangleNode", "type": "MultiPoint", "coordinates": [[0.0, 0.0], [1.0, 1.0]]}]}


def test_members_sorted_before_a_failing_member_do_not_leak():
    with pytest.raises(Exception, match="Invalid geometry type."):
        Topology.check([pt(1, 2), pt(1, 2), {"type": "Box", "coordinates": []}], 1)


# --- the repeated-vertex scan ------------------------------------------------------


def overlaps_of(line, mask=1):
    r = Topology.check([{"type": "LineString", "coordinates": line}], mask)
    if not r or r["line"][0]["flag"] != "Overlap":
        return []
    entry = r["line"][0]
    found = entry["coordinates"] if entry["type"] == "MultiPoint" else [entry["coordinates"]]
    return [next(i for i, v in enumerate(line) if v is f) for f in found]


@pytest.mark.parametrize(
    "line, positions",
    [
        ([[0, 0], [0, 0.0], [1, 1], [1, 1, 5], [1.0, 1]], [1, 3, 4]),
        ([[0.0, 0.0], [-0.0, 0.0]], []),
        ([[0, 0], [0.0, -0.0]], []),
        ([[0, 0]], []),
        ([[1, "1"], [" 1 ", 1.0], [True, 1]], [1, 2]),
        ([[math.nan, 0], [float("nan"), 0]], [1]),
        ([[1], [1.0], [1, 0]], [1]),
        ([[0, 0], [1, 1], [0, 0]], []),
    ],
)
def test_repeated_vertex_scan(line, positions):
    assert overlaps_of(line) == positions


def test_repeated_vertex_scan_matches_printed_forms():
    values = [
        0,
        0.0,
        -0.0,
        1,
        1.0,
        "1",
        " 1.0 ",
        True,
        False,
        math.nan,
        -math.nan,
        math.inf,
        -math.inf,
        0.1 + 0.2,
        0.3,
        5e-324,
        -5e-324,
        1e308,
        2**53,
        2**53 + 1,
    ]
    rnd = random.Random(7)
    for _ in range(400):
        line = []
        for _ in range(rnd.randint(2, 8)):
            v = [rnd.choice(values) for _ in range(rnd.choice([1, 2, 2, 2, 3]))]
            line.append(v)
            if rnd.random() < 0.4:
                line.append(list(v))
        assert overlaps_of(line) == model_repeats(line), line


@pytest.mark.parametrize(
    "line, error",
    [
        ([[0, 0], 5], "'int' object is unsliceable"),
        ([[0, 0], [None, 1]], "float() argument must be a string or a real number, not 'NoneType'"),
    ],
)
def test_repeated_vertex_scan_failures(line, error):
    with pytest.raises((TypeError, ValueError)) as e:
        Topology.check([{"type": "LineString", "coordinates": line}], 1)
    assert str(e.value) == error


def test_help_text():
    doc = Topology.check.__doc__
    for piece in [
        "执行拓扑检查并返回检查结果。",
        "● 点要素类返回的检查结果（重合点问题）模板如下：",
        "● 线要素类返回的检查结果（相邻重合点、自相交、互相交、悬挂节点和伪节点问题）模板如下：",
        "● 面要素类返回的检查结果（相邻重合点、自相交、互相交、未封闭的悬挂节点问题）模板如下：",
        "{'flag': 'Overlap', 'type': 'Point', 'coordinates': [x, y]} 或者 {'flag': 'Overlap', 'type': 'MultiPoint', 'coordinates': [[x, y],...]}",
        "注：封闭的线要素首尾点将视为伪节点，不按自相交问题对待",
        ":param geometries: GeoJSON几何字符串或字典对象以及列表对象的列表",
        ":param mask: 拓扑运算掩膜",
        ":return: 拓扑检查结果字典对象，不执行拓扑检查或者未发现拓扑问题时返回None，失败时抛出异常",
    ]:
        assert piece in doc
    polygon_part = doc[doc.index("● 面要素类") : doc.index(":param")]
    assert "PseudoNode" not in polygon_part
