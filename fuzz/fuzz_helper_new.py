"""The ProjectionHelper constructor on texts (WKT, EPSG and AUTHORITY:CODE
texts, PROJ strings, PROJJSON, anything else), codes, None and the
definitions it writes itself, with odd scales; then one projection through
what it built."""

import inspect

from common import Gen, attempt, main, orbisk, split, text

H = orbisk.ProjectionHelper
CODES = [4326, 4490, 3857, 4214, 4610, 2000, 0, -1, 32650, 4549, 2**63]
SCALES = [(1, 1), (1000, 1), (1, 1000), (0, 1), (-1, 1), (1, 2**63), (10**30, 1)]
DEFINITION = list(inspect.signature(H.definition).parameters.values())
PROJECTIONS = ["GaussKruger", "WebMercator", "Albers", "Lambert", "gausskruger", "UTM", ""]


def definition(g):
    kwargs = {}
    for param in DEFINITION:
        if g.p.ConsumeBool():
            continue
        if param.name == "projection":
            kwargs[param.name] = g.pick(PROJECTIONS) if g.p.ConsumeBool() else g.string(20)
        elif param.name == "crs":
            kwargs[param.name] = g.pick([2000, 1954, 1980, 1984, 0, -1])
        else:
            kwargs[param.name] = g.real() if g.p.ConsumeIntInRange(0, 5) else g.number()
    return attempt(H.definition, **kwargs)


def side(kind, part, g):
    if kind == 0:
        return part
    if kind == 1:
        return g.pick(CODES)
    if kind == 2:
        return None
    return definition(g)


def test_one(data):
    opts, doc = split(data)
    parts = text(doc).split("\n\n", 1) + [""]
    g = Gen(doc)
    source = side(opts & 3, parts[0], g)
    target = side((opts >> 2) & 3, parts[1], g)
    scales = SCALES[(opts >> 4) % len(SCALES)]
    helper = attempt(H, source, target, *scales)
    if helper is not None:
        attempt(lambda: (helper.sourceProjection, helper.targetProjection))
        attempt(helper.project, {"type": "Point", "coordinates": [116.4, 39.9]})


if __name__ == "__main__":
    main(test_one)
