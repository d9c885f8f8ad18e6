"""Astronomy: Julian days both ways (numbers, date texts, tuples and
date-time objects), the sun, the moon and a geostationary satellite for
fuzzed places and dates."""

import datetime

from choices import choose, harness_choices
from common import Gen, attempt, main, orbisk, split, text

A = orbisk.Astronomy
YEARS = [1970, 2024, 1, 9999, 0, -1, 10000, 1582, 2**63]
# The flags above the operation's index.  UTCtoJulian: DATE_TEXT reads the
# document as a free date-time text, else the date is drawn from it and
# (flags >> 1) % 4 chooses its form (the fields, a 6-tuple, a date-time
# object, the year alone), AWARE makes the date-time object UTC's.  sun and
# moon: NOW gives every date field as None, the current time.
DATE_TEXT = 1
AWARE = 8
NOW = 1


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


def utc_to_julian(doc, flags):
    if flags & DATE_TEXT:
        attempt(A.UTCtoJulian, text(doc))
        return
    fields = date_fields(Gen(doc))
    year = fields[0]
    form = (flags >> 1) % 4
    if form == 1:
        year = tuple(fields)
    elif form == 2:
        try:
            year = datetime.datetime(
                *[int(f) for f in fields[:6]], tzinfo=datetime.timezone.utc if flags & AWARE else None
            )
        except Exception:
            pass
    attempt(A.UTCtoJulian, year, *fields[1:]) if form == 0 else attempt(A.UTCtoJulian, year)


def observation(fn):
    def call(doc, flags):
        g = Gen(doc)
        lon, lat, elevation = g.real(), g.real(), g.real()
        fields = date_fields(g)
        if flags & NOW:
            fields = [None] * 6
        attempt(fn, lon, lat, elevation, *fields)

    return call


def satellite(doc, flags):
    g = Gen(doc)
    attempt(A.geostationarySatellite, g.real(), g.real(), g.real(), g.real())


# The call of each operation, by the name the class stores it under.
CALLS = {
    "UTCtoJulian": utc_to_julian,
    "JulianToUTC": lambda doc, flags: attempt(A.JulianToUTC, Gen(doc).real()),
    "sun": observation(A.sun),
    "moon": observation(A.moon),
    "geostationarySatellite": satellite,
}
OPERATIONS = harness_choices("astronomy", CALLS, flag_bits=4)


def test_one(data):
    opts, doc = split(data)
    name, flags = choose(opts, OPERATIONS)
    CALLS[name](doc, flags)


if __name__ == "__main__":
    main(test_one)
