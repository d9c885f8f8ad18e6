"""The label-point search of Topology.build (through Polygon summaries), against
its worked examples and against a plain-Python model that uses heapq, so that
the order in which equally promising cells are examined is the same."""

import math
import random

import pytest

from models.orbisk import Topology

from .buildcheck_model import ModelCell, model_label


def label(rings):
    r = Topology.build({"type": "Polygon", "coordinates": rings})
    del r["type"]
    return r


def ring(*pts):
    pts = [list(p) for p in pts]
    return pts + [list(pts[0])]


@pytest.mark.parametrize(
    "rings, centroid, perimeter, area, box",
    [
        ([ring((0, 0), (1, 0), (1, 1), (0, 1))], (0.5, 0.5), 4.0, 1.0, (0.0, 0.0, 1.0, 1.0)),
        ([ring((0, 0), (4, 0), (4, 1), (0, 1))], (2.0, 0.5), 10.0, 4.0, (0.0, 0.0, 4.0, 1.0)),
        ([ring((0, 0), (4, 0), (0, 3))], (1.125, 1.125), 12.0, 6.0, (0.0, 0.0, 4.0, 3.0)),
        ([ring((0, 0), (100, 0), (100, 100), (0, 100))], (50.0, 50.0), 400.0, 10000.0, (0.0, 0.0, 100.0, 100.0)),
    ],
)
def test_worked_examples(rings, centroid, perimeter, area, box):
    r = label(rings)
    assert r == {
        "centroid": {"x": centroid[0], "y": centroid[1]},
        "perimeter": perimeter,
        "area": area,
        "boundary": dict(zip(["west", "south", "east", "north"], box)),
    }


U = [(0, 0), (3, 0), (3, 3), (2, 3), (2, 1), (1, 1), (1, 3), (0, 3)]


def test_u_shape_labels_lie_inside():
    # Small enough that no cell is split at the tolerance of 1.0: the centroid,
    # the bounds centre and the one grid centre all lie in the notch, so the
    # search goes on at tolerances relative to the size.  Large enough to be
    # split: the first search's label is kept.
    import shapely

    for scale in (0.01, 10):
        rings = [ring(*[(x * scale, y * scale) for x, y in U])]
        c = label(rings)["centroid"]
        assert shapely.Polygon(rings[0]).contains(shapely.Point(c["x"], c["y"])), scale


@pytest.mark.parametrize(
    "rings",
    [
        [[[0, 0], [5, 0], [0, 0]]],  # zero height: no grid square
        [[[0, 0], [0, 5], [0, 0]]],  # zero width
        [[[1e15, 0], [1e15 + 0.125, 0], [1e15 + 0.125, 1e-9], [1e15, 0]]],  # cell size below the spacing at 1e15
    ],
)
def test_degenerate_bounds_end(rings):
    r = label(rings)
    assert set(r) == {"centroid", "perimeter", "area", "boundary"}


@pytest.mark.filterwarnings("ignore::RuntimeWarning")
@pytest.mark.parametrize(
    "rings",
    [
        [[[0, 0], [10, 0], [math.nan, 5], [0, 10], [0, 0]]],
        [[[0, 0], [math.nan, 1], [2, 0], [0, 0]]],
    ],
)
def test_vertex_that_is_not_a_number_is_refused(rings):
    # The engine gives such a polygon no centroid: the coordinates are at
    # fault, and the message says so.
    with pytest.raises(Exception, match=r"^Invalid \[coordinates\] parameter\.$") as e:
        label(rings)
    assert type(e.value) is Exception


@pytest.mark.parametrize("far", [-1e308, math.inf])
def test_unbounded_grids_end(far):
    # Past the far vertex the grid would hold about 1e307 squares, or never
    # end: the search stops early with the deepest centre found.
    r = label([[[0, 0], [10, 0], [far, 5], [0, 10], [0, 0]]])
    assert r["boundary"]["north"] == 10.0
    assert math.isfinite(r["centroid"]["x"])


