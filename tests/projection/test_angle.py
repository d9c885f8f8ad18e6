"""Projection.angle: decimal degrees to sexagesimal text and back, its refusals, and
the hand-written reader held to the interpreter's own regular expressions."""

import itertools
import math

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

from . import projection_formulas as ref
from models.orbisk import Projection, ProjectionHelper

angle = Projection.angle

TO_TEXT = [
    ({"deg": 12.5}, "12°30′0.0″"),
    ({"deg": "12.5°"}, "12°30′0.0″"),
    ({"deg": 360}, "360°0′0.0″"),
    ({"deg": -360}, "-360°0′0.0″"),
    ({"deg": -45.2625}, "-45°15′45.00000000001023″"),
    ({"deg": -45.2625, "digit": 2}, "-45°15′45.0″"),
    ({"deg": -45.2625, "digit": "2"}, "-45°15′45.0″"),
    ({"deg": -45.2625, "digit": -2}, "-45°15′45.0″"),
    ({"deg": -45.2625, "digit": 2.9}, "-45°15′45.0″"),
    ({"deg": "-0.5"}, "-0°30′0.0″"),
    ({"deg": 10.99999999, "digit": 2}, "11°0′0.0″"),
    ({"deg": 359.9999999, "digit": 3}, "360°0′0.0″"),
    ({"deg": 1.0000000000000002}, "1°0′7.993605777301127e-13″"),
    ({"deg": 0.0001}, "0°0′0.36000000000000004″"),
    ({"deg": " +7.25 度 "}, "7°15′0.0″"),
    ({"deg": 12.5, "dms": "unreadable"}, "12°30′0.0″"),
    ({"deg": "12.٥"}, "12°30′0.0″"),  # a decimal digit of another script after the point
]


@pytest.mark.parametrize("kwargs, text", TO_TEXT)
def test_decimal_to_text(kwargs, text):
    assert angle(**kwargs) == text


TO_DEGREES = [
    ({"dms": "12°30′"}, 12.5),
    ({"dms": "12度30分15.5秒"}, 12.504305555555556),
    ({"dms": "30′"}, 0.5),
    ({"dms": "-0°30′"}, -0.5),
    ({"dms": "1°"}, 1.0),
    ({"dms": "123030"}, 12.508333333333333),
    ({"dms": 123030.5}, 12.508472222222222),
    ({"dms": -123030}, -12.508333333333333),
    ({"dms": "12030"}, 1.3416666666666666),
    ({"dms": "120303"}, 12.050833333333333),
    ({"dms": "10°60′"}, 11.0),
    ({"dms": "126030"}, 13.008333333333333),
    ({"dms": "123060"}, 12.516666666666667),
    ({"dms": "0°0′60″"}, 0.016666666666666666),
    ({"dms": ""}, 0.0),
    ({"dms": "  "}, 0.0),
    ({"dms": "12.5", "digit": 0}, 12.0),
    ({"dms": "13.5", "digit": 0}, 14.0),
    ({"dms": "12°30′", "digit": "1"}, 12.5),
    ({"dms": 12.5}, 12.5),
    ({"dms": "١٢°٣′"}, 12.05),  # Arabic-Indic digits in the marked form
]


@pytest.mark.parametrize("kwargs, value", TO_DEGREES)
def test_text_to_decimal(kwargs, value):
    got = angle(**kwargs)
    assert type(got) is float and got == value


def test_lone_sign_is_negative_zero():
    assert math.copysign(1.0, angle(dms="-")) == -1.0


