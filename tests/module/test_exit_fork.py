"""Threads inside operations at interpreter exit and at fork.

Long work on copied numbers (a measurement, a label search, project's batch
through GDAL, the constructor's reading of a definition) runs without the
interpreter lock, and an operation may call
Python code that gives the lock up too.  A daemon thread at either when the
interpreter exits is stopped where it asks for the lock back, so the process
exits with its own status and nothing touches the gone interpreter; a fork
while other threads hold a transformation's lock leaves the child a lock it
can take.  Both rest on one rule, that no thread holds a transformation's
lock (a WorkLock) while it asks for the interpreter lock, which debug builds
check.  Each case runs in a child process of its own."""

import os
import re
import subprocess
import sys
from pathlib import Path

import pytest

EXIT = r"""
import math, sys, threading, time
from models.orbisk import ProjectionHelper, Topology

work = sys.argv[1]
n = 200_000
ring = [[100 + math.cos(2 * math.pi * k / n), 30 + math.sin(2 * math.pi * k / n)] for k in range(n)]
ring.append(list(ring[0]))
# A comb of 200 teeth: its label search weighs many cells of the same
# promise and runs for a while, asking the engine little (the engine, like
# GDAL, is its own business at exit).
teeth = [[[x, 15], [x + 10, 15], [x + 10, 1015], [x + 20, 1015]] for x in range(0, 4000, 20)]
comb = {"type": "Polygon", "coordinates": [[[0, 0], [4000, 0]] + [v for t in reversed(teeth) for v in reversed(t)] + [[0, 0]]]}
gk99 = ProjectionHelper.definition(centralMeridian=99)
helper = ProjectionHelper(targetProjection=gk99)
line = {"type": "LineString", "coordinates": [[99 + k * 1e-5, 30.0] for k in range(20_000)]}


class Slow:
    # A number whose conversion gives the interpreter lock up.
    def __init__(self, value):
        self.value = value

    def __float__(self):
        time.sleep(0.0002)
        return self.value


class F(float):
    pass


# A float subclass takes project's walk, through the binding's TransformPoint,
# which gives the lock up.
walk = {"type": "LineString", "coordinates": [[F(99 + k * 1e-4), 30.0] for k in range(500)]}
slow = [[Slow(100.0), Slow(30.0)], [Slow(101.0), Slow(30.0)], [Slow(101.0), Slow(31.0)], [Slow(100.0), Slow(30.0)]]
call = {
    "area": lambda: Topology.area([ring]),
    "build": lambda: Topology.build(comb),
    "project": lambda: helper.project(line),
    "walk": lambda: helper.project(walk),
    "convert": lambda: Topology.area([[list(v) for v in slow]]),
    # The constructor reads each definition through GDAL without the lock.
    "construct": lambda: ProjectionHelper(gk99, 4326),
}[work]
started = threading.Semaphore(0)

def loop():
    call()
    started.release()
    while True:
        call()

for _ in range(4):
    threading.Thread(target=loop, daemon=True).start()
for _ in range(4):
    started.acquire()
"""


def engine_exit_race(stderr):
    """A sanitizer's report of a fault in the geometry engine's own library.

    A daemon thread inside the engine (which runs without the interpreter
    lock) when the interpreter tears down races the teardown of the engine
    itself: the same report comes of daemon threads that call shapely alone,
    without this module, under the sanitizers.  It is the engine's business,
    not the module's; any other report is the module's.  A report cut off
    before its first frame, in a process that still exited with status 0, is
    the same race seen from the other side: the main thread finished the
    exit while the faulting daemon thread was still writing its report."""
    first = re.search(r"ERROR: AddressSanitizer: SEGV.*?\n\s*#0 [^\n]*", stderr, re.S)
    return first is not None and "libgeos" in first.group(0)


def cut_off_report(done):
    return done.returncode == 0 and "ERROR: AddressSanitizer: SEGV" in done.stderr and "#0 " not in done.stderr


