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
  latitude, or of longitude on the equator, being at most 111.7 km); how
  many views whose edges are sheet lines of the zoom's scale (seeded random
  blocks of 1 to 40 sheets a side) get no line on each of their four edges;
  and, widened by 1e-9 degree on all four sides, how many still miss one
  and how many get a line beyond their edges;
- the world's edges, which the range checks refuse to widen across: per
  zoom, seeded blocks with one side on 180, -180, 90 or -90 degrees (their
  other sides widened), and the whole world, without the line of that
  edge; and whether adding each missing world-edge line at the edge itself
  leaves every view with the lines of all its edges and none beyond.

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
# How far a view on sheet lines is widened on each side: more than the
# largest drift of a line, far less than the smallest step.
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


def grid_indices(view, zoom, n):
    """The sheet lines (their numbers k, taken for the sheet line nearest to
    each, drift aside) of the meridians and of the parallels a view gets."""
    meridians, parallels = set(), set()
    for line in MapGrid.grid(*view, zoom):
        x, y = line["coordinates"][0]
        if line["remarks"] == "longitude":
            meridians.add(line_index(x, 6, n))
        else:
            parallels.add(line_index(y, 4, n))
    return meridians, parallels


def edge_lines(lines, sheet, n):
    """For a view on sheet lines (north, south, west, east) and the lines
    got for it, as grid_indices gives them: whether the lines lack the line
    of each edge, in that order; and whether they hold a line beyond the
    edges."""
    meridians, parallels = lines
    north, south = line_index(sheet[0], 4, n), line_index(sheet[1], 4, n)
    west, east = line_index(sheet[2], 6, n), line_index(sheet[3], 6, n)
    missing = (north not in parallels, south not in parallels, west not in meridians, east not in meridians)
    beyond = any(not south <= k <= north for k in parallels) or any(not west <= k <= east for k in meridians)
    return missing, beyond


def widened(north, south, west, east, keep=()):
    """The view widened by WIDER on every side, within the range the
    function takes, except on the sides named in keep."""
    return (
        north if "north" in keep else min(north + WIDER, 90.0),
        south if "south" in keep else max(south - WIDER, -90.0),
        west if "west" in keep else max(west - WIDER, -180.0),
        east if "east" in keep else min(east + WIDER, 180.0),
    )


def grid_rows():
    """Per zoom: the largest drift of a meridian and of a parallel; how
    many views on sheet lines get no line on their north, south, west and
    east edge; and, widened by WIDER on all four sides, how many miss any
    of them and how many get a line beyond their edges."""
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
        missing = [0, 0, 0, 0]
        widened_without = widened_beyond = 0
        count = 200
        for view in blocks(rnd, n, count):
            edges, _ = edge_lines(grid_indices(view, zoom, n), view, n)
            missing = [total + edge for total, edge in zip(missing, edges)]
            edges, beyond = edge_lines(grid_indices(widened(*view), zoom, n), view, n)
            widened_without += any(edges)
            widened_beyond += beyond
        rows.append((zoom, n, float(meridians), float(parallels), missing, widened_without, widened_beyond, count))
    return rows


SIDES = ("north", "south", "west", "east")
# The world's edges, which a view cannot be widened across: the side of
# the view on each, the edge, and whether it is a parallel.
WORLD_EDGES = (("east", 180.0, False), ("west", -180.0, False), ("north", 90.0, True), ("south", -90.0, True))


