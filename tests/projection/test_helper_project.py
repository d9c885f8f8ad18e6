"""ProjectionHelper.project: whole GeoJSON-geometry dictionaries through the instance's transformation."""

import ast
import copy
import gc
import math
import random

import pytest
from osgeo import osr

from models.orbisk import ProjectionHelper

GK99 = ProjectionHelper.definition(projection="GaussKruger", centralMeridian=99)
INVALID = "Invalid [geometry] parameter."


@pytest.fixture(scope="module")
def gk():
    return ProjectionHelper(targetProjection=GK99)


def per_point(ct, x, y, z=0.0, m=0.0):
    """GDAL's own answer for one point."""
    return list(ct.TransformPoint(float(x), float(y), float(z), float(m)))


def help_examples():
    lines = ProjectionHelper.__doc__.split("\n")
    out = []
    for i, line in enumerate(lines):
        if line.strip().startswith("{'type'") and lines[i - 1].strip() == ")":
            out.append((ast.literal_eval(lines[i - 2].strip()), ast.literal_eval(line.strip())))
    return out


def numbers(obj):
    if isinstance(obj, dict):
        for key in ("coordinates", "geometries"):
            if key in obj:
                yield from numbers(obj[key])
    elif isinstance(obj, list):
        for v in obj:
            yield from numbers(v)
    else:
        yield obj


def ulp_distance(a, b):
    steps = 0
    while a != b and steps < 10:
        a = math.nextafter(a, b)
        steps += 1
    return steps


def test_four_worked_examples_of_the_help_text(gk):
    examples = help_examples()
    assert [g["type"] for g, _ in examples] == ["Point", "MultiPoint", "LineString", "GeometryCollection"]
    ct = gk._ProjectionHelper__transformer
    for given, shown in examples:
        before = copy.deepcopy(given)
        got = gk.project(given)
        assert given == before
        assert list(got) == list(shown) and got["type"] == shown["type"]
        assert type(got) is dict and all(type(v) is float for v in numbers(got))
        # the result is GDAL's own, bit for bit, point by point
        for vertex_in, vertex_out in zip(numbers_pairs(given), numbers_pairs(got)):
            assert vertex_out == per_point(ct, *vertex_in)[:2]
        # and the digits shown: GDAL 3.6.2 on x86-64 rounds two of them one unit
        # in the last place away from the text (704217.2412960209 for
        # 704217.241296021, 4919105.113591564 for ...565); every other digit agrees
        for a, b in zip(numbers(got), numbers(shown)):
            assert a == b or ulp_distance(a, b) == 1


def numbers_pairs(g):
    if "geometries" in g:
        for m in g["geometries"]:
            yield from numbers_pairs(m)
        return
    c = g["coordinates"]
    depth = {"Point": 0, "MultiPoint": 1, "LineString": 1, "MultiLineString": 2, "Polygon": 2, "MultiPolygon": 3}
    stack = [(c, depth[g["type"]])]
    out = []

    def walk(v, d):
        if d == 0:
            out.append(v)
        else:
            for w in v:
                walk(w, d - 1)

    walk(*stack[0])
    yield from out


def test_point_example_digits(gk):
    assert repr(gk.project({"type": "Point", "coordinates": [100, 36]})) == (
        "{'type': 'Point', 'coordinates': [590165.115456953, 3986005.1900442634]}"
    )


def test_same_systems_return_the_argument_itself():
    h = ProjectionHelper(4326, "EPSG:4326")
    for g in ({"type": "Point", "coordinates": [1, 2], "bbox": [0]}, {}, {"type": None}, {"geometries": 5}):
        assert h.project(g) is g
    with pytest.raises(TypeError, match=r"^Argument 'geometry' has incorrect type \(expected dict, got list\)$"):
        h.project([1, 2])
    with pytest.raises(TypeError, match=r"^Argument 'geometry' has incorrect type \(expected dict, got NoneType\)$"):
        h.project(geometry=None)