@pytest.mark.filterwarnings("ignore::RuntimeWarning")
def test_cells_at_infinite_distance_are_not_split():
    # Every cell of this polygon lies at x = -inf, at an infinite distance
    # from the outline; quartering such a cell gives cells at the same place,
    # so they are not split (the search used to go on to its cell cap).
    r = label([[[0.0, 1.0], [-math.inf, 1.0], [-200.0, 0.0], [0.0, 1.0]]])
    assert r["boundary"] == {"west": -math.inf, "south": 0.0, "east": 0.0, "north": 1.0}
    assert r["area"] == math.inf and r["perimeter"] == math.inf


def _star(rnd, n, scale, digits):
    pts = []
    for i in range(n):
        a = 2 * math.pi * i / n
        r = rnd.uniform(0.3, 1.0) * scale
        pts.append((round(r * math.cos(a), digits), round(r * math.sin(a), digits)))
    return ring(*pts)


def _cases():
    rnd = random.Random(20261214)
    cases = []
    for _ in range(120):
        scale = rnd.choice([0.01, 1, 3, 10, 30, 200])
        cases.append([_star(rnd, rnd.randint(3, 14), scale, rnd.choice([0, 1, 3, 17]))])
    # Symmetric shapes: many cells of equal promise, where the queue order decides.
    for s in (2, 3, 7, 16, 40):
        cases.append([ring((0, 0), (s, 0), (s, s), (0, s))])
        cases.append([ring((0, 0), (2 * s, 0), (2 * s, s), (0, s))])
        cases.append(
            [
                ring((0, 0), (s, 0), (s, s), (0, s)),
                ring((s / 4, s / 4), (s / 4, 3 * s / 4), (3 * s / 4, 3 * s / 4), (3 * s / 4, s / 4)),
            ]
        )
        cases.append(
            [ring(*[(s * math.cos(2 * math.pi * k / 6), s * math.sin(2 * math.pi * k / 6)) for k in range(6)])]
        )
        cases.append([ring(*[(x * s / 3, y * s / 3) for x, y in U])])
    # Holes off centre, thin shapes, projected metres.
    cases.append(
        [
            ring((0, 0), (60, 0), (60, 20), (0, 20)),
            ring((10, 5), (10, 15), (20, 15), (20, 5)),
            ring((40, 2), (40, 8), (50, 8)),
        ]
    )
    cases.append([ring((0, 0), (50, 0), (50, 0.5), (0, 0.5))])
    cases.append([ring((500000, 4000000), (500060, 4000000), (500060, 4000035), (500000, 4000035))])
    return cases


@pytest.mark.parametrize("rings", _cases())
def test_matches_the_heapq_model(rings):
    polygon = {"type": "Polygon", "coordinates": rings}
    assert label(rings) == model_label(polygon)


def test_cell_model_examples():
    # The worked examples of a single cell, as the model computes them: the
    # native search relies on the same distances and order.
    import shapely

    poly = shapely.Polygon(SQ[0], SQ[1:])
    assert ModelCell(5, 5, 0, poly).distance == -1.0
    assert ModelCell(2, 5, 0, poly).distance == 2.0
    assert ModelCell(3.5, 5, 0, poly).distance == 0.5
    assert ModelCell(12, 5, 0, poly).distance == -2.0
    assert ModelCell(2, 5, 1, poly).max_distance == 3.414213562373095


SQ = [
    [(0, 0), (10, 0), (10, 10), (0, 10), (0, 0)],
    [(4, 4), (6, 4), (6, 6), (4, 6), (4, 4)],
]


class _Failing:
    def __init__(self, exc):
        self.exc = exc

    def __call__(self, *args, **kwargs):
        raise self.exc


