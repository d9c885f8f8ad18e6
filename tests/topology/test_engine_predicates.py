"""The engine-operation frame, seen through the predicates of two geometries:
every geometry form, the preparation of the first geometry, the
order in which arguments are read and refused, and empty geometries."""

import itertools

import pytest
import shapely

from models.orbisk import Topology

from .engine_helpers import EMPTY_POLYGON, SQUARE, point_forms, recording, square_forms

pytestmark = pytest.mark.filterwarnings("error")

PREDICATES = ["contains", "covers", "crosses", "intersects", "overlaps", "touches", "equals", "equal"]
FORMS = ["dict", "list", "wkt", "geojson", "engine"]


# --- Every form, in any mixture ------------------------------------------------


@pytest.mark.parametrize("form_a, form_b", list(itertools.product(FORMS, FORMS)))
def test_every_form_mixture_gives_the_engines_answers(form_a, form_b):
    inside = shapely.Point(1, 1)
    square = shapely.Polygon([(0, 0), (2, 0), (2, 2), (0, 2)])
    expected = {
        "contains": shapely.contains(square, inside),
        "covers": shapely.covers(square, inside),
        "crosses": shapely.crosses(square, inside),
        "intersects": shapely.intersects(square, inside),
        "overlaps": shapely.overlaps(square, inside),
        "touches": shapely.touches(square, inside),
        "equals": False,
        "equal": False,
    }
    for name in PREDICATES:
        a = square_forms()[form_a]
        b = point_forms(1, 1)[form_b]
        assert getattr(Topology, name)(a, b) == expected[name], name
    same = square_forms()
    assert Topology.equals(same[form_a], square_forms()[form_b])


@pytest.mark.parametrize("name, engine", [(n, getattr(shapely, n)) for n in PREDICATES[:6]])
def test_predicate_answer_is_the_engines_value_unconverted(name, engine):
    line = shapely.LineString([(-1, 1), (3, 1)])
    got = getattr(Topology, name)(SQUARE, line)
    want = engine(shapely.Polygon([(0, 0), (2, 0), (2, 2), (0, 2)]), line)
    assert type(got) is type(want) and got == want


@pytest.mark.parametrize(
    "x, y, contains, covers",
    [
        (1, 1, True, True),  # inside
        (0, 1, False, True),  # on the boundary
        (5, 5, False, False),  # outside
    ],
)
def test_contains_and_covers_of_a_point(x, y, contains, covers):
    assert Topology.contains(SQUARE, [x, y]) == contains
    assert Topology.covers(SQUARE, [x, y]) == covers


@pytest.mark.parametrize(
    "b, crosses, overlaps, touches",
    [
        ([[-1, 1], [3, 1]], True, False, False),  # line through
        ([[[1, 1], [3, 1], [3, 3], [1, 3], [1, 1]]], False, True, False),  # partly over
        ([[[2, 0], [4, 0], [4, 2], [2, 2], [2, 0]]], False, False, True),  # shared edge
    ],
)
def test_crosses_overlaps_touches(b, crosses, overlaps, touches):
    assert Topology.crosses(SQUARE, b) == crosses
    assert Topology.overlaps(SQUARE, b) == overlaps
    assert Topology.touches(SQUARE, b) == touches
    assert Topology.intersects(SQUARE, b)


# --- equals and equal ------------------------------------------------------------


def test_same_ring_started_elsewhere_is_equal_in_space_but_not_strictly():
    shifted = {"type": "Polygon", "coordinates": [[[2, 0], [2, 2], [0, 2], [0, 0], [2, 0]]]}
    assert Topology.equals(SQUARE, shifted) is True
    assert Topology.equal(SQUARE, shifted) is False


def test_one_engine_object_as_both_arguments_is_equal_both_ways():
    g = shapely.Polygon([(0, 0), (2, 0), (2, 2), (0, 2)])
    assert Topology.equals(g, g) is True
    assert Topology.equal(g, g) is True


@pytest.mark.parametrize(
    "a, b, expected",
    [
        (EMPTY_POLYGON, SQUARE, False),
        (SQUARE, EMPTY_POLYGON, False),
        (EMPTY_POLYGON, {"type": "LineString", "coordinates": []}, True),
    ],
)
def test_equals_with_an_empty_geometry_is_the_engines_answer_for_it(a, b, expected):
    # Two empty geometries are equal point sets, as the engine answers for them.
    assert Topology.equals(a, b) is expected
    assert bool(shapely.equals(shapely.Polygon(), shapely.from_wkt("LINESTRING EMPTY")))


@pytest.mark.parametrize(
    "a, b, expected",
    [
        (EMPTY_POLYGON, EMPTY_POLYGON, True),
        # The equality operations decline a missing geometry; that must read as
        # "not identical", not as the true-in-a-test NotImplemented.
        (EMPTY_POLYGON, SQUARE, False),
        (SQUARE, EMPTY_POLYGON, False),
        # The engine's own equality declines some other geometry types too.
        ("POINT (1 1)", "MULTIPOINT ((1 1))", False),
        ("POINT (1 1)", "MULTILINESTRING ((0 0, 1 1), (0 1, 1 0))", False),
        ("MULTIPOINT ((1 1))", "POINT (1 1)", False),
    ],
)
def test_equal_with_empty_geometries(a, b, expected):
    assert Topology.equal(a, b) is expected


# --- Empty geometries reach the engine as None --------------------------------


