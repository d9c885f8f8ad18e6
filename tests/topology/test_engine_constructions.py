"""Constructions from one geometry (convexHull, rectangle, repair, simplify,
clip, buffer), linear referencing and point tests, clearance and similarity."""

import math
import re

import pytest
import shapely

from models.orbisk import Topology

from .engine_helpers import EMPTY_POLYGON, LINE, SQUARE, recording

pytestmark = pytest.mark.filterwarnings("error")

L_SHAPE = {"type": "Polygon", "coordinates": [[[0, 0], [4, 0], [4, 1], [1, 1], [1, 3], [0, 3], [0, 0]]]}
BOW_TIE = {"type": "Polygon", "coordinates": [[[0, 0], [2, 2], [2, 0], [0, 2], [0, 0]]]}


def engine(g):
    return shapely.geometry.shape(g)


# --- The constructions -------------------------------------------------------------


@pytest.mark.parametrize(
    "call, want",
    [
        (lambda: Topology.convexHull(L_SHAPE), lambda: engine(L_SHAPE).convex_hull),
        (lambda: Topology.rectangle(L_SHAPE), lambda: engine(L_SHAPE).minimum_rotated_rectangle),
        (lambda: Topology.repair(BOW_TIE), lambda: shapely.make_valid(engine(BOW_TIE))),
        (lambda: Topology.simplify(L_SHAPE, 1), lambda: shapely.simplify(engine(L_SHAPE), 1.0)),
        (
            lambda: Topology.simplify(L_SHAPE, 1, False),
            lambda: shapely.simplify(engine(L_SHAPE), 1.0, preserve_topology=False),
        ),
        (lambda: Topology.clip(L_SHAPE, 0, 0, 2, 2), lambda: shapely.clip_by_rect(engine(L_SHAPE), 0.0, 0.0, 2.0, 2.0)),
        (lambda: Topology.buffer(LINE, 2), lambda: shapely.buffer(engine(LINE), 2.0)),
        (lambda: Topology.buffer(LINE, -0.5), lambda: shapely.buffer(engine(LINE), -0.5)),
        (
            lambda: Topology.buffer(SQUARE, 1, 2, "flat", "mitre", 2, True),
            lambda: shapely.buffer(
                engine(SQUARE),
                1.0,
                quad_segs=2,
                cap_style="flat",
                join_style="mitre",
                mitre_limit=2.0,
                single_sided=True,
            ),
        ),
        (lambda: Topology.buffer(LINE, 1, cap_style=2), lambda: shapely.buffer(engine(LINE), 1.0, cap_style=2)),
    ],
)
def test_construction_is_the_engines(call, want):
    got = call()
    assert shapely.equals_exact(got, want(), 0), (got, want())


def test_repair_makes_the_invalid_valid():
    assert not engine(BOW_TIE).is_valid
    assert Topology.repair(BOW_TIE).is_valid


@pytest.mark.parametrize("name", ["convexHull", "rectangle"])
def test_attribute_constructions_of_an_empty_geometry_are_refused_by_name(name):
    with pytest.raises(ValueError, match=f"^Unable to {name} an empty geometry$"):
        getattr(Topology, name)(EMPTY_POLYGON)


@pytest.mark.parametrize(
    "call",
    [
        lambda: Topology.repair(EMPTY_POLYGON),
        lambda: Topology.simplify(EMPTY_POLYGON, 1),
        lambda: Topology.clip(EMPTY_POLYGON, 0, 0, 1, 1),
        lambda: Topology.buffer(EMPTY_POLYGON, 1),
    ],
)
def test_function_constructions_of_an_empty_geometry_give_the_engines_none(call):
    assert call() is None


def test_clip_with_an_inverted_rectangle_is_left_to_the_engine():
    # No test of our own: the engine's refusal is what the caller sees.
    with pytest.raises(shapely.errors.GEOSException):
        Topology.clip(SQUARE, 10, 0, 0, 2)


