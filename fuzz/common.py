"""What every harness shares: the policy on outcomes, the generators of odd
values, and the start-up.

Policy: an exception the module raises by design (any `Exception`, including
RecursionError and MemoryError) is a normal outcome.  A finding is a
sanitizer report, a crash, a run past libFuzzer's -timeout, a SystemError (a
C-level call that returned without its exception set, or set one and returned
a value), or any exception outside `Exception` (KeyboardInterrupt,
SystemExit, GeneratorExit, or a bare BaseException leaking out of C++).

Input layout: the first byte of an input chooses the options of a call (which
operation, which code or writer; the harnesses of a whole class lay it out as
choices.py says); the rest is the document the call reads:
text as it stands, or, for the harnesses that take lists and dictionaries,
JSON (NaN, Infinity, -0.0, 5e-324 and big integers included) when it parses
and otherwise a structure drawn from the bytes.  So the seeds are readable
and the format dictionaries work on them.
"""

import inspect
import itertools
import json
import math
import sys

import os

import atheris

# Nothing a fuzzed input names may reach the network: GDAL's and every other
# HTTP client's requests go to a closed port on this machine, and PROJ stays
# off line.
for _name in ("GDAL_HTTP_PROXY", "http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy"):
    os.environ[_name] = "127.0.0.1:9"
os.environ.pop("no_proxy", None)
os.environ.pop("NO_PROXY", None)
os.environ["PROJ_NETWORK"] = "OFF"

# Imported before Fuzz(), so that the module's coverage counters are
# registered with the fuzzer when it starts.
import models.orbisk as orbisk


class Finding(BaseException):
    """Raised to make libFuzzer record the input: a broken rule of the policy."""


def attempt(fn, *args, **kwargs):
    """Calls fn; the result, or None when it raised as designed."""
    try:
        result = fn(*args, **kwargs)
    except SystemError as e:
        raise Finding(f"SystemError from {getattr(fn, '__qualname__', fn)}: {e!r}") from e
    except Exception:
        return None
    consume(result)
    return result


def consume(result):
    """Touches a result the way a caller would: a generator is run (bounded),
    an XML element serialised, anything else printed."""
    try:
        if inspect.isgenerator(result) or hasattr(result, "__next__"):
            for item in itertools.islice(result, 500):
                repr(item)
            return
        if hasattr(result, "tag") and hasattr(result, "iter"):
            from lxml import etree

            etree.tostring(result)
            return
        repr(result)
    except SystemError as e:
        raise Finding(f"SystemError while reading a result: {e!r}") from e
    except Exception:
        pass


# --------------------------------------------------------------------------
# Inputs.


def split(data):
    """(options byte, document bytes)."""
    if not data:
        return 0, b""
    return data[0], data[1:]


def text(doc):
    """The document as text; bytes that are not UTF-8 become lone surrogates,
    which the module must refuse or carry like any other character."""
    return doc.decode("utf-8", "surrogateescape")


def structure(doc):
    """The document as lists and dictionaries: its JSON when it parses,
    otherwise a value drawn from its bytes."""
    if doc[:1] in (b"[", b"{"):
        try:
            return json.loads(doc)
        except (ValueError, RecursionError):
            pass
    return Gen(doc).value()


# Numbers at the edges of what a double, a C long and a Py_ssize_t hold.
SPECIAL_NUMBERS = [
    0,
    1,
    -1,
    2,
    6,
    3,
    1000000,
    2000,
    1954,
    1980,
    1984,
    4326,
    2**31 - 1,
    -(2**31),
    2**63 - 1,
    -(2**63),
    2**63,
    2**64,
    10**400,
    -(10**400),
    0.0,
    -0.0,
    0.5,
    -0.5,
    1.5,
    90.0,
    -90.0,
    180.0,
    -180.0,
    360.0,
    116.4,
    39.9,
    84.0,
    -80.0,
    math.nan,
    -math.nan,
    math.inf,
    -math.inf,
    5e-324,
    -5e-324,
    2.2250738585072014e-308,
    2.225073858507201e-308,
    1.7976931348623157e308,
    -1.7976931348623157e308,
    1e308,
    1e300,
    1e-300,
    1e15,
    1e16,
    2.0**53 + 1,
    True,
    False,
]

GEOMETRY_TYPES = [
    "Point",
    "MultiPoint",
    "LineString",
    "MultiLineString",
    "Polygon",
    "MultiPolygon",
    "GeometryCollection",
    "LinearRing",
    "Feature",
    "point",
    "",
    "Polygon\x00",
]


