"""The side of the allocation sweep (test_allocation_failure.py) that its
child processes run: failing one allocation of a call, keeping the failure
out of the libraries that fail by themselves, and writing what came of it.
Nothing here imports the tests' samples, whose making calls the module: the
sweep of a call made first in its process must find the module untouched."""

import json
import math
import os
import pickle
import sys
import traceback
from types import GeneratorType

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


# The engine's functions whose own objects the module looks for before it
# does their work in C++ (geometry/engine_own.hpp): shielded where they run,
# through the interpreter's monitoring of their code, rather than replaced,
# so that the sweep reaches the module's own work.  What they call runs
# inside them, shielded too, and is left in place: to_wkb's ufunc is one of
# them.
IN_PLACE = {
    ("shapely.geometry", "shape"): "shapely.geometry.geo",
    ("shapely", "to_wkb"): "shapely.io",
    ("shapely", "set_srid"): "shapely._geometry",
}
LEFT_IN_PLACE = {("shapely.lib", "to_wkb"), ("shapely.lib", "set_srid")}
MONITOR_TOOL = 3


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
        # Calls of the functions shielded in place: how deep, and what the
        # outermost owes (None when there is none).
        self.depth = 0
        self.inside = None

    def arm(self, n, first=True):
        if first:
            self.calls = 0
            self.depth, self.inside = 0, None
        self.armed, self.active = n, True
        self.testcapi.set_nomemory(n, n + 1)

    def disarm(self):
        self.active = False
        self.testcapi.remove_mem_hooks()

    def enter(self):
        """Into a shielded call: the failure put off; what it owes after."""
        self.disarm()
        before = self.before.setdefault(self.calls, self.armed - 1)
        self.calls += 1
        return before

    def leave(self, before):
        self.arm(max(self.armed - before, 1), first=False)

    def shield(self, function):
        def shielded(*args, **kwargs):
            if not self.active:
                return function(*args, **kwargs)
            before = self.enter()
            try:
                return function(*args, **kwargs)
            finally:
                self.leave(before)

        return shielded

    def shield_in_place(self, function):
        """Shields calls of a Python function as they start and return (the
        outermost of a recursion), the function left as it is.  Only local
        events are watched, so that no other code is instrumented (which
        allocates at its next start).  A call that raises out of the
        function leaves the shield on to the end of the attempt
        (`settle`)."""
        monitoring = sys.monitoring
        events = monitoring.events
        if monitoring.get_tool(MONITOR_TOOL) is None:
            monitoring.use_tool_id(MONITOR_TOOL, "allocation sweep")

            def start(code, offset):
                if self.depth == 0 and self.active:
                    self.inside = self.enter()
                self.depth += 1

            def end(code, offset, value):
                self.depth -= 1
                if self.depth == 0:
                    self.settle()

            monitoring.register_callback(MONITOR_TOOL, events.PY_START, start)
            monitoring.register_callback(MONITOR_TOOL, events.PY_RETURN, end)
        monitoring.set_local_events(MONITOR_TOOL, function.__code__, events.PY_START | events.PY_RETURN)

    def settle(self):
        """Out of an in-place shield: the failure set up again."""
        self.depth = 0
        if self.inside is not None:
            before, self.inside = self.inside, None
            self.leave(before)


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
                where = (module_name, name)
                if where in IN_PLACE:
                    starving.shield_in_place(getattr(importlib.import_module(IN_PLACE[where]), name))
                elif where not in LEFT_IN_PLACE:
                    setattr(owner, name, starving.shield(getattr(owner, name)))


def attempt(starving, n, ready, qualname, k, unraisable):
    """Runs a prepared call with its n-th allocation failing: what came of
    it as the sweep writes it, and whether the failure was met only after
    the call."""
    starving.arm(n)
    try:
        result = run(ready)
        outcome = "value"
    except MemoryError:
        outcome = "MemoryError"
    except BaseException as e:  # noqa: BLE001 - any other exception is the finding
        outcome = e
    starving.settle()
    beyond = met_later()
    starving.disarm()
    if outcome == "value":
        outcome = f"value {account(qualname, k, result)!r}"
        del result
    elif outcome != "MemoryError":
        outcome = one_line(outcome)
    for kind in unraisable:
        if kind is not MemoryError:
            outcome = f"unraisable {kind.__name__}; {outcome}"
    unraisable.clear()
    return outcome, beyond


def catch_unraisable():
    """The kinds of the exceptions the interpreter reports as unraisable
    from now on, in a list the sweep reads and clears."""
    unraisable = []
    sys.unraisablehook = lambda u: unraisable.append(u.exc_type)
    return unraisable


def in_forks(starving, body):
    """Runs body(n) for n = 1, 2, ... each in a fork of this process, so that
    every attempt starts from this process as it is (every cache and look-up
    the module makes at first use still unmade), until an attempt's failure
    was met only after its call.  body(n) returns (beyond, what it found),
    which is given back here; a fork that dies before it reports raises
    ChildProcessError naming n."""
    found = []
    n = 0
    while True:
        n += 1
        read, write = os.pipe()
        pid = os.fork()
        if pid == 0:
            try:
                os.close(read)
                report = body(n)
                # What the attempt learnt of the shielded calls goes back
                # to this process for the next attempts.
                os.write(write, json.dumps([report, starving.before]).encode())
            except BaseException:  # noqa: BLE001 - told, and the fork ends here whatever happened
                traceback.print_exc()
            finally:
                os._exit(0)
        os.close(write)
        with os.fdopen(read, "rb") as pipe:
            said = pipe.read()
        _, status = os.waitpid(pid, 0)
        if not said:
            raise ChildProcessError(f"the attempt at {n} ended with status {status}")
        (beyond, what), before = json.loads(said)
        starving.before.update({int(key): value for key, value in before.items()})
        found.append(what)
        if beyond:
            return found


def first_sweep(qualname, k):
    """In the child: the sweep of a call made first in a process that has
    made no call of the module (its arguments come pickled on standard
    input, made by the parent), each attempt in a fork of it (`in_forks`),
    so that n runs over all the allocations of a cold first call.  One line
    per attempt ("first n outcome"), then the plain call's outcome, made in
    the process itself."""
    import _testcapi

    import models.orbisk as orbisk

    cls_name, stored = qualname.split(".", 1)
    cls = getattr(orbisk, cls_name)
    args, kwargs = pickle.loads(bytes.fromhex(sys.stdin.read()))
    if stored == "__init__":
        operation = cls
    elif qualname.startswith("ProjectionHelper.") and stored != "definition":
        operation = getattr(cls(targetProjection=cls.definition(centralMeridian=117)), stored)
    else:
        operation = getattr(cls, stored)
    starving = Starving(_testcapi)
    shield_foreign(starving)
    unraisable = catch_unraisable()

    def body(n):
        print("first", n, flush=True)
        outcome, beyond = attempt(starving, n, (operation, args, kwargs), qualname, k, unraisable)
        print("first", n, outcome, flush=True)
        return beyond, None

    try:
        in_forks(starving, body)
    except ChildProcessError as e:
        print(e, flush=True)
        sys.exit(1)
    try:
        plain = f"value {account(qualname, k, run((operation, args, kwargs)))!r}"
    except Exception as e:  # noqa: BLE001 - the operation's own refusal, compared as text
        plain = one_line(e)
    print("plain", plain, flush=True)
