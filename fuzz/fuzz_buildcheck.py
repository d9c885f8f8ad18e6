"""Topology.build (summaries and the label-point search) and Topology.check
(repeated points, dangles, pseudo nodes, crossings) on lists, dictionaries
and text."""

from common import attempt, main, orbisk, split, structure, text

T = orbisk.Topology
MASKS = [31, 0, 1, 2, 4, 8, 16, 3, 12, 30, -1, 32, 2**40]


def test_one(data):
    opts, doc = split(data)
    if opts & 0x80:
        attempt(T.build, text(doc))
        attempt(T.check, [text(doc)], MASKS[opts % len(MASKS)])
        return
    value = structure(doc)
    attempt(T.build, value)
    value = structure(doc)
    geometries = value if isinstance(value, list) and opts & 0x40 else [value]
    attempt(T.check, geometries, MASKS[opts % len(MASKS)])


if __name__ == "__main__":
    main(test_one)
