"""Overlays and relations of two geometries (difference, union, intersection,
shortest, relate, snap) and of a whole list (intersections, unions)."""

import pytest
import shapely

from models.orbisk import Topology

from .engine_helpers import EMPTY_POLYGON, SQUARE, recording

pytestmark = pytest.mark.filterwarnings("error")

FAR = {"type": "Polygon", "coordinates": [[[5, 5], [6, 5], [6, 6], [5, 6], [5, 5]]]}
NEXT_DOOR = {"type": "Polygon", "coordinates": [[[2, 0], [4, 0], [4, 2], [2, 2], [2, 0]]]}


def engine(g):
    return shapely.geometry.shape(g)


# --- intersection, difference, union --------------------------------------------


def test_intersection_of_disjoint_polygons_is_none():
    assert Topology.intersection(SQUARE, FAR) is None


def test_intersection_of_neighbours_is_the_shared_edge():
    r = Topology.intersection(SQUARE, NEXT_DOOR)
    assert r.geom_type == "LineString"
    assert r.equals(shapely.LineString([(2, 0), (2, 2)]))


def test_intersection_of_a_polygon_with_itself_equals_it():
    r = Topology.intersection(SQUARE, SQUARE)
    assert Topology.equals(r, SQUARE)


@pytest.mark.parametrize("a, b", [(EMPTY_POLYGON, SQUARE), (SQUARE, EMPTY_POLYGON), (EMPTY_POLYGON, EMPTY_POLYGON)])
def test_intersection_with_an_empty_geometry_is_none(a, b):
    assert Topology.intersection(a, b) is None


def test_the_engines_missing_answer_is_asked_for_emptiness_too(monkeypatch):
    asked = []
    is_empty = shapely.is_empty
    monkeypatch.setattr(shapely, "is_empty", lambda g: asked.append(g) or is_empty(g))
    assert Topology.intersection(EMPTY_POLYGON, SQUARE) is None
    # The last question is the one about the engine's answer.
    assert asked[-1] is None


def test_difference_with_itself_is_the_engines_empty_polygon_not_none():
    r = Topology.difference(SQUARE, SQUARE)
    assert r is not None and r.is_empty and r.geom_type == "Polygon"


def test_union_of_disjoint_polygons_is_multi_part():
    r = Topology.union(SQUARE, FAR)
    assert r.geom_type == "MultiPolygon" and len(r.geoms) == 2


@pytest.mark.parametrize("name", ["difference", "union", "intersection", "shortest", "relate"])
def test_empty_argument_gives_the_engines_none(name):
    assert getattr(Topology, name)(EMPTY_POLYGON, SQUARE) is None
    assert Topology.snap(EMPTY_POLYGON, SQUARE, 1) is None


def test_overlay_results_are_the_engines():
    for name, f in [("difference", shapely.difference), ("union", shapely.union)]:
        got = getattr(Topology, name)(SQUARE, NEXT_DOOR)
        assert shapely.equals_exact(got, f(engine(SQUARE), engine(NEXT_DOOR)), 0)


def test_engine_errors_pass_through():
    bow_tie = shapely.Polygon([(0, 0), (2, 2), (2, 0), (0, 2)])
    with pytest.raises(shapely.errors.GEOSException):
        Topology.intersection(bow_tie, shapely.Polygon([(1, 0), (3, 0), (3, 3)]))


# --- relate ----------------------------------------------------------------------


def test_relate_is_the_de9im_text_and_swapping_transposes_it():
    ab = Topology.relate(SQUARE, [1, 1])
    ba = Topology.relate([1, 1], SQUARE)
    assert type(ab) is str and len(ab) == 9
    assert ab == shapely.relate(engine(SQUARE), shapely.Point(1, 1))
    assert ba == "".join(ab[3 * c + r] for r in range(3) for c in range(3))


# --- shortest -----------------------------------------------------------------


def test_shortest_from_a_point_to_a_line_starts_at_the_point():
    r = Topology.shortest([1, 5], [[0, 0], [4, 0]])
    assert list(r.coords) == [(1.0, 5.0), (1.0, 0.0)]


def test_shortest_prepares_an_engine_a_only():
    a, b = shapely.Point(1, 5), shapely.LineString([(0, 0), (4, 0)])
    Topology.shortest(a, b)
    assert shapely.is_prepared(a) and not shapely.is_prepared(b)


