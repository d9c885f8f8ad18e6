"""Independent check of the measurement against geographiclib.

geographiclib's Karney algorithms give the geodesic distance and the
geodesic-polygon area on the same spheroids to about 15 nanometres; each
tolerance below is the error this system's method has by construction:

- geodesic segments (more than 6 degrees of longitude apart): Vincenty's
  series is truncated at terms below 0.1 mm on the Earth's spheroids and the
  iteration stops at 1e-12 radians of longitude (about 6 micrometres), so
  0.5 mm;
- segments in a Gauss-Kruger plane: at most 3 degrees from the projection
  meridian the scale factor is at most 1 + (3 pi/180)^2 (1 + e'^2)/2, about
  1.0014, so a relative 1.5e-3; areas in that plane scale by its square,
  about 1 + (d cos phi)^2 at d radians from the meridian: the rings below lie
  within 2.5 degrees of theirs at latitude 30 or more, so 5e-4;
- the Albers branch projects on a sphere of radius a: its area element
  differs from the spheroid's by the factor (1 - e^2)/(1 - e^2 sin^2 phi)^2,
  between 0.9933 and 1.0067, so 0.7 %;
- rings wider than a zone across the equator are geodesic polygons
  (Karney's algorithms, as geographiclib's), so 1e-6.
"""

import math
import random

import pytest
from geographiclib.geodesic import Geodesic

from models.orbisk import Projection, Topology

CODES = [2000, 1954, 1980, 1984]


def geodesic_of(crs):
    record = Projection.datum[crs]
    return Geodesic(record.a, record.f)


@pytest.mark.parametrize("crs", CODES)
def test_geodesic_segments(crs):
    rnd = random.Random(crs)
    g = geodesic_of(crs)
    for _ in range(300):
        lon1, lon2 = rnd.uniform(-180, 180), rnd.uniform(-180, 180)
        if abs(lon1 - lon2) <= 6:
            continue
        lat1, lat2 = rnd.uniform(-89.9, 89.9), rnd.uniform(-89.9, 89.9)
        got = Topology.length([[lon1, lat1], [lon2, lat2]], crs)["length"]
        assert got == pytest.approx(g.Inverse(lat1, lon1, lat2, lon2)["s12"], abs=5e-4)


@pytest.mark.parametrize("crs", CODES)
def test_gauss_kruger_segments(crs):
    rnd = random.Random(crs + 1)
    g = geodesic_of(crs)
    for _ in range(300):
        lon1, lat1 = rnd.uniform(-179, 173), rnd.uniform(-84, 84)
        lon2, lat2 = lon1 + rnd.uniform(0, 6), lat1 + rnd.uniform(-1, 1)
        got = Topology.length([[lon1, lat1], [lon2, lat2]], crs)["length"]
        assert got == pytest.approx(g.Inverse(lat1, lon1, lat2, lon2)["s12"], rel=1.5e-3)


# The formula alone gives 0.0 for antipodal points, -1.0 where it does not
# converge, and 0.0 for -180 against 180; these are the true distances.
@pytest.mark.parametrize("crs", CODES)
@pytest.mark.parametrize(
    "pair",
    [
        ((0.0, 0.0), (180.0, 0.0)),
        ((10.0, 20.0), (-170.0, -20.0)),
        ((0.0, 0.0), (179.7, 0.0)),
        ((0.0, 0.0), (179.5, 0.5)),
        ((30.0, 40.0), (-150.2, -39.7)),
        ((-60.0, 0.3), (119.8, -0.2)),
        ((0.0, -89.5), (179.9, 89.7)),
    ],
)
def test_nearly_antipodal_pairs(crs, pair):
    (lon1, lat1), (lon2, lat2) = pair
    got = Topology.length([[lon1, lat1], [lon2, lat2]], crs)["length"]
    assert got == pytest.approx(geodesic_of(crs).Inverse(lat1, lon1, lat2, lon2)["s12"], abs=5e-4)


def test_random_nearly_antipodal_pairs():
    rnd = random.Random(7)
    g = geodesic_of(2000)
    for _ in range(40):
        lat1, lon1 = rnd.uniform(-60, 60), rnd.uniform(-180, 0)
        lat2, lon2 = -lat1 + rnd.uniform(-0.5, 0.5), lon1 + 180 + rnd.uniform(-0.5, 0)
        got = Topology.length([[lon1, lat1], [lon2, lat2]], 2000)["length"]
        assert got == pytest.approx(g.Inverse(lat1, lon1, lat2, lon2)["s12"], abs=5e-4)