@pytest.mark.parametrize(
    "call, prepared",
    [
        (lambda g: Topology.buffer(g, 1), True),
        (lambda g: Topology.simplify(g, 1), True),
        (lambda g: Topology.clip(g, 0, 0, 1, 1), False),
        (lambda g: Topology.repair(g), False),
        (lambda g: Topology.convexHull(g), False),
        (lambda g: Topology.rectangle(g), False),
    ],
)
def test_which_constructions_prepare_an_engine_geometry(call, prepared):
    g = shapely.Polygon([(0, 0), (2, 0), (2, 2), (0, 2)])
    call(g)
    assert bool(shapely.is_prepared(g)) is prepared


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: Topology.simplify(BOW_TIE, "1"), "must be real number, not str"),
        (lambda: Topology.buffer(BOW_TIE, None), "must be real number, not NoneType"),
        (lambda: Topology.clip(SQUARE, 0, "0", 1, 1), "must be real number, not str"),
        (
            lambda: Topology.buffer(SQUARE, 1, quad_segs=8.0),
            r"^Argument 'quad_segs' has incorrect type \(expected int, got float\)$",
        ),
        (
            lambda: Topology.buffer(SQUARE, 1, quad_segs=True),
            r"^Argument 'quad_segs' has incorrect type \(expected int, got bool\)$",
        ),
        (
            lambda: Topology.buffer(SQUARE, 1, quad_segs=None),
            r"^Argument 'quad_segs' has incorrect type \(expected int, got NoneType\)$",
        ),
        # Conversions come before the integer test, whatever the order of parameters.
        (lambda: Topology.buffer(SQUARE, "x", quad_segs=1.5), "must be real number, not str"),
        (lambda: Topology.buffer(SQUARE, 1, quad_segs=None, mitre_limit="x"), "must be real number, not str"),
    ],
)
def test_interface_errors_come_before_the_geometry_is_read(call, message):
    with pytest.raises(TypeError, match=message):
        call()


def test_interface_error_wins_over_a_bad_geometry():
    with pytest.raises(TypeError):
        Topology.simplify((1, 2), "1")
    with pytest.raises(TypeError):
        Topology.buffer((1, 2), 1, quad_segs=2.0)


def test_engine_refusal_of_a_style_passes_through():
    with pytest.raises(ValueError):
        Topology.buffer(LINE, 1, cap_style="pointy")


# --- Linear referencing --------------------------------------------------------------


@pytest.mark.parametrize("point, expected", [([1, 3], 1.0), ([-5, 0], 0.0), ([9, 1], 4.0)])
def test_distance_on_line(point, expected):
    assert Topology.distanceOnLine(LINE, point) == expected


@pytest.mark.parametrize(
    "distance, expected", [(3, (3.0, 0.0)), (-1, (3.0, 0.0)), (10, (4.0, 0.0)), (-10, (0.0, 0.0)), (0.5, (0.5, 0.0))]
)
def test_point_on_line(distance, expected):
    p = Topology.pointOnLine(LINE, distance)
    assert (p.x, p.y) == expected


def test_point_on_line_text_distance_fails_before_the_line_is_read():
    line = [[0, 0], [0, 0], [4, 0]]
    with pytest.raises(TypeError, match="must be real number, not str"):
        Topology.pointOnLine(line, "3")
    assert line == [[0, 0], [0, 0], [4, 0]]


def test_distance_on_line_reports_the_line_first():
    with pytest.raises(Exception, match=r"^\[tuple\] is not a valid type"):
        Topology.distanceOnLine((0, 0), 5)


def test_linear_referencing_leaves_engine_geometries_unprepared():
    line = shapely.LineString([(0, 0), (4, 0)])
    Topology.distanceOnLine(line, [1, 1])
    Topology.pointOnLine(line, 1)
    assert not shapely.is_prepared(line)


def test_linear_referencing_refusals_are_the_engines():
    with pytest.raises(TypeError):
        Topology.pointOnLine(SQUARE, 1)
    with pytest.raises(shapely.errors.GEOSException):
        Topology.distanceOnLine(LINE, SQUARE)


# --- Point tests -------------------------------------------------------------------


@pytest.mark.parametrize(
    "lon, lat, intersects, contains",
    [
        (1, 1, True, True),
        (0, 1, True, False),  # on the boundary
        (5, 5, False, False),
    ],
)
def test_point_tests(lon, lat, intersects, contains):
    assert Topology.intersectsPoint(SQUARE, lon, lat) == intersects
    assert Topology.containsPoint(SQUARE, lon, lat) == contains