@pytest.mark.parametrize(
    "exc, propagates",
    [
        (ValueError("engine"), False),
        (RuntimeError("engine"), False),
        (KeyboardInterrupt(), True),
        (SystemExit(3), True),
        (MemoryError(), True),
    ],
)
def test_containment_failures(monkeypatch, exc, propagates):
    # The centre of the bounds of this triangle lies on its long edge, where
    # the engine's containment test is asked.  An ordinary failure of it
    # counts as inside; interrupts, exits and exhausted memory go on.
    from shapely import lib

    monkeypatch.setattr(lib, "contains", _Failing(exc))
    monkeypatch.setattr(lib, "contains_scalar", _Failing(exc))
    rings = [ring((0, 0), (2, 0), (0, 2))]
    if propagates:
        with pytest.raises(type(exc)):
            label(rings)
    else:
        monkeypatch.undo()
        expected = label(rings)
        monkeypatch.setattr(lib, "contains", _Failing(exc))
        monkeypatch.setattr(lib, "contains_scalar", _Failing(exc))
        # The edge centre counts as inside (distance 0.0, not deeper than the
        # centroid): the label is unchanged.
        assert label(rings) == expected


class _Counting:
    """The engine's containment test, counting the points it is asked about."""

    def __init__(self, fn):
        self.fn = fn
        self.points = 0

    def __call__(self, polygon, points, *args, **kwargs):
        import numpy

        self.points += numpy.size(points)  # one point, or an array of them
        return self.fn(polygon, points, *args, **kwargs)


@pytest.mark.parametrize(
    "rings",
    [
        # No area: every grid centre lies within rounding distance of the long
        # edge (a million of them went to the engine, seconds of work).
        [[[2.2250738585072014e-308, 180.0], [0, 0], [0, 0], [0, 0]]],
        # A sliver 1e16 long and some 60 wide: the cells along it are each
        # asked one by one.
        [[[0, 0], [90.0, 3], [1e16, 1e16], [0, 0]]],
        [[[0, 0], [0, 0], [0, 0], [90.0, 3], [1e16, 1e16], [0, 0]], [[0, 0]] * 5, [[0, 0]] * 5],
    ],
)
def test_engine_answers_per_label_are_bounded(monkeypatch, rings):
    from shapely import lib

    expected = label(rings)
    counters = []
    for name in ("contains", "contains_scalar"):
        if hasattr(lib, name):
            counters.append(_Counting(getattr(lib, name)))
            monkeypatch.setattr(lib, name, counters[-1])
    assert label(rings) == expected
    assert 0 < sum(c.points for c in counters) <= 20_000


def _strip(n, length, width, seed):
    """A long winding strip of n vertices."""
    rnd = random.Random(seed)
    half = n // 2
    phase = rnd.uniform(0, 6.28)
    low = [[length * i / (half - 1), 0.1 * length * math.sin(6.0 * i / (half - 1) + phase)] for i in range(half)]
    high = [[x, y + width] for x, y in low]
    return [low + high[::-1] + [list(low[0])]]


def test_threads_give_the_serial_labels():
    # The searches run without the interpreter lock, side by side; each
    # answers exactly what it answers alone.  The strips lay grid centres on
    # their edges, where the engine is asked with the lock taken back.
    from concurrent.futures import ThreadPoolExecutor

    polygons = [
        {"type": "Polygon", "coordinates": _strip(400, 2000.0, w, k)} for k, w in enumerate([0.5, 2, 5, 20] * 3)
    ]
    polygons += [{"type": "Polygon", "coordinates": [ring((0, 0), (2, 0), (0, 2))]}] * 8
    polygons += [{"type": "Polygon", "coordinates": [ring(*[(x * s, y * s) for x, y in U])]} for s in (0.01, 10, 300)]
    serial = [Topology.build(p) for p in polygons]
    with ThreadPoolExecutor(8) as pool:
        for _ in range(3):
            assert list(pool.map(Topology.build, polygons)) == serial


