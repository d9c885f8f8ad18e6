"""Prints the digests by which the module knows the engine's functions
(src/models/orbisk/geometry/engine_own.hpp, ORBISK_ENGINE_DIGESTS), worked
out from the shapely installed, as the rows of that list.

A function's digest is the 64-bit FNV-1a hash of the encoding of the tuple
(canonical(code), defaults, keyword defaults), where canonical(code) is its
instructions, names, local, free and cell variable names, argument counts,
flags and constants (but a leading help text), with the code of each
function it defines made canonical in turn.  The encoding gives each value a
tag byte and then its contents: a code object "c" and its canonical fields,
a tuple "t", its size and its items, bytes "b" and a text "s" (UTF-8) their
size and data, an int "i" and a float "f" eight bytes (little end first),
None "n", True "T", False "F"; sizes are eight bytes too.  The module feeds
the same encoding to the hash in C++ (engine_own.cpp) without building it;
tests/geometry/test_engine_own.py holds the two equal.

After an upgrade of shapely, run it and put the rows printed in place of the
list's, once the differential tests (tests/geometry/test_engine_door*.py,
test_wkb_writer.py) pass with the new version: the module's C++ paths stand
in for these very functions, and are right only where they do what the
functions do.

Usage:
    .venv/bin/python scripts/engine_digests.py
"""

import importlib
import struct
import types

# The list's rows: the C++ name, and the function by its dotted path.
FUNCTIONS = [
    ("SHAPE", "shapely.geometry.geo.shape"),
    ("IS_COORDINATES_EMPTY", "shapely.geometry.geo._is_coordinates_empty"),
    ("EMPTY_SHAPE", "shapely.geometry.geo._empty_shape_for_no_coordinates"),
    ("NEW_POINT", "shapely.geometry.point.Point.__new__"),
    ("NEW_LINESTRING", "shapely.geometry.linestring.LineString.__new__"),
    ("NEW_LINEARRING", "shapely.geometry.polygon.LinearRing.__new__"),
    ("NEW_POLYGON", "shapely.geometry.polygon.Polygon.__new__"),
    ("NEW_MULTIPOINT", "shapely.geometry.multipoint.MultiPoint.__new__"),
    ("NEW_MULTILINESTRING", "shapely.geometry.multilinestring.MultiLineString.__new__"),
    ("NEW_MULTIPOLYGON", "shapely.geometry.multipolygon.MultiPolygon.__new__"),
    ("NEW_COLLECTION", "shapely.geometry.collection.GeometryCollection.__new__"),
    ("TO_WKB", "shapely.io.to_wkb"),
    ("SET_SRID", "shapely._geometry.set_srid"),
    ("IS_EMPTY", "shapely.predicates.is_empty"),
]


def encode(value, out):
    """Appends the encoding of `value` to the bytearray `out`."""

    def word(n):
        out.extend(n.to_bytes(8, "little", signed=n < 0))

    if isinstance(value, types.CodeType):
        consts = value.co_consts
        if consts and isinstance(consts[0], str):
            consts = consts[1:]
        out.extend(b"c")
        for field in (
            value.co_code,
            value.co_names,
            value.co_varnames,
            value.co_freevars,
            value.co_cellvars,
            value.co_argcount,
            value.co_posonlyargcount,
            value.co_kwonlyargcount,
            value.co_flags,
            consts,
        ):
            encode(field, out)
    elif value is None or value is True or value is False:
        out.extend({None: b"n", True: b"T", False: b"F"}[value])
    elif type(value) is int:
        out.extend(b"i")
        word(value)
    elif type(value) is float:
        out.extend(b"f" + struct.pack("<d", value))
    elif type(value) in (str, bytes):
        data = value.encode() if type(value) is str else value
        out.extend(b"s" if type(value) is str else b"b")
        word(len(data))
        out.extend(data)
    elif type(value) is tuple:
        out.extend(b"t")
        word(len(value))
        for item in value:
            encode(item, out)
    else:
        raise TypeError(f"a constant of type {type(value).__name__} is not known")


def fnv1a(data):
    h = 0xCBF29CE484222325
    for b in data:
        h = ((h ^ b) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return h


def digest(fn):
    out = bytearray()
    encode((fn.__code__, fn.__defaults__, fn.__kwdefaults__), out)
    return fnv1a(out)


def resolve(path):
    """The function at a dotted path: the longest importable module prefix,
    then attributes (a staticmethod's function, as the class gives it)."""
    parts = path.split(".")
    for cut in range(len(parts), 0, -1):
        try:
            obj = importlib.import_module(".".join(parts[:cut]))
        except ImportError:
            continue
        for name in parts[cut:]:
            obj = getattr(obj, name)
        return obj
    raise ImportError(path)


def rows():
    return [(name, path, digest(resolve(path))) for name, path in FUNCTIONS]


def main():
    for name, path, value in rows():
        print(f'    X({name}, "{path}", 0x{value:016X}ull)')


if __name__ == "__main__":
    main()