SHAPES = [
    ("Point", [100.5, 30.25]),
    ("MultiPoint", [[100.5, 30.25], [98, 40]]),
    ("LineString", [[100.5, 30.25], [98, 40], [99.0, 0.0]]),
    ("MultiLineString", [[[100.5, 30.25], [98, 40]], [[97.5, 20.5], [99, 21]]]),
    (
        "Polygon",
        [[[100, 30], [101, 30], [101, 31], [100, 30]], [[100.2, 30.2], [100.4, 30.2], [100.2, 30.4], [100.2, 30.2]]],
    ),
    ("MultiPolygon", [[[[100, 30], [101, 30], [101, 31], [100, 30]]], [[[96, 20], [97, 20], [97, 21], [96, 20]]]]),
]


def reference(ct, coordinates, depth, ss=1, ts=1):
    if depth == 0:
        v = list(coordinates)
        vals = [x * ss if i < 2 and ss != 1 else x for i, x in enumerate(v)]
        vals = (vals + [0, 0])[:4]
        out = list(ct.TransformPoint(*[float(x) for x in vals]))[: len(v)]
        return [x / ts if i < 2 and ts != 1 else x for i, x in enumerate(out)]
    return [reference(ct, c, depth - 1, ss, ts) for c in coordinates]


DEPTH = {"Point": 0, "MultiPoint": 1, "LineString": 1, "MultiLineString": 2, "Polygon": 2, "MultiPolygon": 3}


@pytest.mark.parametrize("kind, coordinates", SHAPES)
def test_every_type_vertex_by_vertex(gk, kind, coordinates):
    g = {"bbox": [1, 2, 3, 4], "type": kind, "coordinates": coordinates, "extra": True}
    before = copy.deepcopy(g)
    r = gk.project(g)
    assert list(r) == ["type", "coordinates"] and r["type"] is g["type"]
    assert r["coordinates"] == reference(gk._ProjectionHelper__transformer, coordinates, DEPTH[kind])
    assert g == before


def test_collections_nested_and_empty(gk):
    point = {"type": "Point", "coordinates": [100.0, 36.0]}
    g = {
        "type": "GeometryCollection",
        "geometries": [point, {"type": "GeometryCollection", "geometries": [point]}],
        "bbox": None,
    }
    r = gk.project(g)
    p = gk.project(point)
    assert r == {"type": "GeometryCollection", "geometries": [p, {"type": "GeometryCollection", "geometries": [p]}]}
    assert list(r) == ["type", "geometries"]
    assert gk.project({"type": "GeometryCollection", "geometries": []}) == {
        "type": "GeometryCollection",
        "geometries": [],
    }


@pytest.mark.parametrize(
    "values, kept",
    [
        ([100.0, 36.0], 2),
        ([100.0, 36.0, 5.5], 3),
        ([100.0, 36.0, 5.5, 7.25], 4),
        ([100.0, 36.0, 5.5, 7.25, 9, "x"], 4),
        ([100, 36, 5, 7], 4),
    ],
)
def test_vertex_lengths(gk, values, kept):
    r = gk.project({"type": "Point", "coordinates": values})["coordinates"]
    full = per_point(gk._ProjectionHelper__transformer, *(values + [0, 0])[:4])
    assert r == full[:kept] and all(type(v) is float for v in r)


class Recorder:
    """A transformation object of the caller's own, called as the operation calls one."""

    def __init__(self, result=None):
        self.calls = []
        self.result = result

    def TransformPoint(self, *args):
        self.calls.append(copy.deepcopy(args))
        if self.result is not None:
            return self.result
        v = list(args[0])
        return tuple(float(x) + 0.5 for x in v)


def helper_with(transformer, ss=1, ts=1):
    h = ProjectionHelper(targetProjection=3857)
    h._ProjectionHelper__transformer = transformer
    h._ProjectionHelper__sourceScale = ss
    h._ProjectionHelper__targetScale = ts
    return h


