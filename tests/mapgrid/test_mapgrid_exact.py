"""MapGrid.map near sheet lines, against a model in exact rational arithmetic.

Every sheet line is a rational number of degrees (multiples of 4/n and 6/n
from a whole-degree corner), so a double a rounding step from a line lies on
one definite side of it.  The model below places the position with
`fractions.Fraction`, the sheet rule of the series taken literally:

    row index  = floor(|lat| / 4),  column = floor(lon / 6) + 31
    r = n - floor((lat - south) * n / 4)    (0 becomes 1)
    c = 1 + floor((lon - west) * n / 6)     (limited to 1 .. n)

and the positions are the doubles on, one step inside and one step outside
lines of every kind (the edges of the 1:1,000,000 sheets, the lines of a
scale and of the scales above it, the equator and the meridian 0 with -0.0
and the smallest doubles on either side, the poles and the meridians 180).
Each result must name the model's sheet under all three of its forms (new
code, old code, bounds), and the model's sheet must hold the position.
"""

import math
import random
from fractions import Fraction

import pytest

from models.orbisk import MapGrid

SCALES = [1000000, 500000, 250000, 200000, 100000, 50000, 25000, 10000, 5000, 2000, 1000, 500]
N = dict(zip(SCALES, [1, 2, 4, 6, 12, 24, 48, 96, 192, 576, 1152, 2304]))
PARENT = {500000: 1000000, 250000: 1000000, 200000: 1000000, 100000: 1000000, 50000: 100000}
PARENT |= {25000: 50000, 10000: 100000, 5000: 10000, 2000: 5000, 1000: 2000, 500: 1000}
LETTER = dict(zip([500000, 250000, 100000, 50000, 25000, 10000, 5000, 2000, 1000, 500], "BCDEFGHIJK"))
MAPCODE = "ABCDEFGHIJKLMNOPQRSTUVW"


# ---------------------------------------------------------------------------
# The model.


def million(lon, lat):
    """(prefix, row letter, column, west, south) of the 1:1,000,000 sheet."""
    row_index = math.floor(abs(Fraction(lat)) / 4)
    south = lat < 0  # -0.0 is northern
    column = min(math.floor(Fraction(lon) / 6) + 31, 60)  # +180 is the last column's east edge
    south_edge = -(4 + 4 * row_index) if south else 4 * row_index
    return ("S" if south else ""), MAPCODE[row_index], column, (column - 1) * 6 - 180, south_edge


def row_col(lon, lat, n):
    *_, west, south = million(lon, lat)
    r = n - math.floor((Fraction(lat) - south) * n / 4)
    if r == 0:  # the northern edge of a southern 1:1,000,000 sheet
        r = 1
    c = min(max(1 + math.floor((Fraction(lon) - west) * n / 6), 1), n)
    if lat == 90 and r < n:  # the pole lies in the sheet that touches it from the equator side
        r += 1
    return r, c


def mark(scale, r, c):
    k = N[scale] // N[PARENT[scale]]
    q = (r - 1) % k * k + (c - 1) % k
    if scale in (500000, 50000):
        return "-" + "ABCD"[q]
    if scale == 5000:
        return "-" + "abcd"[q]
    if scale == 250000:
        return f"-[{q + 1}]"
    if scale == 200000:
        return f"-({q + 1:02d})"
    if scale == 10000:
        return f"-({q + 1})"
    return f"-{q + 1}"


def model(lon, lat, scale):
    """The new and old codes and the exact edges (north, south, west, east)."""
    prefix, letter, column, west, south = million(lon, lat)
    old = f"{prefix}{letter}-{column:02d}"
    n = N[scale]
    if n == 1:
        return f"{prefix}{letter}{column:02d}", old, (south + 4, south, west, west + 6)
    r, c = row_col(lon, lat, n)
    chain = [scale]
    while PARENT[chain[-1]] != 1000000:
        chain.append(PARENT[chain[-1]])
    for s in reversed(chain):
        old += mark(s, *row_col(lon, lat, N[s]))
    width = 4 if scale <= 1000 else 3
    new = old if scale == 200000 else f"{prefix}{letter}{column:02d}{LETTER[scale]}{r:0{width}d}{c:0{width}d}"
    s = south + Fraction(4 * (n - r), n)
    w = west + Fraction(6 * (c - 1), n)
    return new, old, (s + Fraction(4, n), s, w, w + Fraction(6, n))


def holds(lon, lat, scale, edges):
    """The exact sheet holds the position, edges belonging to the sheet north
    and east of them (within a 1:1,000,000 sheet; across the equator-ward
    edges of the bands, to the band farther from the equator)."""
    north, south, west, east = edges
    if not (south <= lat <= north and west <= lon <= east):
        return False
    if lon == east and lon != 180:
        return False
    if lat == north and lat != 90:
        # only the edge of a southern band nearer the equator belongs to the sheet below it
        return lat < 0 and north == million(lon, lat)[4] + 4
    return not (lat == south and lat < 0 and south == million(lon, lat)[4])


# ---------------------------------------------------------------------------
# The positions.


def around(x):
    """The double nearest the real x (on the line, as near as a double can
    be) and its neighbours on either side."""
    d = float(x)
    return [math.nextafter(d, -math.inf), d, math.nextafter(d, math.inf)]


