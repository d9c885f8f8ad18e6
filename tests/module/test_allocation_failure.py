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

Some failures come from the libraries the module hands work to, and are
theirs: each library is named below with snippets that fail without the
module.  Its functions run with no failure set up, and the count of n
passes over their allocations, so the sweep still reaches every allocation
the module makes before and after them."""

import math
import pathlib
import subprocess
import sys
from types import GeneratorType

import pytest

from .test_stub_types import SAMPLES

ROOT = pathlib.Path(__file__).resolve().parents[2]

# Calls made beside the samples: the sun and the moon now, through the
# clock and the local zone.
NOW = {"Astronomy.sun": ((116.39, 39.9), {}), "Astronomy.moon": ((116.39, 39.9), {})}

# shapely's geometry classes, whose svg() Geometry.toSvg calls.
GEOMETRY_CLASSES = (
    "Point",
    "LineString",
    "LinearRing",
    "Polygon",
    "MultiPoint",
    "MultiLineString",
    "MultiPolygon",
    "GeometryCollection",
)

# Failures of the libraries themselves.  Each row: the library, the
# functions the sweep keeps the failure out of (module, attribute; "*" for
# every function of the module, classes left alone), and snippets without
# orbisk whose `call()` fails when one allocation fails, with how it fails
# ("crash", or the start of the exception's text).
FOREIGN = [
    (
        "shapely over numpy: its functions, ufuncs and affine transforms",
        [("shapely", "*"), ("shapely.lib", "*"), ("shapely.affinity", "*"), ("shapely.geometry", "shape")]
        + [("shapely.geometry", f"{kind}.svg") for kind in GEOMETRY_CLASSES],
        [
            (
                "import shapely\nring = [[116.0, 39.0], [117.0, 39.0], [117.0, 40.0], [116.0, 40.0], [116.0, 39.0]]\n"
                "def call():\n    return shapely.linearrings(ring)",
                "crash",
            ),
            (
                "from shapely import Polygon\nsquare = Polygon([(0, 0), (1, 0), (1, 1), (0, 1)], [[(0.2, 0.2), (0.4, 0.2), (0.4, 0.4)]])\n"
                "def call():\n    return square.svg(2.0, '#ff0000', 0.5)",
                "SystemError: <function InteriorRingSequence.__next__",
            ),
        ],
    ),
    (
        "pygml, the GML library (over lxml)",
        [("pygml", "*"), ("pygml.v32", "*")],
        [
            (
                "import pygml.v32\ndef call():\n    return pygml.v32.encode_v32("
                "{'type': 'Polygon', 'coordinates': [[[116.0, 39.0], [117.0, 39.0], [117.0, 40.0], [116.0, 39.0]]]}, '-1')",
                "crash",
            ),
        ],
    ),
    (
        "python-dateutil's parser",
        [("dateutil.parser", "*")],
        [
            (
                "from dateutil import parser\ndef call():\n    return parser.parse('2024-06-21 04:00:00+00:00')",
                "ParserError: Unknown string format",
            ),
        ],
    ),
    (
        "CPython 3.13.0 itself: an exception raised in Python code while an allocation fails is lost",
        [],
        [
            (
                "def add(x):\n    return [x] + 1\ndef call():\n    return add(2)",
                "SystemError: error return without exception set",
            ),
        ],
    ),
    (
        "GDAL's bindings (osgeo, SWIG)",
        [("osgeo._osr", "*"), ("osgeo._ogr", "*")],
        [
            (
                "from osgeo import osr\nref = osr.SpatialReference()\nref.ImportFromEPSG(4326)\n"
                "def call():\n    return ref.ExportToWkt()",
                "SystemError: <built-in function SpatialReference_ExportToWkt> returned a result with an exception set",
            ),
            (
                "from osgeo import osr\ndef call():\n    ref = osr.SpatialReference()\n"
                "    return ref.SetFromUserInput('EPSG:4326')",
                "TypeError: in method 'SpatialReference_SetFromUserInput', argument 2 of type 'char const *'",
            ),
        ],
    ),
]


def summary(value):
    """A comparable account of a result: itself when it is made of plain
    values, else its type's name (NaN compared as its text)."""
    if value is None or type(value) in (bool, int, str, bytes):
        return value
    if type(value) is float:
        return repr(value) if math.isnan(value) else value
    if type(value) in (list, tuple):
        return type(value)(summary(v) for v in value)
    if type(value) is dict:
        return {summary(k): summary(v) for k, v in value.items()}
    return type(value).__name__


def fresh(value):
    """`value` with new containers (some operations normalise a caller's
    list in place), the same objects in them."""
    if type(value) in (list, tuple):
        return type(value)([fresh(v) for v in value])
    if type(value) is dict:
        return {k: fresh(v) for k, v in value.items()}
    return value


def reads_clock(qualname, k):
    """Whether the call's value depends on the time it is made at."""
    return k == "now" or (qualname in ("Astronomy.UTCtoJulian", "Astronomy.JulianToUTC") and k == 0)