@pytest.mark.parametrize("name", ["intersectsPoint", "containsPoint"])
@pytest.mark.parametrize(
    "lon, lat, message",
    [
        (181, 0, "[181.0] should be between [-180 ～ +180] in [longitude] parameter."),
        (200, 0, "[200.0] should be between [-180 ～ +180] in [longitude] parameter."),
        (-180.5, 0, "[-180.5] should be between [-180 ～ +180] in [longitude] parameter."),
        (500, 100, "[500.0] should be between [-180 ～ +180] in [longitude] parameter."),
        (0, 90.1, "[90.1] should be between [-90 ～ +90] in [latitude] parameter."),
        (0, math.nan, "[nan] should be between [-90 ～ +90] in [latitude] parameter."),
        (math.nan, 0, "[nan] should be between [-180 ～ +180] in [longitude] parameter."),
        (math.inf, 0, "[inf] should be between [-180 ～ +180] in [longitude] parameter."),
        (0, -math.inf, "[-inf] should be between [-90 ～ +90] in [latitude] parameter."),
        (500000, 4000000, "[500000.0] should be between [-180 ～ +180] in [longitude] parameter."),
    ],
)
def test_range_messages(name, lon, lat, message):
    with pytest.raises(Exception) as e:
        getattr(Topology, name)(SQUARE, lon, lat)
    assert type(e.value) is Exception and str(e.value) == message


@pytest.mark.parametrize("name", ["intersectsPoint", "containsPoint"])
def test_bounds_are_inclusive(name):
    getattr(Topology, name)(SQUARE, 180, -90)
    getattr(Topology, name)(SQUARE, -180, 90)


@pytest.mark.parametrize("name", ["intersectsPoint", "containsPoint"])
def test_geometry_error_comes_before_the_range_test(name):
    with pytest.raises(Exception, match=r"^\[tuple\] is not a valid type"):
        getattr(Topology, name)((1, 2), 500, 0)


@pytest.mark.parametrize("name", ["intersectsPoint", "containsPoint"])
def test_conversion_error_comes_before_the_geometry(name):
    with pytest.raises(TypeError, match="must be real number, not str"):
        getattr(Topology, name)((1, 2), "116", 0)


@pytest.mark.parametrize("name", ["intersectsPoint", "containsPoint"])
def test_point_tests_prepare_even_when_a_range_test_fails(name):
    g = shapely.Polygon([(0, 0), (2, 0), (2, 2), (0, 2)])
    with pytest.raises(Exception, match="longitude"):
        getattr(Topology, name)(g, 181, 0)
    assert shapely.is_prepared(g)


@pytest.mark.parametrize("name", ["intersectsPoint", "containsPoint"])
def test_point_test_of_an_empty_geometry_is_false(name):
    assert not getattr(Topology, name)(EMPTY_POLYGON, 1, 1)


# --- clearance and similarity ---------------------------------------------------


def test_clearance_of_a_point_is_the_integer_zero():
    r = Topology.clearance([1, 1])
    assert r == 0 and type(r) is int


def test_clearance_of_a_polygon_is_the_engines_number():
    r = Topology.clearance(L_SHAPE)
    want = shapely.minimum_clearance(engine(L_SHAPE))
    assert r == want and type(r) is type(want)


def test_clearance_of_an_empty_geometry_is_refused():
    with pytest.raises(Exception) as e:
        Topology.clearance(EMPTY_POLYGON)
    assert type(e.value) is Exception and str(e.value) == "Invalid [geometry] parameter."


def test_similarity_of_identical_lines_is_zero():
    assert Topology.similarity(LINE, [[0, 0], [4, 0]]) == 0.0


def test_similarity_is_the_frechet_distance():
    a, b = [[0, 0], [4, 0]], [[0, 1], [2, 3], [4, 1]]
    assert Topology.similarity(a, b) == shapely.frechet_distance(engine(LINE), shapely.LineString(b))
    assert Topology.similarity(a, b, 0.5) == shapely.frechet_distance(engine(LINE), shapely.LineString(b), 0.5)


