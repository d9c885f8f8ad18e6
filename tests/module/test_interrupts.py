"""No operation swallows an interrupt.

A Ctrl-C is raised as KeyboardInterrupt in whatever Python code runs when the
signal's handler does: inside an operation, in any attribute read, look-up,
conversion or redefined operation it calls.  Wherever it lands, the operation
must end with it.  A fallback inside an operation may clear the ordinary
exceptions it expects, never that one.

For every operation of the module's classes, called with sample arguments made to
run Python code (a subclass that redefines every operation as a forwarder,
numbers that convert through __float__ and __index__, dictionary keys of a
str subclass whose equality is Python's), a profile hook raises
KeyboardInterrupt at the n-th Python event inside the call, for every n up to
the number of events the call makes.  The call must then end with
KeyboardInterrupt; one that returns, or raises anything else, lost it."""

import inspect
import math
import pathlib
import subprocess
import sys
import types

import pytest

import models.orbisk as orbisk

from .test_stub_types import SAMPLES

SAMPLES_PER_OPERATION = 2
ROOT = pathlib.Path(__file__).resolve().parents[2]


class Real:
    """A number that float() converts through its own __float__."""

    def __init__(self, value):
        self.value = value

    def __float__(self):
        return float(self.value)

    def __repr__(self):
        return repr(self.value)


class Whole(Real):
    """An integer that converts through __index__ (and __float__)."""

    def __index__(self):
        return self.value

    def __int__(self):
        return self.value

    def __eq__(self, other):
        return self.value == other

    def __hash__(self):
        return hash(self.value)


class Key(str):
    """A dictionary key whose equality and hash are Python code."""

    def __eq__(self, other):
        return str.__eq__(self, other)

    def __hash__(self):
        return str.__hash__(self)


def wrapped(value, numbers, top=True):
    """`value` with the dictionary keys inside it, and its numbers when
    `numbers`, made to run Python code (an argument itself is left as it is:
    the interface tests take only the exact types); unchanged when `numbers`
    is None."""
    if numbers is None:
        return value
    if type(value) is int and numbers and not top:
        return Whole(value)
    if type(value) is float and numbers and not top:
        return Real(value)
    if type(value) is list:
        return [wrapped(v, numbers, False) for v in value]
    if type(value) is tuple:
        return tuple(wrapped(v, numbers, False) for v in value)
    if type(value) is dict:
        return {Key(k) if type(k) is str else k: wrapped(v, numbers, False) for k, v in value.items()}
    return value


def forwarding_subclass(cls):
    """A subclass that redefines every operation of `cls` (and of its bases)
    as a Python function calling the original."""
    namespace = {}
    for base in reversed(cls.__mro__[:-1]):
        for name, raw in vars(base).items():
            if isinstance(raw, classmethod):
                namespace[name] = classmethod(lambda c, *a, _f=raw.__func__, **k: _f(c, *a, **k))
            elif isinstance(raw, staticmethod):
                namespace[name] = staticmethod(lambda *a, _f=raw.__func__, **k: _f(*a, **k))
            elif type(raw).__name__ == "operation":
                namespace[name] = lambda self, *a, _f=raw, **k: _f(self, *a, **k)
    return type(f"Forwarding{cls.__name__}", (cls,), namespace)


FORWARDING = {name: forwarding_subclass(getattr(orbisk, name)) for name in orbisk.__all__}
TARGET = orbisk.ProjectionHelper.definition(centralMeridian=117)


def consume(result):
    return list(result) if isinstance(result, types.GeneratorType) else result


def calls():
    """(id, call) for every operation: its first samples on the forwarding
    subclass, as they are, with their keys wrapped, and with their keys and
    numbers wrapped."""
    out = []
    for qualname in sorted(SAMPLES):
        cls_name, stored = qualname.split(".", 1)
        samples = SAMPLES[qualname][:SAMPLES_PER_OPERATION]
        if qualname == "ProjectionHelper.__init__":
            samples = [((), {"targetProjection": TARGET}), ((4326,), {"targetProjection": TARGET, "targetScale": 2})]
        for k, (args, kwargs) in enumerate(samples):
            for how, numbers in (("forwarding", None), ("keys", False), ("numbers", True)):
                a = tuple(wrapped(v, numbers) for v in args)
                kw = {n: wrapped(v, numbers) for n, v in kwargs.items()}
                out.append((f"{qualname}[{k}-{how}]", make_call(FORWARDING[cls_name], stored, a, kw)))
    return out


def fresh(value):
    """`value` with new containers (some operations normalise a caller's
    list in place), the same objects in them."""
    if type(value) in (list, tuple):
        return type(value)(fresh(v) for v in value)
    if type(value) is dict:
        return {k: fresh(v) for k, v in value.items()}
    return value


def make_call(cls, stored, args, kwargs):
    if stored == "__init__":
        return lambda: cls(*fresh(args), **fresh(kwargs))
    raw = inspect.getattr_static(cls, stored)
    if type(raw).__name__ == "operation" or (
        isinstance(raw, types.FunctionType) and "self" in inspect.signature(raw).parameters
    ):
        helper = cls(targetProjection=TARGET)
        return lambda: consume(getattr(helper, stored)(*fresh(args), **fresh(kwargs)))
    return lambda: consume(getattr(cls, stored)(*fresh(args), **fresh(kwargs)))


