"""Geometry.toWkt: the module's own WKT layout."""

import pytest
import shapely

from models.orbisk import Geometry, Topology

from .writers_helpers import recorder

pytestmark = pytest.mark.filterwarnings("error")

SQUARE = [[0, 0], [4, 0], [4, 4], [0, 0]]

WRITTEN = [
    ({"type": "Point", "coordinates": [1, 2]}, "POINT (1 2)"),
    ({"type": "Point", "coordinates": [1.5, -2.25, 3]}, "POINT (1.5 -2.25 3)"),
    ({"type": "Point", "coordinates": [1, 2, 3, 4]}, "POINT (1 2 3 4)"),
    ({"type": "Point", "coordinates": []}, "POINT ()"),
    ({"type": "Point", "coordinates": [[1, 2], [3, 4]]}, "POINT ([1, 2] [3, 4])"),
    ({"type": "Point", "coordinates": (1e-05, 1e16)}, "POINT (1e-05 1e+16)"),
    ({"type": "MultiPoint", "coordinates": [[1, 2], [3, 4]]}, "MULTIPOINT (1 2,3 4)"),
    (
        {"type": "LineString", "coordinates": [[8.919, 44.4074], [8.923, 44.4075]]},
        "LINESTRING (8.919 44.4074,8.923 44.4075)",
    ),
    ({"type": "LineString", "coordinates": []}, "LINESTRING ()"),
    ({"type": "LineString", "coordinates": ((0, 0), (1, 1))}, "LINESTRING (0 0,1 1)"),
    (
        {"type": "MultiLineString", "coordinates": [[[0, 0], [1, 1]], [[2, 2], [3, 3]]]},
        "MULTILINESTRING ((0 0,1 1),(2 2,3 3))",
    ),
    (
        {"type": "Polygon", "coordinates": [SQUARE, [[1, 1], [2, 1], [2, 2], [1, 1]]]},
        "POLYGON ((0 0,4 0,4 4,0 0),(1 1,2 1,2 2,1 1))",
    ),
    ({"type": "Polygon", "coordinates": [[]]}, "POLYGON (())"),
    ({"type": "Polygon", "coordinates": [[[0, 0], [1, 0], [1, 1]]]}, "POLYGON ((0 0,1 0,1 1))"),
    (
        {"type": "MultiPolygon", "coordinates": [[SQUARE], [SQUARE, SQUARE]]},
        "MULTIPOLYGON (((0 0,4 0,4 4,0 0)),((0 0,4 0,4 4,0 0),(0 0,4 0,4 4,0 0)))",
    ),
    ({"type": "GeometryCollection", "geometries": []}, "GEOMETRYCOLLECTION ()"),
    (
        {
            "type": "GeometryCollection",
            "geometries": [
                {"type": "Point", "coordinates": [-115.81, 37.24]},
                {"type": "LineString", "coordinates": [[8.919, 44.4074], [8.923, 44.4075]]},
                {
                    "type": "Polygon",
                    "coordinates": [[[2.38, 57.322], [-120.43, 19.15], [23.194, -20.28], [2.38, 57.322]]],
                },
            ],
        },
        "GEOMETRYCOLLECTION (POINT (-115.81 37.24),LINESTRING (8.919 44.4074,8.923 44.4075),"
        "POLYGON ((2.38 57.322,-120.43 19.15,23.194 -20.28,2.38 57.322)))",
    ),
    (
        {
            "type": "GeometryCollection",
            "geometries": [{"type": "GeometryCollection", "geometries": [{"type": "Point", "coordinates": [1, 2]}]}],
        },
        "GEOMETRYCOLLECTION (GEOMETRYCOLLECTION (POINT (1 2)))",
    ),
    # coordinates are read before geometries
    ({"type": "Point", "coordinates": [1, 2], "geometries": []}, "POINT (1 2)"),
    ({"coordinates": [0, 0], "type": "Point", "extra": 1}, "POINT (0 0)"),
]


@pytest.mark.parametrize("geometry, text", WRITTEN)
def test_written(geometry, text):
    assert Geometry.toWkt(geometry) == text


def test_dictionary_is_not_changed_and_written_text_reads_back():
    g = {"type": "Polygon", "coordinates": [[[0, 0], [1, 0], [1, 1]]]}
    Geometry.toWkt(g)
    assert g == {"type": "Polygon", "coordinates": [[[0, 0], [1, 0], [1, 1]]]}
    g = {"type": "MultiPolygon", "coordinates": [[[[0.5, 0.25], [4, 0], [4, 4.125], [0.5, 0.25]]]]}
    assert shapely.from_wkt(Geometry.toWkt(g)).equals(shapely.geometry.shape(g))


