"""What the map sheets' double arithmetic gives, against the exact sheet
lines.  A sheet at a scale with n sheets along each axis of its
1:1,000,000 sheet is 6/n degrees wide and 4/n high, so its edges are exact
rationals: the corner's whole degrees plus a multiple of 6/n or 4/n.
MapGrid computes them in doubles, in a fixed order of operations whose
printed results it keeps, and this script measures how far that lands from
the exact values:

- the bounds of `MapGrid.map` (and `MapGrid.parse`, whose arithmetic is the
  same): every edge of every row and every column of every 1:1,000,000
  sheet, at each scale below 1:1,000,000 (1:1,000,000 bounds are whole
  degrees), against the double nearest to the exact edge: in degrees, and
  in units in the last place (ulp) of that double where it is 1 degree or
  more from 0;
- positions on a sheet line (the double nearest to it) and one ulp on
  either side of it, for every parallel and every meridian of every scale
  (the other coordinate inside a sheet): whether the sheet that the code
  names holds the position (compared exactly, edges included), and whether
  the printed bounds do;
- the lines of `MapGrid.grid`, which it reaches by repeated addition of the
  rounded step: for each zoom, the largest distance of a line from the
  exact sheet line nearest to it, over the whole-world view and seeded
  random views, in degrees and in metres on the ground (a degree of
  latitude, or of longitude on the equator, being at most 111.7 km); and
  how many views whose north and east edges are sheet lines of the zoom's
  scale (seeded random blocks of 1 to 40 sheets a side) get no line on
  that edge, as given and widened to the north and east by 1e-9 degree.

The positions and views are enumerated or seeded, so the output is the same
on every run.  The tables in docs/accuracy.md come from this script:

    .venv/bin/python bench/accuracy_mapgrid.py
"""

import math
import random
import re
import struct
import textwrap
from fractions import Fraction

from models.orbisk import MapGrid

# n of each scale below 1:1,000,000 (sheets along each axis of one
# 1:1,000,000 sheet).
SCALES = {
    500000: 2,
    250000: 4,
    200000: 6,
    100000: 12,
    50000: 24,
    25000: 48,
    10000: 96,
    5000: 192,
    2000: 576,
    1000: 1152,
    500: 2304,
}
# The zoom levels of MapGrid.grid, each with its scale's n (zoom 5 and
# below: 1:1,000,000).
ZOOMS = {5: 1, 6: 2, 7: 4, 8: 6, 9: 12, 10: 24, 11: 48, 12: 96, 13: 192, 14: 576, 15: 1152, 16: 2304}
# The 1:1,000,000 bands: south edges of the rows in both hemispheres, and
# west edges of the columns.
BANDS = range(-92, 92, 4)
COLUMNS = range(-180, 180, 6)
ROWS = "ABCDEFGHIJKLMNOPQRSTUVW"
METRES_PER_DEGREE = 111_700  # at most: a degree of latitude near the poles
# How far a view on sheet lines is widened to the north and east: more than
# the largest drift of a line.
WIDER_TEXT = "1e-9"
WIDER = float(WIDER_TEXT)


def ordered(x):
    """The double's place in the order of all doubles, as an integer."""
    (bits,) = struct.unpack("<q", struct.pack("<d", x))
    return bits if bits >= 0 else -(bits & 0x7FFFFFFFFFFFFFFF)


def ulps(a, b):
    return abs(ordered(a) - ordered(b))


def sheet_of(code, scale):
    """The exact bounds of the sheet a code names, as the numerators of
    south, north, west and east over n."""
    m = re.fullmatch(r"(S?)([A-W])-?(\d\d)(?:[B-K](\d{3,4})(\d{3,4})|-\((\d\d)\))?", code)
    south_hemisphere, row, column, r, c, number = m.groups()
    index = ROWS.index(row)
    lat0 = -(4 + 4 * index) if south_hemisphere else 4 * index
    lon0 = (int(column) - 1) * 6 - 180
    n = SCALES.get(scale, 1)
    if number:
        r, c = divmod(int(number) - 1, 6)
        r, c = r + 1, c + 1
    else:
        r, c = (int(r), int(c)) if r else (1, 1)
    south = lat0 * n + (n - r) * 4
    west = lon0 * n + (c - 1) * 6
    return south, south + 4, west, west + 6


def within(x, low, high, n):
    """low / n <= x <= high / n, exactly."""
    p, q = x.as_integer_ratio()
    return low * q <= p * n <= high * q