class Gen:
    """Values drawn from fuzzer bytes; every draw is bounded in size and depth."""

    def __init__(self, data):
        self.p = data if isinstance(data, atheris.FuzzedDataProvider) else atheris.FuzzedDataProvider(data)

    def left(self):
        return self.p.remaining_bytes()

    def pick(self, items):
        return items[self.p.ConsumeIntInRange(0, len(items) - 1)]

    def number(self):
        k = self.p.ConsumeIntInRange(0, 7)
        if k <= 2:
            return self.pick(SPECIAL_NUMBERS)
        if k == 3:
            return self.p.ConsumeFloat()  # any double, nan and inf included
        if k == 4:
            return self.p.ConsumeIntInRange(-400, 400)
        if k == 5:
            return self.p.ConsumeInt(self.p.ConsumeIntInRange(1, 20))
        return self.p.ConsumeFloatInRange(-200.0, 200.0)

    def real(self):
        """A float (the interface's real parameters), mostly ordinary."""
        n = self.number()
        return float(n) if not isinstance(n, float) and abs(n) < 2**1000 else n

    def string(self, limit=40):
        k = self.p.ConsumeIntInRange(0, 3)
        if k == 0:
            return self.pick(GEOMETRY_TYPES)
        if k == 1:
            return self.p.ConsumeUnicode(self.p.ConsumeIntInRange(0, limit))  # surrogates too
        return self.p.ConsumeUnicodeNoSurrogates(self.p.ConsumeIntInRange(0, limit))

    def vertex(self):
        n = self.pick([2, 2, 2, 3, 4, 0, 1, 5])
        return [self.number() for _ in range(n)]

    def coords(self, depth):
        """Nested coordinate lists `depth` levels above the vertices."""
        if depth <= 0 or self.left() == 0:
            return self.vertex()
        n = self.p.ConsumeIntInRange(0, 6)
        return [self.coords(depth - 1) for _ in range(n)]

    def geojson(self, depth=0):
        t = self.pick(GEOMETRY_TYPES)
        if t == "GeometryCollection" and depth < 4:
            return {"type": t, "geometries": [self.geojson(depth + 1) for _ in range(self.p.ConsumeIntInRange(0, 3))]}
        nest = {
            "Point": 0,
            "MultiPoint": 1,
            "LineString": 1,
            "MultiLineString": 2,
            "Polygon": 2,
            "MultiPolygon": 3,
        }.get(t, self.p.ConsumeIntInRange(0, 3))
        d = {"type": t, "coordinates": self.coords(nest)}
        if self.p.ConsumeIntInRange(0, 7) == 0:
            d = dict(reversed(list(d.items())))  # keys in the other order
        if self.p.ConsumeIntInRange(0, 7) == 0:
            d[self.string(8)] = self.value(depth + 1)
        return d

    def value(self, depth=0):
        """Anything a geometry parameter might be handed."""
        k = self.p.ConsumeIntInRange(0, 11)
        if depth > 6 or self.left() == 0:
            k = min(k, 2)
        if k == 0:
            return self.number()
        if k == 1:
            return self.string()
        if k == 2:
            return None
        if k in (3, 4, 5):
            return self.geojson(depth)
        if k in (6, 7):
            return self.coords(self.p.ConsumeIntInRange(0, 3))
        if k == 8:
            return [self.value(depth + 1) for _ in range(self.p.ConsumeIntInRange(0, 4))]
        if k == 9:
            return tuple(self.value(depth + 1) for _ in range(self.p.ConsumeIntInRange(0, 3)))
        if k == 10:
            return {self.string(8): self.value(depth + 1) for _ in range(self.p.ConsumeIntInRange(0, 3))}
        # Deep nesting, past the interpreter's recursion limit now and then.
        inner = self.vertex()
        for _ in range(self.pick([10, 100, 1500, 20000])):
            inner = [inner]
        return inner


def xml_round_trip(read, write):
    """The test function of an XML format: `read` on the text or on its
    parsed element, `write` on what it read, and `read` again on that
    element or its text."""
    from lxml import etree

    def test_one(data):
        opts, doc = split(data)
        source = text(doc)
        if opts & 1:
            try:
                source = etree.fromstring(doc)
            except Exception:
                return
        g = attempt(read, source)
        if isinstance(g, dict):
            element = attempt(write, g)
            if element is not None:
                attempt(read, element if opts & 2 else etree.tostring(element).decode())

    return test_one


# --------------------------------------------------------------------------
# Start-up.


def main(test_one):
    """Runs a harness under atheris; the policy wraps the test function."""

    def guarded(data):
        try:
            test_one(data)
        except SystemError as e:
            raise Finding(f"SystemError: {e!r}") from e
        except Exception:
            pass

    atheris.Setup(sys.argv, guarded)
    atheris.Fuzz()
