"""Geometry.loads: free coordinate text and hexadecimal WKB."""

import json
import warnings

import pytest
import shapely

from models.orbisk import Geometry

from .reader_helpers import refused

WKB_POINT = "0101000020E6100000A4703D0AD7F35CC01F85EB51B89E4240"


@pytest.mark.parametrize(
    "text",
    ["120 38", "120,38", "120\uff0c38", " 120 , 38 ", "\u3000120\u3000\u300038\u3000", "120\uff0c\u3000,38", "120\n38"],
)
def test_point(text):
    for code in (-1, 0, None):
        assert Geometry.loads(text, code) == {"type": "Point", "coordinates": [120.0, 38.0]}
    for code in (1, 2):
        with refused("Invalid parameter."):
            Geometry.loads(text, code)


FOUR = [[120.0, 38.0], [122.0, 39.0], [99.0, 28.0], [120.0, 38.0]]


@pytest.mark.parametrize(
    "text",
    [
        "120 38,122 39,99 28,120 38",
        "120,38 122,39 99,28 120,38",
        "120\uff0c38\uff0c122\uff0c39\uff0c99\uff0c28\uff0c120\uff0c38",
    ],
)
def test_four_pairs(text):
    assert Geometry.loads(text) == {"type": "LineString", "coordinates": FOUR}
    assert Geometry.loads(text, 1) == {"type": "LineString", "coordinates": FOUR}
    assert Geometry.loads(text, 0) == {"type": "MultiPoint", "coordinates": FOUR}
    assert Geometry.loads(text, 2) == {"type": "Polygon", "coordinates": [FOUR]}


def test_three_pairs():
    text = "120 38,122 39,99 28"
    assert Geometry.loads(text, 2) == {"type": "Polygon", "coordinates": [FOUR]}
    assert Geometry.loads(text) == {"type": "LineString", "coordinates": FOUR[:3]}
    with refused("Invalid parameter."):
        Geometry.loads("120 38,122 39", 2)


@pytest.mark.parametrize(
    "text, code, message",
    [
        ("1 2 3", -1, "Invalid parameter."),
        ("1 2 3", 0, "Invalid parameter."),
        ("1 2 3", 1, "Invalid parameter."),
        ("1 2 3", 2, "Invalid parameter."),
        ("120,38,", -1, "Invalid parameter."),
        ("1 2 1 2", -1, "Invalid [coordinates] parameter. The number of vertices should be greater than 1."),
        ("1 2 true 2", -1, None),
    ],
)
def test_counts(text, code, message):
    if message is None:
        assert Geometry.loads(text, code)["coordinates"] == [[1.0, 2.0], [1.0, 2.0]]
        return
    with refused(message):
        Geometry.loads(text, code)


def test_misc_values():
    assert Geometry.loads("1 2 3 4") == {"type": "LineString", "coordinates": [[1.0, 2.0], [3.0, 4.0]]}
    assert Geometry.loads("1 2 1 2", 0) == {"type": "MultiPoint", "coordinates": [[1.0, 2.0], [1.0, 2.0]]}
    assert Geometry.loads("1e2 5")["coordinates"] == [100.0, 5.0]
    assert repr(Geometry.loads("NaN 5")["coordinates"]) == "[nan, 5.0]"


@pytest.mark.parametrize("text", [",1 2 3", "+1 2", "01 2", "POINT EMPTY", "- 2", "[ 1", "1 2 ] 3", "() 1"])
def test_json_errors(text):
    with pytest.raises(json.JSONDecodeError):
        Geometry.loads(text)


def test_json_values_that_are_no_numbers_reach_the_conversion():
    with pytest.raises(TypeError):
        Geometry.loads("[] 1")
    with refused("Invalid parameter."):
        Geometry.loads("1 2 ]")


def test_json_error_is_for_the_built_text():
    with pytest.raises(json.JSONDecodeError) as e:
        Geometry.loads(",1 2 3")
    with pytest.raises(json.JSONDecodeError) as ref:
        json.loads("[[,1],[2,3]]")
    assert str(e.value) == str(ref.value)


