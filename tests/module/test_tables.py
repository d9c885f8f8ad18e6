"""Class-level data: the spheroid record and registry, the map-sheet code
strings and the astronomy constants."""

import dataclasses
import math

import pytest

from models.orbisk import Astronomy, MapGrid, Projection, ProjectionHelper

KEYS = [
    1954,
    "beijing",
    "peking",
    "beijing1954",
    1980,
    "xian",
    "xi'an",
    "xi an",
    "xian1980",
    1984,
    "wgs",
    "wgs84",
    "wgs1984",
    2000,
    "cgcs",
    "cgcs2000",
]

ROWS = {
    1954: (6378245.0, 298.3, "1954 Beijing coordinate system", "Krassowsky 1940", "Krassowsky_1940"),
    1980: (6378140.0, 298.257, "1980 Xi'an coordinate system", "IAG 1975", "IAG_1975"),
    1984: (6378137.0, 298.257223563, "1984 International geodetic coordinate system", "WGS 84", "WGS_1984"),
    2000: (6378137.0, 298.257222101, "2000 National coordinate system", "GRS 1980", "GRS_1980"),
}


def test_registry_keys_groups_and_records():
    datum = Projection.datum
    assert type(datum) is dict and list(datum) == KEYS
    assert len({id(v) for v in datum.values()}) == 4
    assert datum[1954] is datum["peking"] and datum[1980] is datum["xi an"] and datum[2000] is datum["cgcs2000"]
    for code, (a, inv_f, name, spheroid, wkt_datum) in ROWS.items():
        rec = datum[code]
        assert (rec.a, rec.name, rec.spheroid, rec.datum) == (a, name, spheroid, wkt_datum)
        assert rec.f == 1 / inv_f and 1 / rec.f == inv_f
    assert ProjectionHelper.datum is datum
    assert Projection.__annotations__ == {"datum": "dict[int | str, CRS]"}


@pytest.mark.parametrize("key", ["Beijing", "xi-an", "2000", "WGS84"])
def test_text_keys_match_exactly(key):
    assert key not in Projection.datum


def test_record_behaves_as_a_plain_dataclass():
    CRS = Projection.CRS
    assert dataclasses.is_dataclass(CRS)
    assert CRS.__qualname__ == "Projection.CRS" and CRS.__module__ == "models.orbisk"
    assert CRS.__doc__ == "\n        参考椭球体-坐标参照系（Coordinate Reference System）概要结构\n        "
    assert [f.name for f in dataclasses.fields(CRS)] == ["a", "f", "name", "spheroid", "datum"]
    assert CRS.__annotations__ == {"a": "float", "f": "float", "name": "str", "spheroid": "str", "datum": "str"}
    assert CRS.__match_args__ == ("a", "f", "name", "spheroid", "datum")
    assert repr(Projection.datum[1954]) == (
        "Projection.CRS(a=6378245.0, f=0.003352329869259135, name='1954 Beijing coordinate system', "
        "spheroid='Krassowsky 1940', datum='Krassowsky_1940')"
    )
    mine = CRS(6378137.0, 1 / 298.257222101, "2000 National coordinate system", "GRS 1980", "GRS_1980")
    assert mine == Projection.datum[2000] and mine is not Projection.datum[2000]
    assert Projection.datum[1984] != Projection.datum[2000]
    assert Projection.datum[1954] != tuple(dataclasses.astuple(Projection.datum[1954]))
    assert Projection.datum[1954.0] is Projection.datum[1954]
    with pytest.raises(TypeError):
        hash(Projection.datum[1954])
    with pytest.raises(TypeError):
        Projection.datum[1954] < Projection.datum[1980]
    with pytest.raises(TypeError):
        CRS(1.0, 2.0)
    copy = CRS(*dataclasses.astuple(mine))
    copy.a = 1.0  # not frozen
    assert copy.a == 1.0


def test_map_sheet_code_strings():
    assert MapGrid._MapGrid__mapcode == "ABCDEFGHIJKLMNOPQRSTUVW"
    assert MapGrid._MapGrid__mapword == "ABCD"
    assert MapGrid._MapGrid__mapword5000 == "abcd"
    assert MapGrid._MapGrid__scalecode == "BCDEFGHIJK"
    with pytest.raises(AttributeError):
        MapGrid.__mapcode


def test_astronomy_constants():
    assert type(Astronomy._J20000101) is int and Astronomy._J20000101 == 2451545
    assert Astronomy._rad == math.pi / 180
    assert Astronomy._alfa == Astronomy._rad * 23.4397
    assert Astronomy._sunshine == [
        ["-0.833", "sunrise", "sunset"],
        ["-0.3", "sunriseEnd", "sunsetStart"],
        ["-6", "dawn", "dusk"],
        ["-12", "nauticalDawn", "nauticalDusk"],
        ["-18", "nightEnd", "night"],
        ["6", "morning", "evening"],
    ]
    assert all(type(row) is list and all(type(t) is str for t in row) for row in Astronomy._sunshine)
    with pytest.raises(AttributeError):
        Astronomy.__to2000Year
    assert Astronomy._Astronomy__to2000Year.__qualname__ == "Astronomy.__to2000Year"
