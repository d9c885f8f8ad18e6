"""What each operation looks up on a class while it runs: the operations it
calls and the class data it reads, seen by running the sample calls of
test_stub_types.py with every operation and datum of the module's classes
replaced by one that records its use and hands on to the original.

    .venv/bin/python -m tests.module.call_graph

prints {"Class.stored_name": ["Owner.stored_name", ...]} as JSON.  It
changes the classes themselves, so it runs in a process of its own
(test_operation_places.py starts one)."""

import json
import sys

import models.orbisk as orbisk

from .test_stub_types import HELPER, SAMPLES

# What every class has and no operation reads as the class's own.
MACHINERY = {"__module__", "__doc__", "__dict__", "__weakref__", "__qualname__", "__annotations__", "__init__"}


class Datum:
    """A class datum that records each read."""

    def __init__(self, key, value, log):
        self.key, self.value, self.log = key, value, log

    def __get__(self, obj, owner=None):
        self.log.append(self.key)
        return self.value


def recording(key, raw, log):
    """An operation of the same kind as `raw` that records its call and
    hands on to it."""
    if isinstance(raw, classmethod):
        f = raw.__func__
        return classmethod(lambda cls, *args, **kwargs: (log.append(key), f(cls, *args, **kwargs))[1])
    if isinstance(raw, staticmethod):
        f = raw.__func__
        return staticmethod(lambda *args, **kwargs: (log.append(key), f(*args, **kwargs))[1])
    return lambda self, *args, **kwargs: (log.append(key), raw(self, *args, **kwargs))[1]


def is_operation(value):
    return isinstance(value, (classmethod, staticmethod)) or type(value).__name__ == "operation"


def call_graph():
    log = []
    for cls_name in orbisk.__all__:
        cls = getattr(orbisk, cls_name)
        for name, value in list(vars(cls).items()):
            if name not in MACHINERY:
                key = f"{cls_name}.{name}"
                setattr(cls, name, recording(key, value, log) if is_operation(value) else Datum(key, value, log))
    graph = {}
    for qualname, calls in SAMPLES.items():
        cls_name, stored = qualname.split(".", 1)
        for args, kwargs in calls:
            log.clear()
            try:
                if stored == "project":
                    HELPER.project(*args, **kwargs)
                else:
                    getattr(getattr(orbisk, cls_name), stored)(*args, **kwargs)
            except Exception:
                pass  # what it looked up until then counts all the same
            graph.setdefault(qualname, set()).update(key for key in log if key != qualname)
    return {qualname: sorted(keys) for qualname, keys in graph.items()}


if __name__ == "__main__":
    json.dump(call_graph(), sys.stdout, indent=1)
