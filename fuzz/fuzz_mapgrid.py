"""MapGrid: sheet codes of a position, bounds of a code, graticule lines of a
view, and the private corner lookup."""

from choices import choose, harness_choices
from common import Gen, attempt, main, orbisk, split, text

M = orbisk.MapGrid
SCALES = [1000000, 500000, 250000, 100000, 50000, 25000, 10000, 5000, 2000, 1000, 500, 0, -1, 1, 200000, 2**63]
ZOOMS = [0, 1, 5, 10, 15, 18, 20, -1, 30, 2**63]
PICK = 1  # flag: the scale or zoom from the usual values, not any number
SUMMARY = 2  # flag: grid's summary


def sheet(doc, flags):
    g = Gen(doc)
    scale = g.pick(SCALES) if flags & PICK else g.number()
    attempt(M.map, g.real(), g.real(), scale)


def graticule(doc, flags):
    g = Gen(doc)
    north, south, west, east = g.real(), g.real(), g.real(), g.real()
    zoom = g.pick(ZOOMS) if flags & PICK else g.number()
    attempt(M.grid, north, south, west, east, zoom, bool(flags & SUMMARY))


# The call of each operation, by the name the class stores it under.
CALLS = {
    "_MapGrid__corner1000000": lambda doc, flags: attempt(M._MapGrid__corner1000000, text(doc)),
    "map": sheet,
    "grid": graticule,
    "parse": lambda doc, flags: attempt(M.parse, text(doc)),
}
OPERATIONS = harness_choices("mapgrid", CALLS, flag_bits=2)


def test_one(data):
    opts, doc = split(data)
    name, flags = choose(opts, OPERATIONS)
    CALLS[name](doc, flags)


if __name__ == "__main__":
    main(test_one)
