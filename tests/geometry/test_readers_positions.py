"""fromKml and fromGml read their positions from the text's own characters,
a plain decimal value in C++ and any other by the interpreter's float: every
value, and every refusal of one, is float's own, whatever the text's width
(1, 2 or 4 bytes a character), and the values are split where str.split
splits them (then at commas, where the reader splits at commas).  A position
that fromGml cannot read as one is refused by what it is: no value, or a
value that is no number."""

import random
import sys

import pytest

from models.orbisk import Geometry

from .writers_helpers import fromgml_readings, without_bridge

GML = "http://www.opengis.net/gml/3.2"
GEORSS = "http://www.georss.org/georss"
LONG = "1." + "2" * 799  # 800 significant digits
HALF = "9007199254740993"  # halfway between 2**53 and the next double: ties to even
ONE_AND_HALF_ULP = "1.00000000000000011102230246251565404236316680908203125"  # halfway above 1.0
TOKENS = [
    *["0", "-0", "-0.0", "+0", "0e0", "-0e99999999999999", "00012", "-000.000", "1", "+1", "-1", "1.", ".5"],
    *["-.5", "+.5", "1E5", "1e05", "1e+5", "1e-5", "0.1", "0.30000000000000004", "1.2345678901234567"],
    *["1.7976931348623157e308", "1.7976931348623158e308", "1.7976931348623159e308", "1e309", "-1e400"],
    *["2.2250738585072011e-308", "2.2250738585072014e-308", "5e-324", "4.9406564584124654e-324"],
    *["2.4703282292062328e-324", "2.4703282292062327e-324", "1e-400", "1e-99999999999999", "1e22", "1e23"],
    *[HALF, HALF + ".0000000000000001", HALF + "0" * 780 + "1", "9007199254740995", "4503599627370497.5"],
    *[ONE_AND_HALF_ULP, ONE_AND_HALF_ULP + "1", "0.1000000000000000055511151231257827021181583404541015625"],
    *["2.225073858507201e-308", "-1.2345678901234567e-300", "123.456e-2", "0.000001", "100000000000000000000000"],
    *["12345678901234567890", "123456789012345678901234567890", "0." + "0" * 400 + "1", "1" * 800, LONG],
    *["", ".", "-", "+", "1e", "1e+", "1e-", "e5", "1.2.3", "1e5.5", "--1", "+-1", "-+1", "1d5", "0x10"],
    *["0X1p3", "1_0", "1__0", "_1", "1_", "1_0e1_0", "\u0661\u0662.\u0665", "\uff11\uff12.\uff15", "\U0001d7cf"],
    *["inf", "-inf", "+inf", "Infinity", "-INFINITY", "iNfInItY", "nan", "NaN", "-nan", "+NAN", "infinit"],
]
# Wider texts: the values stand in a str of 2 or 4 bytes a character, by a
# wide blank between them or by a wide digit (a number to float) in another
# position.
WIDTHS = {1: (" ", ""), 2: ("\u2003", ""), 4: (" ", " \U0001d7cf \U0001d7d0")}


def float_reading(token):
    try:
        return repr(float(token))
    except ValueError as e:
        return f"ValueError: {e}"


def reading(read, x, where):
    try:
        return repr(where(read(x)))
    except ValueError as e:
        return f"ValueError: {e}"


def kml(token, width):
    blank, more = WIDTHS[width]
    more = more.replace(" \U0001d7d0", ",\U0001d7d0")
    return f"<LineString><coordinates>{token},0{blank}1,2{more}</coordinates></LineString>"


def track(token, width):
    blank, more = WIDTHS[width]
    return (
        f'<gx:Track xmlns:gx="http://www.google.com/kml/ext/2.2"><gx:coord>{token}{blank}0{more}</gx:coord></gx:Track>'
    )


def pos_list(token, width):
    blank, more = WIDTHS[width]
    return f'<gml:LineString xmlns:gml="{GML}"><gml:posList>{token}{blank}0 1 2{more}</gml:posList></gml:LineString>'


def georss_line(token, width):
    blank, more = WIDTHS[width]
    return f'<georss:line xmlns:georss="{GEORSS}">0{blank}{token} 1 2{more}</georss:line>'


def first(g):
    return g["coordinates"][0][0]


READERS = {
    "KML coordinates": (Geometry.fromKml, kml),
    "KML track": (Geometry.fromKml, track),
    "GML posList": (Geometry.fromGml, pos_list),
    "GeoRSS line": (Geometry.fromGml, georss_line),
}


@pytest.mark.parametrize("width", WIDTHS)
@pytest.mark.parametrize("reader", READERS)
def test_each_value_is_the_interpreters_float_of_it(reader, width):
    read, text = READERS[reader]
    for token in TOKENS if reader == "KML coordinates" else [t for t in TOKENS if t]:
        got = reading(read, text(token, width), first)
        assert got == float_reading(token), token


BLANKS = [chr(c) for c in range(sys.maxunicode + 1) if chr(c).isspace() and (c >= 0x20 or chr(c) in "\t\n\r")]