@pytest.mark.parametrize("name", ["difference", "union", "intersection", "relate"])
def test_overlays_do_not_prepare(name):
    a = shapely.Polygon([(0, 0), (2, 0), (2, 2), (0, 2)])
    getattr(Topology, name)(a, SQUARE)
    assert not shapely.is_prepared(a)


def test_snap_does_not_prepare():
    a = shapely.Polygon([(0, 0), (2, 0), (2, 2), (0, 2)])
    Topology.snap(a, SQUARE, 1)
    assert not shapely.is_prepared(a)


# --- snap ------------------------------------------------------------------------

NEAR_LINE = [[0, 0], [1.1, 0.1], [3, 0]]


def test_snap_pulls_vertices_within_the_tolerance():
    line = [[0, 0], [1.1, 0.1], [3, 0]]
    r = Topology.snap(line, [[1, 0], [5, 5]], 0.5)
    assert list(r.coords) == [(0.0, 0.0), (1.0, 0.0), (3.0, 0.0)]
    unchanged = Topology.snap([[0, 0], [1.1, 0.1], [3, 0]], [[1, 0], [5, 5]], 0)
    assert list(unchanged.coords) == [(0.0, 0.0), (1.1, 0.1), (3.0, 0.0)]


def test_snap_tolerance_by_name_and_its_conversion():
    assert Topology.snap(geometry=NEAR_LINE, reference=[[1, 0], [5, 5]], tolerance=1) is not None
    with pytest.raises(TypeError):
        Topology.snap(NEAR_LINE, [[1, 0], [5, 5]], 1, tolerance=1)


def test_snap_text_tolerance_fails_before_the_geometries_are_read():
    g = [[0, 0], [0, 0], [1, 1]]
    with pytest.raises(TypeError, match="must be real number, not str"):
        Topology.snap(g, [[0, 0], [1, 1]], "2")
    assert g == [[0, 0], [0, 0], [1, 1]]


# --- intersections and unions -------------------------------------------------

LINES = [
    {"type": "LineString", "coordinates": [[0, 0], [2, 2]]},
    {"type": "LineString", "coordinates": [[0, 2], [2, 0]]},
    {"type": "LineString", "coordinates": [[0, 1.5], [2, 1.5]]},
]


def test_collections_of_no_member_are_none():
    assert Topology.intersections([]) is None
    assert Topology.unions([]) is None


def test_one_member():
    assert Topology.intersections([SQUARE]).equals(engine(SQUARE))
    assert Topology.intersections([EMPTY_POLYGON]) is None
    assert Topology.unions([SQUARE]).equals(engine(SQUARE))


def test_two_crossing_lines_meet_in_a_point():
    r = Topology.intersections(LINES[:2])
    assert r.geom_type == "Point" and (r.x, r.y) == (1.0, 1.0)


def test_three_lines_without_a_common_point_have_no_intersection():
    # Each pair crosses, at three different points.
    assert Topology.intersections(LINES) is None


@pytest.mark.parametrize(
    "members",
    [
        [SQUARE, EMPTY_POLYGON],
        [EMPTY_POLYGON, SQUARE],
        [LINES[0], LINES[1], shapely.Point()],
        [SQUARE, shapely.Polygon()],
        [SQUARE, SQUARE, {"type": "GeometryCollection", "geometries": []}],
    ],
)
def test_an_empty_member_makes_the_common_part_empty(members):
    # The engine skips a missing member; the common part of anything with an
    # empty geometry is empty all the same.
    assert Topology.intersections(members) is None


def test_an_empty_member_still_reads_every_member():
    line = [[0, 0], [0, 0], [1, 1]]
    assert Topology.intersections([EMPTY_POLYGON, line]) is None
    assert line == [[0.0, 0.0], [1.0, 1.0]]


def test_disjoint_members():
    assert Topology.intersections([SQUARE, FAR]) is None
    u = Topology.unions([SQUARE, FAR])
    assert u.geom_type == "MultiPolygon"


