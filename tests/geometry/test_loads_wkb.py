"""Hexadecimal WKB given to Geometry.loads and engine geometries given to
Geometry.fromShapely and Geometry.loads: the engine's GeoJSON dictionary of
the same geometry (type names, nesting, member order, empty parts, lists of
floats), with every value as the WKB holds it, NaN and infinities included,
each member with its own dimension; what the engine refuses, refused as it
refuses it."""

import json
import pathlib
import random
import re
import struct

import pytest
import shapely

from models.orbisk import Geometry

from .reader_helpers import on_stack, outcome
from .writers_helpers import run_python
from .wkb_model import INF, NAN, Writer, as_geojson_writes, finite, model

# The engine's note on NaN, which its WKB and line readers give.
pytestmark = pytest.mark.filterwarnings("ignore:invalid value encountered:RuntimeWarning")

SEEDS = pathlib.Path(__file__).resolve().parents[2] / "fuzz" / "seeds" / "loads_text"


def engine_geojson(g):
    return json.loads(shapely.to_geojson(g))


def mixed_case(data, rnd):
    return "".join(c.upper() if rnd.random() < 0.5 else c for c in data.hex())


def engine_outcome(text):
    """What the engine reads of `text`: its geometry, or its error."""
    try:
        return shapely.from_wkb(text), None
    except Exception as e:  # noqa: BLE001 - the engine's error, whatever it is
        return None, e


@pytest.mark.parametrize("non_finite", [0.0, 0.2], ids=["finite", "non-finite"])
@pytest.mark.parametrize("seed", range(12))
def test_random_wkb_reads_as_the_engine_gives_it(seed, non_finite):
    writer = Writer(seed * 7919 + int(non_finite * 10), non_finite)
    for _ in range(40):
        data = writer.geometry()
        text = mixed_case(data, writer.rnd)
        expected = model(data)
        g = shapely.from_wkb(text)
        if finite(expected):
            # Today's dictionary, the engine's GeoJSON read back.
            assert repr(engine_geojson(g)) == repr(expected), text
        else:
            # The same but for the values the engine's GeoJSON cannot write.
            assert engine_geojson(g) == as_geojson_writes(expected), text
        assert repr(Geometry.loads(text)) == repr(expected), text
        assert repr(Geometry.fromShapely(g)) == repr(expected), text


@pytest.mark.parametrize("seed", range(4))
def test_engine_geometries_read_as_their_dictionaries(seed):
    writer = Writer(seed, 0.1)
    for _ in range(25):
        g = shapely.from_wkb(writer.geometry())
        assert repr(outcome(lambda: Geometry.loads(g))) == repr(
            outcome(lambda: Geometry.loads(Geometry.fromShapely(g)))
        )


def damaged(data, rnd):
    """WKB the engine refuses or reads its own way: cut short, a byte
    changed, bytes left over, a byte order that is neither 0 nor 1, type
    codes written both ways at once or unknown, hexadecimal that is not."""
    cut = rnd.randrange(len(data))
    at = rnd.randrange(len(data))
    yield data[:cut]
    yield data[:at] + bytes([rnd.randrange(256)]) + data[at + 1 :]
    yield data + bytes(rnd.randrange(1, 9))
    yield b"\x02" + data[1:]
    order = "<" if data[0] == 1 else ">"
    (word,) = struct.unpack_from(order + "I", data, 1)
    for other in (word | 0x80000000, word + 1000 if word < 1000 else word, 0, 8, 17, 101, word | 0x10000000):
        yield data[:1] + struct.pack(order + "I", other) + data[5:]


@pytest.mark.parametrize("seed", range(6))
def test_damaged_wkb_is_read_or_refused_as_the_engine_does(seed):
    writer = Writer(1000 + seed, 0.1)
    rnd = random.Random(seed)
    texts = []
    for _ in range(20):
        data = writer.geometry()
        texts += [d.hex() for d in damaged(data, rnd)]
        texts += [data.hex() + "0", data.hex()[:-1] + "g", data.hex().upper()[:-2] + "\u0660\u0661"]
    for text in texts:
        check_against_engine(text)


def check_against_engine(text):
    g, error = engine_outcome(text)
    if error is not None:
        with pytest.raises(type(error)) as e:
            Geometry.loads(text)
        assert str(e.value) == str(error), text
        return
    # What the engine reads, loads reads as fromShapely reads the engine's
    # geometry, a refusal included (a curve the engine holds).
    read = outcome(lambda: Geometry.loads(text))
    assert repr(read) == repr(outcome(lambda: Geometry.fromShapely(g))), text
    if read[0] == "ok" and finite(read[1]):
        assert repr(read[1]) == repr(engine_geojson(g)), text


def seed_wkb():
    hex_token = re.compile(r"\s*[0-9A-Fa-f]{10,}\s*")
    for path in sorted(SEEDS.glob("*")):
        doc = path.read_bytes()[1:].decode("utf-8", "surrogateescape")
        if hex_token.fullmatch(doc):
            yield doc.strip()


def test_the_fuzzing_seeds_wkb_reads_as_the_engine_gives_it():
    texts = list(seed_wkb())
    assert len(texts) >= 10
    for text in texts:
        check_against_engine(text)