def test_every_white_space_of_str_split_separates_values():
    assert len(BLANKS) == 23
    for blank in BLANKS:
        assert Geometry.fromKml(f"<LineString><coordinates>1,2{blank}3,4{blank}</coordinates></LineString>")[
            "coordinates"
        ] == [[1.0, 2.0], [3.0, 4.0]]
        values = blank.join(["1", "2", "3", "4"])
        assert Geometry.fromGml(
            f'<gml:LineString xmlns:gml="{GML}"><gml:posList>{values}</gml:posList></gml:LineString>'
        )["coordinates"] == [[1.0, 2.0], [3.0, 4.0]]
        assert Geometry.fromKml(f"<Track><coord>{values}</coord></Track>")["coordinates"] == [[1.0, 2.0, 3.0, 4.0]]


# --- The readings against the split and float of each value -------------------------
#
# Random positions of the value kinds above, joined by random blanks (and
# commas in KML, with an odd empty value): each reader's result, or its
# refusal, by repr, against what the split and float of every value give: the
# model below for KML, and the GML package's own reading (by its float) for
# GML, which the reader hands a geometry when the package's parse is not its
# own.


def random_value(rng):
    kind = rng.randrange(6)
    if kind == 0:
        return repr(rng.uniform(-200, 200))
    if kind == 1:
        return f"{rng.uniform(-1e3, 1e3):.{rng.randrange(0, 25)}f}"
    if kind == 2:
        return f"{rng.uniform(-10, 10):.{rng.randrange(0, 20)}{rng.choice('eE')}}"
    if kind == 3:
        return rng.choice(["", "+", "-"]) + "".join(rng.choice("0123456789") for _ in range(rng.randrange(1, 30)))
    if kind == 4:
        return repr(rng.choice([5e-324, 2.2250738585072014e-308, 1.7976931348623157e308, 0.1, 2**53 + 1.0]))
    return rng.choice(TOKENS)


def random_blank(rng):
    return rng.choice([" ", " ", "\n  ", "\t", *BLANKS])


def kml_model(text):
    vertices = []
    for piece in text.split():
        vertex = [float(v) for v in piece.split(",")]
        if len(vertex) < 2:
            raise ValueError(f"Unsupported position {repr(piece)[:200]} in coordinates: fewer than two values")
        vertices.append(vertex)
    return vertices


def modelled(model, text):
    try:
        return repr(model(text))
    except ValueError as e:
        return f"ValueError: {e}"


def test_kml_positions_read_as_split_and_float_read_them():
    rng = random.Random(20240517)
    for _ in range(3000):
        positions = [",".join(random_value(rng) for _ in range(rng.choice([2, 2, 3, 1]))) for _ in range(4)]
        text = random_blank(rng) + random_blank(rng).join(positions)
        got = reading(
            Geometry.fromKml, f"<LineString><coordinates>{text}</coordinates></LineString>", lambda g: g["coordinates"]
        )
        assert got == modelled(kml_model, text), text


def gml_texts(rng):
    for _ in range(1500):
        srs = rng.choice(["", ' srsName="EPSG:4326"', ' srsName="urn:ogc:def:crs:OGC::CRS84"'])
        values = [random_value(rng) for _ in range(2 * rng.randrange(1, 5))]
        joined = random_blank(rng).join(values)
        yield rng.choice(
            [
                f'<gml:LineString xmlns:gml="{GML}"{srs}><gml:posList>{joined}</gml:posList></gml:LineString>',
                f'<gml:Point xmlns:gml="{GML}"{srs}><gml:pos>{joined}</gml:pos></gml:Point>',
                f'<gml:LineString xmlns:gml="{GML}"{srs}><gml:coordinates>'
                f"{' '.join(','.join(values[i : i + 2]) for i in range(0, len(values), 2))}"
                "</gml:coordinates></gml:LineString>",
                f'<georss:line xmlns:georss="{GEORSS}">{joined}</georss:line>',
            ]
        )


def gml_readings():
    def read(text):
        try:
            return repr(Geometry.fromGml(text))
        except Exception as e:
            return f"{type(e).__name__}: {e}"

    return [read(text) for text in gml_texts(random.Random(719))]


def test_gml_positions_read_as_the_package_reads_them(request):
    read_here = gml_readings()
    request.getfixturevalue("package_reads")
    assert read_here == gml_readings()
    assert sum(r.startswith("{") for r in read_here) > 300


def wrap(body, root, attrs=""):
    return f'<gml:{root} xmlns:gml="{GML}" gml:id="m"{attrs}>{body}</gml:{root}>'


SD1 = ' srsDimension="1"'
POINT = '<gml:Point gml:id="p"><gml:pos>1 2</gml:pos></gml:Point>'


