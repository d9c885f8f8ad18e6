"""Topology.area and Topology.length on text, lists and dictionaries, on each
spheroid and in the plane."""

from common import attempt, main, orbisk, split, structure, text

T = orbisk.Topology
CRS = [2000, 1954, 1980, 1984, 0, 4326, 3857, -1, 2**63, 10**30]


def test_one(data):
    opts, doc = split(data)
    crs = CRS[opts % len(CRS)]
    if opts & 0x80:
        t = text(doc)
        attempt(T.area, t, crs)
        attempt(T.length, t, crs)
    else:
        # Each call normalises its argument in place: each gets its own.
        attempt(T.area, structure(doc), crs)
        attempt(T.length, structure(doc), crs)


if __name__ == "__main__":
    main(test_one)