def on_world_edge(rnd, n, side, count):
    """Seeded views of 1 to 40 sheets a side of the scale with n, one side
    on the world's edge, the others the doubles nearest to sheet lines."""
    for _ in range(count):
        rows, cols = rnd.randint(1, 40), rnd.randint(1, 40)
        south = rnd.randrange(-(90 * n // 4), 90 * n // 4 - rows) * 4
        west = rnd.randrange(-30 * n, 30 * n - cols) * 6
        north, east = south + 4 * rows, west + 6 * cols
        if side == "north":
            north, south = 90 * n, 90 * n - 4 * rows
        elif side == "south":
            north, south = -90 * n + 4 * rows, -90 * n
        elif side == "west":
            west, east = -180 * n, -180 * n + 6 * cols
        else:
            west, east = 180 * n - 6 * cols, 180 * n
        yield north / n, south / n, west / n, east / n


def with_world_edge_lines(lines, view, n):
    """The lines of a view (as grid_indices gives them, with the view) with
    the line of each world edge the view lies on added where the lines hold
    none within WIDER of it: the edge itself, as the view's own bound gives
    it."""
    meridians, parallels = lines
    got = {False: set(meridians), True: set(parallels)}
    for side, edge, parallel in WORLD_EDGES:
        numerator = 4 if parallel else 6
        sheet_line = (edge * n / numerator).is_integer()
        near = any(abs(k * numerator / n - edge) <= WIDER for k in got[parallel])
        if view[SIDES.index(side)] == edge and sheet_line and not near:
            got[parallel].add(line_index(edge, numerator, n))
    return got[False], got[True]


def world_rows():
    """Per zoom: how many views with one side on the world's edge, widened
    by WIDER on their other sides, get no line on that edge (None where the
    edge is no sheet line of the zoom); which world edges the whole world
    gets no line on; and how many of all these views, with the missing
    world-edge lines added at the edge, still lack the line of any edge or
    hold a line beyond them."""
    rnd = random.Random(13989)
    rows = []
    count = 200
    for zoom, n in ZOOMS.items():
        missing = {}
        checked = wrong = 0
        for side, edge, parallel in WORLD_EDGES:
            if parallel and not (edge * n / 4).is_integer():
                missing[side] = None
                continue
            missing[side] = 0
            for sheet in on_world_edge(rnd, n, side, count):
                view = widened(*sheet, keep=(side,))
                lines = grid_indices(view, zoom, n)
                missing[side] += edge_lines(lines, sheet, n)[0][SIDES.index(side)]
                edges, beyond = edge_lines(with_world_edge_lines(lines, view, n), sheet, n)
                checked += 1
                wrong += any(edges) or beyond
        # The whole world, its lines on ±90 only where those are sheet lines.
        world = (90.0, -90.0, -180.0, 180.0)
        sheet = world if n % 2 == 0 else (88.0, -88.0, -180.0, 180.0)
        lines = grid_indices(world, zoom, n)
        edges, _ = edge_lines(lines, sheet, n)
        world_without = [text for text, lacking in zip(("90°", "-90°", "-180°", "180°"), edges) if lacking]
        edges, beyond = edge_lines(with_world_edge_lines(lines, world, n), sheet, n)
        checked += 1
        wrong += any(edges) or beyond
        rows.append((zoom, n, missing, world_without, wrong, checked, count))
    return rows


def scale_text(scale):
    return f"1:{scale:,}"


def zoom_text(zoom):
    return "0 to 5" if zoom == 5 else ("16 and above" if zoom == 16 else str(zoom))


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
        " on sheet lines without the parallel of their north edge | of their south edge | without the meridian of"
        f" their west edge | of their east edge | without any of them, widened by {WIDER_TEXT}° on all four sides |"
        f" with a line beyond their edges, widened by {WIDER_TEXT}° |"
    )
    print("|---|---|---|---|---|---|---|---|---|---|---|")
    for zoom, n, meridians, parallels, missing, widened_without, widened_beyond, count in grid_rows():
        scale = 1000000 if n == 1 else next(s for s, k in SCALES.items() if k == n)
        ground = max(meridians, parallels) * METRES_PER_DEGREE
        edges = " | ".join(f"{edge} of {count}" for edge in missing)
        print(
            f"| {zoom_text(zoom)} | {scale_text(scale)} | {meridians:.1e} | {parallels:.1e} | {ground:.1e} | {edges} |"
            f" {widened_without} of {count} | {widened_beyond} of {count} |"
        )
    print()
    print(
        f"| Zoom | views on 180°, widened by {WIDER_TEXT}° on their other sides, without the meridian at 180° |"
        " on -180°, without the meridian at -180° | on 90°, without the parallel at 90° | on -90°, without the"
        " parallel at -90° | the whole world without the line at | all these views without the line of an edge, or"
        " with a line beyond them, the missing world-edge lines added at the edge |"
    )
    print("|---|---|---|---|---|---|---|")
    for zoom, _, missing, world_without, wrong, checked, count in world_rows():
        cells = " | ".join("no sheet line" if value is None else f"{value} of {count}" for value in missing.values())
        lacking = ", ".join(world_without) or "none"
        print(f"| {zoom_text(zoom)} | {cells} | {lacking} | {wrong} of {checked} |")


if __name__ == "__main__":
    main()
