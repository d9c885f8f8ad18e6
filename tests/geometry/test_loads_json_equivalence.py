"""The native number and text reading gives exactly what json.loads gives.

Every value is embedded where the reader hands it on untouched (a third
coordinate value, which normalisation never converts), and compared with the
interpreter's json.loads of the same text: the same value of the same type
(floats by their printed form, so -0.0 and NaN count), or the same error
with the same message.
"""

import json
import random

import pytest

from models.orbisk import Geometry

from .reader_helpers import same
from .reader_model import NON_FINITE

SEED = 20250206

REAL_LOADS = json.loads


def expect(text, pick):
    """What loads must give for the text: json.loads's value or its error."""
    try:
        return "ok", pick(REAL_LOADS(text))
    except Exception as e:  # noqa: BLE001
        return type(e), str(e)


def got(text, pick):
    try:
        return "ok", pick(Geometry.loads(text)["coordinates"])
    except Exception as e:  # noqa: BLE001
        return type(e), str(e)


class Watch:
    """Counts the calls that reach the interpreter's json.loads."""

    def __init__(self, monkeypatch):
        self.calls = 0
        real = json.loads

        def counting(*a, **k):
            self.calls += 1
            return real(*a, **k)

        monkeypatch.setattr(json, "loads", counting)


def agree(text, pick_json, pick_loads, watch=None):
    want = expect(text, pick_json)
    before = watch.calls if watch else 0
    have = got(text, pick_loads)
    if watch and want[0] == "ok" and len(text) < 4000:
        # Valid text is read natively, never by handing it to json.loads.
        assert watch.calls == before, text[:200]
    assert want[0] == have[0], (text[:200], want, have)
    if want[0] == "ok":
        assert same(want[1], have[1]), (text[:200], want, have)
    else:
        assert want[1] == have[1], (text[:200], want, have)


def number_texts(rnd):
    digits = "0123456789"
    out = [
        "0",
        "-0",
        "0.0",
        "-0.0",
        "1e22",
        "1e23",
        "9007199254740992",
        "9007199254740993",
        "9007199254740993.0",
        "9007199254740995e0",
        "123456789012345678",
        "1234567890123456789",
        "-9223372036854775808",
        "9223372036854775808",
        "0.1",
        "0.30000000000000004",
        "2.2250738585072011e-308",
        "2.2250738585072014e-308",
        "4.9e-324",
        "2e-324",
        "1e-400",
        "1.7976931348623157e308",
        "1.7976931348623159e308",
        "1e309",
        "-1e400",
        "1E5",
        "1e+5",
        "1e-5",
        "1.5E-0005",
        "0e9999999999999999999",
        "1" * 4300,
        "1" * 4301,
        "1" + "0" * 400 + ".5",
        "0." + "0" * 400 + "1",
        "123.456e-22",
        "123.456e22",
        "5e-22",
        "5e-23",
        "8.0e22",
        "01",
        "1.",
        ".5",
        "+1",
        "1e",
        "1e+",
        "-",
        "--1",
        "1.e5",
        "0x1",
        "1_0",
        "\u0661",
        "1.5.5",
        "1e5e5",
        "Infinity",
        "-Infinity",
        "NaN",
        "nan",
        "inf",
        "-NaN",
        "infinity",
        "true",
        "false",
        "null",
        "True",
        "None",
    ]
    for _ in range(1500):
        sign = rnd.choice(["", "", "-"])
        whole = rnd.choice(
            ["0", "".join(rnd.choice(digits[1:]) + "".join(rnd.choice(digits) for _ in range(rnd.randrange(0, 22))))]
        )
        frac = rnd.choice(["", "." + "".join(rnd.choice(digits) for _ in range(rnd.randrange(1, 25)))])
        exp = rnd.choice(
            ["", "", "e" + rnd.choice(["", "+", "-"]) + str(rnd.randrange(0, 30)), "E-" + str(rnd.randrange(0, 330))]
        )
        out.append(sign + whole + frac + exp)
    return out


def string_texts(rnd):
    pieces = [
        "a",
        "é",
        "中",
        "\U0001f600",
        '\\"',
        "\\\\",
        "\\/",
        "\\b",
        "\\f",
        "\\n",
        "\\r",
        "\\t",
        "\\u0041",
        "\\u00e9",
        "\\ud83d\\ude00",
        "\\ud83d",
        "\\ude00",
        "\\ud83d\\u0041",
        "\\ud83dx",
        "\\uDBFF\\uDFFF",
        "\\uZZZZ",
        "\\x",
        "\\",
        "\t",
        "\x01",
        "\x7f",
        " ",
        "[",
        "]",
        "{",
        ",",
    ]
    out = []
    for _ in range(600):
        body = "".join(rnd.choice(pieces) for _ in range(rnd.randrange(0, 8)))
        out.append('"' + body + '"')
    out += ['"', '"abc', '"\\u12"', '"\\ud800\\udc00"', '"\\ud800\\u12"']
    return out