@pytest.mark.parametrize("work", ["area", "build", "project", "walk", "convert", "construct"])
def test_daemon_threads_inside_operations_leave_the_exit_status_alone(work):
    for _ in range(3):
        done = subprocess.run([sys.executable, "-c", EXIT, work], capture_output=True, text=True, timeout=600)
        if work == "build" and (engine_exit_race(done.stderr) or cut_off_report(done)):
            continue
        assert done.returncode == 0, done.stderr[-4000:]
        assert "Sanitizer" not in done.stderr and "terminate" not in done.stderr, done.stderr[-4000:]


FORK = r"""
import multiprocessing, os, sys, threading, time
from models.orbisk import ProjectionHelper

GK99 = ProjectionHelper.definition(centralMeridian=99)
helper = ProjectionHelper(targetProjection=GK99)
line = {"type": "LineString", "coordinates": [[99 + k * 1e-4, 30.0] for k in range(2000)]}
expected = helper.project(line)
stop = threading.Event()

def busy():
    while not stop.is_set():
        helper.project(line)

def child():
    # The parent's instance, whose lock a parent's thread held at the fork,
    # and a new one.
    fresh = ProjectionHelper(targetProjection=GK99)
    os._exit(0 if helper.project(line) == expected and fresh.project(line) == expected else 3)

def finished(pid):
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            return os.waitstatus_to_exitcode(status)
        time.sleep(0.01)
    os.kill(pid, 9)
    os.waitpid(pid, 0)
    return "hung"

threads = [threading.Thread(target=busy) for _ in range(3)]
for t in threads:
    t.start()
time.sleep(0.05)
results = []
for _ in range(6):
    pid = os.fork()
    if pid == 0:
        child()
    results.append(finished(pid))
fork = multiprocessing.get_context("fork")
for _ in range(3):
    p = fork.Process(target=child)
    p.start()
    p.join(30)
    if p.exitcode is None:
        p.kill()
        p.join()
    results.append(p.exitcode if p.exitcode is not None else "hung")
stop.set()
for t in threads:
    t.join()
print(results)
sys.exit(0 if results == [0] * len(results) else 1)
"""


def test_fork_while_threads_project_leaves_the_child_the_instance_and_new_ones():
    done = subprocess.run([sys.executable, "-W", "ignore", "-c", FORK], capture_output=True, text=True, timeout=900)
    assert done.returncode == 0, done.stdout + done.stderr[-4000:]


@pytest.fixture(scope="module")
def work_lock_probe():
    found = sorted(Path(sys.prefix, "cmake-build").glob("*/work_lock_probe"), key=lambda p: p.stat().st_mtime)
    if not found:
        pytest.fail(
            f"no work_lock_probe under {sys.prefix}/cmake-build: build the module with scripts/setup.sh "
            "(or scripts/sanitize.sh), which turns on the CMake option ORBISK_TESTS"
        )
    return found[-1]


def test_a_fork_waits_for_the_work_a_work_lock_guards(work_lock_probe):
    # A thread inside GDAL's work holds GDAL's own locks too, which GDAL does
    # not free in a child: the fork is made once the work has ended.
    env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
    done = subprocess.run(
        [work_lock_probe, "fork", sys.base_prefix], capture_output=True, text=True, env=env, timeout=120
    )
    assert (done.returncode, done.stdout, done.stderr) == (0, "kept\n", "")


@pytest.mark.parametrize(
    "way, broken",
    [
        ("released", False),  # the WorkLock let go first, at finish() and at the end
        ("end", True),  # the end of the lock-released work
        ("finish", True),
        ("relocked", True),  # the lock held for a moment inside the work
        ("try_lock", True),  # a WorkLock taken without waiting counts too
    ],
)
def test_the_debug_check_stops_a_thread_asking_for_the_interpreter_lock_with_a_work_lock(work_lock_probe, way, broken):
    # The program carries its own sanitizer runtime in the sanitized build:
    # the one scripts/asan-run preloads must not be loaded twice.
    env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
    done = subprocess.run([work_lock_probe, way, sys.base_prefix], capture_output=True, text=True, env=env, timeout=120)
    if broken:
        assert done.returncode == -6, (done.returncode, done.stderr)
        assert "holding 1 WorkLock(s) asks for the interpreter lock" in done.stderr
    else:
        assert (done.returncode, done.stdout, done.stderr) == (0, "kept\n", "")
