"""Geometry.loads: dictionaries, collection dictionaries and bare coordinate lists typed by depth."""

import copy

import pytest

from models.orbisk import Geometry

from .reader_helpers import refused

PT = [-115.81, 37.24]
MPT = [[-155.52, 19.61], [-156.22, 20.74], [-157.97, 21.46]]
LS = [[8.919, 44.4074], [8.923, 44.4075]]
MLS = [[[3.75, 9.25], [-130.95, 1.52]], [[23.15, -34.25], [-1.35, -4.65], [3.45, 77.95]]]
PG = [[[2.38, 57.322], [-120.43, 19.15], [23.194, -20.28], [2.38, 57.322]]]
HOLE = [[-5.21, 23.51], [15.21, -10.81], [-20.51, 1.51], [-5.21, 23.51]]
MPG = [
    [[[3.78, 9.28], [-130.91, 1.52], [35.12, 72.234], [3.78, 9.28]]],
    [[[23.18, -34.29], [-1.31, -4.61], [3.41, 77.91], [23.18, -34.29]]],
]

# (coordinates, code, expected type)
READ = [
    (PT, -1, "Point"),
    (PT, 0, "Point"),
    (PT, None, "Point"),
    (MPT, 0, "MultiPoint"),
    (MPT, -1, "LineString"),
    (MPT, 1, "LineString"),
    (LS, 1, "LineString"),
    (LS, -1, "LineString"),
    (MLS, 1, "MultiLineString"),
    (PG, -1, "Polygon"),
    (PG, 2, "Polygon"),
    (PG + [HOLE], -1, "Polygon"),
    (MPG, -1, "MultiPolygon"),
    (MPG, 2, "MultiPolygon"),
    (MPG, None, "MultiPolygon"),
]


@pytest.mark.parametrize("coords, code, kind", READ)
def test_bare_list_by_depth(coords, code, kind):
    c = copy.deepcopy(coords)
    r = Geometry.loads(c, code)
    assert r == {"type": kind, "coordinates": coords}
    assert r["coordinates"] is c and list(r) == ["type", "coordinates"]


@pytest.mark.parametrize("coords, code, kind", READ)
def test_dict_without_type_is_typed_like_the_bare_list(coords, code, kind):
    for d in ({"coordinates": copy.deepcopy(coords)}, {"type": None, "coordinates": copy.deepcopy(coords)}):
        r = Geometry.loads(d, code)
        assert r == {"type": kind, "coordinates": coords}
        assert r is not d and r["coordinates"] is d["coordinates"]


@pytest.mark.parametrize(
    "kind, coords, codes_ok, refused_code, allowed",
    [
        ("Point", PT, [-1, 0, None], 1, "-1,0"),
        ("MultiPoint", MPT, [-1, 0], 1, "-1,0"),
        ("LineString", LS, [-1, 1, 1.0, True], 0, "-1,1"),
        ("MultiLineString", MLS, [-1, 1], 2, "-1,1"),
        ("Polygon", PG, [-1, 2], 0, "-1,2"),
        ("MultiPolygon", MPG, [-1, 2, 2.0], 1, "-1,2"),
    ],
)
def test_dict_with_type(kind, coords, codes_ok, refused_code, allowed):
    for code in codes_ok:
        d = {"type": kind, "coordinates": copy.deepcopy(coords), "bbox": [0, 0, 1, 1]}
        r = Geometry.loads(d, code)
        assert r == {"type": kind, "coordinates": coords}  # other keys are not copied
        assert r["type"] is d["type"]
    before = copy.deepcopy(coords)
    d = {"type": kind, "coordinates": before}
    with refused("[{}] should be one of [{}] in [code] parameter.".format(refused_code, allowed)):
        Geometry.loads(d, refused_code)
    assert d["coordinates"] == coords  # refused before any list was touched


def test_collection_dict():
    members = [
        {"type": "Point", "coordinates": PT[:]},
        {"type": "LineString", "coordinates": copy.deepcopy(LS)},
        {"type": "Polygon", "coordinates": copy.deepcopy(PG)},
    ]
    r = Geometry.loads({"type": "GeometryCollection", "geometries": members})
    assert r == {
        "type": "GeometryCollection",
        "geometries": [
            {"type": "Point", "coordinates": PT},
            {"type": "LineString", "coordinates": LS},
            {"type": "Polygon", "coordinates": PG},
        ],
    }
    assert list(r) == ["type", "geometries"]
    assert r["geometries"][2]["coordinates"] is members[2]["coordinates"]
    assert Geometry.loads({"geometries": []}) == {"type": "GeometryCollection", "geometries": []}
    # coordinates wins over geometries; the type is not read for a collection
    assert Geometry.loads({"type": "Foo", "geometries": [], "x": 1}) == {"type": "GeometryCollection", "geometries": []}
    assert Geometry.loads({"coordinates": [1, 2], "geometries": 5})["type"] == "Point"


