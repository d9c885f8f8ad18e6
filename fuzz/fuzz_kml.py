"""Geometry.fromKml on text and on parsed elements, and toKml on what it
reads, read back again."""
from lxml import etree

from common import attempt, main, orbisk, split, text

G = orbisk.Geometry


def test_one(data):
    opts, doc = split(data)
    source = text(doc)
    if opts & 1:
        try:
            source = etree.fromstring(doc)
        except Exception:
            return
    g = attempt(G.fromKml, source)
    if isinstance(g, dict):
        element = attempt(G.toKml, g)
        if element is not None:
            attempt(G.fromKml, element if opts & 2 else etree.tostring(element).decode())


if __name__ == "__main__":
    main(test_one)
