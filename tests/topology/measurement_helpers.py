"""Comparisons for the measurement tests: bit-exact floats, exact types."""

import math
import struct

from . import measurement_model as model


def same(a, b, _seen=None):
    """Equal values of equal types; floats equal bit for bit (NaN equals NaN);
    lists that hold themselves are compared once."""
    if type(a) is not type(b):
        return False
    if isinstance(a, float):
        return struct.pack("<d", a) == struct.pack("<d", b) or (math.isnan(a) and math.isnan(b))
    if isinstance(a, (dict, list, tuple)):
        seen = set() if _seen is None else _seen
        if (id(a), id(b)) in seen:
            return True
        seen.add((id(a), id(b)))
        if isinstance(a, dict):
            return list(a) == list(b) and all(same(a[k], b[k], seen) for k in a)
        return len(a) == len(b) and all(same(x, y, seen) for x, y in zip(a, b))
    return a == b


def assert_same(got, expected):
    assert same(got, expected), f"{got!r} != {expected!r}"


def outcome(function, argument, crs):
    """The result, or the type and text of the failure (None where the
    native operation mends the rules: see model.Mended)."""
    try:
        return ("ok", function(argument, crs))
    except model.Mended:
        return None
    except Exception as e:  # noqa: BLE001 - the failure itself is compared
        return ("error", type(e).__name__, str(e))


def restore_in_order(mapping, saved):
    """Puts a changed dictionary (the registry, the module namespace) back
    with its keys in their original order, which other tests check."""
    mapping.clear()
    mapping.update(saved)
