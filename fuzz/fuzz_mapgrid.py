"""MapGrid: sheet codes of a position, bounds of a code, graticule lines of a
view, and the private corner lookup."""

from common import Gen, attempt, main, orbisk, split, text

M = orbisk.MapGrid
SCALES = [1000000, 500000, 250000, 100000, 50000, 25000, 10000, 5000, 2000, 1000, 500, 0, -1, 1, 200000, 2**63]


def test_one(data):
    opts, doc = split(data)
    op = opts % 4
    if op == 0:
        attempt(M.parse, text(doc))
    elif op == 1:
        attempt(M._MapGrid__corner1000000, text(doc))
    elif op == 2:
        g = Gen(doc)
        scale = g.pick(SCALES) if opts & 0x80 else g.number()
        attempt(M.map, g.real(), g.real(), scale)
    else:
        g = Gen(doc)
        north, south, west, east = g.real(), g.real(), g.real(), g.real()
        zoom = g.pick([0, 1, 5, 10, 15, 18, 20, -1, 30, 2**63]) if opts & 0x80 else g.number()
        attempt(M.grid, north, south, west, east, zoom, bool(opts & 0x40))


if __name__ == "__main__":
    main(test_one)
