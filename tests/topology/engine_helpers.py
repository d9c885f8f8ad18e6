"""Shared geometries and helpers of the engine-operation tests."""

import json

import shapely

from models.orbisk import Topology

SQUARE = {"type": "Polygon", "coordinates": [[[0, 0], [2, 0], [2, 2], [0, 2], [0, 0]]]}
SQUARE_WKT = "POLYGON ((0 0, 2 0, 2 2, 0 2, 0 0))"
SQUARE_ENGINE = shapely.Polygon([(0, 0), (2, 0), (2, 2), (0, 2)])
EMPTY_POLYGON = {"type": "Polygon", "coordinates": []}
LINE = {"type": "LineString", "coordinates": [[0, 0], [4, 0]]}


def square_forms():
    """The square in every accepted form; fresh objects (lists are changed in
    place by the reader, engine objects get prepared)."""
    return {
        "dict": {"type": "Polygon", "coordinates": [[[0, 0], [2, 0], [2, 2], [0, 2], [0, 0]]]},
        "list": [[[0, 0], [2, 0], [2, 2], [0, 2], [0, 0]]],
        "wkt": SQUARE_WKT,
        "geojson": json.dumps(SQUARE),
        "engine": shapely.Polygon([(0, 0), (2, 0), (2, 2), (0, 2)]),
    }


def point_forms(x, y):
    return {
        "dict": {"type": "Point", "coordinates": [x, y]},
        "list": [x, y],
        "wkt": f"POINT ({x} {y})",
        "geojson": json.dumps({"type": "Point", "coordinates": [x, y]}),
        "engine": shapely.Point(x, y),
    }


def recording(base=Topology):
    """A subclass whose toShapely records its arguments and whether the
    engine geometry it made before is prepared at that moment, then hands
    over to the inherited one."""

    class Recording(base):
        calls = []
        made = []

        @classmethod
        def toShapely(cls, geometry, srid=4326):
            before = [bool(shapely.is_prepared(g)) for g in cls.made]
            cls.calls.append((geometry, srid, before))
            g = super().toShapely(geometry, srid)
            if g is not None:
                cls.made.append(g)
            return g

    return Recording