@pytest.mark.parametrize(
    "kwargs, exc_type, message",
    [
        ({"deg": "399"}, Exception, "[399.0] should be between [-360 ～ +360] in [deg] parameter."),
        ({"deg": -399.5}, Exception, "[399.5] should be between [-360 ～ +360] in [deg] parameter."),
        ({"deg": "400"}, Exception, "Invalid [deg] parameter."),
        ({"deg": 5e-05}, Exception, "Invalid [deg] parameter."),
        ({"deg": "12°30′"}, Exception, "Invalid [deg] parameter."),
        ({"deg": True}, Exception, "Invalid [deg] parameter."),
        ({"dms": "361"}, Exception, "[361] should be between [-360 ～ +360] in [dms] parameter."),
        ({"dms": 361}, Exception, "[361] should be between [-360 ～ +360] in [dms] parameter."),
        ({"dms": " 361 ° "}, Exception, "[ 361 ° ] should be between [-360 ～ +360] in [dms] parameter."),
        ({"dms": "360°0′1″"}, Exception, "[360°0′1″] should be between [-360 ～ +360] in [dms] parameter."),
        ({"dms": "1/3"}, Exception, "Invalid [dms] parameter."),
        ({"dms": "°"}, Exception, "Invalid [dms] parameter."),
        ({}, Exception, "Invalid parameter."),
        # digit is converted only after the angle has been read and tested.
        ({"deg": 1.5, "digit": "x"}, ValueError, "invalid literal for int() with base 10: 'x'"),
        ({"deg": 399.5, "digit": "x"}, Exception, "[399.5] should be between [-360 ～ +360] in [deg] parameter."),
        ({"dms": "1/3", "digit": "x"}, Exception, "Invalid [dms] parameter."),
    ],
)
def test_failures(kwargs, exc_type, message):
    with pytest.raises(exc_type) as e:
        angle(**kwargs)
    assert type(e.value) is exc_type and str(e.value) == message


class Masked(str):
    """A text whose str() tells another story."""

    def __str__(self):
        return "12.5"


@pytest.mark.parametrize(
    "kwargs, expected",
    [
        ({"dms": Masked("1°30′")}, 1.5),
        ({"deg": Masked("7.25")}, "7°15′0.0″"),
        ({"dms": Masked("x")}, "Invalid [dms] parameter."),
        ({"deg": Masked("x")}, "Invalid [deg] parameter."),
    ],
)
def test_a_text_subclass_is_read_as_the_text_it_is(kwargs, expected):
    # The patterns search the text itself, not what its str() returns.
    try:
        got = angle(**kwargs)
    except Exception as e:
        got = str(e)
    assert got == expected


def test_static_through_either_class():
    assert ProjectionHelper.angle("12.5") == "12°30′0.0″"
    assert Projection.angle.__defaults__ == (None, None, None)


# The hand-written matcher against the interpreter's own regular expressions,
# on every short text over the characters that matter, then on longer ones.
ALPHABET = "0135769.+- °度′分″秒٣５\u3000\n"


def outcome(**kwargs):
    try:
        r = angle(**kwargs)
    except Exception as e:
        return type(e), str(e)
    return type(r), r if not isinstance(r, float) else (r, math.copysign(1, r))


def reference(**kwargs):
    try:
        r = ref.angle(**kwargs)
    except Exception as e:
        return type(e), str(e)
    return type(r), r if not isinstance(r, float) else (r, math.copysign(1, r))


def test_every_short_text_reads_as_python_reads_it():
    for n in range(5):
        for chars in itertools.product(ALPHABET, repeat=n):
            text = "".join(chars)
            assert outcome(dms=text) == reference(dms=text), text
            assert outcome(deg=text) == reference(deg=text), text


SEXAGESIMAL = st.lists(
    st.one_of(
        st.sampled_from(list(ALPHABET) + ["60", "59", "12", "399", "١٢"]),
        st.text(alphabet="0123456789", min_size=1, max_size=8),
    ),
    max_size=12,
).map("".join)


@settings(max_examples=3000, deadline=None, derandomize=True)
@given(SEXAGESIMAL, st.one_of(st.none(), st.integers(-12, 12)))
def test_longer_texts_read_as_python_reads_them(text, digit):
    assert outcome(dms=text, digit=digit) == reference(dms=text, digit=digit)
    assert outcome(deg=text, digit=digit) == reference(deg=text, digit=digit)


@settings(max_examples=3000, deadline=None, derandomize=True)
@given(st.floats(-400, 400), st.one_of(st.none(), st.integers(-15, 15)))
def test_numbers_both_ways_as_python_does(value, digit):
    assert outcome(deg=value, digit=digit) == reference(deg=value, digit=digit)
    assert outcome(dms=value, digit=digit) == reference(dms=value, digit=digit)