@pytest.mark.parametrize("a, b", [(LINE, EMPTY_POLYGON), (EMPTY_POLYGON, LINE)])
def test_similarity_with_an_empty_geometry_is_refused(a, b):
    with pytest.raises(Exception) as e:
        Topology.similarity(a, b)
    assert type(e.value) is Exception and str(e.value) == "Invalid parameter."


@pytest.mark.parametrize("densify, got", [(1, "int"), (True, "bool"), ("0.5", "str")])
def test_similarity_densify_must_be_a_float(densify, got):
    with pytest.raises(TypeError, match=rf"^Argument 'densify' has incorrect type \(expected float, got {got}\)$"):
        Topology.similarity((1, 2), (3, 4), densify)


def test_similarity_engine_refusal_of_densify_passes_through():
    with pytest.raises(shapely.errors.GEOSException):
        Topology.similarity(LINE, LINE, 5.0)


class _Math:
    """A stand-in for the module's `math` whose tests record what they are asked."""

    def __init__(self, nan=None, inf=None):
        self.asked, self.nan, self.inf = [], nan, inf

    def isnan(self, x):
        self.asked.append(("isnan", x))
        return math.isnan(x) if self.nan is None else self.nan

    def isinf(self, x):
        self.asked.append(("isinf", x))
        return math.isinf(x) if self.inf is None else self.inf


@pytest.mark.parametrize(
    "call, stand_in, result, asked",
    [
        (lambda: Topology.clearance([1, 1]), _Math(), 0, ["isnan", "isinf"]),
        (lambda: Topology.clearance([1, 1]), _Math(inf=0), math.inf, ["isnan", "isinf"]),
        (lambda: Topology.clearance(L_SHAPE), _Math(nan=1), "Invalid [geometry] parameter.", ["isnan"]),
        (lambda: Topology.similarity(LINE, LINE), _Math(nan=True), "Invalid parameter.", ["isnan"]),
        (lambda: Topology.similarity(LINE, EMPTY_POLYGON), _Math(nan=False), math.nan, ["isnan"]),
    ],
)
def test_measure_tests_use_the_modules_math(monkeypatch, call, stand_in, result, asked):
    import models.orbisk as module

    monkeypatch.setattr(module, "math", stand_in)
    if isinstance(result, str):
        with pytest.raises(Exception, match=re.escape(result)):
            call()
    else:
        r = call()
        assert r == result or (math.isnan(r) and math.isnan(result))
    assert [name for name, _ in stand_in.asked] == asked


def test_similarity_reports_a_first():
    with pytest.raises(Exception, match=r"^\[tuple\] is not a valid type"):
        Topology.similarity((1, 2), 3)


# --- A subclass's own toShapely is used ------------------------------------------------


@pytest.mark.parametrize(
    "call, reads",
    [
        (lambda T: T.convexHull(SQUARE), [SQUARE]),
        (lambda T: T.rectangle(SQUARE), [SQUARE]),
        (lambda T: T.repair(SQUARE), [SQUARE]),
        (lambda T: T.simplify(SQUARE, 1), [SQUARE]),
        (lambda T: T.clip(SQUARE, 0, 0, 1, 1), [SQUARE]),
        (lambda T: T.buffer(SQUARE, 1), [SQUARE]),
        (lambda T: T.distanceOnLine(LINE, [1, 1]), [LINE, [1.0, 1.0]]),
        (lambda T: T.pointOnLine(LINE, 1), [LINE]),
        (lambda T: T.intersectsPoint(SQUARE, 1, 1), [SQUARE]),
        (lambda T: T.containsPoint(SQUARE, 1, 1), [SQUARE]),
        (lambda T: T.clearance(SQUARE), [SQUARE]),
        (lambda T: T.similarity(LINE, SQUARE), [LINE, SQUARE]),
    ],
)
def test_every_geometry_goes_through_the_subclass_toShapely_without_srid(call, reads):
    Rec = recording()
    call(Rec)
    assert [(c[0], c[1]) for c in Rec.calls] == [(g, None) for g in reads]
