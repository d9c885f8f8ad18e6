"""MapGrid.parse and the corner lookup: sheet codes read back."""

from fractions import Fraction

import pytest

from models.orbisk import MapGrid

corner = MapGrid._MapGrid__corner1000000


def bounds(d):
    return (d["north"], d["south"], d["west"], d["east"])


def refusal(call, *args):
    with pytest.raises(Exception) as e:
        call(*args)
    assert type(e.value) is Exception
    return e.value.args[0]


# ---------------------------------------------------------------------------
# corner lookup


@pytest.mark.parametrize(
    "code, lon, lat",
    [
        ("J50", 114, 36),
        ("J-50", 114, 36),
        ("j50", 114, 36),
        ("NJ50", 114, 36),
        ("J50B001001", 114, 36),
        ("J-50-5-B-2", 114, 36),
        (" J - 50", 114, 36),
        ("SJ50", 114, -40),
        ("sj-50", 114, -40),
        (" S J - 50", 114, -40),
        ("K51", 120, 40),
        ("A01", -180, 0),
        ("SA01", -180, -4),
        ("N60", 174, 52),
        ("S01", -180, 72),
        ("SS01", -180, -76),
        ("NN60", 174, 52),
        ("J501", 114, 36),
        ("J600", 174, 36),
        ("W01", -180, 88),
        ("SW01", -180, -92),
        ("abc\nJ50", 114, 36),
        ("\u017fJ50", 114, -40),
        ("\u0131-50", 114, 32),
    ],
)
def test_corner(code, lon, lat):
    r = corner(code)
    assert r == {"longitude": lon, "latitude": lat}
    assert list(r) == ["longitude", "latitude"]
    assert type(r["longitude"]) is int and type(r["latitude"]) is int


@pytest.mark.parametrize(
    "code",
    [
        "",
        "X50",
        "J5",
        "J61",
        "J00",
        "J--50",
        "J5 0",
        "*J50",
        # letters that match a row letter only through case folding name no row
        "\u212a51",
        "\u0130-50",
        "S\u212a51",
    ],
)
def test_corner_refusals(code):
    assert refusal(corner, code) == "Invalid [code] parameter."


def test_corner_type():
    with pytest.raises(TypeError, match=r"^Argument 'code' has incorrect type \(expected str, got NoneType\)$"):
        corner(None)
    with pytest.raises(TypeError, match=r"got bytes\)$"):
        corner(b"J50")


def test_corner_reads_the_class_row_letters():
    class Other(MapGrid):
        _MapGrid__mapcode = "JABCDEFGHIKLMNOPQRSTUVW"

    assert Other._MapGrid__corner1000000("J50") == {"longitude": 114, "latitude": 0}
    assert Other._MapGrid__corner1000000("SB50") == {"longitude": 114, "latitude": -12}
    assert Other.parse("J50")["boundary"] == {"north": 4, "south": 0, "west": 114, "east": 120}


# ---------------------------------------------------------------------------
# 1:1,000,000 codes and new codes

J50 = {"scale": 1000000, "boundary": {"north": 40, "south": 36, "west": 114, "east": 120}}
B001001 = {"scale": 500000, "boundary": {"north": 40.0, "south": 38.0, "west": 114.0, "east": 117.0}}


