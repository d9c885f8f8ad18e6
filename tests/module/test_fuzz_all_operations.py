"""Hostile arguments thrown at every operation of every class.

The driver (fuzz_driver.py) enumerates the operations from the classes and
calls each with generated arguments: wrong types, subclasses of the built-in
types, objects whose conversions raise or change the containers being read,
odd floats and huge integers, long and odd texts, deep and self-referencing
containers, engine, OGR and XML objects.  Every call must end in a result or
an exception; the batches run in child processes so that a crash shows as a
signal instead of taking the test run down.

The run is bounded by time: ORBISK_FUZZ_SECONDS (default 3) from the seed
ORBISK_FUZZ_SEED.  A failing call is named by seed and index and can be
replayed alone with `.venv/bin/python -m tests.module.fuzz_driver SEED INDEX 1`.

The minimised inputs of the crashes found this way are kept below as plain
regression cases, run in child processes as well.
"""

import os
import pathlib
import subprocess
import sys
import textwrap
import time

import pytest

SECONDS = float(os.environ.get("ORBISK_FUZZ_SECONDS", "3"))
SEED = int(os.environ.get("ORBISK_FUZZ_SEED", "20261214"))
ROOT = pathlib.Path(__file__).resolve().parents[2]


def child(code, timeout=60):
    return subprocess.run(
        [sys.executable, "-X", "faulthandler", "-c", textwrap.dedent(code)],
        cwd=ROOT,
        capture_output=True,
        text=True,
        timeout=timeout,
    )


def test_every_operation_survives_hostile_arguments(tmp_path):
    log = tmp_path / "calls.log"
    first, batch = 0, 400
    deadline = time.monotonic() + SECONDS
    while True:
        p = subprocess.run(
            [sys.executable, "-m", "tests.module.fuzz_driver", str(SEED), str(first), str(batch), str(log)],
            cwd=ROOT,
            capture_output=True,
            text=True,
            timeout=600,
        )
        if p.returncode != 0:
            last = log.read_text().splitlines()[-1:] if log.exists() else []
            pytest.fail(f"seed {SEED}: the process ended with {p.returncode} during call {last}\n{p.stderr[-3000:]}")
        first += batch
        if time.monotonic() >= deadline:
            break


def test_the_driver_reaches_every_operation():
    from . import fuzz_driver

    ops = fuzz_driver.operations()
    names = {(c, n) for c, n, _, _ in ops}
    for cname in ("Geometry", "Topology", "MapGrid", "Projection", "ProjectionHelper", "Astronomy"):
        assert any(c == cname for c, _ in names), cname
    assert ("ProjectionHelper", "project") in names
    assert ("ProjectionHelper", "<new>") in names
    assert ("MapGrid", "_MapGrid__corner1000000") in names


# Crashes found by the driver, minimised: each must end in an answer or an
# ordinary exception in a fresh interpreter.
REGRESSIONS = {
    # The engine's nearest-point search over a prepared geometry whose
    # segments all have a NaN or infinite ordinate.
    "shortest over an all-NaN line": """
        from models.orbisk import Topology
        nan = float("nan")
        line = {"type": "LineString", "coordinates": [[90.0, nan], [90.0, nan]]}
        assert Topology.shortest(line, "POLYGON ((0 0, 1 1, 0 1, 1 0, 0 0))") is None
        assert Topology.shortest(line, "LINESTRING (0 0, 5 5)") is None
        assert Topology.shortest("LINESTRING (0 0, 5 5)", line) is None
    """,
    "shortest to an infinite line": """
        import shapely
        from models.orbisk import Topology
        a = shapely.from_wkt("LINESTRING (0 0, 5 5)")
        b = shapely.from_wkt("LINESTRING (0 inf, 1 inf)")
        assert Topology.shortest(a, b) is None
        assert Topology.shortest(b, a) is None
        assert Topology.shortest({"type": "Point", "coordinates": [1e308 * 10, 1]}, "POINT (9 1)") is None
    """,
    # The same search over segments that all have no length.
    "shortest from a line of one repeated point": """
        from shapely import from_wkt as w
        from models.orbisk import Topology
        line = {"type": "LineString", "coordinates": [[270.8, -1], [270.8, -1]]}
        assert Topology.shortest(line, "MULTIPOLYGON (((0 0, 1 0, 1 1, 0 0)))").wkt == "LINESTRING (270.8 -1, 1 0)"
        cases = [
            ("LINESTRING (0 0, 0 0)", "LINESTRING (2 2, 3 3)", "LINESTRING (0 0, 2 2)"),
            ("LINESTRING (2 2, 3 3)", "LINESTRING (0 0, 0 0, 0 0)", "LINESTRING (2 2, 0 0)"),
            ("LINESTRING (2 2, 3 3)", "POLYGON ((0 0, 0 0, 0 0, 0 0))", "LINESTRING (2 2, 0 0)"),
            ("MULTILINESTRING ((0 0, 0 0))", "MULTIPOLYGON (((0 0, 1 0, 1 1, 0 0)))", "LINESTRING (0 0, 0 0)"),
            ("LINESTRING (2 2, 3 3)", "GEOMETRYCOLLECTION (LINESTRING (0 0, 0 0))", "LINESTRING (2 2, 0 0)"),
        ]
        for a, b, line in cases:
            assert Topology.shortest(w(a), w(b)).wkt == line
    """,
    # The engine's buffer of a line whose every segment has a non-finite ordinate.
    "buffer of a non-finite line": """
        from shapely import from_wkt as w
        from models.orbisk import Topology
        for line in ("LINESTRING (0 nan, 1 nan)", "LINESTRING (0 inf, 1 inf)", "LINESTRING (0 0, 1 nan)"):
            assert Topology.buffer(w(line), 1.0).wkt == "POLYGON EMPTY"
        assert Topology.buffer({"type": "Point", "coordinates": [float("nan"), 1.0]}, 1.0).wkt == "POLYGON EMPTY"
        assert Topology.buffer("POINT (0 0)", 1.0, quad_segs=1).wkt == "POLYGON ((1 0, 0 -1, -1 0, 0 1, 1 0))"
    """,
    # A redefined operation that calls back into the one that called it, under
    # a raised recursion limit: the C stack ran out before the limit was met.
    "redefined map calling back into map": """
        import sys
        sys.setrecursionlimit(1000000)
        import pytest
        from models.orbisk import MapGrid

        class Sheets(MapGrid):
            @classmethod
            def map(cls, longitude, latitude, scale=1000000):
                return super().map(longitude, latitude, 5000)

        with pytest.raises(RecursionError):
            Sheets.map(116.4, 39.9, 5000)
    """,
    "redefined centralMeridian calling back into the measurement": """
        import sys
        sys.setrecursionlimit(1000000)
        import pytest
        from models.orbisk import Projection, Topology

        ring = [[116.0, 39.0], [117.0, 39.0], [117.0, 40.0], [116.0, 39.0]]
        Projection.centralMeridian = classmethod(lambda cls, **kw: Topology.area(ring))
        with pytest.raises(RecursionError):
            Topology.area(ring)
    """,
    "redefined loads calling back into a writer": """
        import sys
        sys.setrecursionlimit(1000000)
        import pytest
        from models.orbisk import Geometry

        class Shapes(Geometry):
            @classmethod
            def loads(cls, coordinates, code=-1):
                return cls.toWkt(coordinates)

        with pytest.raises(RecursionError):
            Shapes.toWkt("POINT (1 2)")
    """,
    # A very deep collection under a raised recursion limit: the projection
    # walk must stop on the real stack, not on the limit alone.
    "deep collection through ProjectionHelper.project": """
        import sys
        sys.setrecursionlimit(1000000)
        import pytest
        from models.orbisk import ProjectionHelper

        helper = ProjectionHelper(targetProjection=ProjectionHelper.definition("GaussKruger", centralMeridian=99))
        g = {"type": "Point", "coordinates": [100.0, 36.0]}
        for _ in range(100000):
            g = {"type": "GeometryCollection", "geometries": [g]}
        with pytest.raises(RecursionError):
            helper.project(g)
    """,
}