# Segments that touch or cross the 180th meridian are measured as the same
# segment elsewhere: within 6 degrees in a Gauss-Kruger plane (to its
# tolerance above), farther apart along the geodesic.
@pytest.mark.parametrize(
    "pair, elsewhere",
    [
        (((-180.0, 10.0), (180.0, 20.0)), ((0.0, 10.0), (0.0, 20.0))),
        (((-178.0, 10.0), (180.0, 10.0)), ((2.0, 10.0), (0.0, 10.0))),
        (((180.0, -30.0), (-175.0, -31.0)), ((0.0, -30.0), (5.0, -31.0))),
        (((179.5, 40.0), (-179.5, 40.5)), ((119.5, 40.0), (120.5, 40.5))),
        (((177.0, 0.0), (-177.0, 0.0)), ((-3.0, 0.0), (3.0, 0.0))),
        (((170.0, 5.0), (-170.0, 6.0)), ((-10.0, 5.0), (10.0, 6.0))),
    ],
)
@pytest.mark.parametrize("crs", CODES)
def test_segments_across_the_180th_meridian(pair, elsewhere, crs):
    (lon1, lat1), (lon2, lat2) = pair
    got = Topology.length([[lon1, lat1], [lon2, lat2]], crs)["length"]
    assert got == pytest.approx(Topology.length([list(v) for v in elsewhere], crs)["length"], rel=1e-12)
    tolerance = 5e-4 / got if abs(lon1 - lon2) < 354 else 1.5e-3
    assert got == pytest.approx(geodesic_of(crs).Inverse(lat1, lon1, lat2, lon2)["s12"], rel=tolerance)


# 180 and -180 name one meridian, the western edge of zone 31: a segment or
# ring on it is measured as the one written with -180, 3 degrees from the
# zone's meridian -177 (it was projected 357 degrees from it, 407,935 km for
# a degree of latitude), and as the same shape half a turn round on the
# meridian 0.
@pytest.mark.parametrize("crs", CODES)
@pytest.mark.parametrize("lat1, lat2", [(10.0, 11.0), (-45.0, -43.5), (0.0, 0.5), (89.0, 60.0)])
def test_segments_on_the_180th_meridian(crs, lat1, lat2):
    got = Topology.length([[180.0, lat1], [180.0, lat2]], crs)["length"]
    assert got == Topology.length([[-180.0, lat1], [-180.0, lat2]], crs)["length"]
    assert got == pytest.approx(Topology.length([[0.0, lat1], [0.0, lat2]], crs)["length"], rel=1e-12, abs=1e-9)
    assert got == pytest.approx(geodesic_of(crs).Inverse(lat1, 180.0, lat2, 180.0)["s12"], rel=1.5e-3, abs=1e-9)


def test_line_along_the_180th_meridian():
    line = [[180.0, 10.0], [180.0, 11.0], [-180.0, 12.0], [180.0, 14.0], [179.5, 14.5], [180.0, 15.0]]
    g = geodesic_of(2000)
    expected = sum(g.Inverse(a[1], a[0], b[1], b[0])["s12"] for a, b in zip(line, line[1:]))
    assert Topology.length(line)["length"] == pytest.approx(expected, rel=1.5e-3)


@pytest.mark.parametrize("crs", CODES)
def test_rings_on_the_180th_meridian_are_the_ring_on_minus_180(crs):
    # one name throughout: the same plane; both names: half a turn round
    for ring, rel in (
        ([[180.0, 0.0], [180.0, 1.0], [180.0, 2.0]], 0),
        ([[180.0, 30.0], [180.0, 31.0], [-180.0, 30.5]], 1e-9),
    ):
        minus = [[-180.0, y] for _, y in ring]
        got, expected = Topology.area(ring, crs), Topology.area(minus, crs)
        assert got["area"] == pytest.approx(expected["area"], rel=rel)
        assert got["perimeter"] == pytest.approx(expected["perimeter"], rel=rel)
        assert got["area"] < 1e-4 * got["perimeter"] ** 2  # a line: no more than the plane's curvature of it


def test_line_across_the_180th_meridian_is_the_line_elsewhere():
    line = [[178.2, 50.0], [179.6, 51.0], [-179.1, 51.5], [-177.4, 50.2], [-178.9, 49.0], [179.0, 49.5]]
    elsewhere = [[x - 60 if x > 0 else x + 300, y] for x, y in line]
    assert Topology.length(line)["length"] == pytest.approx(Topology.length(elsewhere)["length"], rel=1e-12)


