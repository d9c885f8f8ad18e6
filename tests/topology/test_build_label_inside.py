"""Labels of Topology.build lie inside their polygons (not in a hole), with
the engine's containment test as the oracle: the small shapes whose cells are
never split at the tolerance of 1.0, thin shapes, holes, multipolygon members,
and random polygons of every size."""

import math
import random

import pytest
import shapely

from models.orbisk import Topology

from .buildcheck_model import model_label


def closed(points):
    points = [list(p) for p in points]
    return points + [list(points[0])]


def inside(polygon_rings, c):
    poly = shapely.Polygon(polygon_rings[0], polygon_rings[1:])
    return poly.contains(shapely.Point(c["x"], c["y"]))


NOTCH = [[0, 0], [0.03, 0], [0.03, 0.03], [0.02, 0.03], [0.02, 0.01], [0.01, 0.01], [0.01, 0.03], [0, 0.03], [0, 0]]


@pytest.mark.parametrize(
    "rings",
    [
        [NOTCH],  # a parcel in degrees whose centroid lies in the notch
        [
            closed([(0, 0), (0.02, 0), (0.02, 0.02), (0, 0.02)]),
            closed([(0.005, 0.005), (0.015, 0.005), (0.015, 0.015), (0.005, 0.015)]),
        ],
        [closed([(0, 0), (1.2, 0), (1.2, 1.2), (0, 1.2)]), closed([(0.3, 0.3), (0.9, 0.3), (0.9, 0.9), (0.3, 0.9)])],
        [closed([(0, 0), (100, 0), (100, 0.1), (0.1, 0.1), (0.1, 100), (0, 100)])],  # thin L
        [closed([(0, 0), (3, 0), (3, 3), (2.9, 3), (2.9, 0.1), (0.1, 0.1), (0.1, 3), (0, 3)])],  # thin U
        [
            closed(
                [
                    (116.40001, 39.9),
                    (116.40003, 39.9),
                    (116.40003, 39.90003),
                    (116.400025, 39.90003),
                    (116.400025, 39.900005),
                    (116.400015, 39.900005),
                    (116.400015, 39.90003),
                    (116.40001, 39.90003),
                ]
            )
        ],
    ],
)
def test_label_outside_is_searched_again(rings):
    r = Topology.build({"type": "Polygon", "coordinates": rings})
    assert inside(rings, r["centroid"])
    assert r == dict(model_label({"type": "Polygon", "coordinates": rings}), type="Polygon")


def frame(width):
    """A 10 x 10 square whose hole leaves a frame `width` wide."""
    w = width
    return [closed([(0, 0), (10, 0), (10, 10), (0, 10)]), closed([(w, w), (10 - w, w), (10 - w, 10 - w), (w, 10 - w)])]


@pytest.mark.parametrize("width", [1e-4, 1e-5, 1e-6, 1e-8, 1e-10])
def test_thin_frame_label_inside(width):
    # The refinement runs out of cells before any cell inside the frame is
    # found: the label is the engine's point on the surface.
    rings = frame(width)
    r = Topology.build({"type": "Polygon", "coordinates": rings})
    assert inside(rings, r["centroid"])
    p = shapely.point_on_surface(shapely.Polygon(rings[0], rings[1:]))
    assert r["centroid"] == {"x": p.x, "y": p.y}


@pytest.mark.parametrize(
    "width, label",
    [(1e-1, 0.078125), (1e-2, 0.009765625), (1e-3, 0.0006103515625)],
)
def test_frame_labels_found_inside_stay(width, label):
    # Frames wide enough for the refinement keep the labels it finds.
    r = Topology.build({"type": "Polygon", "coordinates": frame(width)})
    assert r["centroid"] == {"x": label, "y": label}


def test_thin_frame_as_multipolygon_member():
    member = frame(1e-4)
    small = [closed([(20, 20), (20.001, 20), (20.001, 20.001), (20, 20.001)])]
    r = Topology.build({"type": "MultiPolygon", "coordinates": [small, member]})
    assert inside(member, r["centroid"])


def test_multipolygon_member_label_inside():
    small = [[list(p) for p in NOTCH]]
    smaller = [closed([(5, 5), (5.001, 5), (5.001, 5.001), (5, 5.001)])]
    r = Topology.build({"type": "MultiPolygon", "coordinates": [smaller, small]})
    assert inside(small, r["centroid"])


def test_label_kept_when_inside():
    # The first search's label is kept as it is when it lies inside, even if
    # a finer search would find a deeper point.
    rings = [closed([(0, 0), (4, 0), (0, 3)])]
    assert Topology.build({"type": "Polygon", "coordinates": rings})["centroid"] == {"x": 1.125, "y": 1.125}


def test_no_area_no_inside():
    # A polygon without area has no inside: the first search's label stands.
    rings = [[[0, 0], [1, 1], [2, 0], [1, 1], [0, 0]]]
    r = Topology.build({"type": "Polygon", "coordinates": rings})
    assert r == dict(model_label({"type": "Polygon", "coordinates": rings}), type="Polygon")


def _star(rnd, n, cx, cy, scale):
    pts = []
    for i in range(n):
        a = 2 * math.pi * i / n
        r = rnd.uniform(0.2, 1.0) * scale
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return closed(pts)


def _random_polygons():
    rnd = random.Random(11_2026)
    out = []
    for k in range(160):
        scale = 10 ** rnd.uniform(-4, 3)
        cx, cy = rnd.choice([(0, 0), (116.4, 39.9), (500000, 4400000)])
        rings = [_star(rnd, rnd.randint(3, 60 if k % 4 else 400), cx, cy, scale)]
        if rnd.random() < 0.4:
            rings.append(_star(rnd, rnd.randint(3, 8), cx, cy, scale * 0.15))
        out.append(rings)
    return out


@pytest.mark.parametrize("rings", _random_polygons())
def test_random_polygon_labels_inside(rings):
    r = Topology.build({"type": "Polygon", "coordinates": rings})
    assert inside(rings, r["centroid"])
