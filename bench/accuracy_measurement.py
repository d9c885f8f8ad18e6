"""Accuracy of Topology.area and Topology.length against geographiclib
(Karney's geodesic algorithms, exact to about 15 nanometres), by the way
orbisk measures:

- a ring or segment within 6 degrees of longitude is measured in the
  Gauss-Kruger plane of one central meridian, its projected vertices joined
  by straight lines: the plane's scale grows with the distance from that
  meridian, and a long edge's straight line leaves the geodesic between its
  vertices (a meridian other than the central one is curved in the plane),
  so the error grows with both (a ring in one zone is at most 3 degrees from
  its meridian; one across a zone boundary is measured about the mean
  meridian);
- a wider ring that does not cross the equator is measured in an Albers
  equal-area cone fitted to it (on a sphere of the spheroid's major axis),
  or as the geodesic polygon when the cone's result is more than 1% off it;
- a wider ring across the equator, and a segment more than 6 degrees long
  in longitude, are measured along the geodesic.

The reference is the geodesic polygon (or geodesic) through the same
vertices.  The first table gives the largest relative error (|orbisk -
geographiclib| divided by geographiclib) over each sample, by the distance
from the meridian and by the length of the edges; the second the largest
relative jump of a result when a ring or segment crosses one of the lines
where the method changes; the third what densifying first does to rings
with long edges (signed errors).  Every sample is seeded and no vertex lies
on longitude +-180, so the output is the same on every run.  The tables in
docs/accuracy.md come from this script:

    .venv/bin/python bench/accuracy_measurement.py
"""

import math
import random

import pyproj
import shapely
from geographiclib.geodesic import Geodesic

from models.orbisk import Projection, Topology

RECORD = Projection.datum[2000]
GEODESIC = Geodesic(RECORD.a, RECORD.f)
GEOD = pyproj.Geod(a=RECORD.a, f=RECORD.f)
SAMPLE = 200  # random rings or segments per row


def rectangle(west, south, east, north):
    return [[west, south], [east, south], [east, north], [west, north], [west, south]]


def square(lon, lat, side):
    return rectangle(lon, lat, lon + side, lat + side)


def reference(ring):
    """(area, perimeter) of the geodesic polygon through the ring's vertices."""
    polygon = GEODESIC.Polygon()
    for lon, lat in ring[:-1]:
        polygon.AddPoint(lat, lon)
    _, perimeter, area = polygon.Compute(False, True)
    return abs(area), perimeter


def measured(ring):
    got = Topology.area([[list(v) for v in ring]], crs=2000)
    return got["area"], got["perimeter"]


def ring_errors(rings):
    """Largest relative errors of (area, perimeter) over the rings."""
    worst_area = worst_perimeter = 0.0
    for ring in rings:
        area, perimeter = reference(ring)
        got_area, got_perimeter = measured(ring)
        worst_area = max(worst_area, abs(got_area - area) / area)
        worst_perimeter = max(worst_perimeter, abs(got_perimeter - perimeter) / perimeter)
    return worst_area, worst_perimeter


def segment_length(a, b):
    return Topology.length([list(a), list(b)], crs=2000)["length"]


def segment_error(pairs):
    worst = 0.0
    for (lon1, lat1), (lon2, lat2) in pairs:
        s12 = GEODESIC.Inverse(lat1, lon1, lat2, lon2)["s12"]
        worst = max(worst, abs(segment_length((lon1, lat1), (lon2, lat2)) - s12) / s12)
    return worst


def jump(before, after):
    return abs(after - before) / abs(before)


