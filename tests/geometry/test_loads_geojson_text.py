"""Geometry.loads: GeoJSON text under each code."""

import json

import pytest
import shapely

from models.orbisk import Geometry

from .reader_helpers import refused

PT = "[-115.81, 37.24]"
MPT = "[[-155.52, 19.61], [-156.22, 20.74], [-157.97, 21.46]]"
MLS = "[[[3.75, 9.25], [-130.95, 1.52]], [[23.15, -34.25], [-1.35, -4.65], [3.45, 77.95]]]"
PG = "[[[2.38, 57.322], [-120.43, 19.15], [23.194, -20.28], [2.38, 57.322]]]"
PG2 = (
    "[[[2.38, 57.322], [-120.43, 19.15], [23.194, -20.28], [2.38, 57.322]], "
    "[[-5.21, 23.51], [15.21, -10.81], [-20.51, 1.51], [-5.21, 23.51]]]"
)
MPG = (
    "[[[[3.78, 9.28], [-130.91, 1.52], [35.12, 72.234], [3.78, 9.28]]], "
    "[[[23.18, -34.29], [-1.31, -4.61], [3.41, 77.91], [23.18, -34.29]]]]"
)
LS = "[[8.919, 44.4074], [8.923, 44.4075]]"


def obj(kind, coords):
    return '{"type": "%s", "coordinates": %s}' % (kind, coords)


# (text, codes, expected type, coordinates text)
READ = [
    (PT, (-1, 0, None), "Point", PT),
    (obj("Point", PT), (-1, 0), "Point", PT),
    (MPT, (0,), "MultiPoint", MPT),
    (MPT, (-1, 1), "LineString", MPT),
    (obj("MultiPoint", MPT), (-1, 0), "MultiPoint", MPT),
    (MLS, (1,), "MultiLineString", MLS),
    (obj("MultiLineString", MLS), (-1, 1), "MultiLineString", MLS),
    (PG, (-1, 2), "Polygon", PG),
    (PG2, (-1, 2), "Polygon", PG2),
    (MPG, (-1, 2), "MultiPolygon", MPG),
    (
        obj("Polygon", "[[[0, 0], [1, 0], [1, 1]]]"),
        (-1, 2),
        "Polygon",
        "[[[0.0, 0.0], [1.0, 0.0], [1.0, 1.0], [0.0, 0.0]]]",
    ),
    ('{"type": null, "coordinates": [1, 2]}', (-1,), "Point", "[1.0, 2.0]"),
    ('{"coordinates": [[1, 2], [3, 4]]}', (-1, 0, 1), None, None),
    ("\n\t [ 1 ,\r 2 ] ", (-1, 0), "Point", "[1.0, 2.0]"),
]


@pytest.mark.parametrize("text, codes, kind, coords", READ)
def test_read(text, codes, kind, coords):
    for code in codes:
        r = Geometry.loads(text, code)
        if kind is None:
            continue
        assert r == {"type": kind, "coordinates": json.loads(coords)}
        assert list(r) == ["type", "coordinates"]


def test_untyped_object_under_codes():
    assert Geometry.loads('{"coordinates": [[1, 2], [3, 4]]}', 0)["type"] == "MultiPoint"
    assert Geometry.loads('{"coordinates": [[1, 2], [3, 4]]}', 1)["type"] == "LineString"
    assert Geometry.loads('{"coordinates": [[1, 2], [3, 4]]}')["type"] == "LineString"
    # deeper arrays are MultiPoints under 0 too, whose vertices then fail to convert
    with pytest.raises(TypeError, match="not 'list'$"):
        Geometry.loads("[[[1, 2]]]", 0)


def test_collection_text_under_every_code():
    text = (
        '{"type": "GeometryCollection","geometries":[{"type": "Point", "coordinates": %s},'
        '{"type": "LineString", "coordinates": %s}, {"type": "Polygon", "coordinates": %s}]}' % (PT, LS, PG)
    )
    expected = {
        "type": "GeometryCollection",
        "geometries": [
            {"type": "Point", "coordinates": json.loads(PT)},
            {"type": "LineString", "coordinates": json.loads(LS)},
            {"type": "Polygon", "coordinates": json.loads(PG)},
        ],
    }
    for code in (-1, 0, 1, 2, None):
        assert Geometry.loads(text, code) == expected