REFUSED = [
    ({"type": "point", "coordinates": [1, 2]}, Exception, "Invalid geometry type."),
    ({"type": "Circle", "coordinates": [1, 2]}, Exception, "Invalid geometry type."),
    ({"type": None, "coordinates": [1, 2]}, Exception, "Invalid geometry type."),
    ({"type": "", "coordinates": [1, 2]}, Exception, "Invalid geometry type."),
    ({"type": 0, "coordinates": [1, 2]}, Exception, "Invalid geometry type."),
    ({"type": "Point"}, Exception, "Invalid geometry type."),
    ({"type": "GeometryCollection", "coordinates": [], "geometries": []}, Exception, "Invalid geometry type."),
    ({"type": "GeometryCollection", "geometries": ()}, Exception, "Invalid geometry type."),
    ({"type": "MultiPoint", "geometries": []}, Exception, "Invalid geometry type."),
    ({"coordinates": [1, 2]}, KeyError, "type"),
    ({"type": "Point", "coordinates": 5}, TypeError, "not iterable"),
    ({"type": "LineString", "coordinates": [1, 2]}, TypeError, "not iterable"),
    (
        {"type": "GeometryCollection", "geometries": [{"type": "Point", "coordinates": [1]}, {"type": "x"}]},
        Exception,
        "Invalid geometry type.",
    ),
]


@pytest.mark.parametrize("geometry, error, message", REFUSED)
def test_refused(geometry, error, message):
    with pytest.raises(error, match=message) as info:
        Geometry.toWkt(geometry)
    if error is Exception:
        assert type(info.value) is Exception
        assert str(info.value) == message


def test_deeply_nested_collection_raises_recursion_error():
    g = {"type": "Point", "coordinates": [0, 0]}
    for _ in range(100000):
        g = {"type": "GeometryCollection", "geometries": [g]}
    with pytest.raises(RecursionError):
        Geometry.toWkt(g)


def test_non_dict_goes_through_loads_of_the_class_received():
    cls = recorder({"type": "Point", "coordinates": [7.0, 8.0]})
    assert cls.toWkt("anything") == "POINT (7.0 8.0)"
    assert cls.calls == [("anything", -1)]
    d = {"type": "Point", "coordinates": [1, 2]}
    assert cls.toWkt(d) == "POINT (1 2)"
    assert len(cls.calls) == 1  # an exact dictionary is not read


def test_dict_subclass_goes_through_loads():
    cls = recorder({"type": "Point", "coordinates": [7.0, 8.0]})
    assert cls.toWkt(type("D", (dict,), {})(type="Point", coordinates=[1, 2])) == "POINT (7.0 8.0)"


def test_members_are_written_by_the_class_received():
    class Sub(Geometry):
        @classmethod
        def toWkt(cls, geometry):
            if geometry.get("type") == "Point":
                return "P"
            return Geometry.toWkt.__func__(cls, geometry)

    g = {"type": "GeometryCollection", "geometries": [{"type": "Point", "coordinates": [1, 2]}] * 2}
    assert Sub.toWkt(g) == "GEOMETRYCOLLECTION (P,P)"


def test_member_text_that_is_not_str_is_refused():
    class Sub(Geometry):
        @classmethod
        def toWkt(cls, geometry):
            if geometry.get("type") == "Point":
                return 5
            return Geometry.toWkt.__func__(cls, geometry)

    with pytest.raises(TypeError, match="expected str instance, int found"):
        Sub.toWkt({"type": "GeometryCollection", "geometries": [{"type": "Point", "coordinates": [1, 2]}]})


def test_instances_and_topology_reach_the_same_writer():
    g = {"type": "Point", "coordinates": [1, 2]}
    assert Geometry().toWkt(g) == Topology.toWkt(g) == "POINT (1 2)"


@pytest.mark.parametrize(
    "given, text",
    [
        ("POINT(1 2)", "POINT (1.0 2.0)"),
        ([1, 2], "POINT (1.0 2.0)"),
        ('{"type": "LineString", "coordinates": [[1, 2], [3, 4]]}', "LINESTRING (1.0 2.0,3.0 4.0)"),
    ],
)
def test_read_through_the_reader(given, text):
    assert Geometry.toWkt(given) == text


def test_collection_member_given_as_text_is_read_by_the_reader():
    g = {"type": "GeometryCollection", "geometries": ["POINT (1 2)", {"type": "Point", "coordinates": [3, 4]}]}
    assert Geometry.toWkt(g) == "GEOMETRYCOLLECTION (POINT (1.0 2.0),POINT (3 4))"


def test_engine_object_is_read_back():
    assert Geometry.toWkt(shapely.Point(1, 2)) == "POINT (1.0 2.0)"