def test_source_scale_multiplies_before_and_target_scale_divides_after_the_library():
    rec = Recorder()
    h = helper_with(rec, ss=1000)
    assert h.project({"type": "Point", "coordinates": [3, 4, 7]})["coordinates"] == [3000.5, 4000.5, 7.5]
    assert rec.calls == [([3000, 4000, 7, 0],)] and type(rec.calls[0][0][0]) is int
    rec = Recorder()
    h = helper_with(rec, ss=1000, ts=500)
    assert h.project({"type": "Point", "coordinates": [3, 4, 7]})["coordinates"] == [3000.5 / 500, 4000.5 / 500, 7.5]
    # scale 1: values untouched, integers stay integers
    rec = Recorder()
    helper_with(rec).project({"type": "LineString", "coordinates": [[1, 2], [3, 4, 5, 6, 7]]})
    assert rec.calls == [([1, 2, 0, 0],), ([3, 4, 5, 6],)]


def test_short_vertices_reach_the_library():
    rec = Recorder()
    h = helper_with(rec, ss=10)
    assert h.project({"type": "MultiPoint", "coordinates": [[2], []]})["coordinates"] == [[20.5], []]
    assert rec.calls == [([20, 0, 0],), ([0, 0],)]


def test_gdal_short_vertices(gk):
    ct = gk._ProjectionHelper__transformer
    one = gk.project({"type": "Point", "coordinates": [100.0]})["coordinates"]
    assert one == list(ct.TransformPoint(100.0, 0.0, 0.0))[:1]


@pytest.mark.parametrize("target", [GK99, 3857])
@pytest.mark.parametrize(
    "kind, coordinates",
    [
        ("Point", []),
        ("MultiPoint", [[], [100.0, 36.0]]),
        ("LineString", [[100.0, 36.0], [], [99.5]]),
    ],
)
def test_empty_vertex_is_called_as_every_other_vertex(target, kind, coordinates):
    # an empty vertex reaches GDAL as the point (0, 0), in the same call form
    # as every other vertex: GDAL's own result (cut to no values) or its own
    # error, never the binding's refusal of the call
    h = ProjectionHelper(targetProjection=target)
    ct = h._ProjectionHelper__transformer

    def expected():
        out = []
        for v in [coordinates] if kind == "Point" else coordinates:
            out.append(list(ct.TransformPoint(*(v + [0, 0])[:4]))[: len(v)])
        return {"type": kind, "coordinates": out[0] if kind == "Point" else out}

    assert outcome(h.project, {"type": kind, "coordinates": coordinates}) == outcome(expected)
    if target == 3857:
        assert h.project({"type": "Point", "coordinates": []}) == {"type": "Point", "coordinates": []}


def test_empty_levels_make_no_library_call():
    rec = Recorder()
    h = helper_with(rec)
    assert h.project({"type": "LineString", "coordinates": []}) == {"type": "LineString", "coordinates": []}
    assert h.project({"type": "MultiPolygon", "coordinates": [[], [[]]]})["coordinates"] == [[], [[]]]
    assert rec.calls == []


def test_shared_vertex_lists_come_back_separate(gk):
    first = [100.0, 36.0]
    ring = [first, [101.0, 36.0], [101.0, 37.0], first]
    r = gk.project({"type": "Polygon", "coordinates": [ring]})["coordinates"][0]
    assert r[0] == r[-1] and r[0] is not r[-1]
    r[0].append(1)
    assert len(r[-1]) == 2


def test_levels_may_be_any_iterable(gk):
    ct = gk._ProjectionHelper__transformer
    coords = ([100.0, 36.0], [99.0, 35.0])
    expected = [per_point(ct, 100, 36)[:2], per_point(ct, 99, 35)[:2]]
    assert gk.project({"type": "LineString", "coordinates": coords})["coordinates"] == expected
    assert gk.project({"type": "LineString", "coordinates": iter(list(coords))})["coordinates"] == expected
    assert gk.project({"type": "MultiLineString", "coordinates": (v for v in [coords])})["coordinates"] == [expected]


