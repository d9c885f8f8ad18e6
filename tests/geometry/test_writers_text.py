"""The number and JSON text of the writers, proved against the interpreter."""

import json
import math
import random
import struct

import pytest
from hypothesis import given, settings, strategies as st

from models.orbisk import Geometry

pytestmark = pytest.mark.filterwarnings("error")


def wkt_of_values(values):
    return Geometry.toWkt({"type": "LineString", "coordinates": [[v] for v in values]})


def expected_wkt(values):
    return "LINESTRING (" + ",".join(str(v) for v in values) + ")"


EDGE_FLOATS = [
    0.0,
    -0.0,
    1.0,
    -1.0,
    0.1,
    0.5,
    1 / 3,
    2 / 3,
    1e-4,
    1e-5,
    0.00012345,
    1e15,
    1e16,
    1e17,
    9999999999999998.0,
    999999999999999.9,
    123456789012345678.0,
    1.5e300,
    1.7976931348623157e308,
    5e-324,
    2.2250738585072014e-308,
    2.225073858507201e-308,
    math.pi,
    -math.e,
    116.39123456789,
    39.9,
    0.3,
    4.35,
    100.0,
    1e22,
    1e23,
    1e21,
    math.inf,
    -math.inf,
    math.nan,
]


def test_floats_print_as_repr_edge_values():
    assert wkt_of_values(EDGE_FLOATS) == expected_wkt(EDGE_FLOATS)


def test_floats_print_as_repr_random_bit_patterns():
    rng = random.Random(20250206)
    values = [struct.unpack("<d", rng.getrandbits(64).to_bytes(8, "little"))[0] for _ in range(20000)]
    values += [rng.uniform(-180, 180) for _ in range(5000)]
    values += [round(rng.uniform(-1e7, 1e7), rng.randint(0, 10)) for _ in range(5000)]
    assert wkt_of_values(values) == expected_wkt(values)


@settings(max_examples=300, deadline=None)
@given(st.lists(st.floats(allow_nan=True, allow_infinity=True), min_size=1, max_size=20))
def test_floats_print_as_repr_property(values):
    assert wkt_of_values(values) == expected_wkt(values)


class FloatWithStr(float):
    def __str__(self):
        return "custom"


class IntWithStr(int):
    def __str__(self):
        return "custom-int"


OTHER_VALUES = [
    0,
    -1,
    7,
    2**63,
    -(2**63) - 1,
    10**30,
    True,
    False,
    None,
    "text",
    "中文",
    "\ud800",
    [1, 2],
    (1, 2.5),
    {"a": 1},
    FloatWithStr(1.5),
    IntWithStr(3),
    1 + 2j,
]


def test_other_values_print_as_str():
    assert wkt_of_values(OTHER_VALUES) == expected_wkt(OTHER_VALUES)


def test_huge_int_hits_the_interpreters_digit_limit():
    with pytest.raises(ValueError):
        wkt_of_values([10**5000])


json_leaves = (
    st.none()
    | st.booleans()
    | st.integers()
    | st.integers(min_value=-(2**80), max_value=2**80)
    | st.floats(allow_nan=True, allow_infinity=True)
    | st.text()
)
json_values = st.recursive(
    json_leaves,
    lambda inner: (
        st.lists(inner, max_size=4) | st.tuples(inner, inner) | st.dictionaries(st.text(max_size=5), inner, max_size=4)
    ),
    max_leaves=25,
)


@settings(max_examples=300, deadline=None)
@given(st.dictionaries(st.text(max_size=6), json_values, max_size=5))
def test_json_text_equals_json_dumps_property(d):
    assert Geometry.dumps(d) == json.dumps(d)


class MyFloat(float):
    def __repr__(self):
        return "99.0"


class MyList(list):
    pass


def deep(n):
    v = [1.0]
    for _ in range(n):
        v = [v]
    return v


JSON_CASES = [
    {"type": "Point", "coordinates": [1, 2.0]},
    {"s": 'quote " back \\ slash / ctrl \b\f\n\r\t \x00 \x1f \x7f é 中 😀 \ud800'},
    {"n": [math.nan, math.inf, -math.inf, -0.0, 1e16, 1e-7]},
    {"keys": {1: "int", 2.5: "float", None: "none"}},
    {"keys": {True: "bool", False: "false"}},  # apart: True == 1 would merge with the int key
    {"subclasses": [MyFloat(1.0), MyList([1, 2]), IntWithStr(5)]},
    {"empty": [[], {}, (), ""]},
    {"deep": deep(300)},
]


@pytest.mark.parametrize("d", JSON_CASES, ids=range(len(JSON_CASES)))
def test_json_text_equals_json_dumps_cases(d):
    assert Geometry.dumps(d) == json.dumps(d)


@pytest.mark.parametrize(
    "d, error",
    [
        ({"s": {1, 2}}, TypeError),
        ({(1, 2): 3}, TypeError),
        ({"x": object()}, TypeError),
    ],
)
def test_json_errors_are_the_json_modules(d, error):
    with pytest.raises(error) as ours:
        Geometry.dumps(d)
    with pytest.raises(error) as theirs:
        json.dumps(d)
    assert str(ours.value) == str(theirs.value)


def test_json_circular_reference_is_the_json_modules_error():
    d = {"type": "Point"}
    d["coordinates"] = [d]
    with pytest.raises(ValueError, match="Circular reference detected"):
        Geometry.dumps(d)