@pytest.mark.parametrize(
    "code, expected",
    [
        ("J50", J50),
        ("J-50", J50),
        ("j50", J50),
        ("NJ50", J50),
        ("  J - 50  ", J50),
        ("\u3000J\u300050", J50),
        ("J50\nB001001", J50),
        ("\n\n  J50", J50),
        ("SJ50", {"scale": 1000000, "boundary": {"north": -36, "south": -40, "west": 114, "east": 120}}),
        ("sj-50", {"scale": 1000000, "boundary": {"north": -36, "south": -40, "west": 114, "east": 120}}),
        ("S50", {"scale": 1000000, "boundary": {"north": 76, "south": 72, "west": 114, "east": 120}}),
        ("SS50", {"scale": 1000000, "boundary": {"north": -72, "south": -76, "west": 114, "east": 120}}),
        ("J50B001001\nK-51", {"scale": 1000000, "boundary": {"north": 44, "south": 40, "west": 120, "east": 126}}),
        ("J50B001001", B001001),
        ("j50b001001", B001001),
        ("J-50B001001", B001001),
        ("NJ50B001001", B001001),
        ("J50 B 001 001", B001001),
        ("J50B\uff10\uff10\uff11\uff10\uff10\uff11", B001001),
        ("SJ50B001001", {"scale": 500000, "boundary": {"north": -36.0, "south": -38.0, "west": 114.0, "east": 117.0}}),
        (
            "J50D001005",
            {"scale": 100000, "boundary": {"north": 40.0, "south": 39.666666666666664, "west": 116.0, "east": 116.5}},
        ),
        (
            "J50K01160845",
            {
                "scale": 500,
                "boundary": {
                    "north": 39.80034722222223,
                    "south": 39.798611111111114,
                    "west": 116.19791666666667,
                    "east": 116.20052083333334,
                },
            },
        ),
    ],
)
def test_parse(code, expected):
    r = MapGrid.parse(code)
    assert r == expected
    assert list(r) == ["scale", "boundary"] and list(r["boundary"]) == ["north", "south", "west", "east"]
    assert all(type(v) is type(expected["boundary"]["north"]) for v in r["boundary"].values())


ZERO = "] should be greater than 0 in [code] parameter."


@pytest.mark.parametrize(
    "code, message",
    [
        ("J50B000001", "[000 001" + ZERO),
        ("J50K00000000", "[0000 0000" + ZERO),
        ("J50B003001", "[003] should be between [1～2] in [code] parameter."),
        ("J50B001003", "[003] should be between [1～2] in [code] parameter."),
        ("J50J20001000", "[2000] should be between [1～1152] in [code] parameter."),
        ("J50K23052305", "[2305] should be between [1～2304] in [code] parameter."),
        ("J50J00012305", "[2305] should be between [1～2304] in [code] parameter."),
        ("J50B\uff10\uff10\uff13001", "[\uff10\uff10\uff13] should be between [1～2] in [code] parameter."),
        # letters that the case-insensitive match pairs with a scale letter
        ("J50\u0130001001", "[\u0130] should be one of [BCDEFGHIJK] in [code] parameter."),
        ("J50\u212a00010001", "[\u212a] should be one of [BCDEFGHIJK] in [code] parameter."),
        ("J50B0010011", "Invalid [code] parameter."),
        ("J50J001001", "Invalid [code] parameter."),
        ("J50B00010001", "Invalid [code] parameter."),
        ("J50-B001001", "Invalid [code] parameter."),
        ("*J50", "Invalid [code] parameter."),
        ("S*J50B001001", "Invalid [code] parameter."),
        # row letters that match only through case folding name no sheet
        ("\u212a51", "Invalid [code] parameter."),
        ("\u0130-50-5", "Invalid [code] parameter."),
        ("X50", "Unable to recognize [code] parameter."),
        ("J61", "Unable to recognize [code] parameter."),
        ("J00", "Unable to recognize [code] parameter."),
        ("J5", "Unable to recognize [code] parameter."),
        ("J--50", "Unable to recognize [code] parameter."),
        ("", "Unable to recognize [code] parameter."),
        ("   ", "Unable to recognize [code] parameter."),
    ],
)
def test_parse_refusals(code, message):
    assert refusal(MapGrid.parse, code) == message


def test_dotless_i_is_row_i():
    # the dotless i upper-cases to I, a row letter
    assert MapGrid.parse("\u0131-50") == MapGrid.parse("I-50")
    assert MapGrid.parse("J50\u0131001001") == MapGrid.parse("J50I001001")


def test_parse_type():
    with pytest.raises(TypeError, match=r"^Argument 'code' has incorrect type \(expected str, got NoneType\)$"):
        MapGrid.parse(None)

    class Text(str):
        pass

    with pytest.raises(TypeError, match=r"got Text\)$"):
        MapGrid.parse(Text("J50"))


