"""The distances and containment verdicts of the label search against the
geometry engine's own, point by point: distances bit for bit, containment
wherever the search decides it itself (elsewhere it asks the engine).

The search's outline code is plain C++; the test program outline_probe.cpp
runs it on the rings and points sent to it.  The set-up builds that program
beside the module, in the CMake build directory it keeps in the environment
(`<environment>/cmake-build/<wheel tag>/`), so the sanitized environment
runs its own sanitized build of it."""

import math
import os
import random
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest
import shapely


@pytest.fixture(scope="module")
def probe_program():
    found = sorted(Path(sys.prefix, "cmake-build").glob("*/outline_probe"), key=lambda p: p.stat().st_mtime)
    if not found:
        pytest.fail(
            f"no outline_probe under {sys.prefix}/cmake-build: build the module with scripts/setup.sh "
            "(or scripts/sanitize.sh), which turns on the CMake option ORBISK_TESTS"
        )
    return found[-1]


def _probe_environment():
    # The sanitized program carries its own sanitizer runtime: the one that
    # scripts/asan-run preloads into the interpreter must not be loaded twice.
    env = dict(os.environ)
    env.pop("LD_PRELOAD", None)
    return env


def probe(program, polygon, points):
    rings = [polygon.exterior] + list(polygon.interiors)
    xy = np.concatenate([shapely.get_coordinates(r) for r in rings]).astype(np.float64)
    sizes = np.array([len(r.coords) for r in rings], dtype=np.uint64)
    pts = np.asarray(points, dtype=np.float64).reshape(-1, 2)
    message = b"".join(
        [np.uint64(len(rings)).tobytes(), sizes.tobytes(), xy.tobytes(), np.uint64(len(pts)).tobytes(), pts.tobytes()]
    )
    run = subprocess.run([program], input=message, capture_output=True, env=_probe_environment(), timeout=120)
    assert run.returncode == 0, run.stderr.decode(errors="replace")
    n = len(pts)
    out = run.stdout
    assert len(out) == 8 * n + 4 * n + 4
    dist = np.frombuffer(out, dtype=np.float64, count=n)
    inside = np.frombuffer(out, dtype=np.int32, count=n, offset=8 * n)
    tame = bool(np.frombuffer(out, dtype=np.int32, count=1, offset=12 * n)[0])
    return dist, inside, tame


def engine_distance(polygon, points):
    """The distance to the nearest ring, as the search took it from the engine."""
    pts = shapely.points(points)
    rings = [polygon.exterior] + list(polygon.interiors)
    with np.errstate(all="ignore"):
        d = shapely.distance(pts, rings[0])
        for r in rings[1:]:
            d = np.where(shapely.distance(pts, r) < d, shapely.distance(pts, r), d)
    return d


def engine(polygon, points):
    with np.errstate(all="ignore"):
        return engine_distance(polygon, points), shapely.contains(polygon, shapely.points(points))


def _ring(rnd, n, cx, cy, scale, star=True):
    if star:
        pts = []
        for i in range(n):
            a = 2 * math.pi * i / n
            r = rnd.uniform(0.05, 1.0) * scale
            pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    else:  # any order: self-intersecting rings
        pts = [(cx + rnd.uniform(-1, 1) * scale, cy + rnd.uniform(-1, 1) * scale) for _ in range(n)]
    return pts + [pts[0]]