def test_coincident_points_far_apart_in_longitude_are_zero():
    assert Topology.length([[0.0, 90.0], [100.0, 90.0]], 2000)["length"] == 0.0


def dense_box(west, south, east, north, step=0.1):
    """A counter-clockwise box with vertices every `step` degrees, so that
    its straight edges in any of the planes follow the parallels and
    meridians as geographiclib's short geodesic edges do."""
    k, m = max(1, round((east - west) / step)), max(1, round((north - south) / step))
    return (
        [[west + (east - west) * i / k, south] for i in range(k)]
        + [[east, south + (north - south) * i / m] for i in range(m)]
        + [[east - (east - west) * i / k, north] for i in range(k)]
        + [[west, north - (north - south) * i / m] for i in range(m)]
    )


def reference_area(ring, crs):
    polygon = geodesic_of(crs).Polygon()
    for x, y in ring:
        polygon.AddPoint(y, x)
    return abs(polygon.Compute()[2])


@pytest.mark.parametrize("crs", [2000, 1954])
@pytest.mark.parametrize(
    "box, tolerance",
    [
        ((116, 39, 117, 40), 5e-4),  # Gauss-Kruger, one zone
        ((119, 30, 121, 31), 5e-4),  # Gauss-Kruger, mean meridian
        ((-3, 50, 2, 55), 5e-4),  # Gauss-Kruger across the meridian 0
        ((110, 30, 117, 40), 7e-3),  # Albers
        ((110, -40, 117, -30), 7e-3),  # Albers of the mirror image
        ((60, 60, 90, 75), 7e-3),
        ((100, 0.5, 130, 50), 7e-3),
    ],
)
def test_areas(crs, box, tolerance):
    ring = dense_box(*box)
    got = Topology.area([list(v) for v in ring], crs)["area"]
    assert got == pytest.approx(reference_area(ring, crs), rel=tolerance)


def reference_polygon(ring, crs):
    """Area (positive) and perimeter of the geodesic polygon through the
    ring's vertices."""
    polygon = geodesic_of(crs).Polygon()
    for x, y in ring:
        polygon.AddPoint(y, x)
    _, perimeter, area = polygon.Compute()
    return abs(area), perimeter


def box(west, south, east, north):
    return [[west, south], [east, south], [east, north], [west, north]]


# Rings wider than a zone on one side of the equator: the spherical Albers
# plane with its standard parallels inside the ring keeps the perimeter and
# the area within 1 % of the geodesic polygon's, with a vertex at each
# corner only or every 0.1 degree, for rings spanning up to about 25 degrees
# (a cone's lengths along its edge parallels drift beyond 1 % for spans of
# 30 degrees, and corner-only edges 30 degrees long bow away from the
# plane's straight edges by more than 1 % of the area).
@pytest.mark.parametrize("crs", CODES)
@pytest.mark.parametrize(
    "corners",
    [
        (110, 30, 117, 40),
        (100, 45, 120, 46),
        (100, 60, 110, 61),
        (73, 40, 96, 49),  # perimeters were -2.7 % .. +75 %
        (110, -40, 117, -30),
        (100, -46, 120, -45),
        (80, 25, 105, 45),
        (110, 0, 117, 10),
        (110, -10, 117, 0),
        (-10, 65, 15, 80),
    ],
)
@pytest.mark.parametrize("dense", [False, True])
def test_rings_wider_than_a_zone_are_within_a_percent(crs, corners, dense):
    ring = dense_box(*corners) if dense else box(*corners)
    got = Topology.area([list(v) for v in ring], crs)
    area, perimeter = reference_polygon(ring, crs)
    assert got["area"] == pytest.approx(area, rel=1e-2)
    assert got["perimeter"] == pytest.approx(perimeter, rel=1e-2)


def stepped_ring(corners, step):
    """The polygon through `corners` with vertices inserted so that no edge
    spans more than `step` degrees of longitude or of latitude."""
    ring = []
    for (x1, y1), (x2, y2) in zip(corners, corners[1:] + corners[:1]):
        k = max(1, math.ceil(max(abs(x2 - x1), abs(y2 - y1)) / step))
        ring.extend([x1 + (x2 - x1) * i / k, y1 + (y2 - y1) * i / k] for i in range(k))
    return ring


