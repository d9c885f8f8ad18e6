"""Ctrl-C during ProjectionHelper.project.

A pending signal's handler runs in the first Python code a call reaches (the
look-up of the batch's twin, say), and its KeyboardInterrupt must end the
call there.  A long batch runs GDAL in chunks without the interpreter lock
and looks for pending signals between them, so a Ctrl-C ends it promptly;
the chunks give exactly what one call over all the vertices gives."""

import os
import subprocess
import sys

from osgeo import osr

from models.orbisk import ProjectionHelper

GK99 = ProjectionHelper.definition(centralMeridian=99)


def run_child(code, timeout=300):
    # The child answers Ctrl-C as an interactive interpreter does, even where
    # the suite was started with SIGINT ignored (a background job of a script).
    prologue = "import signal\nsignal.signal(signal.SIGINT, signal.default_int_handler)\n"
    out = subprocess.run(
        [sys.executable, "-c", prologue + code],
        capture_output=True,
        text=True,
        timeout=timeout,
        env=dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path)),
    )
    assert out.returncode == 0, out.stderr[-3000:]
    return out.stdout.split()


def test_ctrl_c_during_many_short_calls_ends_them():
    # map() calls project from C: no Python code of the caller's runs between
    # the calls, so the interrupt is seen inside one of them, or never.
    code = f"""if True:
        import os, signal, threading, time
        from models.orbisk import ProjectionHelper
        h = ProjectionHelper(targetProjection={GK99!r})
        g = {{"type": "Point", "coordinates": [100.0, 36.0]}}
        t = time.perf_counter()
        list(map(h.project, [g] * 20000))
        per_call = (time.perf_counter() - t) / 20000
        n = 3000000
        threading.Timer(0.2, os.kill, (os.getpid(), signal.SIGINT)).start()
        t = time.perf_counter()
        try:
            list(map(h.project, [g] * n))
            print("finished", 1.0)
        except KeyboardInterrupt:
            print("interrupted", (time.perf_counter() - t) / (per_call * n))
    """
    outcome, share = run_child(code)
    assert outcome == "interrupted"
    assert float(share) < 0.3  # of the time all the calls would take


def test_ctrl_c_ends_a_long_batch_promptly():
    # The switch interval is made too long to matter, so the timer thread
    # runs only when the main thread gives the lock up itself: inside GDAL's
    # work on the batch, whose start the timer thread waits for.
    code = f"""if True:
        import os, signal, sys, threading, time
        from models.orbisk import ProjectionHelper
        h = ProjectionHelper(targetProjection={GK99!r})
        n = 1500000
        g = {{"type": "LineString", "coordinates": [[94.0 + 10.0 * k / n, 20.0 + 30.0 * k / n] for k in range(n)]}}
        t = time.perf_counter()
        h.project(g)
        whole = time.perf_counter() - t
        sent = []
        def interrupt():
            sent.append(time.perf_counter())
            os.kill(os.getpid(), signal.SIGINT)
        sys.setswitchinterval(1000.0)
        threading.Timer(0.05, interrupt).start()
        try:
            h.project(g)
            print("finished", 1.0)
        except KeyboardInterrupt:
            print("interrupted", (time.perf_counter() - sent[0]) / whole)
    """
    outcome, share = run_child(code)
    assert outcome == "interrupted"
    assert float(share) < 0.25  # of the time the whole batch takes


def test_a_batch_of_many_chunks_gives_what_one_call_gives():
    rnd_points = []
    n = 4096 * 3 + 17
    for k in range(n):
        x = 94.0 + 10.0 * ((k * 7919) % n) / n
        y = 10.0 + 40.0 * ((k * 104729) % n) / n
        rnd_points.append([x, y] if k % 3 else [x, y, float(k % 50)])
    h = ProjectionHelper(targetProjection=GK99)
    got = h.project({"type": "LineString", "coordinates": rnd_points})["coordinates"]

    # GDAL's own call over all the points at once, on the same two systems.
    source, target = osr.SpatialReference(), osr.SpatialReference()
    source.ImportFromEPSG(4326)
    target.SetFromUserInput(GK99)
    for srs in (source, target):
        srs.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
    ct = osr.CoordinateTransformation(source, target)
    whole = ct.TransformPoints([(v[0], v[1], v[2] if len(v) > 2 else 0.0) for v in rnd_points])
    assert len(got) == n
    for v, out, ref in zip(rnd_points, got, whole):
        assert len(out) == len(v)
        assert out == list(ref[: len(v)])
    # And what each vertex gives alone (a batch far below one chunk).
    alone = [h.project({"type": "Point", "coordinates": v})["coordinates"] for v in rnd_points[::7]]
    assert alone == got[::7]