def test_new_results():
    a, b = MapGrid.parse("J50B001001"), MapGrid.parse("J50B001001")
    assert a == b and a is not b and a["boundary"] is not b["boundary"]


# ---------------------------------------------------------------------------
# old codes


@pytest.mark.parametrize(
    "code, new",
    [
        ("J-50-A", "J50B001001"),
        ("J-50-a", "J50B001001"),
        ("J-50-[2]", "J50C001002"),
        ("J-50-5", "J50D001005"),
        ("J-50-5-C", "J50E002009"),
        ("J-50-5-C-2", "J50F003018"),
        ("J-50-5-(36)", "J50G005036"),
        ("J-50-5-(36)-c", "J50H010071"),
        ("J-50-5-(36)-c-5", "J50I029212"),
        ("J-50-5-(36)-c-5-3", "J50J00580423"),
        ("J-50-5-(36)-c-5-3-3", "J50K01160845"),
        ("j-50-5-(36)-C-5-3-3", "J50K01160845"),
        ("SI-21-88-(52)-a-8-1-3", "SI21K14980653"),
        ("SI-21-88-C-4", "SI21F032014"),
        ("J-50-5-(36)-c-3", "J50I028213"),
        ("J-50-5-(36)-c-9", "J50I030213"),
        ("J-50-5-(36)-c-5-2", "J50J00570424"),
        ("J-50 - 5 - B", "J50E001010"),
        ("J50-5-B", "J50E001010"),
        ("NJ-50-5-B", "J50E001010"),
        ("J-50-\uff15", "J50D001005"),
        ("J-50-5-(36)-c-5-3-3-7", "J50K01160845"),
        ("J-50-5-(36)-c-5-3-3xyz", "J50K01160845"),
        ("J-50-5-(36)-c-\t5", "J50I029212"),
    ],
)
def test_old_codes(code, new):
    assert MapGrid.parse(code) == MapGrid.parse(new)


@pytest.mark.parametrize(
    "code, north, south, west, east",
    [
        ("J-50-5-(36)-c-3", 39.8125, 39.80555555555556, 116.20833333333333, 116.21875),
        ("J-50-(03)", 40.0, 39.333333333333336, 116.0, 117.0),
        ("J-50-(3)", 40.0, 39.333333333333336, 116.0, 117.0),
        ("J-50-(07)", 39.33333333333333, 38.666666666666664, 114.0, 115.0),
        ("SI-21-(20)", -34.0, -34.666666666666664, -59.0, -58.0),
        ("J-50-(36)", 36.666666666666664, 36.0, 119.0, 120.0),
    ],
)
def test_old_code_bounds(code, north, south, west, east):
    r = MapGrid.parse(code)
    assert bounds(r["boundary"]) == (north, south, west, east)


def test_200000_scale():
    assert MapGrid.parse("J-50-(03)")["scale"] == 200000


@pytest.mark.parametrize(
    "code, message",
    [
        ("J-50-[17]", "[17] should be between [1～16] in [code] parameter."),
        ("J-50-[00]", "[00] should be between [1～16] in [code] parameter."),
        ("J-50-(37)", "[37] should be between [1～36] in [code] parameter."),
        ("J-50-0", "[0] should be between [1～144] in [code] parameter."),
        ("J-50-145", "[145] should be between [1～144] in [code] parameter."),
        ("J-50-1450", "[145] should be between [1～144] in [code] parameter."),
        ("J-50-\uff10\uff10", "[\uff10\uff10] should be between [1～144] in [code] parameter."),
        ("J-50-5-(65)-a", "[65] should be between [1～64] in [code] parameter."),
        ("J-50-5-(00)", "[00] should be between [1～64] in [code] parameter."),
        ("J-50-1440", "Invalid [code] parameter."),
        ("J-50-5-", "Invalid [code] parameter."),
        ("J-50-5-B-5", "[J-50-5-B-5] should be between [1～4] in [code] parameter."),
        ("J-50-5-B-1-2", "[J-50-5-B-1-2] should be between [1～4] in [code] parameter."),
        ("J-50-5-B-(3)", "[J-50-5-B-(3)] should be between [1～4] in [code] parameter."),
        (" J-50-5-B-5\n", "[ J-50-5-B-5\n] should be between [1～4] in [code] parameter."),
        ("J-50-[ 2 ]", "Invalid [code] parameter."),
        ("J-50-A-1", "Invalid [code] parameter."),
        ("J-50-[2]-1", "Invalid [code] parameter."),
        ("J-50-(3)-b", "Invalid [code] parameter."),
        ("J-50-5-(100)", "Invalid [code] parameter."),
        ("J-50-5-E", "Invalid [code] parameter."),
        ("J-50-5-(36)-e", "Invalid [code] parameter."),
        ("J-50-5-(36)-c-0", "Invalid [code] parameter."),
        ("J-50-5-(36)-c-5-5", "Invalid [code] parameter."),
        ("J-50-5-(36)-c-5-3-5", "Invalid [code] parameter."),
        ("J-50-x", "Invalid [code] parameter."),
    ],
)
def test_old_code_refusals(code, message):
    assert refusal(MapGrid.parse, code) == message


