"""Topology.check's "Intersection" findings with three or more lines, or
polygons of three or more rings: every place where two of them meet, against a
brute-force pairwise intersection by the engine.  Two members keep the part
common to both, exactly."""

import copy
import random

import pytest
import shapely

from models.orbisk import Geometry, Topology


def ln(*vs):
    return {"type": "LineString", "coordinates": [list(v) for v in vs]}


def entry(positions):
    if len(positions) == 1:
        return {"flag": "Intersection", "type": "Point", "coordinates": positions[0]}
    return {"flag": "Intersection", "type": "MultiPoint", "coordinates": positions}


def brute_force(lines):
    """Every pair in order (first with each later, ...), the end positions of
    the engine's intersection of the two, each position once."""
    out, seen = [], set()
    for i in range(len(lines)):
        for j in range(i + 1, len(lines)):
            common = shapely.intersection(shapely.LineString(lines[i]), shapely.LineString(lines[j]))
            if common.is_empty:
                continue
            for t in Geometry.getXY(Geometry.fromShapely(common)):
                if tuple(t) not in seen:
                    seen.add(tuple(t))
                    out.append(list(t))
    return out


@pytest.mark.parametrize(
    "lines, expected",
    [
        # Two of three lines cross, the third lies apart: one place.
        ([[(0, 0), (2, 2)], [(0, 2), (2, 0)], [(10, 10), (11, 11)]], [[1.0, 1.0]]),
        # Each pair crosses at a different place: three places.
        ([[(0, 0), (2, 2)], [(0, 2), (2, 0)], [(0, 1.5), (2, 1.5)]], [[1.0, 1.0], [1.5, 1.5], [0.5, 1.5]]),
        # Three lines through one place: reported once.
        ([[(0, 0), (2, 2)], [(0, 2), (2, 0)], [(1, 0), (1, 2)]], [[1.0, 1.0]]),
        # A shared stretch among four lines.
        ([[(0, 0), (5, 0)], [(2, 0), (8, 0)], [(20, 20), (21, 21)], [(30, 0), (31, 0)]], [[2.0, 0.0], [5.0, 0.0]]),
        # No two meet.
        ([[(0, 0), (1, 0)], [(0, 1), (1, 1)], [(0, 2), (1, 2)]], None),
    ],
)
def test_pairwise_line_crossings(lines, expected):
    r = Topology.check([ln(*l) for l in lines], 16)
    if expected is None:
        assert r is None
    else:
        assert r == {"line": [entry(expected)]}
    assert (brute_force(lines) or None) == expected


def test_two_lines_keep_the_common_part():
    # Two lines sharing a stretch that ends where one turns back: the common
    # part as the engine gives it, ends and all, unchanged.
    lines = [[(0, 0), (5, 0)], [(2, 0), (8, 0)]]
    r = Topology.check([ln(*l) for l in lines], 16)
    assert r == {"line": [entry([[2.0, 0.0], [5.0, 0.0]])]}


SQUARE = [(0, 0), (10, 0), (10, 10), (0, 10), (0, 0)]


@pytest.mark.parametrize(
    "rings, expected",
    [
        # Two holes, one touching the shell.
        ([SQUARE, [(0, 5), (5, 4), (5, 6), (0, 5)], [(7, 7), (8, 7), (8, 8), (7, 7)]], [[0.0, 5.0]]),
        # Two holes touching each other, none the shell.
        ([SQUARE, [(2, 2), (4, 2), (4, 4), (2, 2)], [(4, 4), (6, 4), (6, 6), (4, 4)]], [[4.0, 4.0]]),
        # Two holes strictly inside, apart.
        ([SQUARE, [(2, 2), (3, 2), (3, 3), (2, 2)], [(6, 6), (7, 6), (7, 7), (6, 6)]], None),
    ],
)
def test_pairwise_ring_crossings(rings, expected):
    g = {"type": "Polygon", "coordinates": [[list(v) for v in r] for r in rings]}
    r = Topology.check([g], 16)
    if expected is None:
        assert r is None
    else:
        assert r == {"polygon": [entry(expected)]}


def _network(rnd, n):
    lines = []
    for _ in range(n):
        x, y = rnd.uniform(0, 10), rnd.uniform(0, 10)
        k = rnd.randint(2, 6)
        line = [(x, y)]
        for _ in range(k - 1):
            x += rnd.uniform(-2, 2)
            y += rnd.uniform(-2, 2)
            line.append((round(x, rnd.choice([0, 1, 6])), round(y, rnd.choice([0, 1, 6]))))
        lines.append(line)
    return lines