# The child answers Ctrl-C as an interactive interpreter does even where it
# was started with SIGINT ignored (a background job of a script).
CTRL_C = """if True:
    import _thread, math, os, random, signal, sys, threading, time
    signal.signal(signal.SIGINT, signal.default_int_handler)
    from models.orbisk import Topology
    sys.path.insert(0, {root!r})
    from tests.topology.test_build_label import _strip
    g = {{"type": "Polygon", "coordinates": _strip(100000, 1e5, 0.1, 1)}}
    def fire():
        fired.append(time.perf_counter())
        {send}
    for delay in (0.05, 0.4):
        fired = []
        timer = threading.Timer(delay, fire)
        start = time.perf_counter()
        timer.start()
        try:
            Topology.build(g)
            outcome = "returned"
        except KeyboardInterrupt:
            outcome = "interrupted"
        end = time.perf_counter()
        try:
            timer.join()
            time.sleep(0.5)
        except KeyboardInterrupt:
            pass
        print(outcome, fired[0] - start, end - fired[0], flush=True)
"""


@pytest.mark.parametrize(
    "send",
    ["_thread.interrupt_main()", "signal.pthread_kill(threading.main_thread().ident, signal.SIGINT)"],
)
def test_ctrl_c_from_a_timer_thread_ends_a_long_build(send):
    # The build of a thin polygon of 1e5 vertices runs for about a second;
    # a timer thread runs meanwhile and its Ctrl-C ends the build (it used
    # to wait for the build to return before the timer could even run).
    import os
    import subprocess
    import sys

    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    code = CTRL_C.format(root=root, send=send)
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=120)
    assert out.returncode == 0, out.stderr
    lines = out.stdout.split()
    assert lines[0::3] == ["interrupted", "interrupted"], out.stdout


HOSTILE_SMALL = """if True:
    import math, random, sys, warnings
    warnings.simplefilter("ignore")
    from models.orbisk import Topology
    rnd = random.Random(5)
    star = [[r * math.cos(2 * math.pi * k / 1000), r * math.sin(2 * math.pi * k / 1000)]
            for k, r in ((k, 1000 * (0.5 + 0.5 * rnd.random())) for k in range(1000))]
    star.append(list(star[0]))
    def varied(k, v):
        ring = [list(p) for p in star]
        ring[k] = v
        return [ring]
    cases = [
        [[[0.0, 1.0], [-math.inf, 1.0], [-200.0, 0.0], [0.0, 1.0]]],
        [[[0, 0], [10, 0], [math.inf, 5], [0, 10], [0, 0]]],
        varied(500, [math.inf, 0.0]),
        varied(500, [-math.inf, math.inf]),
        varied(500, [math.nan, 0.0]),
        [[[x * 1e147, y * 1e147] for x, y in star]],
        [[[x * 5e-327, y * 5e-327] for x, y in star]],
        [[[x * 1e-3, y * 1e-9] for x, y in star]],
        [[[2.2250738585072014e-308, 180.0], [0, 0], [0, 0], [0, 0]]],
        [[[1e-160, 180.0], [0, 0], [0, 0], [0, 0]]],
        [[[0, 0], [90.0, 3], [1e16, 1e16], [0, 0]]],
    ]
    for rings in cases:
        try:
            r = Topology.build({"type": "Polygon", "coordinates": rings})
            print("built", r["boundary"]["north"])
        except Exception as e:
            assert type(e) is Exception and str(e) == "Invalid [coordinates] parameter.", repr(e)
            print("refused")
"""


def test_hostile_polygons_of_a_thousand_vertices_end():
    # Infinite, undefined, huge and denormal coordinates: every polygon of up
    # to a thousand vertices is built (or refused with the coordinates
    # message) promptly; one of them used to take ten seconds and more.
    import subprocess
    import sys

    out = subprocess.run([sys.executable, "-c", HOSTILE_SMALL], capture_output=True, text=True, timeout=30)
    assert out.returncode == 0, out.stderr
    assert out.stdout.split().count("refused") == 1