@pytest.mark.parametrize(
    "text, expected",
    [
        # A 2-D collection holding POINT Z (1 2 NaN): the member's z stays.
        (
            "0107000000010000000101000080000000000000f03f0000000000000040000000000000f87f",
            {"type": "GeometryCollection", "geometries": [{"type": "Point", "coordinates": [1.0, 2.0, NAN]}]},
        ),
        # A 2-D MultiPoint of POINT (1 2) and POINT Z (inf 4 5): no z made up.
        (
            "0104000000020000000101000000000000000000f03f00000000000000400101000080000000000000f07f00000000000010400000000000001440",
            {"type": "MultiPoint", "coordinates": [[1.0, 2.0], [INF, 4.0, 5.0]]},
        ),
        (
            "0104000000020000000101000000000000000000f03f00000000000000400101000080000000000000084000000000000010400000000000001440",
            {"type": "MultiPoint", "coordinates": [[1.0, 2.0], [3.0, 4.0, 5.0]]},
        ),
        # A Z collection nested in a 2-D one, under big-endian headers, the
        # inner point with an SRID.
        (
            "00000000070000000100800000070000000100a0000001000010e63ff0000000000000fff00000000000007ff8000000000000",
            {
                "type": "GeometryCollection",
                "geometries": [
                    {"type": "GeometryCollection", "geometries": [{"type": "Point", "coordinates": [1.0, -INF, NAN]}]}
                ],
            },
        ),
        # ISO ZM: the M values are not read.
        (
            "01b90b0000000000000000f07f000000000000008000000000000000000000000000000840",
            {"type": "Point", "coordinates": [INF, -0.0, 0.0]},
        ),
    ],
)
def test_each_member_keeps_its_own_dimension_and_values(text, expected):
    assert repr(Geometry.loads(text)) == repr(expected)
    assert repr(Geometry.fromShapely(shapely.from_wkb(text))) == repr(expected)


@pytest.mark.parametrize(
    "g, expected",
    [
        (shapely.Point(NAN, 1.0), [NAN, 1.0]),
        (shapely.Point(1, 2, INF), [1.0, 2.0, INF]),
        (shapely.Point(1, 2, NAN), [1.0, 2.0, NAN]),
        (shapely.Point(-INF, 2.0), [-INF, 2.0]),
    ],
)
def test_engine_values_stand_as_the_engine_holds_them(g, expected):
    d = {"type": "Point", "coordinates": expected}
    assert repr(Geometry.fromShapely(g)) == repr(d)
    assert repr(Geometry.loads(g)) == repr(d)


def test_engine_line_keeps_every_value():
    g = shapely.LineString([(0, INF, 1), (NAN, 1, NAN), (2, 2, -INF)])
    expected = [[0.0, INF, 1.0], [NAN, 1.0, NAN], [2.0, 2.0, -INF]]
    assert repr(Geometry.fromShapely(g)["coordinates"]) == repr(expected)


def test_a_point_of_nan_x_and_y_is_the_empty_point():
    assert Geometry.fromShapely(shapely.Point(NAN, NAN)) == {"type": "Point", "coordinates": []}
    empty_then_point = (
        "0104000000020000000101000000000000000000f87f000000000000f87f0101000000000000000000f03f0000000000000040"
    )
    assert Geometry.loads(empty_then_point) == {"type": "MultiPoint", "coordinates": [[1.0, 2.0]]}


def nested(levels):
    head = "01" + struct.pack("<II", 7, 1).hex()
    return head * levels + "0101000000000000000000f03f0000000000000040"


def test_deeply_nested_collections():
    d = Geometry.loads(nested(60))
    for _ in range(60):
        (d,) = d["geometries"]
    assert d == {"type": "Point", "coordinates": [1.0, 2.0]}
    with pytest.raises(RecursionError):
        Geometry.loads(nested(100000))


def engine_table():
    """fromShapely of engine geometries of the random table, as printed."""
    writer = Writer(77, 0.2)
    return [repr(Geometry.fromShapely(shapely.from_wkb(writer.geometry()))) for _ in range(60)]


def test_engine_geometries_without_the_bridge_to_the_engine_library():
    # Without the engine's capsule the geometry is read through its WKB.
    off = run_python(
        "import shapely.lib, warnings\n"
        "del shapely.lib._C_API\n"
        "warnings.simplefilter('ignore', RuntimeWarning)\n"
        "from tests.geometry.test_loads_wkb import engine_table\n"
        "print(repr(engine_table()))\n"
    )
    assert off.strip() == repr(engine_table())


def collection_heads(levels, order="01", code=7):
    return (order + struct.pack("<II", code, 1).hex()) * levels


# Collections nested deep in forms the engine's reader gets and recurses
# into on the thread's stack: cut short; under headers it reads more loosely
# than loads does (a byte order of 2 keeps the one before, bits above the
# type's low 16 are ignored); after a member loads does not read natively.
DEEP_FOR_THE_ENGINE = {
    "cut-short": lambda n: nested(n)[:-20],
    "byte-order-2": lambda n: collection_heads(1) + collection_heads(n, order="02"),
    "high-type-bits": lambda n: collection_heads(1) + collection_heads(n, code=0x10007),
    "after-a-curve": lambda n: (
        "01" + struct.pack("<II", 7, 2).hex() + "01" + struct.pack("<II", 8, 0).hex() + collection_heads(n)
    ),
}


@pytest.mark.parametrize("stack", [None, 512 * 1024])
@pytest.mark.parametrize("form", DEEP_FOR_THE_ENGINE)
def test_deep_collections_the_engine_would_read_are_refused_before_it_runs_out_of_stack(form, stack):
    text = DEEP_FOR_THE_ENGINE[form](20000 if stack is None else 3000)
    seen = []

    def run():
        try:
            Geometry.loads(text)
        except RecursionError as e:
            seen.append(e)

    on_stack(stack, run)
    assert len(seen) == 1
