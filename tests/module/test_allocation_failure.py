"""Any one allocation that fails ends an operation with MemoryError, or the
operation gives its value anyway: never a crash, a SystemError, an assertion
of a library the module uses, or a wrong value.

For an operation's sample call, `_testcapi.set_nomemory(n, n + 1)` fails the
n-th allocation made after it (in any of the interpreter's three allocator
domains) and no other, for n = 1, 2, ... until the call makes fewer than n
allocations (the allocations made after it then meet the failure).  The
sweep runs twice in one child process: first on the call's very first runs
(each attempt finding the caches a little further made by the ones before),
then on the warm call; a last plain call must then give the value a process
never starved gives.  A crash ends the child and names the n it reached.

The module makes some things at the first call that needs them (objects
kept for the life of the process, the astronomy layer's originals, the
engine's library reached past its binding), and the samples' own making
calls the module.  So every sample call is also swept as the first call of
a process that has made none: each attempt runs in a fork of a child that
only imported the module, and finds all of that unmade.

Some failures come from the libraries the module hands work to, and are
theirs: each library is named below with snippets that fail without the
module.  Its functions run with no failure set up, and the count of n
passes over their allocations, so the sweep still reaches every allocation
the module makes before and after them."""

import io
import json
import pathlib
import pickle
import subprocess
import sys

import pytest
from lxml import etree

from .allocation_sweep import (
    FOREIGN,
    Starving,
    account,
    attempt,
    catch_unraisable,
    one_line,
    run,
    shield_foreign,
)
from .test_stub_types import SAMPLES, SQUARE

ROOT = pathlib.Path(__file__).resolve().parents[2]

# Calls made beside the samples: the sun and the moon now, through the
# clock and the local zone.
NOW = {"Astronomy.sun": ((116.39, 39.9), {}), "Astronomy.moon": ((116.39, 39.9), {})}


def fresh(value):
    """`value` with new containers (some operations normalise a caller's
    list in place), the same objects in them."""
    if type(value) in (list, tuple):
        return type(value)([fresh(v) for v in value])
    if type(value) is dict:
        return {k: fresh(v) for k, v in value.items()}
    return value


def sample_call(qualname, k):
    """The operation's k-th sample ("now" for the call of NOW; "faithful"
    for the first sample on a subclass that redefines every operation, with
    its numbers and keys made to run Python code, so that the operations
    take the interpreter-faithful path): a function that makes (operation,
    args, kwargs) ready to call, so that the attempt runs nothing but the
    call."""
    import models.orbisk as orbisk

    from .test_interrupts import FORWARDING, wrapped

    cls_name, stored = qualname.split(".", 1)
    cls = FORWARDING[cls_name] if k == "faithful" else getattr(orbisk, cls_name)
    target = orbisk.ProjectionHelper.definition(centralMeridian=117)
    if qualname == "ProjectionHelper.__init__":
        return lambda: (cls, (), {"targetProjection": target})
    if k == "faithful":
        args, kwargs = SAMPLES[qualname][0]
        args, kwargs = tuple(wrapped(v, True) for v in args), {n: wrapped(v, True) for n, v in kwargs.items()}
    else:
        args, kwargs = NOW[qualname] if k == "now" else SAMPLES[qualname][k]
    if qualname.startswith("ProjectionHelper.") and qualname != "ProjectionHelper.definition":
        owner = cls(targetProjection=target)
    else:
        owner = cls
    return lambda: (getattr(owner, stored), fresh(args), fresh(kwargs))


def outcome_of(qualname, k, ready):
    """A plain call's outcome as the sweep writes it: "value <account>", or
    the exception's type and text."""
    try:
        return f"value {account(qualname, k, run(ready))!r}"
    except Exception as e:  # noqa: BLE001 - the operation's own refusal, compared as text
        return one_line(e)


def sweep(qualname, k):
    """In the child: the sweep of one operation, one line per attempt
    ("phase n outcome"), then the plain call's summary."""
    import _testcapi

    prepare = sample_call(qualname, k)
    starving = Starving(_testcapi)
    shield_foreign(starving)
    unraisable = catch_unraisable()
    for phase in ("cold", "warm"):
        starving.before.clear()
        n = 0
        while True:
            n += 1
            print(phase, n, flush=True)
            outcome, beyond = attempt(starving, n, prepare(), qualname, k, unraisable)
            print(phase, n, outcome, flush=True)
            if beyond:
                break
    print("plain", outcome_of(qualname, k, prepare()), flush=True)


