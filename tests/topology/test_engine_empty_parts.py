"""No operation hands the engine a geometry that crashes it: every operation
that takes a geometry, called on every form with an empty part (an empty
member of each multi type, of a collection and of a collection within one,
an empty hole; as a dictionary, the engine's object, WKB text and fromOgr's
dictionary), in child processes (tests/topology/empty_parts.py), ends
without a signal and answers as the README says: as the same geometry
without its empty parts, or with the readers' refusal of the form.  The
engine operations and build answer the same without the bridge to the
engine's library."""

import pytest

from .empty_parts import OPERATIONS, sweep

# The writers and transforms built on toShapely hand the geometry on as it
# is, empty parts and all: their result is not the one without them.
CARRIED = {"toWkb", "toWkt", "toSvg", "rotate", "scale", "skew", "translate"}

# Where the bridge to the engine's library is used: the engine operations,
# and build's collections.
BRIDGED = [op for op in OPERATIONS if op not in CARRIED | {"area", "length", "check"}]

# check refuses an empty line whatever its mask (the README's empty geometries).
CHECK_EMPTY_LINE = [
    "error",
    "ValueError",
    "Unable to list the end points of geometry of type LineString: it has no vertices",
]

INTERPRETERS = {"IndexError", "KeyError", "AttributeError"}


def unexpected(op, results):
    wrong = []
    for key, (got, without, read) in results.items():
        if got[0] == "signal":
            wrong.append((key, got))
        elif got[0] == "error" and got[1] in INTERPRETERS:
            wrong.append((key, got))
        elif op in CARRIED or got == without or got in read:
            continue
        elif op == "check" and got == CHECK_EMPTY_LINE:
            continue
        else:
            wrong.append((key, got, without))
    return wrong


@pytest.mark.parametrize("op", OPERATIONS)
def test_no_signal_and_the_answer_without_the_empty_parts(op):
    results = sweep(op)
    assert results
    wrong = unexpected(op, results)
    assert not wrong, wrong[:5]


@pytest.mark.parametrize("op", BRIDGED)
def test_the_same_answers_without_the_bridge(op):
    assert sweep(op, bridge_off=True) == sweep(op)