@pytest.mark.parametrize("name", PREDICATES[:6])
def test_empty_second_geometry_gives_false(name):
    assert not getattr(Topology, name)(SQUARE, EMPTY_POLYGON)
    assert not getattr(Topology, name)(EMPTY_POLYGON, SQUARE)


# --- Preparation -------------------------------------------------------------------


@pytest.mark.parametrize("name", PREDICATES)
def test_engine_geometry_as_a_is_prepared_after_the_call_and_as_b_is_not(name):
    a = shapely.Polygon([(0, 0), (2, 0), (2, 2), (0, 2)])
    b = shapely.Point(1, 1)
    getattr(Topology, name)(a, b)
    assert shapely.is_prepared(a)
    assert not shapely.is_prepared(b)


@pytest.mark.parametrize("name", PREDICATES)
def test_first_geometry_is_prepared_before_the_second_is_read(name):
    Rec = recording()
    getattr(Rec, name)(SQUARE, [1, 1])
    (a, srid_a, before_a), (b, srid_b, before_b) = Rec.calls
    assert (a, srid_a, before_a) == (SQUARE, None, [])
    assert (b, srid_b, before_b) == ([1.0, 1.0], None, [True])


# --- Reading and refusing arguments, in order --------------------------------------


@pytest.mark.parametrize("name", PREDICATES)
def test_list_argument_is_left_normalised(name):
    a = [[[0, 0], [2, 0], [2, 0], [2, 2], [0, 2]]]
    getattr(Topology, name)(a, [1, 1])
    assert a == [[[0.0, 0.0], [2.0, 0.0], [2.0, 2.0], [0.0, 2.0], [0.0, 0.0]]]
    assert all(type(v) is float for vertex in a[0] for v in vertex)


@pytest.mark.parametrize("name", PREDICATES)
def test_dictionary_argument_is_read_unchanged(name):
    a = {"type": "Polygon", "coordinates": [[[0, 0], [2, 0], [2, 0], [2, 2], [0, 2], [0, 0]]]}
    getattr(Topology, name)(a, [1, 1])
    assert a["coordinates"] == [[[0, 0], [2, 0], [2, 0], [2, 2], [0, 2], [0, 0]]]


@pytest.mark.parametrize("name", PREDICATES)
def test_refused_a_stops_before_b_is_read(name):
    b = [[1, 1], [1, 1], [2, 2]]
    with pytest.raises(Exception, match=r"^\[tuple\] is not a valid type in \[geometry\] parameter\.$"):
        getattr(Topology, name)((0, 0), b)
    assert b == [[1, 1], [1, 1], [2, 2]]


@pytest.mark.parametrize("name", PREDICATES)
def test_refused_b_comes_after_a_was_read_and_prepared(name):
    a = shapely.Polygon([(0, 0), (2, 0), (2, 2), (0, 2)])
    with pytest.raises(Exception, match=r"^\[int\] is not a valid type in \[geometry\] parameter\.$") as e:
        getattr(Topology, name)(a, 5)
    assert type(e.value) is Exception
    assert shapely.is_prepared(a)


@pytest.mark.parametrize(
    "bad, type_name", [(None, "NoneType"), ((0, 0), "tuple"), (1.5, "float"), (b"POINT (0 0)", "bytes")]
)
def test_refused_forms_name_their_type(bad, type_name):
    with pytest.raises(Exception, match=rf"^\[{type_name}\] is not a valid type in \[geometry\] parameter\.$"):
        Topology.contains(bad, SQUARE)


def test_reader_errors_pass_through():
    with pytest.raises(Exception, match="Invalid"):
        Topology.intersects("not a geometry", SQUARE)


# --- Binding ---------------------------------------------------------------------


@pytest.mark.parametrize(
    "call",
    [
        lambda: Topology.equals(SQUARE),
        lambda: Topology.contains(SQUARE, SQUARE, SQUARE),
        lambda: Topology.touches(SQUARE, a=SQUARE),
        lambda: Topology.covers(SQUARE, c=SQUARE),
    ],
)
def test_binding_errors(call):
    with pytest.raises(TypeError):
        call()


def test_arguments_by_name_in_any_order():
    assert Topology.contains(b=[1, 1], a=SQUARE)
    assert Topology.touches(a=SQUARE, b=[0, 1])
    assert Topology().covers(SQUARE, [0, 1])  # through an instance: its class is received


# --- A subclass's own toShapely is used ----------------------------------------------

NAMED = {
    "big": shapely.Polygon([(0, 0), (4, 0), (4, 4), (0, 4)]),
    "small": shapely.Polygon([(1, 1), (2, 1), (2, 2), (1, 2)]),
}


class Named(Topology):
    """Reads geometries by name: only the use of this redefinition can make
    the names mean anything."""

    @classmethod
    def toShapely(cls, geometry, srid=4326):
        return NAMED[geometry]


@pytest.mark.parametrize(
    "name, big_small, small_big",
    [
        ("contains", True, False),
        ("covers", True, False),
        ("crosses", False, False),
        ("intersects", True, True),
        ("overlaps", False, False),
        ("touches", False, False),
        ("equals", False, False),
        ("equal", False, False),
    ],
)
def test_subclass_redefinition_of_toShapely_is_used_for_both_geometries(name, big_small, small_big):
    assert bool(getattr(Named, name)("big", "small")) is big_small
    assert bool(getattr(Named, name)("small", "big")) is small_big
    assert bool(getattr(Named, name)("big", "big")) is (name not in ("crosses", "overlaps", "touches"))