def far_wider_rings(rnd, count):
    """Boxes and quadrilaterals from 7 to 300 degrees wide and up to 85
    degrees high on one side of the equator, edges of 1 to 10 degrees."""
    for _ in range(count):
        width, height = rnd.uniform(7, 300), rnd.uniform(0.5, 85)
        west = rnd.uniform(-180, 180 - width)
        south = rnd.uniform(0, 90 - height)
        corners = [[west, south], [west + width, south], [west + width, south + height], [west, south + height]]
        if rnd.random() < 0.5:
            corners = [[x + rnd.uniform(-3, 3), y] for x, y in corners]
            corners = [
                [min(180, max(-180, x)), min(90, max(0, y + rnd.uniform(-0.4, 0.4) * height))] for x, y in corners
            ]
        if rnd.random() < 0.5:
            corners = [[x, -y] for x, y in corners[::-1]]
        yield stepped_ring(corners, rnd.uniform(1, 10))


# Rings far wider than a zone whose edges span at most 10 degrees: the cone
# where its measures are the geodesic polygon's within 1 %, the polygon's own
# otherwise.  The ring of 100 x 60 degrees from the equator measured its
# perimeter 6.2 % too long on every spheroid.
@pytest.mark.parametrize("crs", CODES)
def test_rings_far_wider_than_a_zone_are_within_a_percent(crs):
    corners = [(60, 0, 160, 60), (60, 15, 160, 75), (-170, -80, -40, -20), (0, 75, 100, 89), (-175, 0.5, 175, 20)]
    rings = [stepped_ring(box(*c), 10) for c in corners]
    for ring in rings + list(far_wider_rings(random.Random(crs), 30)):
        got = Topology.area([list(v) for v in ring], crs)
        area, perimeter = reference_polygon(ring, crs)
        assert got["area"] == pytest.approx(area, rel=1e-2), ring
        assert got["perimeter"] == pytest.approx(perimeter, rel=1e-2), ring


# Rings wider than a zone across the equator: the geodesic polygon itself,
# in either orientation, with a hole, and across the 180th meridian.
@pytest.mark.parametrize("crs", CODES)
@pytest.mark.parametrize(
    "ring",
    [
        box(110, -5, 117, 5),  # Web Mercator gave +0.8 %
        box(100, -30, 130, 30),  # and +10.4 %
        dense_box(100, -30, 130, 30),
        box(-20, -10, 0, 40),
        box(-20, -10, 0, 40)[::-1],
        [[10, -60], [80, -5], [120, 70], [20, 10], [-60, 0]],
        [[0, -89], [120, 10], [-120, 10]],
        [[110, -90], [117, -5], [120, 5]],  # a vertex on the pole: Web Mercator's math domain error
        [[170, -10], [-170, -10], [-170, 10], [170, 10]],
        [[-180, -20], [-170, -20], [-170, 25], [180, 25]],
    ],
)
def test_rings_across_the_equator_are_geodesic_polygons(crs, ring):
    got = Topology.area([list(v) for v in ring], crs)
    area, perimeter = reference_polygon(ring, crs)
    assert got["area"] == pytest.approx(area, rel=1e-6)
    assert got["perimeter"] == pytest.approx(perimeter, rel=1e-6)


def test_polygon_across_the_equator_with_a_hole_is_oriented():
    outer, hole = box(100, -30, 130, 30), box(110, -10, 120, 10)[::-1]
    polygon = [[list(v) for v in hole], [list(v) for v in outer]]
    clockwise = [list(v) for v in outer[::-1]]
    turned = [[list(v) for v in hole], clockwise]
    Topology.area(turned, 2000)
    assert turned[0] is not clockwise and turned[0] == clockwise[::-1]
    got = Topology.area(polygon, 2000)
    expected = reference_polygon(outer, 2000)[0] - reference_polygon(hole, 2000)[0]
    assert got["area"] == pytest.approx(expected, rel=1e-6)
    assert got["perimeter"] == pytest.approx(reference_polygon(outer, 2000)[1], rel=1e-6)
    # the outer ring went first; both kept their orientation (the outer
    # counter-clockwise, the hole clockwise)
    assert polygon[0][:4] == outer and polygon[1][:4] == hole


