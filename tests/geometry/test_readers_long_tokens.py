"""A decimal token of any length reads as the interpreter reads it, in both
of the readers' number scanners: the positions of fromKml and fromGml as
float reads each value, and the numbers of loads's GeoJSON text, WKT and free
text as json.loads reads them.  A token's power of ten is its exponent less
the digits after its point, each of which may run to any length: a run of
zeros on one side moves the value as far as the exponent moves it back, so
the two are weighed whole, however long (long mantissas, long runs of zeros
before or after the point, exponents of any size or with leading zeros)."""

import json
import random

import pytest

from models.orbisk import Geometry

GML = "http://www.opengis.net/gml/3.2"
Z = "0" * 99999
HALF = "9007199254740993"  # halfway between 2**53 and the next double: ties to even

# Tokens of the plain form that JSON reads too, each a trap for a scanner
# that bounds the exponent or the zero runs apart from each other.
HOSTILE = [
    "0." + Z + "1e1000000",
    "-0." + Z + "1e1000000",
    "0." + Z + "1e100000",
    "0." + Z + "1e100001",
    "0." + Z + "1e99999",
    "0." + Z + "1e-1000000",
    "0." + Z + "12345678901234567890123e100022",
    "0." + "0" * 700000 + "12345678901234567890123e700023",
    "0." + "0" * 1000000 + "1e1000001",
    "1" + "0" * 700000 + "e-700000",
    "-1" + Z + "0e-100000",
    "123456789" + "0" * 200000 + "e-200008",
    "1" + "0" * 150000 + "e-100000",
    "1" + Z + "e-1000000",
    "1" + Z + ".5e-100000",
    HALF + Z + "e-99999",
    HALF + Z + "1e-100000",
    HALF + "0" * 99970 + "1e-99971",
    "-" + HALF + "." + Z + "1e0",
    "1e" + Z + "5",
    "1.5e-" + Z + "5",
    "1e-" + Z,
    "-2.5E+" + "0" * 200000 + "22",
    "1e100000",
    "1e99999",
    "-1e-99999",
    "1e-100000",
    "4.9e-324",
    "2.4703282292062328e-324",
    "1e999999999999999999999999",
    "-1e-999999999999999999999999",
    "0e1000000",
    "-0e-1000000",
    "-0." + "0" * 200000,
    "0.0e" + Z + "1",
]


# Each reader with the token as its first value, and `more` written after it:
# a text of wider characters makes the reader scan a text of that width.
def fromkml(token, more=""):
    text = f"<LineString><coordinates>{token},0 1,2{more}</coordinates></LineString>"
    return Geometry.fromKml(text)["coordinates"][0][0]


def fromgml(token, more=""):
    text = f'<gml:LineString xmlns:gml="{GML}"><gml:posList>{token} 0 1 2{more}</gml:posList></gml:LineString>'
    return Geometry.fromGml(text)["coordinates"][0][0]


def geojson(token, more=""):
    text = '{"type": "MultiPoint", "coordinates": [[0.5, 0.5, ' + token + ']], "name": "' + more + '"}'
    return Geometry.loads(text)["coordinates"][0][2]


def wkt(token):
    return Geometry.loads(f"POINT (0.5 0.5 {token})")["coordinates"][2]


def free_text(token):
    return Geometry.loads(f"{token} 0.5")["coordinates"][0]


DECIMAL = {"fromKml": fromkml, "fromGml": fromgml}
JSON = {"loads GeoJSON": geojson, "loads WKT": wkt, "loads free text": free_text}


def reading(read, token, *more):
    try:
        return repr(read(token, *more))
    except ValueError as e:
        return f"ValueError: {e}"


def float_of(token):
    try:
        return repr(float(token))
    except ValueError as e:
        return f"ValueError: {e}"


def json_of(token):
    return repr(float(json.loads(f"[{token}]")[0]))


def shown(token):
    return token if len(token) < 80 else token[:40] + "..." + token[-30:]


@pytest.mark.parametrize("reader", DECIMAL)
def test_hostile_tokens_read_as_float_reads_them(reader):
    for token in HOSTILE + ["+" + t for t in HOSTILE[:6]] + ["." + Z + "1e100000", "1" + Z + ".e-100000"]:
        assert reading(DECIMAL[reader], token) == float_of(token), shown(token)


@pytest.mark.parametrize("reader", JSON)
def test_hostile_tokens_read_as_json_reads_them(reader):
    for token in HOSTILE:
        assert reading(JSON[reader], token) == json_of(token), shown(token)


# The same tokens, and short ones of long exponents, in a text of two or four
# bytes a character, which the readers scan as it stands.
SHORT = ["1e1000000", "0.0001e-1000000", "1e-0000000000000000000000005", "-1.5e00000000000000000000000022"]
WIDE = {
    "fromKml": (fromkml, " 3,{}", float_of),
    "fromGml": (fromgml, " 3 {}", float_of),
    "loads GeoJSON": (geojson, "{}", json_of),
}


@pytest.mark.parametrize("char", ["\u0663", "\U0001d7cf"])  # digits 3 and 1 that float reads
@pytest.mark.parametrize("reader", WIDE)
def test_tokens_in_wide_text_read_alike(reader, char):
    read, more, model = WIDE[reader]
    for token in HOSTILE + SHORT:
        assert reading(read, token, more.format(char)) == model(token), shown(token)


def random_token(rng):
    """A plain token whose value often lands in range however long its runs
    of zeros: the exponent is drawn against the run it must make up for."""
    digits = "".join(rng.choice("0123456789") for _ in range(rng.choice([1, 3, 17, 19, 20, 40, 800])))
    digits = rng.choice("123456789") + digits[1:]
    run = rng.choice([0, 1, 21, 400, 65536, 99998, 99999, 100000, 100001, 150000, 250000, 10**6])
    shape = rng.choice([0, 0, 1, 1, 2, 3])
    if shape == 0:  # zeros after the point, then the digits
        body, power = "0." + "0" * run + digits, run + 1
    elif shape == 1:  # the digits, then zeros before the point
        body, power = digits + "0" * run, -len(digits) - run + 1
    elif shape == 2:  # the digits, then zeros after the point and a last digit
        body, power = digits + "." + "0" * run + rng.choice("123456789"), -len(digits) + 1
    else:  # digits both sides of the point
        cut = rng.randrange(1, len(digits) + 1)
        body, power = digits[:cut] + "." + digits[cut:] + "0" * run, -cut + 1
    # The value is about 10**(power + exponent - 1) times the leading digit:
    # aim near 1, near the ends of a double's range, or far past them.
    exponent = power + rng.choice([0, 0, 0, 5, -5, 22, -22, 23, 308, 309, -307, -323, -324, -340, 9 * 10**5, -(10**6)])
    if rng.random() < 0.2:
        # Far past them, by an exponent whose leading digits alone would make
        # up for the run.
        exponent = power * 10 + rng.randrange(10)
    sign = rng.choice(["", "+", "-"]) if exponent else ""
    written = f"{abs(exponent)}"
    if rng.random() < 0.2:
        written = "0" * rng.choice([1, 30, 100001]) + written
    return rng.choice(["", "-"]) + body + rng.choice("eE") + sign + written


def test_a_sweep_of_long_tokens_reads_as_float_and_json_read_them():
    rng = random.Random(20260117)
    for _ in range(200):
        token = random_token(rng)
        want = float_of(token)
        for read in DECIMAL.values():
            assert reading(read, token) == want, shown(token)
        if not token.lower().split("e")[0].endswith("."):  # JSON wants a digit after the point
            for read in JSON.values():
                assert reading(read, token) == json_of(token), shown(token)