@pytest.mark.parametrize(
    "geometry, error, message",
    [
        ({}, Exception, INVALID),
        ({"type": None, "coordinates": [1, 2]}, Exception, INVALID),
        ({"type": "", "coordinates": [1, 2]}, Exception, INVALID),
        ({"type": 0, "coordinates": [1, 2]}, Exception, INVALID),
        ({"type": "point", "coordinates": [100, 36]}, Exception, INVALID),
        ({"type": "GeometryCollection", "coordinates": [], "geometries": []}, Exception, INVALID),
        ({"type": "GeometryCollection", "geometries": ()}, Exception, INVALID),
        ({"type": "MultiPoint", "geometries": []}, Exception, INVALID),
        ({"type": "Point"}, Exception, INVALID),
        ({"type": "Point", "coordinates": (100, 36)}, TypeError, "Expected list, got tuple"),
        ({"type": "MultiPoint", "coordinates": [[100, 36], 5]}, TypeError, "Expected list, got int"),
        ({"type": "LineString", "coordinates": [None]}, TypeError, "Expected list, got NoneType"),
        ({"type": "LineString", "coordinates": 5}, TypeError, "'int' object is not iterable"),
        (
            {"type": "GeometryCollection", "geometries": [[1, 2]]},
            TypeError,
            "Argument 'geometry' has incorrect type (expected dict, got list)",
        ),
        (
            {"type": "GeometryCollection", "geometries": [{"type": "Point", "coordinates": [100, 36]}, {"x": 1}]},
            Exception,
            INVALID,
        ),
    ],
)
def test_refusals(gk, geometry, error, message):
    before = copy.deepcopy(geometry) if "iter" not in repr(geometry) else None
    with pytest.raises(error) as e:
        gk.project(geometry)
    assert type(e.value) is error and str(e.value) == message
    assert before is None or geometry == before


@pytest.mark.parametrize(
    "vertex, error",
    [
        ([100, "36"], TypeError),
        ([None, 36], TypeError),
        ([100, 500.0], RuntimeError),
        ([math.nan, 36.0], RuntimeError),
        ([math.inf, 36.0], RuntimeError),
        ([10**400, 36], TypeError),
    ],
)
def test_library_errors_pass_through(gk, vertex, error):
    ct = gk._ProjectionHelper__transformer
    g = {"type": "LineString", "coordinates": [[100.0, 36.0], vertex]}
    try:
        ct.TransformPoint(*(vertex + [0, 0]))
    except Exception as direct:
        expected = (type(direct), str(direct))
    with pytest.raises(error) as e:
        gk.project(g)
    assert (type(e.value), str(e.value)) == expected


def test_scale_errors_of_the_interpreter(gk):
    h = ProjectionHelper(targetProjection=GK99)
    h._ProjectionHelper__targetScale = 0
    with pytest.raises(ZeroDivisionError):
        h.project({"type": "Point", "coordinates": [100.0, 36.0]})
    h._ProjectionHelper__targetScale = 2.5
    h._ProjectionHelper__sourceScale = 1.0  # equal to 1: nothing is multiplied
    ct = h._ProjectionHelper__transformer
    x, y = per_point(ct, 100, 36)[:2]
    assert h.project({"type": "Point", "coordinates": [100, 36]})["coordinates"] == [x / 2.5, y / 2.5]


def test_deep_and_cyclic_collections_raise_recursion_error(gk):
    g = {"type": "GeometryCollection", "geometries": []}
    g["geometries"].append(g)
    with pytest.raises(RecursionError):
        gk.project(g)
    deep = {"type": "Point", "coordinates": [100.0, 36.0]}
    for _ in range(100000):
        deep = {"type": "GeometryCollection", "geometries": [deep]}
    with pytest.raises(RecursionError):
        gk.project(deep)


def test_members_go_through_project_looked_up_on_the_instance():
    seen = []

    class Sub(ProjectionHelper):
        def project(self, geometry):
            seen.append(geometry.get("type"))
            return super().project(geometry)

    s = Sub(targetProjection=GK99)
    s.project({"type": "GeometryCollection", "geometries": [{"type": "Point", "coordinates": [100.0, 36.0]}]})
    assert seen == ["GeometryCollection", "Point"]


def test_self_containing_levels_are_refused_by_the_library(gk):
    c = []
    c.append(c)
    for g in ({"type": "LineString", "coordinates": c}, {"type": "MultiPolygon", "coordinates": [[c]]}):
        with pytest.raises(TypeError):
            gk.project(g)