# Rings touching or crossing the 180th meridian are measured as the same
# ring elsewhere (its longitudes moved by a whole number of zones).
@pytest.mark.parametrize("crs", CODES)
@pytest.mark.parametrize(
    "ring, shift",
    [
        ([[-180, 10], [-179, 10], [-179, 11], [180, 11]], 180),  # gave 2.1e12 m2
        ([[179.5, 10], [-179.5, 10], [-179.5, 11], [179.5, 11]], -60),  # gave 4.37e12 m2
        ([[178, 40], [-177, 40], [-177, 42], [178, 42]], -60),
        ([[170, 10], [-170, 10], [-170, 30], [170, 30]], -60),  # Albers
        ([[170, -30], [-170, -30], [-170, -10], [170, -10]], -60),  # Albers of the mirror image
        ([[170, -10], [-170, -10], [-170, 10], [170, 10]], -60),  # geodesic polygon
        ([[180, 10], [-175, 10], [-175, 12], [-180, 12]], 180),
    ],
)
def test_rings_across_the_180th_meridian_are_the_ring_elsewhere(crs, ring, shift):
    got = Topology.area([list(v) for v in ring], crs)
    moved = [
        [(x + shift + 180) % 360 - 180 if x not in (180, -180) else (x + shift + 180) % 360 - 180, y] for x, y in ring
    ]
    elsewhere = Topology.area(moved, crs)
    assert got["area"] == pytest.approx(elsewhere["area"], rel=1e-9)
    assert got["perimeter"] == pytest.approx(elsewhere["perimeter"], rel=1e-9)
    area, perimeter = reference_polygon(ring, crs)
    assert got["area"] == pytest.approx(area, rel=1e-2)
    assert got["perimeter"] == pytest.approx(perimeter, rel=1e-2)
    # the bounds stay those of the input
    xs = [float(x) for x, _ in ring]
    assert got["boundary"]["west"] == min(xs) and got["boundary"]["east"] == max(xs)


@pytest.mark.parametrize(
    "ring",
    [
        [[110, 30], [120, 30], [110, 30]],  # raised ZeroDivisionError
        [[110, 30], [115, 30], [120, 30]],
        [[100, 0], [110, 0], [120, 0.0]],
        [[100, -45.5], [130, -45.5], [110, -45.5], [100, -45.5]],
        [[170, 20], [-170, 20], [175, 20]],
        [[-5e-324, 5e-324], [-68.2, 0], [0, 0], [-5e-324, 5e-324]],  # no cone: raised ZeroDivisionError
    ],
)
def test_wide_ring_along_one_parallel_is_degenerate(ring):
    with pytest.raises(Exception) as info:
        Topology.area(ring, 2000)
    assert type(info.value) is Exception
    assert str(info.value) == "Invalid geometric shape in [coordinates] parameter."


# --------------------------------------------------------------------------
# the geodesic near the antipode: where Vincenty's formula converges on a
# path that is not the shortest, or not at all, Karney's solution is taken;
# every pair is then the geodesic's within 1e-9


def near_antipodal_pairs(rnd, count):
    for _ in range(count):
        scale = rnd.choice([0.0, 1e-6, 1e-4, 1e-2, 1.0, 10.0, 60.0])
        lat1, lon1 = rnd.uniform(-scale, scale), rnd.uniform(-180, 180)
        lat2 = max(-90.0, min(90.0, -lat1 + rnd.uniform(-min(scale, 1.0), min(scale, 1.0))))
        lon2 = lon1 + 180 - rnd.choice([rnd.uniform(0, 1), rnd.uniform(0, 0.02)])
        yield lon1, lat1, (lon2 + 180) % 360 - 180, lat2


@pytest.mark.parametrize("crs", CODES)
def test_seeded_near_antipodal_pairs_are_the_geodesic(crs):
    g = geodesic_of(crs)
    for lon1, lat1, lon2, lat2 in near_antipodal_pairs(random.Random(crs + 10), 400):
        got = Topology.length([[lon1, lat1], [lon2, lat2]], crs)["length"]
        assert got == pytest.approx(g.Inverse(lat1, lon1, lat2, lon2)["s12"], rel=1e-9), (lon1, lat1, lon2, lat2)


@pytest.mark.parametrize("crs", CODES)
@pytest.mark.parametrize(
    "pair",
    [
        ((0.0, 0.0), (179.992, 0.0)),  # the formula converged 4.29 m long along the equator
        ((0.0, 0.001), (179.992, 0.0)),
        ((0.0, 0.0), (179.5, 0.0)),
        ((-145.55574418418936, -2.683388663118422e-05), (33.84427625562267, -2.119291549338494e-05)),
        ((0.0, 0.0), (179.0, 0.0)),  # the equator is the geodesic: the formula's own result
    ],
)
def test_near_antipodal_reproducers(crs, pair):
    (lon1, lat1), (lon2, lat2) = pair
    got = Topology.length([[lon1, lat1], [lon2, lat2]], crs)["length"]
    assert got == pytest.approx(geodesic_of(crs).Inverse(lat1, lon1, lat2, lon2)["s12"], rel=1e-9)


def test_reproducer_of_the_equator_pair():
    assert Topology.length([[0, 0], [179.992, 0]])["length"] == pytest.approx(20003925.551, abs=1e-3)
