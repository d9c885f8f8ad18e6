"""Geometry.fromShapely and engine objects given to Geometry.loads."""

import json

import pytest
import shapely

from models.orbisk import Geometry

from .reader_helpers import outcome, refused

ENGINE = [
    shapely.Point(1, 2),
    shapely.Point(1, 2, 3),
    shapely.MultiPoint([(0, 0), (0, 0)]),
    shapely.LineString([(0, 0), (0, 0), (1, 1)]),
    shapely.MultiLineString([[(0, 0), (1, 1)], [(2, 2), (3, 3)]]),
    shapely.Polygon([(0, 0), (1, 0), (1, 1)], [[(0.1, 0.1), (0.2, 0.1), (0.2, 0.2)]]),
    shapely.MultiPolygon([shapely.Polygon([(0, 0), (1, 0), (1, 1)])]),
    shapely.from_wkt("POLYGON EMPTY"),
]


@pytest.mark.parametrize("g", ENGINE, ids=lambda g: g.geom_type)
def test_from_shapely_is_the_engine_geojson(g):
    d = Geometry.fromShapely(g)
    assert d == json.loads(shapely.to_geojson(g)) and type(d) is dict


@pytest.mark.parametrize("g", ENGINE, ids=lambda g: g.geom_type)
def test_loads_of_engine_object_is_loads_of_its_dict(g):
    assert outcome(lambda: Geometry.loads(g)) == outcome(lambda: Geometry.loads(Geometry.fromShapely(g)))
    assert outcome(lambda: Geometry.loads(g)) == outcome(lambda: Geometry.loads(g, 7))


def test_collection():
    g = shapely.GeometryCollection([shapely.Point(1, 2), shapely.LineString([(0, 0), (0, 0), (1, 1)])])
    assert Geometry.loads(g) == {
        "type": "GeometryCollection",
        "geometries": [
            {"type": "Point", "coordinates": [1.0, 2.0]},
            {"type": "LineString", "coordinates": [[0.0, 0.0], [1.0, 1.0]]},
        ],
    }


def test_other_engine_classes_are_refused():
    with refused("[LinearRing] is not a valid type in [coordinates] parameter."):
        Geometry.loads(shapely.LinearRing([(0, 0), (1, 0), (1, 1)]))

    class Point3(object):
        pass

    with refused("[Point3] is not a valid type in [coordinates] parameter."):
        Geometry.loads(Point3())


def test_from_shapely_does_not_test_its_argument():
    with pytest.raises(TypeError):
        Geometry.fromShapely("POINT (1 2)")


def test_from_shapely_result_must_be_a_dict():
    class Sub(Geometry):
        @classmethod
        def fromShapely(cls, g):
            return super().fromShapely(g)

    assert Sub.fromShapely(shapely.Point(1, 2)) == {"type": "Point", "coordinates": [1.0, 2.0]}