def accuracy_rows(rnd):
    rows = []
    # Gauss-Kruger plane of the zone of meridian 117 (114 to 120 east),
    # squares of 0.2 degrees centred d degrees east of it, at latitudes 20 to
    # 50.
    for d in (0.0, 1.0, 2.0, 2.8):
        rings = [square(117 + d - 0.1, lat, 0.2) for lat in (20.0, 30.0, 40.0, 50.0)]
        pairs = [((117 + d - 0.1, lat), (117 + d + 0.1, lat + 0.05)) for lat in (20.0, 30.0, 40.0, 50.0)]
        rows.append(
            (
                f"Gauss-Kruger plane of one zone, {d:g}° from its meridian",
                "0.2°",
                *ring_errors(rings),
                segment_error(pairs),
            )
        )
    # The same zone, rings anywhere in it with north-south edges of h
    # degrees (up to 2 degrees east-west), and segments spanning h degrees
    # of latitude; both hemispheres, up to 80 degrees of latitude.
    for h in (1.0, 5.0, 20.0, 60.0):
        rings, pairs = [], []
        for _ in range(SAMPLE):
            west = rnd.uniform(114.001, 117.999)
            east = west + rnd.uniform(0.1, min(2.0, 119.999 - west))
            south = rnd.uniform(-80.0, 80.0 - h)
            rings.append(rectangle(west, south, east, south + h))
            pairs.append(((rnd.uniform(114.001, 119.999), south), (rnd.uniform(114.001, 119.999), south + h)))
        rows.append(
            (
                "Gauss-Kruger plane of one zone, up to 3° from its meridian",
                f"{h:g}° north-south",
                *ring_errors(rings),
                segment_error(pairs),
            )
        )
    # Across the zone boundary at 120 east, up to 6 degrees wide: about the
    # mean meridian.
    rings, pairs = [], []
    for _ in range(SAMPLE):
        west = rnd.uniform(114.001, 119.9)
        east = rnd.uniform(120.1, west + 6.0)
        south = rnd.uniform(-70.0, 69.0)
        rings.append(rectangle(west, south, east, south + rnd.uniform(0.1, 1.0)))
        pairs.append(((west, south), (east, south + rnd.uniform(-1.0, 1.0))))
    rows.append(
        (
            "Gauss-Kruger plane of the mean meridian, across two zones",
            "up to 6° east-west",
            *ring_errors(rings),
            segment_error(pairs),
        )
    )
    # Wider rings that do not cross the equator: the Albers cone fitted to
    # the ring (or the geodesic polygon past 1%).
    rings = []
    for _ in range(SAMPLE):
        width, height = rnd.uniform(6.5, 20.0), rnd.uniform(1.0, 20.0)
        west, south = rnd.uniform(-170.0, 150.0), rnd.uniform(0.5, 75.0 - height)
        if rnd.random() < 0.5:
            south = -south - height
        rings.append(rectangle(west, south, west + width, south + height))
    rows.append(("Albers cone fitted to the ring, rings 6° to 20° wide", "up to 20°", *ring_errors(rings), None))
    # Across the equator and wider than 6 degrees: geodesic polygons; and
    # segments more than 6 degrees apart in longitude: geodesics.
    rings = [square(lon, -side / 2, side) for lon, side in ((100.0, 8.0), (10.0, 30.0), (-60.0, 12.0))]
    pairs = []
    while len(pairs) < 200:
        lon1, lon2 = rnd.uniform(-179.9, 179.9), rnd.uniform(-179.9, 179.9)
        if abs(lon1 - lon2) > 6:
            pairs.append(((lon1, rnd.uniform(-80, 80)), (lon2, rnd.uniform(-80, 80))))
    rows.append(
        (
            "Geodesic: rings wider than 6° across the equator, segments over 6° of longitude",
            "any",
            *ring_errors(rings),
            segment_error(pairs),
        )
    )
    return rows


