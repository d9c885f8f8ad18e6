"""Help texts of the engine operations: every geometry parameter names the
forms it accepts, and the notes that callers rely on are there."""

import pytest

from models.orbisk import Topology

ENGINE_OPERATIONS = [
    "contains",
    "covers",
    "crosses",
    "intersects",
    "overlaps",
    "touches",
    "equals",
    "equal",
    "relate",
    "difference",
    "union",
    "intersection",
    "intersections",
    "unions",
    "shortest",
    "convexHull",
    "rectangle",
    "repair",
    "clearance",
    "simplify",
    "snap",
    "similarity",
    "clip",
    "buffer",
    "distanceOnLine",
    "pointOnLine",
    "intersectsPoint",
    "containsPoint",
    "triangulate",
    "voronoiDiagram",
]
FORMS = ("GeoJson-geometry字典", "坐标列表", "几何文本", "shapely几何对象")


def param_line(name, param):
    lines = [ln.strip() for ln in getattr(Topology, name).__doc__.splitlines()]
    (line,) = [ln for ln in lines if ln.startswith(f":param {param}:")]
    return line


@pytest.mark.parametrize("name", ENGINE_OPERATIONS)
def test_every_geometry_parameter_names_the_accepted_forms(name):
    op = getattr(Topology, name)
    geometry_params = [p for p, ann in op.__annotations__.items() if ann == "dict | list | str" or p == "geometries"]
    assert geometry_params
    for p in geometry_params:
        line = param_line(name, p)
        assert all(form in line for form in FORMS), line


@pytest.mark.parametrize(
    "name, param, words",
    [
        ("pointOnLine", "distance", ("负值", "末点", "端点")),
        ("similarity", "densify", ("0～1",)),
        ("triangulate", "tolerance", ("稳健", "0.0")),
        ("voronoiDiagram", "tolerance", ("稳健", "0.0")),
        ("triangulate", "edges", ("边线",)),
        ("voronoiDiagram", "edges", ("边线",)),
    ],
)
def test_parameter_notes(name, param, words):
    line = param_line(name, param)
    assert all(w in line for w in words), line


def test_snap_notes_and_result_lines():
    doc = Topology.snap.__doc__
    assert "原几何相同" in doc and "越少" in doc and "调用者" in doc
    assert "None" in Topology.intersection.__doc__.splitlines()[-2]
    assert "Fréchet" in Topology.similarity.__doc__