def test_code_run_during_the_walk_cannot_break_it(gk):
    class Shrinking(float):
        def __mul__(self, other):
            coords.clear()
            return float(self) * other

    h = ProjectionHelper(targetProjection=GK99, sourceScale=1)
    h._ProjectionHelper__sourceScale = 1.0000001
    coords = [[Shrinking(100.0), 36.0], [99.0, 36.0], [98.0, 36.0]]
    r = h.project({"type": "LineString", "coordinates": coords})
    assert len(r["coordinates"]) == 1 and coords == []


# -- the batch against the vertex-by-vertex definition ------------------------------------------


def model(h, geometry):
    """The operation written out vertex by vertex, as the plain-Python model of its definition."""
    if type(geometry) is not dict:
        raise TypeError(f"Argument 'geometry' has incorrect type (expected dict, got {type(geometry).__name__})")
    if h._ProjectionHelper__transformer is None:
        return geometry
    if not geometry.get("type"):
        raise Exception(INVALID)

    def point(xyzm):
        if type(xyzm) is not list:
            raise TypeError(f"Expected list, got {type(xyzm).__name__}")
        ct = h._ProjectionHelper__transformer
        f = ct.TransformPoint
        vals = []
        for i, v in enumerate(xyzm):
            if i < 2 and h._ProjectionHelper__sourceScale != 1:
                v = v * h._ProjectionHelper__sourceScale
            vals.append(v)
        vals = (vals + [0, 0])[:4]
        inout = list(f(*vals))[: len(xyzm)]
        return [
            v / h._ProjectionHelper__targetScale if i < 2 and h._ProjectionHelper__targetScale != 1 else v
            for i, v in enumerate(inout)
        ]

    def walk(c, d):
        return point(c) if d == 0 else [walk(x, d - 1) for x in c]

    t = geometry["type"]
    if "coordinates" in geometry:
        if t not in DEPTH:
            raise Exception(INVALID)
        return {"type": t, "coordinates": walk(geometry["coordinates"], DEPTH[t])}
    if "geometries" in geometry:
        g = geometry["geometries"]
        if t == "GeometryCollection" and type(g) is list:
            return {"type": t, "geometries": [model(h, m) for m in g]}
    raise Exception(INVALID)


def outcome(f, *args):
    try:
        r = f(*args)
        return ("ok", repr(r))
    except Exception as e:
        return (type(e).__name__, str(e))


def random_value(rnd, lon):
    kind = rnd.random()
    if kind < 0.6:
        return rnd.uniform(-5, 5) + (lon if lon is not None else 30.0)
    if kind < 0.8:
        return rnd.randint(-3, 3) + int(lon if lon is not None else 30)
    if kind < 0.85:
        return rnd.choice([math.nan, math.inf, 2**60 + 1, 10**30, True, -0.0])
    if kind < 0.9:
        return rnd.choice(["1", None, 1j])
    return rnd.uniform(-200, 200)


def random_vertex(rnd):
    n = rnd.choice([2, 2, 2, 3, 4, 5, 1, 0])
    v = [random_value(rnd, 99.0 if i == 0 else None) for i in range(n)]
    return v if rnd.random() > 0.03 else tuple(v)


def random_level(rnd, depth):
    if depth == 0:
        return random_vertex(rnd)
    items = [random_level(rnd, depth - 1) for _ in range(rnd.randint(0, 3))]
    return items if rnd.random() > 0.1 else tuple(items)


def random_geometry(rnd, depth=0):
    kind = rnd.choice(list(DEPTH) + ["GeometryCollection"])
    if kind == "GeometryCollection" and depth < 2:
        return {"type": kind, "geometries": [random_geometry(rnd, depth + 1) for _ in range(rnd.randint(0, 3))]}
    if kind == "GeometryCollection":
        kind = "Point"
    return {"type": kind, "coordinates": random_level(rnd, DEPTH[kind])}


TRANSFORMS = [
    dict(targetProjection=GK99),
    dict(targetProjection=3857, targetScale=7),
    dict(sourceProjection=GK99, targetProjection=4326, sourceScale=3),
    dict(sourceProjection=4214, targetProjection=4326),  # Beijing 1954 to WGS 84: a datum shift
    dict(sourceProjection=4326, targetProjection=ProjectionHelper.definition("Albers", crs=1984)),
    dict(sourceProjection=4490, targetProjection=ProjectionHelper.definition("Lambert", crs=1954)),
]


