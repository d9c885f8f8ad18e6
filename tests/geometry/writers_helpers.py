"""Shared helpers of the writer and bridge tests."""

from lxml import etree

from models.orbisk import Geometry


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