@pytest.mark.parametrize(
    "text, code, message",
    [
        (obj("Point", PT), 1, "Invalid [code] parameter."),
        (obj("LineString", LS), 2, "Invalid [code] parameter."),
        ('{"type": null, "coordinates": [1, 2]}', 0, "Invalid [code] parameter."),
        (PT, 1, "Invalid parameter."),
        (PT, 2, "Invalid parameter."),
        (MPG, 1, "Invalid parameter."),
        ("[[[[[1, 2]]]]]", 2, "Invalid parameter."),
        ('[{"type": "Point", "coordinates": [1, 2]}]', 1, "Invalid parameter."),
        ('[{"type": "Point", "coordinates": [1, 2]}]', 2, "Invalid parameter."),
        ('{"coordinates": {"a": [1]}}', -1, "Invalid [coordinates] parameter."),
        ('{"coordinates": {"a": [1]}}', 0, "Invalid [coordinates] parameter."),
        ('{"coordinates": {"a": [1]}}', 1, "Invalid [coordinates] parameter."),
        ('{"coordinates": {"a": [1]}}', 2, "Invalid [coordinates] parameter."),
        ('{"type": "GeometryCollection", "coordinates": [1, 2]}', 0, "Invalid parameter."),
        ('{"type": "Point", "coordinates": [1, 2]}', 2, "Invalid [code] parameter."),
        ('{"type": "Triangle", "coordinates": [1, 2]}', -1, "Invalid parameter."),
        ('"[a]"', -1, "Invalid parameter."),
        ('{"bbox": [0, 0, 1, 1]}', -1, "Invalid parameter."),
        # a type and nothing to read: refused as the dictionary input refuses it
        (
            '{"type": "LineString", "bbox": [0, 0, 1, 1]}',
            -1,
            'Invalid [coordinates] parameter. ["coordinates/geometries" not found]',
        ),
        (
            '{"type": "LineString", "bbox": [0, 0, 1, 1]}',
            1,
            'Invalid [coordinates] parameter. ["coordinates/geometries" not found]',
        ),
        (
            '{"type": "Triangle", "bbox": [0, 0, 1, 1]}',
            -1,
            'Invalid [coordinates] parameter. ["coordinates/geometries" not found]',
        ),
    ],
)
def test_refused(text, code, message):
    with refused(message):
        Geometry.loads(text, code)


@pytest.mark.parametrize("text, code", [('"[a]"', 0), ('{"bbox": [0, 0, 1, 1]}', 1), ("[1, [2]] 5", None)])
def test_nothing_to_index(text, code):
    if code is None:
        with pytest.raises(json.JSONDecodeError):
            Geometry.loads(text)
        return
    with pytest.raises(TypeError, match="^'NoneType' object is not subscriptable$"):
        Geometry.loads(text, code)


@pytest.mark.parametrize("text, code", [("[ ]", None), ("[[], [1, 2]]", 1), ("[[[]]]", 2)])
def test_an_empty_array_where_the_type_is_read_is_refused(text, code):
    # An array without a type is read as a bare list, or under a code by its
    # family's own reading: an empty list in its chain of first elements
    # holds no type to read, refused by the reader rather than with the
    # interpreter's IndexError of its first element.
    with refused("Invalid [coordinates] parameter."):
        Geometry.loads(text, code)


def test_the_unbracketed_pair():
    with pytest.raises(shapely.errors.GEOSException):
        Geometry.loads("[]")  # not GeoJSON text: one free-text token, read as WKB


@pytest.mark.parametrize(
    "text",
    [
        "LINESTRING(1 2, 3 4) [note]",
        "[1 2]",
        "{'type': 'Point', 'coordinates': [1, 2]}",
        "[1, 2,]",
        "[NaN, nan]",
        "\ufeff[1, 2]",
        "[1, 2] [3, 4]",
    ],
)
def test_json_errors_are_json_s_own(text):
    with pytest.raises(json.JSONDecodeError) as e:
        Geometry.loads(text)
    with pytest.raises(json.JSONDecodeError) as ref:
        json.loads(text)
    assert str(e.value) == str(ref.value) and e.value.pos == ref.value.pos


def test_numbers_as_json_reads_them():
    r = Geometry.loads('[1, 2, 123456789012345678901234567890, 1e400, -0.0, NaN, "s", true, null]')
    c = r["coordinates"]
    assert c[:2] == [1.0, 2.0] and type(c[2]) is int and c[3] == float("inf")
    assert repr(c[4:]) == "[-0.0, nan, 's', True, None]"
