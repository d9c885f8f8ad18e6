"""The two ways the writers and bridges take a geometry, through the real
reader: the geometry input rule (exact dict as it stands, else Geometry.loads)
and the engine input rule of toShapely."""

import json

import pytest
import shapely
from lxml import etree

from models.orbisk import Geometry, Topology


pytestmark = pytest.mark.filterwarnings("error")


class GeoDict(dict):
    pass


REFUSED_BY_THE_READER = [
    ((1, 2), "tuple"),
    (None, "NoneType"),
    (shapely.LinearRing([(0, 0), (1, 0), (1, 1)]), "LinearRing"),
    (GeoDict(type="Point", coordinates=[1, 2]), "GeoDict"),
]

GEOMETRY_RULE_OPERATIONS = [
    lambda g: Geometry.toWkt(g),
    lambda g: Geometry.dumps(g),
    lambda g: Geometry.dumps(g, "geojson"),
    lambda g: Geometry.toKml(g),
    lambda g: Geometry.toGml(g),
    lambda g: Geometry.toOgr(g),
    lambda g: Geometry.getXY(g),
    lambda g: Geometry.swapXY(g),
]


@pytest.mark.parametrize("value, name", REFUSED_BY_THE_READER)
@pytest.mark.parametrize("op", GEOMETRY_RULE_OPERATIONS)
def test_geometry_rule_refusals_name_the_readers_parameter(op, value, name):
    with pytest.raises(Exception) as info:
        op(value)
    assert type(info.value) is Exception
    assert str(info.value) == f"[{name}] is not a valid type in [coordinates] parameter."


ENGINE_RULE_OPERATIONS = [
    lambda g: Geometry.toShapely(g),
    lambda g: Geometry.toWkb(g),
    lambda g: Geometry.toSvg(g),
    lambda g: Geometry.rotate(g, 90),
    lambda g: Geometry.scale(g),
    lambda g: Geometry.skew(g),
    lambda g: Geometry.translate(g),
    lambda g: Geometry.dumps(g, "wkb"),
]


@pytest.mark.parametrize("value, name", REFUSED_BY_THE_READER)
@pytest.mark.parametrize("op", ENGINE_RULE_OPERATIONS)
def test_engine_rule_refusals_name_the_geometry_parameter(op, value, name):
    with pytest.raises(Exception) as info:
        op(value)
    assert type(info.value) is Exception
    assert str(info.value) == f"[{name}] is not a valid type in [geometry] parameter."


def test_engine_object_is_read_back_under_the_geometry_rule():
    p = shapely.Point(1, 2)
    assert Geometry.dumps(p) == '{"type": "Point", "coordinates": [1.0, 2.0]}'
    assert Geometry.toWkt(shapely.Polygon([(0, 0), (1, 0), (1, 1)])) == "POLYGON ((0.0 0.0,1.0 0.0,1.0 1.0,0.0 0.0))"
    assert Geometry.getXY(shapely.LineString([(0, 0), (1, 1), (2, 2)])) == [(0.0, 0.0), (2.0, 2.0)]
    assert etree.tostring(Geometry.toKml(p)) == b"<Point><coordinates>1.0,2.0</coordinates></Point>"
    assert Geometry.toOgr(p).ExportToWkt() == "POINT (1 2)"


@pytest.mark.parametrize(
    "text",
    [
        "POINT (1 2)",
        '{"type": "Point", "coordinates": [1, 2]}',
        "0101000000000000000000F03F0000000000000040",
        "1 2",
    ],
)
def test_every_text_form_reaches_the_writers(text):
    assert Geometry.toWkt(text) == "POINT (1.0 2.0)"
    assert json.loads(Geometry.dumps(text)) == {"type": "Point", "coordinates": [1.0, 2.0]}
    assert Geometry.toShapely(text).equals(shapely.Point(1, 2))


def test_reader_failures_pass_through():
    with pytest.raises(Exception) as ours:
        Geometry.toWkt("POINT (1)")
    with pytest.raises(Exception) as theirs:
        Geometry.loads("POINT (1)")
    assert type(ours.value) is type(theirs.value) and str(ours.value) == str(theirs.value)


def test_topology_reads_through_its_own_class():
    assert Topology.toWkt([1, 2]) == "POINT (1.0 2.0)"
    assert Topology.toShapely([1, 2], None).equals(shapely.Point(1, 2))