def switch_rows(rnd):
    """The largest relative jumps of area, perimeter and segment length over
    seeded rings and segments placed on each line where the method changes."""
    widen, zone, equator = [[0.0] * 3 for _ in range(3)]
    for _ in range(SAMPLE):
        # 6 degrees wide across the boundary at 120 east (the mean meridian),
        # then wider by 1e-7 degree (the Albers cone; a segment: the geodesic).
        west, south, height = rnd.uniform(114.1, 115.9), rnd.uniform(1.0, 70.0), rnd.uniform(0.5, 10.0)
        if rnd.random() < 0.5:
            south = -south - height
        pair = [measured(rectangle(west, south, east, south + height)) for east in (west + 6.0, west + 6.0 + 1e-7)]
        length = [segment_length((west, south), (east, south + height)) for east in (west + 6.0, west + 6.0 + 1e-7)]
        widen = [
            max(widen[0], jump(pair[0][0], pair[1][0])),
            max(widen[1], jump(pair[0][1], pair[1][1])),
            max(widen[2], jump(*length)),
        ]
        # An east edge 2e-9 degree west of the boundary at 120 east, then as
        # far east of it (one zone's meridian 117, then the mean meridian).
        west = rnd.uniform(114.5, 119.5)
        pair = [measured(rectangle(west, south, east, south + height)) for east in (120.0 - 2e-9, 120.0 + 2e-9)]
        length = [segment_length((west, south), (east, south + height)) for east in (120.0 - 2e-9, 120.0 + 2e-9)]
        zone = [
            max(zone[0], jump(pair[0][0], pair[1][0])),
            max(zone[1], jump(pair[0][1], pair[1][1])),
            max(zone[2], jump(*length)),
        ]
        # A ring wider than 6 degrees whose south edge is 1e-9 degree north
        # of the equator, then as far south of it (the Albers cone, then the
        # geodesic polygon).
        west, width, north = rnd.uniform(-170.0, 150.0), rnd.uniform(6.5, 20.0), rnd.uniform(1.0, 20.0)
        pair = [measured(rectangle(west, s, west + width, north)) for s in (1e-9, -1e-9)]
        equator = [max(equator[0], jump(pair[0][0], pair[1][0])), max(equator[1], jump(pair[0][1], pair[1][1])), None]
    return [
        (
            "Widened from 6° to 6° + 1e-7° of longitude across two zones (mean meridian to Albers cone; a segment: to the geodesic)",
            *widen,
        ),
        ("East edge moved 4e-9° across a zone boundary (one zone's meridian to the mean meridian)", *zone),
        ("South edge moved 2e-9° across the equator, rings over 6° wide (Albers cone to geodesic polygon)", *equator),
    ]


def along_geodesics(ring, step):
    """The ring with points added along the geodesic of each edge, at most
    `step` degrees of latitude or longitude apart (pyproj's Geod.npts)."""
    out = [list(ring[0])]
    for (lon1, lat1), (lon2, lat2) in zip(ring, ring[1:]):
        pieces = math.ceil(max(abs(lon2 - lon1), abs(lat2 - lat1)) / step)
        out += [list(p) for p in GEOD.npts(lon1, lat1, lon2, lat2, pieces - 1)] + [[lon2, lat2]]
    return out


def densify_rows():
    rows = []
    for label, ring in (
        ("116-118° E, 20-50° N", rectangle(116.0, 20.0, 118.0, 50.0)),
        ("116-118° E, 0-60° N", rectangle(116.0, 0.0, 118.0, 60.0)),
        ("triangle (117, 0), (118, 0), (117.5, 80)", [[117.0, 0.0], [118.0, 0.0], [117.5, 80.0], [117.0, 0.0]]),
    ):
        area, _ = reference(ring)
        cells = []
        for dense in (
            ring,
            shapely.segmentize(shapely.Polygon(ring), 0.5).exterior.coords,
            along_geodesics(ring, 0.5),
        ):
            cells.append((measured([list(v) for v in dense])[0] - area) / area)
        rows.append((label, *cells))
    return rows


def cell(value):
    return "-" if value is None else "< 1e-15" if value < 1e-15 else f"{value:.0e}"


def main():
    rnd = random.Random(2000)
    print("| Measured in | edges | area | perimeter | length of a segment |")
    print("|---|---|---|---|---|")
    for label, edges, *values in accuracy_rows(rnd):
        print(f"| {label} | {edges} | {' | '.join(cell(v) for v in values)} |")
    print()
    print("| Where the method changes | area jumps by | perimeter | length of a segment |")
    print("|---|---|---|---|")
    for label, *values in switch_rows(rnd):
        print(f"| {label} | {' | '.join(cell(v) for v in values)} |")
    print()
    print(
        "| Ring, area error (signed) | as given | `shapely.segmentize(polygon, 0.5)` first | points every 0.5° along the geodesics first |"
    )
    print("|---|---|---|---|")
    for label, *values in densify_rows():
        print(f"| {label} | {' | '.join(f'{v:+.1e}' for v in values)} |")


if __name__ == "__main__":
    main()