def run_sweep(module, sweeper, qualname, k, given=None):
    """Runs `sweeper(qualname, k)` of `module` in a child, with `given` on
    its standard input."""
    out = subprocess.run(
        [sys.executable, "-c", f"from tests.module.{module} import {sweeper}; {sweeper}({qualname!r}, {k!r})"],
        cwd=ROOT,
        input=given,
        capture_output=True,
        text=True,
        timeout=1800,
        check=False,
    )
    return out.returncode, out.stdout.splitlines(), out.stderr


def check_sweep(expected, code, lines, stderr):
    assert code == 0, f"the child ended with {code} after {lines[-1:]}: {stderr[-3000:]}"
    attempts = [
        line.split(" ", 2) for line in lines if line.startswith(("cold", "warm", "first")) and line.count(" ") >= 2
    ]
    wrong = [(p, n, o) for p, n, o in attempts if o not in ("MemoryError", expected)]
    assert not wrong, f"{len(wrong)} of {len(attempts)} attempts wrong, first {wrong[:5]}"
    assert lines[-1] == f"plain {expected}"


# Calls left out, with the row of FOREIGN that fails them.  project on the
# forwarding subclass hands the wrapped numbers to GDAL, whose TypeError is
# its plain outcome; raised through Python frames (osgeo's and the
# subclass's), it meets the interpreter's loss of an exception.
LEFT_OUT = {("ProjectionHelper.project", "faithful"): "CPython 3.13.0 itself"}

CALLS = [
    call
    for call in [(q, k) for q in sorted(SAMPLES) for k in range(max(len(SAMPLES[q]), 1))]
    + [(q, "faithful") for q in sorted(SAMPLES) if SAMPLES[q]]
    + [(q, "now") for q in NOW]
    if call not in LEFT_OUT
]


def test_what_is_left_out_is_named():
    libraries = [library for library, _, _ in FOREIGN]
    assert all(any(library.startswith(row) for library in libraries) for row in LEFT_OUT.values())


@pytest.mark.parametrize("qualname, k", CALLS, ids=[f"{q}[{k}]" for q, k in CALLS])
def test_one_failed_allocation_gives_the_value_or_memory_error(qualname, k):
    expected = outcome_of(qualname, k, sample_call(qualname, k)())
    check_sweep(expected, *run_sweep("test_allocation_failure", "sweep", qualname, k))


class Carried(pickle.Pickler):
    """Pickles a sample's arguments for the child, an XML element as its
    text read back there."""

    def reducer_override(self, obj):
        if isinstance(obj, etree._Element):
            return etree.fromstring, (etree.tostring(obj),)
        return NotImplemented


def carried(args, kwargs):
    out = io.BytesIO()
    Carried(out).dump((args, kwargs))
    return out.getvalue().hex()


FIRST = [(q, k) for q, k in CALLS if k != "faithful"]


@pytest.mark.parametrize("qualname, k", FIRST, ids=[f"{q}[{k}]" for q, k in FIRST])
def test_one_failed_allocation_of_a_first_call_gives_the_value_or_memory_error(qualname, k):
    # A look-up made at the first call fails as the interpreter's call for
    # it fails: PyCapsule_Import, for one, says ImportError for MemoryError.
    ready = sample_call(qualname, k)
    expected = outcome_of(qualname, k, ready())
    _, args, kwargs = ready()
    check_sweep(expected, *run_sweep("allocation_sweep", "first_sweep", qualname, k, carried(args, kwargs)))


STARVED_LABEL_SEARCH = """
import json, _testcapi, shapely.lib
import models.orbisk as orbisk
from tests.module.allocation_sweep import Starving, in_forks, met_later, shield_foreign

# The binding's reading of a polygon, which the label search takes only when
# the engine's library cannot be reached past the binding.
through_binding = []
bounds = shapely.lib.bounds
shapely.lib.bounds = lambda *a, **k: through_binding.append(1) or bounds(*a, **k)
starving = Starving(_testcapi)
shield_foreign(starving)

def body(n):
    starving.arm(n)
    try:
        orbisk.Topology.build({square!r})
        outcome = "value"
    except MemoryError:
        outcome = "MemoryError"
    beyond = met_later()
    starving.disarm()
    through_binding.clear()
    orbisk.Topology.build({square!r})
    return beyond, [outcome, len(through_binding)]

print(json.dumps(in_forks(starving, body)))
"""