@pytest.mark.parametrize("name", list(REGRESSIONS))
def test_minimised_crash_inputs(name):
    p = child(REGRESSIONS[name])
    assert p.returncode == 0, p.stderr[-3000:]


def test_shortest_of_finite_geometries_is_unchanged():
    from models.orbisk import Topology

    r = Topology.shortest("LINESTRING (0 0, 5 5)", "POINT (9 1)")
    assert r.wkt == "LINESTRING (5 5, 9 1)"


# --- References and memory on the error paths --------------------------------


def _error_arguments(params, fuzz_driver):
    required = [p for p in params if p.default is p.empty]
    n = len(required) or 1
    yield (fuzz_driver.RaisingNumber(),) * n
    yield ("\ud800",) * n
    yield ({"type": "Polygon", "coordinates": [[[0, 0], [1, "y"]]]},) * n


def _operation_cases():
    from . import fuzz_driver

    for cname, name, params, instance in fuzz_driver.operations():
        for args in _error_arguments(params, fuzz_driver):
            yield pytest.param(cname, name, instance, args, id=f"{cname}.{name}-{type(args[0]).__name__}")


@pytest.mark.parametrize("cname, name, instance, args", list(_operation_cases()))
def test_error_paths_keep_no_references_and_no_memory(cname, name, instance, args):
    import gc
    import tracemalloc
    import warnings

    import models.orbisk as orbisk

    cls = getattr(orbisk, cname)
    if name == "<new>":
        target = cls
    elif instance:
        target = getattr(cls(4326, 4490), name)
    else:
        target = getattr(cls, name)

    def call():
        try:
            r = target(*args)
            if hasattr(r, "__next__"):
                for _ in zip(range(50), r):
                    pass
        except (Exception, RecursionError):
            pass

    # Longer runs by hand (ORBISK_FUZZ_SECONDS) use more calls per round, so
    # that small leaks stand out of the caches' noise.
    rounds, calls = 4, (150 if SECONDS <= 3 else 2000)
    # What the worker made before this test is set aside from the collector:
    # a full collection would walk every object of the tests run before, and
    # the garbage of the calls here is all the measure needs collected.
    gc.freeze()
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            for _ in range(5):
                call()
            gc.collect()
            before = [sys.getrefcount(a) for a in args]
            tracemalloc.start()
            try:
                sizes = []
                for _ in range(rounds):
                    for _ in range(calls):
                        call()
                    gc.collect()
                    sizes.append(tracemalloc.get_traced_memory()[0])
            finally:
                tracemalloc.stop()
    finally:
        gc.unfreeze()
    after = [sys.getrefcount(a) for a in args]
    assert after == before
    growth = [b - a for a, b in zip(sizes, sizes[1:])]
    # A leak grows every round; the engine's, lxml's and the interpreter's
    # caches and free lists swing by a few kilobytes either way.
    assert not all(g > max(20 * calls, 32768) for g in growth), growth
