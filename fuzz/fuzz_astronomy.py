"""Astronomy: Julian days both ways (numbers, date texts, tuples and
date-time objects), the sun, the moon and a geostationary satellite for
fuzzed places and dates."""

import datetime

from common import Gen, attempt, main, orbisk, split, text

A = orbisk.Astronomy
YEARS = [1970, 2024, 1, 9999, 0, -1, 10000, 1582, 2**63]


def date_fields(g):
    """year, month, day, hour, minute, second: mostly plausible, sometimes not."""
    if g.p.ConsumeIntInRange(0, 3):
        return [
            g.pick(YEARS),
            g.p.ConsumeIntInRange(0, 13),
            g.p.ConsumeIntInRange(0, 32),
            g.p.ConsumeIntInRange(-1, 25),
            g.p.ConsumeIntInRange(-1, 61),
            g.real(),
        ]
    return [g.number() for _ in range(5)] + [g.real()]


def test_one(data):
    opts, doc = split(data)
    op = opts % 7
    if op == 0:
        attempt(A.UTCtoJulian, text(doc))  # free date-time text
        return
    g = Gen(doc)
    if op == 1:
        fields = date_fields(g)
        year = fields[0]
        form = (opts >> 3) % 4
        if form == 1:
            year = tuple(fields)
        elif form == 2:
            try:
                year = datetime.datetime(
                    *[int(f) for f in fields[:6]], tzinfo=datetime.timezone.utc if opts & 0x80 else None
                )
            except Exception:
                pass
        attempt(A.UTCtoJulian, year, *fields[1:]) if form == 0 else attempt(A.UTCtoJulian, year)
    elif op == 2:
        attempt(A.JulianToUTC, g.real())
    elif op in (3, 4):
        fn = A.sun if op == 3 else A.moon
        lon, lat, elevation = g.real(), g.real(), g.real()
        fields = date_fields(g)
        if opts & 0x80:
            fields = [None] * 6  # the current time
        attempt(fn, lon, lat, elevation, *fields)
    else:
        attempt(A.geostationarySatellite, g.real(), g.real(), g.real(), g.real())


if __name__ == "__main__":
    main(test_one)