# ---------------------------------------------------------------------------
# Bounds never reach beyond a pole, whatever sheet of row W a code names.


@pytest.mark.parametrize(
    "code",
    [
        "W50",
        "SW50",
        "W50B001001",
        "W50B002001",
        "SW50B002002",
        "W-50-1",
        "SW-50-144",
        "W50K00012304",
        "SW50K23042304",
        "W-50-(1)",
        "SW-50-(36)",
    ],
)
def test_parse_stays_on_the_globe(code):
    b = MapGrid.parse(code)["boundary"]
    assert all(-90 <= b[k] <= 90 for k in ("north", "south"))
    assert b["north"] >= b["south"]


def test_parse_row_w():
    assert MapGrid.parse("W50")["boundary"] == {"north": 90, "south": 88, "west": 114, "east": 120}
    assert MapGrid.parse("SW50")["boundary"] == {"north": -88, "south": -90, "west": 114, "east": 120}
    assert bounds(MapGrid.parse("W50B002001")["boundary"]) == (90.0, 88.0, 114.0, 117.0)
    assert bounds(MapGrid.parse("SW-50-A")["boundary"]) == (-88.0, -90.0, 114.0, 117.0)


# ---------------------------------------------------------------------------
# A class derived from MapGrid: its parse reads the equivalent new code, its
# corner lookup finds the 1:1,000,000 corner.


def test_second_reading_goes_through_the_class():
    seen = []

    class Logged(MapGrid):
        @classmethod
        def parse(cls, code):
            seen.append(code)
            return super().parse(code)

    assert Logged.parse("J-50-5") == MapGrid.parse("J50D001005")
    assert seen == ["J-50-5", "NJ50D001005"]
    seen.clear()
    Logged.parse("si-21-88-(52)-A-8-1-3")
    assert seen == ["si-21-88-(52)-A-8-1-3", "SI21K14980653"]
    seen.clear()
    # 1:200,000 has no new code: answered without a second reading
    Logged.parse("J-50-(03)")
    assert seen == ["J-50-(03)"]


@pytest.mark.parametrize("value, outcome", [(None, None), (7, TypeError), ([], TypeError), ({"x": 1}, {"x": 1})])
def test_second_reading_result(value, outcome):
    class Answer(MapGrid):
        @classmethod
        def parse(cls, code):
            return value if code.startswith("N") else super().parse(code)

    if outcome is TypeError:
        with pytest.raises(TypeError, match=rf"^Expected dict, got {type(value).__name__}$"):
            Answer.parse("J-50-A")
    else:
        assert Answer.parse("J-50-A") == outcome


def test_parse_uses_the_class_corner_lookup():
    seen = []

    class Shifted(MapGrid):
        @classmethod
        def _MapGrid__corner1000000(cls, code):
            seen.append(code)
            return {"longitude": 0, "latitude": 0}

    assert Shifted.parse("j-50") == {"scale": 1000000, "boundary": {"north": 4, "south": 0, "west": 0, "east": 6}}
    assert bounds(Shifted.parse("J50B001001")["boundary"]) == (4.0, 2.0, 0.0, 3.0)
    assert bounds(Shifted.parse("J-50-A")["boundary"]) == (4.0, 2.0, 0.0, 3.0)
    assert seen == ["NJ50", "NJ50", "NJ50", "NJ50"]