def test_a_starved_first_label_search_still_reaches_the_engine_library():
    # The engine's library is looked up at the first label search.  A
    # MemoryError there fails that call; it is not taken for a library that
    # cannot be reached, which would leave every later search on the
    # binding's slower readings for the life of the process.
    out = subprocess.run(
        [sys.executable, "-c", STARVED_LABEL_SEARCH.format(square=SQUARE)],
        cwd=ROOT,
        capture_output=True,
        text=True,
        timeout=600,
        check=False,
    )
    assert out.returncode == 0, out.stderr[-3000:]
    attempts = json.loads(out.stdout)
    assert {outcome for outcome, _ in attempts} == {"MemoryError", "value"}
    assert [n for n, (_, slow) in enumerate(attempts, 1) if slow] == []


STARVED_ASTRONOMY = """
import sys, _testcapi, math, pytz
from models.orbisk import Astronomy

before = [sys.getrefcount(m) for m in (math, pytz)]
for n in range(1, 1000):
    _testcapi.set_nomemory(n, n + 1)
    try:
        Astronomy.moon(116.0, 40.0, 0.0, 2024, 6, 21, 4, 0, 0)
        done = True
    except MemoryError:
        done = False
    _testcapi.remove_mem_hooks()
    if done:
        break
after = [sys.getrefcount(m) for m in (math, pytz)]
print(n, [a - b for a, b in zip(after, before)])
"""


def test_a_starved_first_astronomy_call_keeps_one_reference_of_each_original():
    # The astronomy layer keeps the modules it computes with from its first
    # call; a first call stopped by a failed allocation is made again by the
    # next, which lets go of what the stopped one had kept.
    out = subprocess.run(
        [sys.executable, "-c", STARVED_ASTRONOMY], cwd=ROOT, capture_output=True, text=True, timeout=600, check=False
    )
    assert out.returncode == 0, out.stderr[-3000:]
    attempts, kept = json.loads(out.stdout.replace(" ", ",", 1).join("[]"))
    assert attempts > 10
    assert kept == [1, 1]


# A C++ allocation (std::vector's) that fails in a MultiGeometry's member.
# The member, a MultiSurface of 2**14 + 1 empty polygons, has the reader
# list the empty ones in a vector whose last growth asks for 256 KiB.  With
# the C library's threshold for mapping fixed at 200 KiB, and nothing
# trimmed, whatever else the call asks for (the list of the members, 144
# KiB, among it; the polygons' objects are held) is found in what a first
# reading left free, so that with the address space held at its size only
# that growth fails: std::bad_alloc, through the member's level of the
# recursion guard.
REPRODUCE = """
import sys, _testcapi
{snippet}
for n in range(1, 1000):
    print(n, flush=True)
    _testcapi.set_nomemory(n, n + 1)
    try:
        call()
        outcome = None
    except MemoryError:
        outcome = None
    except BaseException as e:
        outcome = f"{{type(e).__name__}}: {{e}}"
    _testcapi.remove_mem_hooks()
    if outcome:
        print(n, outcome, flush=True)
"""


@pytest.mark.parametrize(
    "snippet, failure",
    [case for _, _, cases in FOREIGN for case in cases],
    ids=[f"{library.split(',')[0]}-{k}" for library, _, cases in FOREIGN for k in range(len(cases))],
)
def test_the_libraries_fail_so_without_the_module(snippet, failure):
    # Each shielded library fails by itself as the table says; when one of
    # them is mended, its row goes and the sweep covers its calls again.
    out = subprocess.run(
        [sys.executable, "-c", REPRODUCE.format(snippet=snippet)], capture_output=True, text=True, timeout=600
    )
    assert "orbisk" not in snippet
    if failure == "crash":
        # A signal, or under the sanitizers their report of it.
        assert out.returncode < 0 or "ERROR: AddressSanitizer" in out.stderr, out.stdout[-500:]
    else:
        found = [line.split(" ", 1)[1] for line in out.stdout.splitlines() if " " in line]
        assert any(f.startswith(failure) for f in found), found[:5]
