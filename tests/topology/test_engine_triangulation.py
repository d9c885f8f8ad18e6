"""Delaunay triangulation and Voronoi diagram as lists of their parts."""

import math

import pytest
import shapely

from models.orbisk import Topology

from .engine_helpers import EMPTY_POLYGON, SQUARE, recording

pytestmark = pytest.mark.filterwarnings("error")

THREE = "MULTIPOINT (0 0, 4 0, 0 4)"
# A NaN coordinate makes the engine's Voronoi construction fail with its own error.
BROKEN = {"type": "MultiPoint", "coordinates": [[0, 0], [1, 1], [math.nan, 2]]}


def test_square_gives_two_triangles_or_five_edges():
    triangles = Topology.triangulate(SQUARE)
    assert type(triangles) is list and len(triangles) == 2
    assert all(t.geom_type == "Polygon" for t in triangles)
    assert shapely.union_all(triangles).equals(shapely.geometry.shape(SQUARE))
    edges = Topology.triangulate(SQUARE, edges=True)
    assert type(edges) is list and len(edges) == 5
    assert all(e.geom_type == "LineString" for e in edges)


def test_parts_are_the_engines_members_in_order():
    want = shapely.delaunay_triangles(shapely.geometry.shape(SQUARE))
    assert [t.wkt for t in Topology.triangulate(SQUARE)] == [t.wkt for t in want.geoms]


@pytest.mark.parametrize("geometry", [[1, 1], "MULTIPOINT (0 0, 1 1)"])
def test_too_few_points_give_no_triangle(geometry):
    assert Topology.triangulate(geometry) == []


def test_tolerance_conversion():
    assert len(Topology.triangulate(SQUARE, 1)) == 2
    g = [[0, 0], [0, 0], [1, 1]]
    with pytest.raises(TypeError, match="must be real number, not str"):
        Topology.triangulate(g, "1")
    assert g == [[0, 0], [0, 0], [1, 1]]
    with pytest.raises(TypeError, match="must be real number, not str"):
        Topology.voronoiDiagram(g, None, "1")


def test_triangulate_of_an_empty_geometry_is_refused_by_name():
    with pytest.raises(ValueError, match="^Unable to triangulate an empty geometry$"):
        Topology.triangulate(EMPTY_POLYGON)


def test_voronoi_of_an_empty_geometry_is_none():
    assert Topology.voronoiDiagram(EMPTY_POLYGON) is None


def test_voronoi_of_three_points_and_an_envelope():
    cells = Topology.voronoiDiagram(THREE)
    assert type(cells) is list and len(cells) == 3
    assert all(c.geom_type == "Polygon" for c in cells)
    envelope = shapely.box(-100, -100, 100, 100)
    extended = Topology.voronoiDiagram(THREE, envelope)
    assert len(extended) == 3
    assert shapely.union_all(extended).covers(envelope)
    assert not shapely.union_all(cells).covers(envelope)


def test_voronoi_edges():
    edges = Topology.voronoiDiagram(THREE, edges=True)
    assert edges and all(e.geom_type in ("LineString", "MultiLineString") for e in edges)
    want = shapely.voronoi_polygons(shapely.from_wkt(THREE), only_edges=True)
    assert [e.wkt for e in edges] == [e.wkt for e in getattr(want, "geoms", [want])]


@pytest.mark.parametrize(
    "tolerance, hint",
    [
        (0.0, ""),
        (0, ""),
        (0.5, " Try running again with default tolerance value."),
        (-1, " Try running again with default tolerance value."),
    ],
)
def test_voronoi_engine_failure_becomes_a_value_error(tolerance, hint):
    with pytest.raises(ValueError) as e:
        Topology.voronoiDiagram(BROKEN, tolerance=tolerance)
    cause = e.value.__cause__
    assert isinstance(cause, shapely.errors.GEOSException)
    assert e.value.args == (f"Could not create Voronoi Diagram with the specified inputs ({cause}).{hint}",)
    assert e.value.__suppress_context__


def test_voronoi_other_engine_errors_pass_unchanged():
    with pytest.raises(TypeError):
        Topology.voronoiDiagram(THREE, envelope=5)


def test_voronoi_geometry_errors_are_not_wrapped():
    with pytest.raises(Exception, match=r"^\[tuple\] is not a valid type") as e:
        Topology.voronoiDiagram((1, 2))
    assert type(e.value) is Exception


def test_voronoi_nan_tolerance_is_the_engines_missing_answer():
    assert Topology.voronoiDiagram(THREE, tolerance=math.nan) is None


def test_triangulate_engine_errors_pass_unchanged():
    with pytest.raises(shapely.errors.GEOSException):
        Topology.triangulate(BROKEN)
    with pytest.raises(TypeError, match="ufunc"):
        Topology.triangulate(SQUARE, edges="yes")


@pytest.mark.parametrize("name", ["triangulate", "voronoiDiagram"])
def test_list_argument_is_left_normalised(name):
    g = [[0, 0], [4, 0], [4, 0], [0, 4]]
    getattr(Topology, name)(g)
    assert g == [[0.0, 0.0], [4.0, 0.0], [0.0, 4.0]]


@pytest.mark.parametrize("name", ["triangulate", "voronoiDiagram"])
def test_subclass_toShapely_is_used(name):
    Rec = recording()
    getattr(Rec, name)(THREE)
    assert [(c[0], c[1]) for c in Rec.calls] == [(THREE, None)]