@pytest.mark.parametrize("kwargs", TRANSFORMS)
def test_batch_agrees_with_the_vertex_by_vertex_model(kwargs):
    # GDAL words its errors by the number of failures of each transformation
    # object, so the model runs on an instance of its own
    h, twin = ProjectionHelper(**kwargs), ProjectionHelper(**kwargs)
    # and either may be a released object of an earlier test, handed back by
    # GDAL's cache with its count: both are first taken past the count at
    # which GDAL changes its wording
    for instance in (h, twin):
        for _ in range(25):
            outcome(instance._ProjectionHelper__transformer.TransformPoint, math.nan, 36.0, 0.0, 0.0)
    rnd = random.Random(repr(kwargs))
    for _ in range(300):
        g = random_geometry(rnd)
        if kwargs.get("sourceProjection") == GK99:
            g = {"type": "Point", "coordinates": [rnd.uniform(1e5, 2e5), rnd.uniform(1e6, 1.5e6)]}
        before = repr(g)
        assert outcome(h.project, g) == outcome(model, twin, g), before
        assert repr(g) == before


def test_batch_of_a_large_geometry_equals_single_points(gk):
    rnd = random.Random(7)
    ring = [[rnd.uniform(94, 104), rnd.uniform(10, 60)] for _ in range(2000)]
    r = gk.project({"type": "Polygon", "coordinates": [ring]})["coordinates"][0]
    ct = gk._ProjectionHelper__transformer
    assert r == [per_point(ct, *v)[:2] for v in ring]


def test_help_text():
    assert vars(ProjectionHelper)["project"].__doc__.split("\n") == [
        "",
        "        坐标几何投影变换",
        "        :param geometry: 几何字典参数中的【type】成员为几何类型名称（Point、MultiPoint、LineString、"
        "MultiLineString、Polygon、MultiPolygon、GeometryCollection），【coordinates】成员为符合GeoJson格式的几何坐标数组",
        "        :return: 符合【GeoJson-geometry】格式的字典类型对象，字典中的【type】成员为几何类型名称，【coordinates】"
        "成员为符合GeoJson格式的几何坐标数组，失败时抛出异常",
        "        ",
    ]


def test_instance_made_without_constructor():
    h = object.__new__(ProjectionHelper)
    with pytest.raises(AttributeError):
        h.project({"type": "Point", "coordinates": [1, 2]})


def test_transformation_is_used_through_osr_objects(gk):
    assert type(gk._ProjectionHelper__transformer) is osr.CoordinateTransformation


def test_transformation_of_the_callers_own_gives_the_same_result(gk):
    source, target = osr.SpatialReference(), osr.SpatialReference()
    source.ImportFromEPSG(4326)
    target.SetFromUserInput(GK99)
    for srs in (source, target):
        srs.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
    h = ProjectionHelper(targetProjection=GK99)
    h._ProjectionHelper__transformer = osr.CoordinateTransformation(source, target)
    g = {"type": "MultiLineString", "coordinates": [[[100.0, 36.0], [98.5, 20.25, 3.0]], [[101, 22, 1, 2]]]}
    assert h.project(g) == gk.project(g)


def failure_messages(make, fail, rounds=3, per_round=12):
    """Messages of failed transformations over successive instances of one pair of systems.

    GDAL keeps a released transformation object in a cache and hands it, with
    its count of failures (which words its messages), to the next
    transformation made between the same two systems."""
    messages = []
    for _ in range(rounds):
        obj = make()
        for _ in range(per_round):
            messages.append(outcome(fail, obj)[1][:30])
        del obj
        gc.collect()
    return messages


def test_released_transformation_carries_its_failures_to_the_next_instance_as_in_gdal():
    # each side runs on a pair of systems of its own, so that the two do not
    # share GDAL's cache
    def plain(central):
        source, target = osr.SpatialReference(), osr.SpatialReference()
        source.ImportFromEPSG(4326)
        target.SetFromUserInput(ProjectionHelper.definition(centralMeridian=central))
        for srs in (source, target):
            srs.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
        return osr.CoordinateTransformation(source, target)

    point = {"type": "Point", "coordinates": [0, 95]}
    ours = failure_messages(
        lambda: ProjectionHelper(targetProjection=ProjectionHelper.definition(centralMeridian=97.25)),
        lambda h: h.project(point),
    )
    gdal = failure_messages(lambda: plain(97.75), lambda ct: ct.TransformPoint(0, 95, 0, 0))
    assert len(set(gdal)) > 1
    assert ours == gdal