def test_corner_result_is_unpacked():
    class Three(MapGrid):
        @classmethod
        def _MapGrid__corner1000000(cls, code):
            return {"a": 1, "b": 2, "c": 3}

    with pytest.raises(ValueError, match="too many values to unpack"):
        Three.parse("J50")
    with pytest.raises(ValueError, match="too many values to unpack"):
        Three.map(116.2, 39.8)


def test_quarter_letters_of_the_class():
    class Other(MapGrid):
        _MapGrid__mapword = "DCBA"
        _MapGrid__mapword5000 = "dcba"

    assert Other.parse("J-50-A") == MapGrid.parse("J-50-D")
    assert Other.parse("J-50-5-(36)-c") == MapGrid.parse("J-50-5-(36)-b")


def test_long_texts():
    # many blank or unreadable lines before the code: each line is tried once
    assert MapGrid.parse("\n" * 200_000 + "J50") == J50
    assert MapGrid.parse(" \n" * 100_000 + "x\nJ-50-5-(36)-c-5-3-3") == MapGrid.parse("J50K01160845")
    assert refusal(MapGrid.parse, "J\n" * 100_000) == "Unable to recognize [code] parameter."
    assert corner("\t\n" * 100_000 + "SJ50") == {"longitude": 114, "latitude": -40}


def test_endless_redefinition():
    class Loop(MapGrid):
        @classmethod
        def parse(cls, code):
            return super().parse("J-50-5")

    with pytest.raises(RecursionError):
        Loop.parse("J-50-5")


# A redefined corner lookup's values enter only the bounds arithmetic, after
# every test of the code, and are added as the interpreter adds them.
@pytest.mark.parametrize(
    "corner, code, outcome",
    [
        ({"longitude": 114, "latitude": "36"}, "J-50-[17]", "[17] should be between [1～16] in [code] parameter."),
        ({"longitude": 114, "latitude": "36"}, "J50B003001", "[003] should be between [1～2] in [code] parameter."),
        ({"longitude": 114, "latitude": "36"}, "J-50-x", "Invalid [code] parameter."),
        (
            {"longitude": 114, "latitude": "36"},
            "J-50-5-B-5",
            "[J-50-5-B-5] should be between [1～4] in [code] parameter.",
        ),
        (
            {"longitude": 114, "latitude": "36"},
            "J50B001001",
            TypeError('can only concatenate str (not "float") to str'),
        ),
        ({"longitude": 114, "latitude": "36"}, "J-50-(03)", TypeError('can only concatenate str (not "float") to str')),
        (
            {"longitude": None, "latitude": 36},
            "J-50-5",
            TypeError("unsupported operand type(s) for +: 'NoneType' and 'float'"),
        ),
        ({"longitude": 10**400, "latitude": 36}, "J-50-[17]", "[17] should be between [1～16] in [code] parameter."),
        ({"longitude": 10**400, "latitude": 36}, "J50B001001", OverflowError("int too large to convert to float")),
        ({"longitude": Fraction(114), "latitude": Fraction(36)}, "J50B001001", ("reads as", "J50B001001")),
        ({"longitude": Fraction(114), "latitude": Fraction(36)}, "J-50-(03)", ("reads as", "J-50-(03)")),
    ],
)
def test_corner_values_in_the_bounds(corner, code, outcome):
    class Odd(MapGrid):
        @classmethod
        def _MapGrid__corner1000000(cls, code):
            return corner

    if isinstance(outcome, BaseException):
        with pytest.raises(type(outcome)) as e:
            Odd.parse(code)
        assert str(e.value) == str(outcome)
    elif isinstance(outcome, tuple):
        assert Odd.parse(code) == MapGrid.parse(outcome[1])
    else:
        assert refusal(Odd.parse, code) == outcome