@pytest.mark.parametrize("code", [-1, 0, 1, 2, None])
def test_wkb_ignores_code(code):
    assert Geometry.loads(WKB_POINT, code) == {"type": "Point", "coordinates": [-115.81, 37.24]}
    assert Geometry.loads("  " + WKB_POINT.lower() + "\u3000", code)["type"] == "Point"


def test_wkb_is_not_normalised():
    line = shapely.LineString([(0, 0), (0, 0), (1, 1)])
    r = Geometry.loads(shapely.to_wkb(line, hex=True))
    assert r == {"type": "LineString", "coordinates": [[0.0, 0.0], [0.0, 0.0], [1.0, 1.0]]}
    assert Geometry.loads("0 0 0 0 1 1")["coordinates"] == [[0.0, 0.0], [1.0, 1.0]]


NAN, INF = float("nan"), float("inf")


# The engine reads NaN and infinities from WKB, and its GeoJSON writes them
# as null (a NaN z it leaves out); loads keeps them as the WKB holds them.
@pytest.mark.parametrize(
    "wkt, expected",
    [
        ("POINT (NaN 1)", {"type": "Point", "coordinates": [NAN, 1.0]}),
        ("POINT (1 -Infinity)", {"type": "Point", "coordinates": [1.0, -INF]}),
        ("POINT Z (1 2 NaN)", {"type": "Point", "coordinates": [1.0, 2.0, NAN]}),
        (
            "LINESTRING Z (0 Infinity 1, NaN 1 NaN, 2 2 Infinity)",
            {"type": "LineString", "coordinates": [[0.0, INF, 1.0], [NAN, 1.0, NAN], [2.0, 2.0, INF]]},
        ),
        (
            "MULTIPOINT (EMPTY, (NaN 2), (3 4))",
            {"type": "MultiPoint", "coordinates": [[NAN, 2.0], [3.0, 4.0]]},
        ),
        (
            "MULTIPOLYGON (((0 0, 1 0, 1 1, 0 0)), ((0 0, 1 NaN, Infinity 1, 0 0), (0 0, 1 0, 1 1, 0 0)))",
            {
                "type": "MultiPolygon",
                "coordinates": [
                    [[[0.0, 0.0], [1.0, 0.0], [1.0, 1.0], [0.0, 0.0]]],
                    [
                        [[0.0, 0.0], [1.0, NAN], [INF, 1.0], [0.0, 0.0]],
                        [[0.0, 0.0], [1.0, 0.0], [1.0, 1.0], [0.0, 0.0]],
                    ],
                ],
            },
        ),
        (
            "GEOMETRYCOLLECTION Z (POINT Z (1 2 3), GEOMETRYCOLLECTION Z (POINT Z EMPTY, POINT Z (Infinity 1 NaN)))",
            {
                "type": "GeometryCollection",
                "geometries": [
                    {"type": "Point", "coordinates": [1.0, 2.0, 3.0]},
                    {
                        "type": "GeometryCollection",
                        "geometries": [
                            {"type": "Point", "coordinates": []},
                            {"type": "Point", "coordinates": [INF, 1.0, NAN]},
                        ],
                    },
                ],
            },
        ),
    ],
)
@pytest.mark.parametrize(
    "flavor", [{}, {"byte_order": 0, "flavor": "iso"}, {"byte_order": 1, "flavor": "extended", "include_srid": True}]
)
def test_wkb_keeps_non_finite_values(wkt, expected, flavor):
    g = shapely.set_srid(shapely.from_wkt(wkt), 4326)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", RuntimeWarning)  # the engine's note on NaN
        text = shapely.to_wkb(g, hex=True, **flavor)
    assert repr(Geometry.loads(text)) == repr(expected)


@pytest.mark.parametrize("text", ["", "   ", "zz", "0101"])
def test_unreadable_wkb_is_the_engine_s_error(text):
    with pytest.raises(shapely.errors.GEOSException):
        Geometry.loads(text)


def test_wkb_goes_through_from_shapely_on_the_class():
    class Sub(Geometry):
        @classmethod
        def fromShapely(cls, g):
            return ["no dict"]

    with pytest.raises(TypeError, match="^Expected dict, got list$"):
        Sub.loads(WKB_POINT)