@pytest.mark.parametrize("missing", ["_ProjectionHelper__sourceScale", "_ProjectionHelper__targetScale"])
@pytest.mark.parametrize(
    "geometry, outcome_",
    [
        ({"type": "LineString", "coordinates": []}, ("ok", "{'type': 'LineString', 'coordinates': []}")),
        (
            {"type": "MultiPolygon", "coordinates": [[], [[]]]},
            ("ok", "{'type': 'MultiPolygon', 'coordinates': [[], [[]]]}"),
        ),
        ({"type": "Point", "coordinates": [100, 36]}, ("AttributeError", None)),
    ],
)
def test_scales_are_read_only_for_the_values_they_scale(missing, geometry, outcome_):
    h = ProjectionHelper(targetProjection=3857)
    delattr(h, missing)
    got = outcome(h.project, geometry)
    assert got[0] == outcome_[0] and (outcome_[1] is None or got[1] == outcome_[1])


def as_generators(coordinates, depth):
    """The same nesting with every level above the vertices a generator: the vertex-by-vertex walk."""
    if depth == 0:
        return coordinates
    return (as_generators(c, depth - 1) for c in coordinates)


def bits(obj):
    return [v.hex() if type(v) is float else repr(v) for v in numbers(obj)]


def clean_level(rnd, depth, lon, lat):
    if depth == 0:
        n = rnd.choice([2, 2, 3, 4])
        v = [lon + rnd.uniform(-3, 3), lat + rnd.uniform(-3, 3), rnd.uniform(-100, 3000), rnd.uniform(0, 10)][:n]
        if rnd.random() < 0.2:
            v[0] = int(v[0])
        return v
    return [clean_level(rnd, depth - 1, lon, lat) for _ in range(rnd.randint(1, 6))]


@pytest.mark.parametrize(
    "kwargs, lon, lat",
    [
        (dict(targetProjection=GK99), 99.0, 36.0),
        (dict(targetProjection=GK99, sourceScale=1, targetScale=500), 99.0, 30.0),
        (dict(sourceProjection=4214, targetProjection=4326), 110.0, 30.0),
        (dict(sourceProjection=3857, targetProjection=4490, sourceScale=1000), 11000.0, 4000.0),
        (dict(targetProjection=ProjectionHelper.definition("Lambert", crs=1954)), 105.0, 35.0),
    ],
)
def test_batch_is_bit_identical_to_vertex_by_vertex(kwargs, lon, lat):
    h = ProjectionHelper(**kwargs)
    rnd = random.Random(repr(kwargs))
    for kind, depth in DEPTH.items():
        for _ in range(20):
            coordinates = clean_level(rnd, depth, lon, lat)
            batch = h.project({"type": kind, "coordinates": coordinates})
            expected = {
                "type": kind,
                "coordinates": reference(
                    h._ProjectionHelper__transformer,
                    coordinates,
                    depth,
                    h._ProjectionHelper__sourceScale,
                    h._ProjectionHelper__targetScale,
                ),
            }
            assert bits(batch) == bits(expected), (kind, coordinates)
            if depth:
                walked = h.project({"type": kind, "coordinates": as_generators(coordinates, depth)})
                assert bits(walked) == bits(batch)
    members = [
        {"type": "Point", "coordinates": clean_level(rnd, 0, lon, lat)},
        {"type": "MultiPolygon", "coordinates": clean_level(rnd, 3, lon, lat)},
    ]
    collection = h.project({"type": "GeometryCollection", "geometries": members})
    assert bits(collection) == bits({"type": "GeometryCollection", "geometries": [h.project(m) for m in members]})


