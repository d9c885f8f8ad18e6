"""Shared helpers of the writer and bridge tests."""

import pytest
from lxml import etree

from models.orbisk import Geometry


def _reader_ready():
    try:
        Geometry.loads([1.0, 2.0])
    except NotImplementedError:
        return False
    return True


# Cases that reach Geometry.loads (lists, texts, engine objects) run once the
# reader is part of the build.
needs_reader = pytest.mark.skipif(not _reader_ready(), reason="Geometry.loads is not built yet")


def recorder(answer, base=Geometry):
    """A subclass whose loads hands back `answer` and records its arguments,
    so the input rules can be checked without the real reader."""

    class Recorder(base):
        calls = []

        @classmethod
        def loads(cls, coordinates, code=-1):
            cls.calls.append((coordinates, code))
            return answer

    return Recorder


def xml(element):
    return etree.tostring(element).decode()
