"""Geometry.loads: the interface, dispatch on the exact type and on `code`."""

import pytest

from models.orbisk import Geometry, Topology

from .reader_helpers import refused

POINT = {"type": "Point", "coordinates": [-115.81, 37.24]}
LINE3 = [[-155.52, 19.61], [-156.22, 20.74], [-157.97, 21.46]]


def test_interface():
    assert Geometry.loads.__defaults__ == (-1,)
    assert list(Geometry.loads.__annotations__.items()) == [
        ("coordinates", "str | list | dict"),
        ("code", "int | None"),
        ("return", "dict"),
    ]
    assert Geometry.loads(coordinates=[1, 2], code=0) == {"type": "Point", "coordinates": [1.0, 2.0]}


@pytest.mark.parametrize("code", [-1, 0, None, -1.0, False])
def test_bare_point_list_is_read_in_place(code):
    xy = [-115.81, 37.24]
    r = Geometry.loads(xy, code)
    assert r == POINT and list(r) == ["type", "coordinates"]
    assert r["coordinates"] is xy


@pytest.mark.parametrize("code, kind", [(0, "MultiPoint"), (-1, "LineString"), (1, "LineString"), (None, "LineString")])
def test_vertex_list_type_follows_code(code, kind):
    assert Geometry.loads([v[:] for v in LINE3], code) == {"type": kind, "coordinates": LINE3}


def test_text_code_none_is_detect():
    assert Geometry.loads('{"type": "Point", "coordinates": [-115.81, 37.24]}', None) == POINT


@pytest.mark.parametrize("code", [3, -2, "1", 0.5, (), [0]])
def test_text_with_unknown_code_is_refused_before_reading(code):
    with refused("[{}] should be one of [-1,0,1,2] in [code] parameter.".format(code)):
        Geometry.loads("not even a geometry ((", code)


def test_code_message_for_lists_and_dicts_and_engine():
    with refused("[3] should be one of [-1,0] in [code] parameter."):
        Geometry.loads([1, 2], 3)
    with refused("[3] should be one of [-1,0] in [code] parameter."):
        Geometry.loads({"type": "Point", "coordinates": [1, 2]}, 3)
    import shapely

    assert Geometry.loads(shapely.Point(1, 2), 7) == {"type": "Point", "coordinates": [1.0, 2.0]}


@pytest.mark.parametrize(
    "value, name",
    [
        ((1.0, 2.0), "tuple"),
        (None, "NoneType"),
        (b"POINT (1 2)", "bytes"),
        (5, "int"),
        (type("MyList", (list,), {})([1, 2]), "MyList"),
        (type("D", (dict,), {})(), "D"),
        (type("S", (str,), {})("1 2"), "S"),
    ],
)
def test_other_types_are_refused_by_class_name(value, name):
    with refused("[{}] is not a valid type in [coordinates] parameter.".format(name)):
        Geometry.loads(value)


def test_any_class_named_point_goes_to_from_shapely():
    class Point:
        pass

    class Sub(Geometry):
        seen = []

        @classmethod
        def fromShapely(cls, g):
            cls.seen.append(g)
            return {"type": "Point", "coordinates": [3, 4]}

    p = Point()
    assert Sub.loads(p) == {"type": "Point", "coordinates": [3.0, 4.0]}
    assert Sub.seen == [p]


def test_brackets_win_over_parentheses():
    import json

    with pytest.raises(json.JSONDecodeError):
        Geometry.loads("POINT(1 2) [a]")


def test_collection_dict_ignores_code():
    r = Geometry.loads({"type": "GeometryCollection", "geometries": [{"coordinates": [1, 2]}]}, 2)
    assert r == {"type": "GeometryCollection", "geometries": [{"type": "Point", "coordinates": [1.0, 2.0]}]}


class Recorder(Geometry):
    """A subclass whose loads records every call: nested calls go through it with one argument."""

    calls = []

    @classmethod
    def loads(cls, *args, **kw):
        cls.calls.append((args, kw))
        return super().loads(*args, **kw)


@pytest.mark.parametrize(
    "value, nested",
    [
        (
            {"geometries": [{"coordinates": [1, 2]}, {"coordinates": [[0, 0], [1, 1]]}]},
            [({"coordinates": [1.0, 2.0]},), ({"coordinates": [[0.0, 0.0], [1.0, 1.0]]},)],
        ),
        ("GEOMETRYCOLLECTION (POINT (1 2), LINESTRING (3 4, 5 6))", [("POINT (1 2)",), ("LINESTRING (3 4, 5 6)",)]),
        (
            "LINESTRING (POINT (POINT (1 2)), POINT (3 4))",
            [("POINT (POINT (1 2))",), ("POINT (1 2)",), ("POINT (3 4)",)],
        ),
        ("[1, 2]", [([1.0, 2.0],)]),
    ],
)
def test_nested_calls_use_the_class_received_with_one_argument(value, nested):
    Recorder.calls = []
    Recorder.loads(value, 2 if isinstance(value, dict) else -1)
    assert [c[0] for c in Recorder.calls[1:]] == nested
    assert all(c[1] == {} for c in Recorder.calls[1:])


def test_nested_result_must_be_a_dict():
    class Bad(Geometry):
        @classmethod
        def loads(cls, coordinates, code=-1):
            if isinstance(coordinates, list):
                return ["not", "a", "dict"]
            return super().loads(coordinates, code)

    with pytest.raises(TypeError, match="^Expected dict, got list$"):
        Bad.loads("[1, 2]")
    # Members are collected, not returned, so they are not checked.
    assert Bad.loads({"geometries": [{"coordinates": [1, 2]}]})["geometries"][0]["coordinates"] == [1.0, 2.0]


def test_topology_inherits_loads():
    assert Topology.loads("POINT (1 2)") == {"type": "Point", "coordinates": [1.0, 2.0]}
    assert Geometry().loads([1, 2]) == {"type": "Point", "coordinates": [1.0, 2.0]}


def test_help_text_examples_are_true():
    import models.orbisk as orbisk

    lines = [line.strip() for line in Geometry.loads.__doc__.splitlines()]
    for head in (
        "一、coordinates 参数格式说明",
        "二、自由文本格式示例",
        "三、GeoJSON 格式示例",
        "四、WKT 格式示例",
        "五、WKB 格式示例",
    ):
        assert "# " + head in lines
    calls = [(i, line[len("# >>> ") :]) for i, line in enumerate(lines) if line.startswith("# >>> ")]
    assert len(calls) >= 5
    for i, call in calls:
        shown = lines[i + 1][len("# ") :]
        assert repr(eval(call, {"orbisk": orbisk})) == shown, call