def account(qualname, k, value):
    """What the sweep compares of a value: its summary, or for a value of
    the clock the types and keys it is made of."""
    if not reads_clock(qualname, k):
        return summary(value)
    if type(value) is dict:
        return {key: account(qualname, k, v) for key, v in value.items()}
    if type(value) in (list, tuple):
        return [account(qualname, k, v) for v in value]
    return type(value).__name__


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


def one_line(e):
    """An exception as the sweep writes it: its type and text, on one line."""
    return f"{type(e).__name__}: {e}".replace("\n", " | ")


def run(ready):
    """Calls a prepared operation; a generator it gives is consumed, so its
    work is inside the call."""
    operation, args, kwargs = ready
    result = operation(*args, **kwargs)
    return list(result) if type(result) is GeneratorType else result


def met_later():
    """True when one of the next allocations fails: the failure set up for
    the attempt was not met inside the call."""
    try:
        for _ in range(256):
            bytearray(64)
    except MemoryError:
        return True
    return False


class Starving:
    """The one failing allocation of an attempt, kept out of the shielded
    foreign functions: the sweep's n counts the allocations made outside
    them.  A shielded call runs with no failure set up; after it the
    failure is set up again for what was left of the count.  How many
    allocations came before the k-th shielded call is learnt at the first
    attempt that reaches it with the failure still to come."""

    def __init__(self, testcapi):
        self.testcapi = testcapi
        self.before = {}
        self.active = False

    def arm(self, n, first=True):
        if first:
            self.calls = 0
        self.armed, self.active = n, True
        self.testcapi.set_nomemory(n, n + 1)

    def disarm(self):
        self.active = False
        self.testcapi.remove_mem_hooks()

    def shield(self, function):
        def shielded(*args, **kwargs):
            if not self.active:
                return function(*args, **kwargs)
            self.disarm()
            before = self.before.setdefault(self.calls, self.armed - 1)
            self.calls += 1
            try:
                return function(*args, **kwargs)
            finally:
                self.arm(max(self.armed - before, 1), first=False)

        return shielded


def shield_foreign(starving):
    import importlib

    for _, targets, _ in FOREIGN:
        for module_name, attribute in targets:
            module = importlib.import_module(module_name)
            if attribute == "*":
                places = [(module, n) for n, v in vars(module).items() if callable(v) and not isinstance(v, type)]
            elif "." in attribute:
                cls, name = attribute.split(".")
                places = [(getattr(module, cls), name)]
            else:
                places = [(module, attribute)]
            for owner, name in places:
                setattr(owner, name, starving.shield(getattr(owner, name)))


def sweep(qualname, k):
    """In the child: the sweep of one operation, one line per attempt
    ("phase n outcome"), then the plain call's summary."""
    import _testcapi

    prepare = sample_call(qualname, k)
    starving = Starving(_testcapi)
    shield_foreign(starving)
    unraisable = []
    sys.unraisablehook = lambda u: unraisable.append(u.exc_type)
    for phase in ("cold", "warm"):
        starving.before.clear()
        n = 0
        while True:
            n += 1
            print(phase, n, flush=True)
            ready = prepare()
            starving.arm(n)
            try:
                result = run(ready)
                outcome = "value"
            except MemoryError:
                outcome = "MemoryError"
            except BaseException as e:  # noqa: BLE001 - any other exception is the finding
                outcome = e
            beyond = met_later()
            starving.disarm()
            del ready
            if outcome == "value":
                outcome = f"value {account(qualname, k, result)!r}"
                del result
            elif outcome != "MemoryError":
                outcome = one_line(outcome)
            for kind in unraisable:
                if kind is not MemoryError:
                    outcome = f"unraisable {kind.__name__}; {outcome}"
            unraisable.clear()
            print(phase, n, outcome, flush=True)
            if beyond:
                break
    print("plain", outcome_of(qualname, k, prepare()), flush=True)


def run_sweep(qualname, k):
    out = subprocess.run(
        [sys.executable, "-c", f"from tests.module.test_allocation_failure import sweep; sweep({qualname!r}, {k!r})"],
        cwd=ROOT,
        capture_output=True,
        text=True,
        timeout=1800,
        check=False,
    )
    return out.returncode, out.stdout.splitlines(), out.stderr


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
    code, lines, stderr = run_sweep(qualname, k)
    assert code == 0, f"the child ended with {code} after {lines[-1:]}: {stderr[-3000:]}"
    attempts = [line.split(" ", 2) for line in lines if line.startswith(("cold", "warm")) and line.count(" ") >= 2]
    wrong = [(p, n, o) for p, n, o in attempts if o not in ("MemoryError", expected)]
    assert not wrong, f"{len(wrong)} of {len(attempts)} attempts wrong, first {wrong[:5]}"
    assert lines[-1] == f"plain {expected}"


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