def clip(values, limit):
    return [v for v in values if -limit <= v <= limit]


ZEROS = [-5e-324, -0.0, 0.0, 5e-324]


def line_indices(scale, rnd):
    """Lines across a 1:1,000,000 sheet, counted from its corner in sheets of
    this scale: its two edges, a line of the parent scale and a line of this
    scale alone."""
    n = N[scale]
    k = n // N.get(PARENT.get(scale), 1)
    indices = {0, n, k * rnd.randrange(n // k + 1)}
    if k > 1:
        indices.add(k * rnd.randrange(n // k) + rnd.randrange(1, k))
    return indices


def line_positions(scale, rnd):
    """Latitudes and longitudes on and a step from lines of every kind at
    this scale, in both hemispheres and on both sides of the meridian 0."""
    n = N[scale]
    lats, lons = [], []
    for sign in (1, -1):
        band, column = rnd.randrange(23), rnd.randrange(30)
        for j in line_indices(scale, rnd):
            lats += around(sign * (4 * band + Fraction(4 * j, n)))
        for i in line_indices(scale, rnd):
            lons += around(sign * (6 * column + Fraction(6 * i, n)))
    # next to the equator and the meridian 0 a line is near a small value
    lats += around(Fraction(-4, n)) + around(Fraction(4, n)) + ZEROS
    lons += around(Fraction(-6, n)) + around(Fraction(6, n)) + ZEROS
    return clip(lats, 90), clip(lons, 180)


def positions(scale):
    rnd = random.Random(f"sheet lines {scale}")
    lats, lons = line_positions(scale, rnd)
    pairs = [(lon, lat) for lon in lons[::7] for lat in lats[::5]]  # corners
    pairs += [(rnd.uniform(-180, 180), lat) for lat in lats]
    pairs += [(lon, rnd.uniform(-90, 90)) for lon in lons]
    pairs += [(180.0, 90.0), (-180.0, -90.0), (180.0, -90.0), (-180.0, 90.0)]
    pairs += [(lon, lat) for lon in ZEROS for lat in ZEROS]
    return pairs


class Faithful(MapGrid):
    """Every step through the class: the path a derived class takes."""

    @classmethod
    def map(cls, longitude, latitude, scale=1000000):
        return super().map(longitude, latitude, scale)


def check(cls, lon, lat, scale):
    new, old, edges = model(lon, lat, scale)
    assert holds(lon, lat, scale, edges), (lon, lat, scale)
    r = cls.map(lon, lat, scale)
    assert (r["new"], r["old"]) == (new, old), (lon, lat, scale)
    b = r["boundary"]
    assert MapGrid.parse(new) == MapGrid.parse(old) == {"scale": scale, "boundary": b}, (lon, lat, scale)
    # The bounds are the sheet's edges in the double arithmetic that parse
    # shares (a corner plus a quotient plus a height or width), so they are
    # the exact edges to within a few rounding steps of the corner's size,
    # and a bound lies on the wrong side of the position only where the
    # position itself is that close to the edge.
    *_, west, south = million(lon, lat)
    for key, edge, corner in zip(["north", "south", "west", "east"], edges, [south, south, west, west]):
        if key in ("north", "south"):
            edge = min(max(edge, -90), 90)  # no sheet reaches beyond a pole
        assert abs(Fraction(b[key]) - edge) <= 4 * math.ulp(abs(corner) + 6), (lon, lat, scale, key)


@pytest.mark.parametrize("scale", SCALES)
def test_positions_at_sheet_lines(scale):
    """Each position at every scale (the lines of one scale are near lines
    of every other); the derived class's path for a part of them."""
    for i, (lon, lat) in enumerate(positions(scale)):
        for s in SCALES:
            check(Faithful if i % 11 == 0 and s <= 10000 else MapGrid, lon, lat, s)


@pytest.mark.parametrize(
    "lon, lat, scale, new, old",
    [
        # a step south of the north edge of row 235: the rounded offset from
        # the corner (-4) had carried it onto the edge
        (-38.869791666666664, -0.8159722222222222, 1000, "SA24J02350602", "SA-24-31-(27)-c-1-2"),
        # a step west of a column edge, and the smallest negative longitude
        (-1.7500000000000002, 82.625, 50000, "U30E009017", "U-30-57-A"),
        (-5e-324, 37.0, 500000, "J30B002002", "J-30-D"),
        (-5e-324, 37.0, 1000000, "J30", "J-30"),
        (-0.0, 37.0, 500000, "J31B002001", "J-31-C"),
        (-0.0, -0.0, 500, "A31K23040001", "A-31-133-(57)-c-7-3-3"),
        (5e-324, -5e-324, 500, "SA31K00010001", "SA-31-1-(1)-a-1-1-1"),
        (-5e-324, -5e-324, 500, "SA30K00012304", "SA-30-12-(8)-b-3-2-2"),
    ],
)
def test_steps_from_lines(lon, lat, scale, new, old):
    assert model(lon, lat, scale)[:2] == (new, old)
    for cls in (MapGrid, Faithful):
        check(cls, lon, lat, scale)