def attempt(call, at, kind=KeyboardInterrupt):
    """Runs `call` with `kind` raised at its `at`-th profile event
    (none when `at` is 0): (events seen, whether it was raised where an
    exception can propagate, the outcome: "interrupted", "returned" or the
    other exception).  One raised in a destructor or a weak reference's
    callback (a transformer freed during the call) is the interpreter's to
    report as unraisable, not the operation's to pass on."""
    state = {"inside": False, "count": 0, "raised": None, "unraisable": False}

    def hook(frame, event, arg):
        if state["inside"]:
            state["count"] += 1
            if state["count"] == at:
                state["raised"] = kind()
                raise state["raised"]

    def unraisable(u):
        if u.exc_value is not None and u.exc_value is state["raised"]:
            state["unraisable"] = True
        else:
            previous_unraisable(u)

    previous_unraisable = sys.unraisablehook
    sys.unraisablehook = unraisable
    sys.setprofile(hook)
    try:
        state["inside"] = True
        try:
            call()
        finally:
            state["inside"] = False
        outcome = "returned"
    except kind:
        outcome = "interrupted"
    except BaseException as e:  # noqa: BLE001 - anything but the interrupt is the finding
        outcome = e
    finally:
        sys.setprofile(None)
        sys.unraisablehook = previous_unraisable
    return state["count"], state["raised"] is not None and not state["unraisable"], outcome


CALLS = calls()


def lost_at(call, kind=KeyboardInterrupt):
    """The events at which `kind`, raised there, did not end the call."""
    attempt(call, 0)  # caches warmed: the counted run is the one repeated
    events, _, _ = attempt(call, 0)
    assert events > 0, "the call ran no Python code"
    lost = []
    for at in range(1, events + 1):
        _, raised, outcome = attempt(call, at, kind)
        if raised and outcome != "interrupted":
            lost.append((at, outcome if isinstance(outcome, str) else repr(outcome)))
    return events, lost


@pytest.mark.parametrize("call", [c for _, c in CALLS], ids=[i for i, _ in CALLS])
def test_an_interrupt_at_any_python_event_ends_the_call(call):
    events, lost = lost_at(call)
    assert not lost, f"{len(lost)} of {events} interrupts lost, first {lost[:5]}"


# SystemExit and MemoryError are never a fallback's to clear either: each
# operation's first sample with its keys wrapped.
KEYED = [(i, c) for i, c in CALLS if i.endswith("[0-keys]")]


@pytest.mark.parametrize("kind", [SystemExit, MemoryError])
@pytest.mark.parametrize("call", [c for _, c in KEYED], ids=[i for i, _ in KEYED])
def test_an_exit_or_memory_error_at_any_python_event_ends_the_call(call, kind):
    events, lost = lost_at(call, kind)
    assert not lost, f"{len(lost)} of {events} lost, first {lost[:5]}"


def test_every_operation_is_tried():
    tried = {i.split("[")[0] for i, _ in CALLS}
    assert tried == set(SAMPLES)


# The first call of an operation in a process finds and remembers what later
# calls use (the engine's own objects, GDAL's binding, the original
# operations).  An interrupt there must end the call too, and leave nothing
# half-remembered: afterwards every call answers, and takes as many Python
# events to, as in a process that was never interrupted.


def summary(value):
    """A comparable account of a result: itself when it is made of plain
    values, else its type's name."""
    if value is None or type(value) in (bool, int, float, str, bytes):
        return value
    if type(value) in (list, tuple):
        return type(value)(summary(v) for v in value)
    if type(value) is dict:
        return {summary(k): summary(v) for k, v in value.items()}
    return type(value).__name__


def settled_calls():
    """Every call once more after the campaign (or after a plain first run):
    (id, its events, its result's summary or the error's type)."""
    out = []
    for ident, call in CALLS:
        results = []
        events, _, _ = attempt(lambda: results.append(call()), 0)
        out.append((ident, events, summary(results[0]) if results else "raised"))
    return out


def interrupted_first_calls():
    lost = []
    for ident, call in CALLS:
        at = 1
        while True:
            events, raised, outcome = attempt(call, at)
            if raised and outcome != "interrupted":
                lost.append((ident, at, outcome if isinstance(outcome, str) else repr(outcome)))
            if events < at:
                break
            at += 1
    return lost, settled_calls()


def plain_first_calls():
    for _, call in CALLS:
        attempt(call, 0)
    return settled_calls()


def in_fresh_process(function):
    code = f"import sys\nfrom tests.module.test_interrupts import {function}\nprint(repr({function}()))"
    out = subprocess.run(
        [sys.executable, "-c", code], cwd=ROOT, capture_output=True, text=True, timeout=1200, check=False
    )
    assert out.returncode == 0, out.stderr[-3000:]
    return eval(out.stdout, {"nan": math.nan, "inf": math.inf})  # noqa: S307 - our own child's repr


def test_an_interrupt_in_a_first_call_ends_it_and_leaves_nothing_behind():
    lost, after = in_fresh_process("interrupted_first_calls")
    assert not lost, f"{len(lost)} interrupts lost, first {lost[:5]}"
    plain = in_fresh_process("plain_first_calls")
    differ = [(a, p) for a, p in zip(after, plain) if repr(a) != repr(p)]
    assert not differ, f"{len(differ)} calls differ from a process never interrupted, first {differ[:3]}"