def _points(rnd, polygon, n):
    w, s, e, nn = polygon.bounds
    dx, dy = (e - w) or 1.0, (nn - s) or 1.0
    pts = [(rnd.uniform(w - 0.3 * dx, e + 0.3 * dx), rnd.uniform(s - 0.3 * dy, nn + 0.3 * dy)) for _ in range(n)]
    coords = shapely.get_coordinates(polygon)
    # On vertices, on edges (midpoints), and next to them.
    for k in range(min(len(coords) - 1, n // 4)):
        a, b = coords[k], coords[k + 1]
        pts.append(tuple(a))
        pts.append(((a[0] + b[0]) / 2, (a[1] + b[1]) / 2))
        pts.append((np.nextafter(a[0], math.inf), a[1]))
        pts.append((a[0], (a[1] + b[1]) / 2))
        pts.append(((a[0] + b[0]) / 2, a[1]))
    return np.array(pts)


def _polygons():
    rnd = random.Random(20261214)
    out = []
    for k in range(60):
        scale = 10 ** rnd.uniform(-6, 4)
        cx, cy = rnd.choice([(0.0, 0.0), (116.4, 39.9), (500000.0, 4400000.0), (-1e6, 3e5)])
        n = rnd.choice([3, 5, 12, 60, 200, 1500])
        shell = _ring(rnd, n, cx, cy, scale)
        holes = [
            _ring(rnd, rnd.randint(3, 9), cx + scale * 0.02 * i, cy, scale * 0.02)
            for i in range(rnd.choice([0, 0, 1, 3]))
        ]
        out.append(shapely.Polygon(shell, holes))
    for k in range(20):  # invalid: self-intersecting shells, holes outside and overlapping
        scale = 10 ** rnd.uniform(-3, 3)
        shell = _ring(rnd, rnd.choice([4, 7, 30, 120]), 0.0, 0.0, scale, star=False)
        holes = [
            _ring(rnd, 5, rnd.uniform(-1, 1) * scale, rnd.uniform(-1, 1) * scale, scale * 0.4)
            for _ in range(rnd.choice([0, 1, 2]))
        ]
        out.append(shapely.Polygon(shell, holes))
    # Rounded coordinates (vertices and grid points on common values), a comb.
    for s in (1, 3, 16):
        out.append(
            shapely.Polygon([(0, 0), (s, 0), (s, s), (0, s)], [[(s / 4, s / 4), (s / 2, s / 4), (s / 2, s / 2)]])
        )
    teeth = 300
    comb = [(0, 0), (2 * teeth, 0), (2 * teeth, 10)]
    for k in range(teeth - 1, -1, -1):
        comb += [(2 * k + 1, 10), (2 * k + 1, 60), (2 * k, 60), (2 * k, 10)]
    out.append(shapely.Polygon(comb))
    return out


@pytest.mark.parametrize("index", range(len(_polygons())))
def test_distances_and_containment_match_the_engine(probe_program, index):
    polygon = _polygons()[index]
    rnd = random.Random(index)
    pts = _points(rnd, polygon, 400)
    d, inside, tame = probe(probe_program, polygon, pts)
    ed, ec = engine(polygon, pts)
    assert np.array_equal(d.view(np.int64), ed.view(np.int64)), (d[d != ed][:5], ed[d != ed][:5])
    decided = inside >= 0
    assert np.array_equal(inside[decided].astype(bool), ec[decided])
    if polygon.is_valid:
        assert tame


@pytest.mark.parametrize(
    "coords",
    [
        [(0, 0), (10, 0), (math.inf, 5), (0, 10)],
        [(0, 0), (10, 0), (-1e308, 5), (0, 10)],
        [(0, 0), (1e200, 0), (1e200, 1e200), (0, 1e200)],
        [(0, 0), (1e-300, 0), (1, 1), (0, 1)],
        [(0, 0), (10, 0), (math.nan, 5), (0, 10)],
    ],
)
def test_out_of_range_coordinates_measure_every_segment(probe_program, coords):
    polygon = shapely.Polygon(coords)
    pts = np.array([(5, 5), (-1, 3), (1e7, 5), (math.nan, math.nan), (math.inf, 1.0), (0.5, 0.5)])
    d, inside, tame = probe(probe_program, polygon, pts)
    ed = engine_distance(polygon, pts)
    assert not tame
    assert np.array_equal(d.view(np.int64), ed.view(np.int64))
    assert (inside == -1).all()