# GDAL computes Web Mercator to geographic WGS 84 itself and brings an
# easting beyond the projection's range back one turn of the sphere at a time:
# 1e17 m took seconds, 1e308 m and -inf never returned.  The child process
# runs them (a hang ends in its timeout, not in the test run's).
WRAP_CHILD = r"""
import json, math, sys
from osgeo import osr
from models.orbisk import ProjectionHelper

def outcome(f, *args):
    try:
        return ["ok", f(*args)]
    except Exception as e:
        return [type(e).__name__, str(e)]

h = ProjectionHelper(3857, 4326)
scaled = ProjectionHelper(3857, 4326, sourceScale=1000)
gk = ProjectionHelper(targetProjection=ProjectionHelper.definition(centralMeridian=99))
ct = h._ProjectionHelper__transformer
out = {}
for x in map(float, sys.argv[1:]):
    out[repr(x)] = {
        "point": outcome(lambda: h.project({"type": "Point", "coordinates": [x, 0.0]})["coordinates"]),
        "line": outcome(lambda: h.project({"type": "LineString", "coordinates": [[1.0, 2.0], [x, 5.0, 7]]})["coordinates"]),
        "walked": outcome(lambda: h.project({"type": "LineString", "coordinates": iter([[1.0, 2.0], [x, 5.0, 7, 9]])})["coordinates"]),
        "scaled": outcome(lambda: scaled.project({"type": "Point", "coordinates": [x / 1000, 0.0]})["coordinates"]),
        "gk": outcome(lambda: gk.project({"type": "Point", "coordinates": [x, 30.0]})["coordinates"]),
    }
    if math.isnan(x) or x == math.inf or abs(x) <= 4e10:  # GDAL's own answer, where it comes at once
        out[repr(x)]["gdal"] = list(ct.TransformPoint(x, 0.0, 0.0, 0.0))[:2]
print(json.dumps(out))
"""

WRAPPED = ["1e308", "-1e308", "1e300", "1e17", "-1e17", "-inf", "4e13", "-4e13", "4.1e10", "-4.1e10"]
GDALS_OWN = ["inf", "nan", "3e7", "-3e7", "1e10", "4e10", "-4e10", "0.0"]


@pytest.fixture(scope="module")
def wrap_outcomes():
    import json
    import subprocess
    import sys

    done = subprocess.run(
        [sys.executable, "-c", WRAP_CHILD, *WRAPPED, *GDALS_OWN], capture_output=True, text=True, timeout=60
    )
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout)


def same(a, b):
    return all(x == y or (math.isnan(x) and math.isnan(y)) for x, y in zip(a, b)) and len(a) == len(b)


@pytest.mark.parametrize("x", WRAPPED)
def test_eastings_far_beyond_web_mercator_fail_as_gdal_fails_them(wrap_outcomes, x):
    # as GDAL answers a point it checks against the projection's range:
    # x and y infinite, z kept, no error raised or counted
    o = wrap_outcomes[repr(float(x))]
    assert o["point"] == ["ok", [math.inf, math.inf]]
    first = [8.983152841195214e-06, 1.7966305681987637e-05]
    assert o["line"] == ["ok", [first, [math.inf, math.inf, 7.0]]]
    assert o["walked"] == ["ok", [first, [math.inf, math.inf, 7.0, 9.0]]]
    assert o["scaled"] == ["ok", [math.inf, math.inf]]


@pytest.mark.parametrize("x", GDALS_OWN)
def test_other_eastings_keep_gdals_own_result(wrap_outcomes, x):
    o = wrap_outcomes[repr(float(x))]
    if "gdal" in o:
        assert o["point"][0] == "ok" and same(o["point"][1], o["gdal"])
    assert o["point"] == o["scaled"] or not math.isfinite(float(x))
    # the longitude does not depend on the northing
    assert o["line"][0] == "ok" and same(o["line"][1][1][:1], o["point"][1][:1])


@pytest.mark.parametrize("x", WRAPPED + ["inf", "nan"])
def test_other_transformations_meet_the_same_values_with_gdals_own_answer(wrap_outcomes, x):
    # no Web Mercator loop there: GDAL's own error, raised at once
    assert wrap_outcomes[repr(float(x))]["gk"][0] == "RuntimeError"