@pytest.mark.parametrize("seed", range(25))
def test_random_networks_against_brute_force(seed):
    rnd = random.Random(seed)
    lines = _network(rnd, rnd.randint(3, 25))
    r = Topology.check([ln(*l) for l in lines], 16)
    expected = brute_force(lines)
    got = r["line"][0] if r else None
    if not expected:
        assert r is None
    else:
        assert got == entry(expected)


def test_redefined_intersections_is_asked_pair_by_pair():
    calls = []

    class T(Topology):
        @classmethod
        def intersections(cls, geometries):
            calls.append(len(geometries))
            return super().intersections(geometries)

    lines = [ln((0, 0), (2, 2)), ln((0, 2), (2, 0)), ln((1, 0), (1, 3))]
    T.check(copy.deepcopy(lines), 16)
    assert calls == [2, 2, 2]


def _sparse_network(rnd, n):
    """n short lines at constant density (each meets a few others), some with
    values whose bounds are not read (numeric texts, integers past 2**53) and
    tuples for vertices."""
    side = 2.0 * n**0.5
    lines = []
    for k in range(n):
        x, y = rnd.uniform(0, side), rnd.uniform(0, side)
        line = [[x, y]]
        for _ in range(rnd.randint(1, 5)):
            x += rnd.uniform(-1, 1)
            y += rnd.uniform(-1, 1)
            line.append([round(x, rnd.choice([0, 1, 6])), round(y, rnd.choice([0, 1, 6]))])
        odd = rnd.random()
        if odd < 0.03:
            line[0][0] = str(line[0][0])
        elif odd < 0.05:
            line[-1] = [2**60, 2**60]
        elif odd < 0.07:
            line[0] = tuple(line[0])
        lines.append(line)
    return lines


def _bounds_meet(a, b):
    def box(line):
        vs = []
        for v in line:
            if type(v) is not list or len(v) < 2:
                return None
            for c in v[:2]:
                if type(c) is float and c == c:
                    continue
                if type(c) is int and abs(c) <= 2**53:
                    continue
                return None
            vs.append((float(v[0]), float(v[1])))
        if not vs:
            return None
        xs, ys = [p[0] for p in vs], [p[1] for p in vs]
        return min(xs), min(ys), max(xs), max(ys)

    p, q = box(a), box(b)
    if p is None or q is None:
        return True
    return not (p[2] < q[0] or q[2] < p[0] or p[3] < q[1] or q[3] < p[1])


@pytest.mark.parametrize("seed", range(4))
def test_sparse_networks_against_brute_force(seed):
    # Large enough that most pairs are skipped by their bounds: the findings
    # and their order are those of trying every pair.
    rnd = random.Random(1000 + seed)
    lines = _sparse_network(rnd, 150)
    asked = []
    members = [{"type": "LineString", "coordinates": l} for l in lines]
    index = {id(l): k for k, l in enumerate(lines)}

    class T(Topology):
        @classmethod
        def intersections(cls, geometries):
            asked.append(tuple(index[id(g["coordinates"])] for g in geometries))
            return super().intersections(geometries)

    r = T.check(members, 16)
    # Only the pairs whose bounds meet, in pair order.
    want = [(i, j) for i in range(len(lines)) for j in range(i + 1, len(lines)) if _bounds_meet(lines[i], lines[j])]
    assert asked == want
    assert len(want) < len(lines) * (len(lines) - 1) // 4
    expected = brute_force(lines)
    assert (r["line"][0] if r else None) == (entry(expected) if expected else None)


@pytest.mark.parametrize("seed", range(2))
def test_polygon_with_many_holes_against_brute_force(seed):
    rnd = random.Random(2000 + seed)
    rings = [[[0, 0], [40, 0], [40, 40], [0, 40], [0, 0]]]
    for _ in range(80):
        x, y = rnd.randint(0, 38), rnd.randint(0, 38)
        a, b = rnd.randint(1, 2), rnd.randint(1, 2)
        rings.append([[x, y], [x + a, y], [x, y + b], [x, y]])
    r = Topology.check([{"type": "Polygon", "coordinates": rings}], 16)
    expected = brute_force(rings)
    assert (r["polygon"][0] if r else None) == (entry(expected) if expected else None)