def document_texts(rnd, numbers, strings):
    def value(depth):
        r = rnd.random()
        if depth > 3 or r < 0.45:
            return rnd.choice(numbers + strings + ["true", "false", "null", "NaN"])
        ws = lambda: rnd.choice(["", "", " ", "\n\t", "\r", "\u3000", "\x0b"])  # the last two are no JSON space
        if r < 0.75:
            items = [value(depth + 1) for _ in range(rnd.randrange(0, 4))]
            return "[" + ws() + ("," + ws()).join(items) + ws() + rnd.choice(["]", "]", "]", ",]", ""])
        keys = [
            rnd.choice(['"type"', '"coordinates"', '"a"', '"a"', '"\\u0061"', "a", "1"])
            for _ in range(rnd.randrange(0, 4))
        ]
        items = [k + ws() + rnd.choice([":", ":", ""]) + ws() + value(depth + 1) for k in keys]
        return "{" + ws() + ("," + ws()).join(items) + ws() + rnd.choice(["}", "}", "},", "]"])

    return [value(0) for _ in range(1500)]


@pytest.fixture(scope="module")
def corpus():
    rnd = random.Random(SEED)
    numbers = number_texts(rnd)
    strings = string_texts(rnd)
    return numbers, strings, document_texts(rnd, numbers, strings)


def test_values_inside_geojson_text(corpus, monkeypatch):
    numbers, strings, documents = corpus
    watch = Watch(monkeypatch)
    for v in numbers + strings + documents:
        text = '{"type": "MultiPoint", "coordinates": [[0.5, 0.5, ' + v + "]]}"
        agree(text, lambda d: d["coordinates"][0][2], lambda c: c[0][2], watch)
    assert 0 < watch.calls < len(numbers + strings + documents)


def test_whole_texts(corpus):
    _, _, documents = corpus
    for v in documents:
        for text in (
            "[1.5, 2.5, " + v + "]",
            " \n[1.5,2.5," + v + "] \t",
            "\ufeff[1.5, 2.5, " + v + "]",
            "[1.5, 2.5, " + v + "] x",
        ):
            agree(text, lambda d: d[2], lambda c: c[2])


def test_values_in_wkt_and_free_text(corpus):
    # The WKT point parser assembles [x,y,value]; free text assembles [x,y]
    # pairs.  Either way the value must read as json reads the assembled text.
    numbers, strings, _ = corpus
    for v in numbers + [s for s in strings if not any(c.isspace() or c in "(),\uff0c" for c in s)]:
        if "[" in v and "]" in v:
            continue
        # WKT also reads the non-finite values as the interpreter prints them.
        agree_wkt = ("[0.5,0.5," + NON_FINITE.get(v, v) + "]", "POINT (0.5 0.5 " + v + ")")
        want, have = expect(agree_wkt[0], lambda d: d[2]), got(agree_wkt[1], lambda c: c[2])
        assert want[0] == have[0] and (same(want[1], have[1]) if want[0] == "ok" else want[1] == have[1]), (
            v,
            want,
            have,
        )
        free = "0.5 0.5 " + v + " 7"
        want = expect("[[0.5,0.5],[" + v + ",7]]", lambda d: d)
        if want[0] == "ok":
            try:
                want = "ok", [[0.5, 0.5], [float(want[1][1][0]), 7.0]]
            except Exception as e:  # noqa: BLE001
                want = type(e), str(e)
        have = got(free, lambda c: c)
        assert want[0] == have[0] and (same(want[1], have[1]) if want[0] == "ok" else want[1] == have[1]), (
            v,
            want,
            have,
        )


def test_integers_of_any_size_stay_integers():
    for n in (1, 18, 19, 40, 300, 4300):
        v = int("7" * n)
        c = Geometry.loads("[1, 2, %d]" % v)["coordinates"]
        assert type(c[2]) is int and c[2] == v
        c = Geometry.loads("POINT (1 2 -%d)" % v)["coordinates"]
        assert type(c[2]) is int and c[2] == -v
