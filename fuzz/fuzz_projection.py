"""Projection: angles (decimal and sexagesimal, numbers and text), zones,
central meridians, and the projections forward and inverse, with each
parameter left out, None, a float or another number."""

import inspect

from choices import choose, harness_choices
from common import Gen, attempt, main, orbisk, split

P = orbisk.Projection
# Every operation is called the same way, from its signature.
OPERATIONS = harness_choices("projection", flag_bits=1)
SIGNATURES = {name: list(inspect.signature(getattr(P, name)).parameters.values()) for name in OPERATIONS}
CRS = [2000, 1954, 1980, 1984, 0, 4326, -1]
POSITIONAL = 1  # flag: the arguments by position, where the order allows


def argument(g, param):
    if param.name == "crs":
        return g.pick(CRS)
    k = g.p.ConsumeIntInRange(0, 9)
    if k == 0:
        return None
    if k == 1:
        return g.number()
    if k == 2 and param.name in ("deg", "dms", "digit"):
        return g.string(30)
    if k == 3 and param.name in ("zoneCode", "zone", "digit"):
        return g.pick([3, 6, 0, -6, 1, 60, 120, 2**63])
    return g.real()


def test_one(data):
    opts, doc = split(data)
    name, flags = choose(opts, OPERATIONS)
    g = Gen(doc)
    kwargs = {}
    for param in SIGNATURES[name]:
        if param.default is not param.empty and g.p.ConsumeBool():
            continue
        kwargs[param.name] = argument(g, param)
    fn = getattr(P, name)
    if flags & POSITIONAL:
        attempt(fn, *kwargs.values())
    else:
        attempt(fn, **kwargs)


if __name__ == "__main__":
    main(test_one)
