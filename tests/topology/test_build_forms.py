"""Topology.build: how the argument is read (exact types, dictionary rules, the
nesting depth rule), its entry and its failures."""

import math

import pytest
import shapely

from models.orbisk import Geometry, Topology


POINT_3_4 = {
    "type": "Point",
    "centroid": {"x": 3.0, "y": 4.0},
    "boundary": {"west": 3.0, "south": 4.0, "east": 3.0, "north": 4.0},
}


def test_bare_point_list():
    r = Topology.build([3, 4])
    assert r == POINT_3_4
    assert list(r) == ["type", "centroid", "boundary"]
    assert list(r["boundary"]) == ["west", "south", "east", "north"]
    assert all(type(v) is float for v in r["boundary"].values())


@pytest.mark.parametrize(
    "text",
    ["POINT (1 2)", '{"type": "Point", "coordinates": [1, 2]}', "1,2", "0101000000000000000000F03F0000000000000040"],
)
def test_text_is_read_then_built(text):
    assert Topology.build(text) == Topology.build({"type": "Point", "coordinates": [1.0, 2.0]})


@pytest.mark.parametrize("geometry", [{"coordinates": [1, 2]}, {"type": None, "coordinates": [1, 2]}])
def test_missing_or_none_type_is_inferred(geometry):
    assert Topology.build(geometry)["type"] == "Point"


def test_bare_list_of_vertices_is_a_line_never_a_multipoint():
    assert Topology.build([[0, 0], [1, 1]])["type"] == "LineString"
    r = Topology.build({"type": "MultiPoint", "coordinates": [[0, 0], [1, 1]]})
    assert r["type"] == "MultiPoint"


def test_type_value_is_kept_as_given():
    class Name(str):
        pass

    t = Name("Point")
    r = Topology.build({"type": t, "coordinates": [1, 2]})
    assert r["type"] is t


@pytest.mark.parametrize(
    "arg, error, message",
    [
        ([[[[[0, 0]]]]], Exception, "Geometric type [None] not supported in [coordinates] parameters."),
        (
            {"type": "point", "coordinates": [1, 2]},
            Exception,
            "Geometric type [point] not supported in [coordinates] parameters.",
        ),
        (
            {"type": "GeometryCollection", "coordinates": []},
            Exception,
            "Geometric type [GeometryCollection] not supported in [coordinates] parameters.",
        ),
        (
            {"type": 7, "coordinates": [1, 2]},
            Exception,
            "Geometric type [7] not supported in [coordinates] parameters.",
        ),
        ({"coordinates": (1, 2)}, Exception, "Invalid type in [coordinates] parameter. Should be [list]"),
        (
            {"coordinates": None, "geometries": []},
            Exception,
            "Invalid type in [coordinates] parameter. Should be [list]",
        ),
        ({"type": "MultiPoint", "geometries": []}, Exception, "Invalid type in [coordinates] parameter"),
        ({}, Exception, 'Invalid [coordinates] parameter. ["coordinates/geometries" not found]'),
        ((1, 2), Exception, "[tuple] is not a valid type in [coordinates] parameter."),
        (None, Exception, "[NoneType] is not a valid type in [coordinates] parameter."),
        (5, Exception, "[int] is not a valid type in [coordinates] parameter."),
    ],
)
def test_refused_forms(arg, error, message):
    with pytest.raises(error) as e:
        Topology.build(arg)
    assert type(e.value) is error
    assert str(e.value) == message


def test_geometries_without_type_is_a_key_error():
    with pytest.raises(KeyError, match="type"):
        Topology.build({"geometries": []})


def test_subclasses_of_list_dict_and_text_are_other_objects():
    class L(list):
        pass

    class D(dict):
        pass

    class S(str):
        pass

    for value, name in [(L([1, 2]), "L"), (D(type="Point", coordinates=[1, 2]), "D"), (S("POINT (1 2)"), "S")]:
        with pytest.raises(Exception, match=rf"^\[{name}\] is not a valid type"):
            Topology.build(value)


def test_engine_geometries_go_through_from_shapely():
    assert Topology.build(shapely.Point(3, 4)) == POINT_3_4
    poly = shapely.Polygon([(0, 0), (4, 0), (4, 1), (0, 1)])
    assert Topology.build(poly) == Topology.build(Geometry.fromShapely(poly))


def test_engine_line_matches_its_dictionary():
    line = shapely.LineString([(0, 0), (4, 0), (4, 3)])
    assert Topology.build(line) == Topology.build(Geometry.fromShapely(line))


def test_object_named_like_a_geometry_is_handed_to_from_shapely():
    class Point:
        pass

    with pytest.raises(Exception) as e:
        Topology.build(Point())
    assert "is not a valid type" not in str(e.value)


def test_entry_binding():
    g = [3, 4]
    assert Topology.build(g) == Topology.build(coordinates=g)
    for call in [
        lambda: Topology.build(),
        lambda: Topology.build(g, 0),
        lambda: Topology.build(g, coordinates=g),
        lambda: Topology.build(geometry=g),
    ]:
        with pytest.raises(TypeError):
            call()


class Recording(Topology):
    calls = []

    @classmethod
    def loads(cls, coordinates, code=-1):
        cls.calls.append("loads")
        return Geometry.loads(coordinates)

    @classmethod
    def fromShapely(cls, geometry):
        cls.calls.append("fromShapely")
        return Geometry.fromShapely(geometry)


def test_readers_are_looked_up_on_the_class_received():
    Recording.calls.clear()
    assert Recording.build("POINT (3 4)") == POINT_3_4
    assert Recording.build(shapely.Point(3, 4)) == POINT_3_4
    assert Recording.calls == ["loads", "fromShapely"]


def test_repeated_call_result_is_tested():
    class Odd(Topology):
        @classmethod
        def loads(cls, coordinates, code=-1):
            return {"type": "Point", "coordinates": [1, 2]}

    class Bad(Odd):
        @classmethod
        def build(cls, coordinates):
            if isinstance(coordinates, str):
                return Topology.build.__func__(cls, coordinates)
            return [1]

    assert Odd.build("x")["type"] == "Point"
    with pytest.raises(TypeError, match="Expected dict, got list"):
        Bad.build("x")


def test_reader_returning_text_forever_is_a_recursion_error():
    class Loop(Topology):
        @classmethod
        def loads(cls, coordinates, code=-1):
            return "again"

    # The text is built again and again through the class: never a crash.
    with pytest.raises(RecursionError):
        Loop.build("x")


def test_help_text():
    doc = Topology.build.__doc__
    assert "建立拓扑关系" in doc
    assert "多面以最大面积的多边形为准且有效回避“湖中岛”" in doc
    assert ":param coordinates:" in doc and "注2：支持【GeometryCollection】类型" in doc
    assert (
        ":return: 由拓扑内点、拓扑边框、拓扑周长、拓扑面积、拓扑长度与几何类型等构成的字典对象。失败时抛出异常" in doc
    )


def test_nan_point_is_kept():
    r = Topology.build([float("nan"), 1])
    assert math.isnan(r["centroid"]["x"])
