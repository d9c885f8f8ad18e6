"""Properties of the map sheets: codes read back to their sheets, and code texts
read exactly as the interpreter's `re` reads them."""

import re

import pytest
from hypothesis import example, given, settings, strategies as st

from . import mapgrid_reference as ref
from models.orbisk import MapGrid

SCALES = [1000000, 500000, 250000, 200000, 100000, 50000, 25000, 10000, 5000, 2000, 1000, 500]
SHEETS = dict(zip(SCALES, [1, 2, 4, 6, 12, 24, 48, 96, 192, 576, 1152, 2304]))
PARENT = {
    500000: 1000000,
    250000: 1000000,
    200000: 1000000,
    100000: 1000000,
    50000: 100000,
    25000: 50000,
    10000: 100000,
    5000: 10000,
    2000: 5000,
    1000: 2000,
    500: 1000,
}


def chain_agrees(lon, lat, scale):
    """Whether the sheets of the position at the scales of the parent chain
    nest (each scale places the position on the side of an edge where it
    lies, so that they always do)."""
    while scale in PARENT:
        child = MapGrid.map(lon, lat, scale)["boundary"]
        parent = MapGrid.map(lon, lat, PARENT[scale])["boundary"]
        if not (
            parent["south"] - 1e-9 <= child["south"]
            and child["north"] <= parent["north"] + 1e-9
            and parent["west"] - 1e-9 <= child["west"]
            and child["east"] <= parent["east"] + 1e-9
        ):
            return False
        scale = PARENT[scale]
    return True


corner = MapGrid._MapGrid__corner1000000


# ---------------------------------------------------------------------------
# map, then parse: the same sheet again.

# Positions on the edges of the 1:500 sheets lie on the edges of every
# coarser sheet too: there rounding and the edge rules matter most.
on_edges = st.tuples(st.integers(-180 * 384, 180 * 384), st.integers(-90 * 576, 90 * 576)).map(
    lambda t: (t[0] * 6 / 2304, t[1] * 4 / 2304)
)

positions = st.one_of(
    st.tuples(st.floats(-180, 180), st.floats(-90, 90)),
    on_edges,
    st.tuples(
        st.sampled_from([-180.0, 180.0, 0.0, -0.0, -1e-16, 1e-300, 179.99999999999997]),
        st.sampled_from([-90.0, 90.0, 0.0, -0.0, -1e-17, 89.99999999999999, -88.0, 88.0]),
    ),
)


@settings(max_examples=400, deadline=None)
@given(positions, st.sampled_from(SCALES))
@example((180.0, 90.0), 500)
@example((-180.0, -90.0), 500)
@example((116.2, 39.8), 200000)
def test_codes_read_back(position, scale):
    lon, lat = position
    r = MapGrid.map(lon, lat, scale)
    b = r["boundary"]
    assert MapGrid.parse(r["new"]) == {"scale": scale, "boundary": b}
    assert chain_agrees(lon, lat, scale)
    assert MapGrid.parse(r["old"]) == {"scale": scale, "boundary": b}
    # the sheet holds the position and lies on the globe
    assert b["south"] - 1e-9 <= lat <= b["north"] + 1e-9
    assert b["west"] - 1e-9 <= lon <= b["east"] + 1e-9
    assert -90 <= b["south"] < b["north"] <= 90
    # a full sheet height, except the 1:1,000,000 sheets of row W, cut at the pole
    height = 2 if scale == 1000000 and abs(lat) >= 88 else 4 / SHEETS[scale]
    assert b["north"] - b["south"] == pytest.approx(height, rel=1e-9, abs=1e-9)


def test_rounding_step_from_an_edge():
    # 7/6 degrees south of the equator, a hair beyond the edge between two
    # rows: the rounded arithmetic of 1:5,000 carried the position onto the
    # edge (and so into the sheet north of it) where 1:2,000 kept it below,
    # and the 1:2,000 old code followed the 1:5,000 parent.  Every scale now
    # keeps it below the edge, where it lies.
    lat = -1.1666666666666667
    assert MapGrid.map(0.0, lat, 5000)["new"] == "SA31H057001"
    r = MapGrid.map(0.0, lat, 2000)
    assert (r["new"], r["old"]) == ("SA31I169001", "SA-31-37-(33)-a-1")
    assert chain_agrees(0.0, lat, 2000)
    assert chain_agrees(0.0, -1.16666, 2000)


# ---------------------------------------------------------------------------
# Code texts read as `re.search(..., re.IGNORECASE | re.MULTILINE)` reads them.


