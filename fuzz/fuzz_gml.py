"""Geometry.fromGml on text and on parsed elements, and toGml on what it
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
    g = attempt(G.fromGml, source)
    if isinstance(g, dict):
        element = attempt(G.toGml, g)
        if element is not None:
            attempt(G.fromGml, element if opts & 2 else etree.tostring(element).decode())


if __name__ == "__main__":
    main(test_one)