def bound_rows():
    """Per scale: how many printed edges differ from the double nearest to
    the exact edge, and the largest distance from that double in degrees,
    and in ulps where the edge is 1 degree or more from 0 (nearer 0 the ulp
    shrinks while the error stays that of the arithmetic on the corner's
    whole degrees)."""
    rows = []
    for scale, n in SCALES.items():
        worst = worst_ulps = off = edges = 0
        # The middle of each row (in one column), and of each column (in
        # one row), of every 1:1,000,000 sheet: every edge once each.
        middles = [(114 * n + 3, lat0 * n + 4 * k + 2, "south", "north") for lat0 in BANDS for k in range(n)]
        middles += [(lon0 * n + 6 * k + 3, 36 * n + 2, "west", "east") for lon0 in COLUMNS for k in range(n)]
        for x, y, low, high in middles:
            if not -90 * n <= y <= 90 * n:
                continue
            b = MapGrid.map(x / n, y / n, scale)["boundary"]
            middle = y if low == "south" else x
            half = 2 if low == "south" else 3
            for got, exact in ((b[low], middle - half), (b[high], middle + half)):
                nearest = exact / n  # correctly rounded
                edges += 1
                if got == nearest:
                    continue
                off += 1
                worst = max(worst, abs(Fraction(got) - Fraction(nearest)))
                if abs(exact) >= n:
                    worst_ulps = max(worst_ulps, ulps(got, nearest))
        rows.append((scale, edges, off, float(worst), worst_ulps))
    return rows


def line_positions(step, count, low, high):
    """The doubles on and one ulp beside the lines -92 + k * step (step over
    n as a numerator pair), within range."""
    numerator, n = step
    for k in range(count):
        near = (-92 * n + k * numerator) / n if numerator == 4 else (-180 * n + k * numerator) / n
        for x in (math.nextafter(near, -math.inf), near, math.nextafter(near, math.inf)):
            if low <= x <= high:
                yield x


def position_rows():
    """Per scale: positions on or beside sheet lines, how many lie outside
    their printed bounds though inside the sheet their code names, how many
    lie outside that sheet, and how many inside the printed bounds but
    outside their sheet."""
    rows = []
    for scale, n in {1000000: 1, **SCALES}.items():
        # the middle of a sheet in the other coordinate
        middle_x, middle_y = (114 * n + 3) / n, (36 * n + 2) / n
        calls = [(middle_x, y) for y in line_positions((4, n), 46 * n + 1, -90.0, 90.0)]
        # longitude 180 has no sheet: the corner lookup refuses column 61
        calls += [(x, middle_y) for x in line_positions((6, n), 60 * n + 1, -180.0, math.nextafter(180.0, 0))]
        outside_bounds = outside_sheet = bounds_not_sheet = 0
        for x, y in calls:
            got = MapGrid.map(x, y, scale)
            b = got["boundary"]
            south, north, west, east = sheet_of(got["new"], scale)
            in_sheet = within(y, south, north, n) and within(x, west, east, n)
            in_bounds = b["south"] <= y <= b["north"] and b["west"] <= x <= b["east"]
            outside_bounds += in_sheet and not in_bounds
            outside_sheet += not in_sheet
            bounds_not_sheet += in_bounds and not in_sheet
        rows.append((scale, len(calls), outside_bounds, outside_sheet, bounds_not_sheet))
    return rows


def drift(value, numerator, n):
    """The distance in degrees of a line from the exact sheet line nearest
    to it (a multiple of numerator / n), exactly."""
    p, q = value.as_integer_ratio()
    k = (2 * p * n + numerator * q) // (2 * numerator * q)
    return Fraction(abs(p * n - k * numerator * q), q * n)


def line_index(value, numerator, n):
    """The number k of the sheet line k * numerator / n nearest to a value."""
    return round(value * n / numerator)


def views(rnd):
    """The whole world, then seeded random views reaching from a random
    place to the world's north-east corner (the longest runs of additions
    from other starts)."""
    yield 90.0, -90.0, -180.0, 180.0
    for _ in range(4):
        yield 90.0, rnd.uniform(-90, 89), rnd.uniform(-180, 179), 180.0