def test_collection_dict_accepts_list_and_dict_subclasses_by_kind():
    class L(list):
        pass

    assert Geometry.loads({"geometries": L([{"coordinates": [1, 2]}])})["geometries"][0]["type"] == "Point"
    D = type("D", (dict,), {})
    with refused("[D] is not a valid type in [coordinates] parameter."):
        Geometry.loads({"geometries": [D(coordinates=[1, 2])]})


def test_member_refused_after_earlier_members_were_normalised():
    first = [[0, 0], [0, 0], [1, 1]]
    with refused("Invalid parameter."):
        Geometry.loads({"geometries": [{"coordinates": first}, {"type": "point", "coordinates": [1, 2]}]})
    assert first == [[0.0, 0.0], [1.0, 1.0]]


@pytest.mark.parametrize(
    "value, message",
    [
        ({"type": "point", "coordinates": [1, 2]}, "Invalid parameter."),
        ({"type": "GeometryCollection", "coordinates": [1, 2]}, "Invalid parameter."),
        ({"type": 5, "coordinates": [1, 2]}, "Invalid parameter."),
        ({"type": "Point"}, 'Invalid [coordinates] parameter. ["coordinates/geometries" not found]'),
        ({}, 'Invalid [coordinates] parameter. ["coordinates/geometries" not found]'),
        ({"coordinates": (1, 2)}, "Invalid type in [coordinates] parameter. Should be [list]"),
        ({"coordinates": None, "geometries": []}, "Invalid type in [coordinates] parameter. Should be [list]"),
        ({"geometries": ({"coordinates": [1, 2]},)}, "Invalid type in [coordinates] parameter. Should be [list]"),
        ({"geometries": [[1, 2]]}, "Invalid type in [coordinates] parameter. Should be [dict]"),
        ([5], "Invalid [coordinates] parameter. Dimension should be greater than 1."),
        ([[[[[1, 2]]]]], "Invalid [coordinates] parameter."),
        ({"coordinates": [[[[[1, 2]]]]]}, "Invalid [coordinates] parameter."),
        (copy.deepcopy(MLS), "Invalid [coordinates] parameter. The number of vertices should be greater than 2."),
    ],
)
def test_refusals(value, message):
    with refused(message):
        Geometry.loads(value)


@pytest.mark.parametrize(
    "coords, code, message",
    [
        ([5], 0, "Invalid [coordinates] parameter. Dimension should be greater than 1."),
        ([5], 7, "Invalid [coordinates] parameter. Dimension should be greater than 1."),
        ([1, 2], 1, "[1] should be one of [-1,0] in [code] parameter."),
        ([1, 2], "x", "[x] should be one of [-1,0] in [code] parameter."),
        ([[1, 2], [3, 4]], 2, "[2] should be one of [-1,0,1] in [code] parameter."),
        ([[[1, 2], [3, 4], [5, 6]]], 0, "[0] should be one of [-1,1,2] in [code] parameter."),
        (copy.deepcopy(MPG), 1, "[1] should be one of [-1,2] in [code] parameter."),
        (copy.deepcopy(MPG), 0, "[0] should be one of [-1,2] in [code] parameter."),
    ],
)
def test_depth_code_messages(coords, code, message):
    with refused(message):
        Geometry.loads(coords, code)


@pytest.mark.parametrize("coords", [[], [[]], [[[]]], [[[[]]]], {"coordinates": []}, [[], [1.0, 2.0]]])
def test_empty_list_in_first_element_chain_is_refused(coords):
    # No type to read from an empty list: the reader's refusal, not the
    # interpreter's IndexError of its first element.
    with refused("Invalid [coordinates] parameter."):
        Geometry.loads(coords)


@pytest.mark.parametrize("kind", ["MultiPoint", "MultiLineString", "Polygon", "MultiPolygon"])
def test_empty_typed_geometries(kind):
    c = []
    r = Geometry.loads({"type": kind, "coordinates": c})
    assert r == {"type": kind, "coordinates": []} and r["coordinates"] is c
    assert Geometry.loads({"type": "MultiPolygon", "coordinates": [[]]})["coordinates"] == [[]]


def test_type_object_is_kept_as_received():
    class Name(str):
        pass

    t = Name("LineString")
    assert Geometry.loads({"type": t, "coordinates": [[0, 0], [1, 1]]})["type"] is t
