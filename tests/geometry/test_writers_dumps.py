"""Geometry.dumps: the format dispatcher."""

import json

import pytest
from lxml import etree

from models.orbisk import Geometry

from .writers_helpers import recorder

pytestmark = pytest.mark.filterwarnings("error")

G = {"coordinates": [1, 2], "type": "Point", "id": "x"}


@pytest.mark.parametrize("fmt", ["json", "JSON", "GeoJSON", "geojson", "Json"])
def test_geojson_is_the_dictionary_as_it_stands(fmt):
    assert Geometry.dumps(G, fmt) == json.dumps(G) == '{"coordinates": [1, 2], "type": "Point", "id": "x"}'


def test_default_format_is_json():
    assert Geometry.dumps(G) == json.dumps(G)


@pytest.mark.parametrize(
    "fmt, writer",
    [
        ("wkt", lambda g: Geometry.toWkt(g)),
        ("WKT", lambda g: Geometry.toWkt(g)),
        ("wkb", lambda g: Geometry.toWkb(g)),
        ("Wkb", lambda g: Geometry.toWkb(g, 4326)),
        ("kml", lambda g: etree.tostring(Geometry.toKml(g)).decode()),
        ("gml", lambda g: etree.tostring(Geometry.toGml(g)).decode()),
    ],
)
def test_formats_dispatch_to_their_writers(fmt, writer):
    assert Geometry.dumps(G, fmt) == writer(G)


@pytest.mark.parametrize("fmt", ["svg", "SVG", "xml", "", "wkt ", "json\0", "ｗｋｔ"])
def test_unknown_formats_are_refused_with_the_name_as_passed(fmt):
    with pytest.raises(Exception) as info:
        Geometry.dumps(G, fmt)
    assert type(info.value) is Exception
    assert str(info.value) == f"[{fmt}] is not a valid type in [format] parameter."


def test_unknown_format_is_refused_before_any_writer_runs():
    cls = recorder({"type": "Point", "coordinates": [7.0, 8.0]})
    with pytest.raises(Exception):
        cls.dumps("POINT (1 2)", "xml")
    assert cls.calls == []


@pytest.mark.parametrize("fmt", [None, 1, b"json"])
def test_format_must_be_text(fmt):
    with pytest.raises(TypeError, match="Argument 'format' has incorrect type"):
        Geometry.dumps(G, fmt)


def test_writers_are_looked_up_on_the_class_received():
    calls = []

    class Sub(Geometry):
        @classmethod
        def toWkt(cls, geometry):
            calls.append(("wkt", geometry))
            return "W"

        @classmethod
        def toWkb(cls, geometry, srid=4326):
            calls.append(("wkb", geometry, srid))
            return "B"

        @classmethod
        def toKml(cls, geometry):
            calls.append(("kml", geometry))
            return etree.Element("K")

        @classmethod
        def toGml(cls, geometry):
            calls.append(("gml", geometry))
            return etree.Element("中")

    assert [Sub.dumps("g", f) for f in ("wkt", "wkb", "kml", "gml")] == ["W", "B", "<K/>", "<&#20013;/>"]
    assert calls == [("wkt", "g"), ("wkb", "g", 4326), ("kml", "g"), ("gml", "g")]


def test_json_of_a_non_dictionary_goes_through_loads():
    cls = recorder({"type": "Point", "coordinates": [7.0, 8.0]})
    assert cls.dumps([1, 2]) == '{"type": "Point", "coordinates": [7.0, 8.0]}'
    assert cls.calls == [([1, 2], -1)]


def test_json_failures_pass_through():
    with pytest.raises(TypeError, match="not JSON serializable"):
        Geometry.dumps({"type": "Point", "coordinates": {1, 2}})


def test_result_must_be_text():
    class Sub(Geometry):
        @classmethod
        def toWkt(cls, geometry):
            return 5

    with pytest.raises(TypeError, match="Expected unicode, got int"):
        Sub.dumps(G, "wkt")


def test_text_reaches_json_through_the_reader():
    assert Geometry.dumps("POINT (1 2)") == '{"type": "Point", "coordinates": [1.0, 2.0]}'