def test_unions_srid_reaches_every_member():
    Rec = recording()
    r = Rec.unions([SQUARE, FAR], srid=4326)
    assert [c[1] for c in Rec.calls] == [4326, 4326]
    assert all(shapely.get_srid(g) == 4326 for g in Rec.made)
    assert r is not None
    Rec.calls.clear()
    Rec.unions([SQUARE])
    assert [c[1] for c in Rec.calls] == [None]
    assert Rec.intersections([SQUARE, SQUARE]) is not None
    assert [c[1] for c in Rec.calls[1:]] == [None, None]


def test_unions_grid_size_snaps_to_the_grid():
    members = [[[[0.2, 0.2], [2.3, 0.2], [2.3, 2.3], [0.2, 0.2]]], [[[5.2, 5.2], [7.3, 5.2], [7.3, 7.3], [5.2, 5.2]]]]
    snapped = Topology.unions(members, gridSize=1.0)
    assert all(v == int(v) for v in shapely.get_coordinates(snapped).ravel())
    assert not all(v == int(v) for v in shapely.get_coordinates(Topology.unions(members)).ravel())


@pytest.mark.parametrize(
    "call, name, expected, got",
    [
        (lambda: Topology.unions([], gridSize=1), "gridSize", "float", "int"),
        (lambda: Topology.unions([], axis=0.0), "axis", "int", "float"),
        (lambda: Topology.unions([], srid="4326"), "srid", "int", "str"),
        (lambda: Topology.unions(([],)), "geometries", "list", "tuple"),
        (lambda: Topology.intersections(None), "geometries", "list", "NoneType"),
        (lambda: Topology.intersections((SQUARE, FAR)), "geometries", "list", "tuple"),
        (lambda: Topology.intersections(type("L", (list,), {})([SQUARE])), "geometries", "list", "L"),
    ],
)
def test_parameter_tests(call, name, expected, got):
    with pytest.raises(TypeError, match=rf"^Argument '{name}' has incorrect type \(expected {expected}, got {got}\)$"):
        call()


def test_unions_grid_size_float_is_accepted():
    assert Topology.unions([SQUARE], gridSize=1.0) is not None


def test_engine_refusal_of_an_axis_passes_through():
    with pytest.raises(Exception, match="axis"):
        Topology.unions([SQUARE], axis=3)


@pytest.mark.parametrize("name", ["intersections", "unions"])
def test_bare_list_member_is_left_normalised(name):
    line = [[0, 0], [1, 1], [1, 1], [2, 0]]
    getattr(Topology, name)([line])
    assert line == [[0.0, 0.0], [1.0, 1.0], [2.0, 0.0]]


@pytest.mark.parametrize("name", ["intersections", "unions"])
def test_failing_member_ends_the_operation_and_earlier_lists_stay_normalised(name):
    first = [[0, 0], [1, 1], [1, 1], [2, 0]]
    last = [[5, 5], [5, 5], [6, 6]]
    with pytest.raises(Exception, match=r"^\[tuple\] is not a valid type"):
        getattr(Topology, name)([first, (1, 2), last])
    assert first == [[0.0, 0.0], [1.0, 1.0], [2.0, 0.0]]
    assert last == [[5, 5], [5, 5], [6, 6]]


@pytest.mark.parametrize("name", ["intersections", "unions"])
def test_members_go_through_the_subclass_toShapely_in_order(name):
    Rec = recording()
    members = [SQUARE, "POINT (1 1)", shapely.Point(1, 1)]
    getattr(Rec, name)(members)
    assert [c[0] for c in Rec.calls] == members


class Growing(Topology):
    """A hostile bridge that changes the member list while it is read."""

    @classmethod
    def toShapely(cls, geometry, srid=4326):
        if isinstance(geometry, dict) and geometry.get("grow"):
            Growing.members.append({"type": "Point", "coordinates": [9, 9]})
            Growing.members.clear() if Growing.clear else None
        return super().toShapely({k: v for k, v in geometry.items() if k != "grow"}, srid)


@pytest.mark.parametrize("clear", [False, True])
def test_member_list_changed_while_read_is_followed_safely(clear):
    Growing.clear = clear
    Growing.members = [{"type": "Point", "coordinates": [0, 0], "grow": True}, {"type": "Point", "coordinates": [1, 1]}]
    r = Growing.unions(Growing.members)
    if clear:
        assert r.equals(shapely.Point(0, 0))  # the rest of the list was gone
    else:
        assert r.equals(shapely.MultiPoint([(0, 0), (1, 1), (9, 9)]))