def outcome(call, text):
    try:
        return ("ok", call(text))
    except ref.Refused as e:
        return ("refused", e.args[0])
    except Exception as e:
        if type(e) is not Exception:
            raise
        return ("refused", e.args[0])


SPACES = ["", "", "", " ", "\t", "\n", "\r", "\x0b", "\x1c", "\x85", "\u3000", "\u2028", "\xa0", "  \n "]
space = st.sampled_from(SPACES)
HEMISPHERES = ["", "", "N", "S", "n", "s", "\u017f", "X", "*"]
ROWS = ["J", "j", "W", "S", "N", "s", "I", "\u0131", "\u0130", "K", "\u212a", "A", "X", "*J", "*"]
SEPARATORS = ["", "", "-", "-", "--", " - "]
COLUMNS = ["50", "01", "60", "21", "61", "00", "5", "\u0665\u0660", "\uff15\uff10", "501"]
TAILS = [
    "",
    "",
    "B001001",
    "b 001 001",
    "K01160845",
    "k0116 0845",
    "\u0130001001",
    "\u212a00010001",
    "\u0131001001",
    "J00580423",
    "B0010011",
    "B003001",
    "B\uff10\uff10\uff11\uff10\uff10\uff11",
    "-A",
    "-a",
    " - D ",
    "-E",
    "-[2]",
    "-[17]",
    "-[ 2 ]",
    "-(03)",
    "-(3)",
    "-(37)",
    "-5",
    "-144",
    "-1450",
    "-1440",
    "-\uff11\uff12",
    "-5-C",
    "-5-C-2",
    "-5-B-5",
    "-5-B-(3)",
    "-5-(36)",
    "-5-(65)-a",
    "-5-(36)-c",
    "-5-(36)-C-5",
    "-5-(36)-c-5-3",
    "-5-(36)-c-5-3-3",
    "-5-(36)-c-5-3-3-7",
    "-5-(36)-e",
    "-5-(36)-c-0",
    "-88-(52)-a-8-1-3",
    "-5-(100)",
    "-5-",
    "x",
    "-(3)-b",
]
LINES = ["", "", "", "abc\n", "\n", "J50B001001\n", "K-51\n", "  \n\n"]


@st.composite
def codes(draw):
    def pick(options):
        return draw(st.sampled_from(options))

    text = (
        pick(LINES)
        + draw(space)
        + pick(HEMISPHERES)
        + draw(space)
        + pick(ROWS)
        + draw(space)
        + pick(SEPARATORS)
        + draw(space)
        + pick(COLUMNS)
        + pick(TAILS)
        + draw(space)
    )
    return text + pick(["", "", "\nK-51", "\nJ50", "\n-5"])


@settings(max_examples=1500, deadline=None)
@given(codes())
@example("J50\nB001001")
@example("\n\u3000sJ-50-5-(36)-c-5-3-3\u2028")
@example("S\u212a51\nJ50")
@example("x\n j - 50 - 5 - b")
def test_texts_read_as_re_reads_them(text):
    assert outcome(MapGrid.parse, text) == outcome(ref.parse, text)
    assert outcome(corner, text) == outcome(ref.corner, text)


@settings(max_examples=300, deadline=None)
@given(st.text(alphabet=st.characters(codec=None), max_size=20))
def test_any_text(text):
    assert outcome(MapGrid.parse, text) == outcome(ref.parse, text)
    assert outcome(corner, text) == outcome(ref.corner, text)


ALL = "".join(map(chr, range(0x110000)))


def chars_of(pattern):
    return set(re.findall(pattern, ALL, ref.FLAGS))


def candidates():
    # every character that any of the classes admits, and a spread of others
    wanted = set()
    for pattern in (r"[A-W]", r"[NS]", r"[B-I]", r"[JK]", r"[A-D]", r"[abcd]", r"\s", r"\d"):
        wanted |= chars_of(pattern)
    wanted |= set(ALL[:0x800]) | set(ALL[0x2000:0x2200]) | set(ALL[0xFF00:0xFF60]) | set(ALL[::97])
    return sorted(wanted)


def test_every_class_character():
    for c in candidates():
        for text in (
            c + "50",
            "J" + c + "50",
            "J50" + c + "001001",
            "J50B00" + c + "001",
            "J-50-5-" + c,
            "J-50-5-(36)-" + c,
            "J" + c + "-50-5",
            c + "J50",
        ):
            assert outcome(MapGrid.parse, text) == outcome(ref.parse, text), (hex(ord(c)), text)
        for text in (c + "50", "J" + c + "50", "S" + c + "50"):
            assert outcome(corner, text) == outcome(ref.corner, text), (hex(ord(c)), text)