# A position of no value among the positions of a line or a ring is refused
# as one of one value is (the package read it as a vertex of no value, or
# failed on it under a latitude-first srsName); a Point's empty pos stays the
# empty Point, alone or in a MultiPoint, as the writer writes it.  A value that
# is no number is float's own refusal, which names it, whatever the count.
EMPTY_POS = "<gml:pos>0 0</gml:pos><gml:pos/><gml:pos>1 1</gml:pos><gml:pos>0 0</gml:pos>"
NOT_READ = {
    "a line's empty pos": (wrap(EMPTY_POS, "LineString"), "Invalid gml:pos: a position of no value"),
    "a line's blank pos under a latitude-first srsName": (
        wrap(EMPTY_POS.replace("<gml:pos/>", "<gml:pos> </gml:pos>"), "LineString", ' srsName="EPSG:4326"'),
        "Invalid gml:pos: a position of no value",
    ),
    "a ring's empty pos": (
        wrap(f"<gml:exterior><gml:LinearRing>{EMPTY_POS}</gml:LinearRing></gml:exterior>", "Polygon"),
        "Invalid gml:pos: a position of no value",
    ),
    "a member line's empty pos": (
        wrap(
            f'<gml:curveMember><gml:LineString gml:id="l">{EMPTY_POS}</gml:LineString></gml:curveMember>', "MultiCurve"
        ),
        "Invalid gml:pos: a position of no value",
    ),
    "an empty GeoRSS point": (
        f'<georss:point xmlns:georss="{GEORSS}"/>',
        "Invalid georss:point: a position of no value",
    ),
    "a blank GeoRSS point": (
        f'<georss:point xmlns:georss="{GEORSS}"> </georss:point>',
        "Invalid georss:point: a position of no value",
    ),
    "an empty GeoRSS box": (
        f'<georss:box xmlns:georss="{GEORSS}"/>',
        "Invalid georss:box: 0 values, not two corners of two",
    ),
    "a GeoRSS box of one corner": (
        f'<georss:box xmlns:georss="{GEORSS}">45 -71</georss:box>',
        "Invalid georss:box: 2 values, not two corners of two",
    ),
    "a GeoRSS box of three corners": (
        f'<georss:box xmlns:georss="{GEORSS}">1 2 3 4 5 6</georss:box>',
        "Invalid georss:box: 6 values, not two corners of two",
    ),
    "a GeoRSS box of one corner with a value that is no number": (
        f'<georss:box xmlns:georss="{GEORSS}">45 x</georss:box>',
        "could not convert string to float: 'x'",
    ),
    "a pos written with a comma": (wrap("<gml:pos>1,2</gml:pos>", "Point"), "could not convert string to float: '1,2'"),
    "a pos of one word": (wrap("<gml:pos>abc</gml:pos>", "Point"), "could not convert string to float: 'abc'"),
    "a pos of one word under a latitude-first srsName": (
        wrap("<gml:pos>abc</gml:pos>", "Point", ' srsName="EPSG:4326"'),
        "could not convert string to float: 'abc'",
    ),
    "a pos of two values": (wrap("<gml:pos>1 abc</gml:pos>", "Point"), "could not convert string to float: 'abc'"),
    "a GeoRSS point written with a comma": (
        f'<georss:point xmlns:georss="{GEORSS}">45,-71</georss:point>',
        "could not convert string to float: '45,-71'",
    ),
    "a posList of srsDimension 1": (
        wrap(f"<gml:posList{SD1}>2 x</gml:posList>", "LineString"),
        "could not convert string to float: 'x'",
    ),
    "a point's coordinates": (
        wrap("<gml:coordinates>abc</gml:coordinates>", "Point"),
        "could not convert string to float: 'abc'",
    ),
}


def not_read_readings():
    return fromgml_readings(NOT_READ)


@pytest.fixture(scope="module")
def not_read_off():
    return without_bridge("tests.geometry.test_readers_positions", "not_read_readings")


@pytest.mark.parametrize("key", NOT_READ)
def test_a_position_of_no_value_or_a_value_that_is_no_number_is_refused_by_name(key, not_read_off):
    refused = ["ValueError", NOT_READ[key][1]]
    assert not_read_readings()[key] == not_read_off[key] == [refused, refused]


@pytest.mark.parametrize("kind, empty", [("line", []), ("polygon", [[]])])
def test_a_georss_line_or_polygon_of_no_text_reads_as_a_blank_one(kind, empty):
    def read(body):
        return Geometry.fromGml(f'<georss:{kind} xmlns:georss="{GEORSS}" srsName="EPSG:3857">{body}</georss:{kind}>')

    assert read("") == read(" ") and read("")["coordinates"] == empty and "crs" in read("")


def test_an_empty_point_stays_the_empty_point_alone_and_in_a_multipoint():
    member = '<gml:pointMember><gml:Point gml:id="e"><gml:pos/></gml:Point></gml:pointMember>'
    assert Geometry.fromGml(wrap("<gml:pos/>", "Point"))["coordinates"] == []
    assert Geometry.fromGml(wrap(f"<gml:pointMember>{POINT}</gml:pointMember>{member}", "MultiPoint"))[
        "coordinates"
    ] == [[1.0, 2.0], []]