def blocks(rnd, n, count):
    """Seeded views of 1 to 40 sheets a side of the scale with n, their
    edges the doubles nearest to sheet lines."""
    for _ in range(count):
        rows, cols = rnd.randint(1, 40), rnd.randint(1, 40)
        south = rnd.randrange(-(90 * n // 4), 90 * n // 4 - rows) * 4
        west = rnd.randrange(-30 * n, 30 * n - cols) * 6
        yield (south + 4 * rows) / n, south / n, west / n, (west + 6 * cols) / n


def edge_lines(north, south, west, east, zoom, n):
    """Whether the view's lines hold the parallel of its north edge and the
    meridian of its east edge (each taken for the sheet line nearest to it,
    drift aside)."""
    lines = {"longitude": set(), "latitude": set()}
    for line in MapGrid.grid(north, south, west, east, zoom):
        x, y = line["coordinates"][0]
        if line["remarks"] == "longitude":
            lines["longitude"].add(line_index(x, 6, n))
        else:
            lines["latitude"].add(line_index(y, 4, n))
    return line_index(north, 4, n) in lines["latitude"], line_index(east, 6, n) in lines["longitude"]


def grid_rows():
    """Per zoom: the largest drift of a meridian and of a parallel, how
    many views on sheet lines get no line on their north edge and on their
    east edge, and how many miss either once widened by WIDER."""
    rnd = random.Random(13989)
    rows = []
    for zoom, n in ZOOMS.items():
        meridians = parallels = 0
        for view in views(rnd):
            for line in MapGrid.grid(*view, zoom):
                x, y = line["coordinates"][0]
                if line["remarks"] == "longitude":
                    meridians = max(meridians, drift(x, 6, n))
                else:
                    parallels = max(parallels, drift(y, 4, n))
        no_parallel = no_meridian = widened_without = 0
        count = 200
        for north, south, west, east in blocks(rnd, n, count):
            parallel, meridian = edge_lines(north, south, west, east, zoom, n)
            no_parallel += not parallel
            no_meridian += not meridian
            widened = edge_lines(min(north + WIDER, 90.0), south, west, min(east + WIDER, 180.0), zoom, n)
            widened_without += not all(widened)
        rows.append((zoom, n, float(meridians), float(parallels), no_parallel, no_meridian, widened_without, count))
    return rows


def scale_text(scale):
    return f"1:{scale:,}"


def main():
    print(
        "| Scale | edges | printed off the double nearest to the edge | largest distance (degree) | (ulp, edges 1°"
        " or more from 0) |"
    )
    print("|---|---|---|---|---|")
    for scale, edges, off, worst, worst_ulps in bound_rows():
        print(f"| {scale_text(scale)} | {edges:,} | {off:,} | {worst:.1e} | {worst_ulps} |")
    print()
    positions = position_rows()
    print(
        "| Scale | positions on or one ulp beside a sheet line | outside the printed bounds, inside the sheet of its"
        " code | outside the sheet of its code |"
    )
    print("|---|---|---|---|")
    for scale, count, outside_bounds, outside_sheet, _ in positions:
        print(f"| {scale_text(scale)} | {count:,} | {outside_bounds:,} | {outside_sheet:,} |")
    total = sum(row[1] for row in positions)
    outside = sum(row[2] for row in positions)
    wrong = sum(row[4] for row in positions)
    print()
    print(
        textwrap.fill(
            f"Of {total:,} positions on or one ulp beside a sheet line, {outside:,} lie just outside the bounds"
            f" printed for their sheet; {wrong:,} lie inside the printed bounds of a sheet that does not hold them.",
            width=105,
        )
    )
    print()
    print(
        "| Zoom | scale | largest drift of a meridian (degree) | of a parallel (degree) | on the ground (m) | views"
        " on sheet lines without the parallel of their north edge | without the meridian of their east edge |"
        f" without either, widened by {WIDER_TEXT}° |"
    )
    print("|---|---|---|---|---|---|---|---|")
    for zoom, n, meridians, parallels, no_parallel, no_meridian, widened_without, count in grid_rows():
        scale = 1000000 if n == 1 else next(s for s, k in SCALES.items() if k == n)
        label = "0 to 5" if zoom == 5 else ("16 and above" if zoom == 16 else str(zoom))
        ground = max(meridians, parallels) * METRES_PER_DEGREE
        print(
            f"| {label} | {scale_text(scale)} | {meridians:.1e} | {parallels:.1e} | {ground:.1e} | {no_parallel} of"
            f" {count} | {no_meridian} of {count} | {widened_without} of {count} |"
        )


if __name__ == "__main__":
    main()
