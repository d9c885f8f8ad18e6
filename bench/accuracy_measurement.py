"""Accuracy of Topology.area and Topology.length against geographiclib
(Karney's geodesic algorithms, exact to about 15 nanometres), by the way
orbisk measures:

- a ring or segment within 6 degrees of longitude is measured in the
  Gauss-Kruger plane of one central meridian: the plane's scale grows with
  the distance from that meridian, so the error does too (a ring in one zone
  is at most 3 degrees from its meridian; one across a zone boundary is
  measured about the mean meridian);
- a wider ring that does not cross the equator is measured in an Albers
  equal-area cone fitted to it (on a sphere of the spheroid's major axis);
- a wider ring across the equator, and a segment more than 6 degrees long
  in longitude, are measured along the geodesic.

Each row gives the largest relative error (|orbisk - geographiclib| divided
by geographiclib) over its sample, on the 2000 spheroid (CGCS2000).  The
table in the README comes from this script:

    .venv/bin/python bench/accuracy_measurement.py
"""

import random

from geographiclib.geodesic import Geodesic

from models.orbisk import Projection, Topology

RECORD = Projection.datum[2000]
GEODESIC = Geodesic(RECORD.a, RECORD.f)


def square(lon, lat, side):
    return [[lon, lat], [lon + side, lat], [lon + side, lat + side], [lon, lat + side], [lon, lat]]


def reference(ring):
    """(area, perimeter) of the geodesic polygon through the ring's vertices."""
    polygon = GEODESIC.Polygon()
    for lon, lat in ring[:-1]:
        polygon.AddPoint(lat, lon)
    _, perimeter, area = polygon.Compute(False, True)
    return abs(area), perimeter


def ring_errors(rings):
    """Largest relative errors of (area, perimeter) over the rings."""
    worst_area = worst_perimeter = 0.0
    for ring in rings:
        area, perimeter = reference(ring)
        got = Topology.area([[list(v) for v in ring]], crs=2000)
        worst_area = max(worst_area, abs(got["area"] - area) / area)
        worst_perimeter = max(worst_perimeter, abs(got["perimeter"] - perimeter) / perimeter)
    return worst_area, worst_perimeter


def segment_error(pairs):
    worst = 0.0
    for (lon1, lat1), (lon2, lat2) in pairs:
        s12 = GEODESIC.Inverse(lat1, lon1, lat2, lon2)["s12"]
        got = Topology.length([[lon1, lat1], [lon2, lat2]], crs=2000)["length"]
        worst = max(worst, abs(got - s12) / s12)
    return worst


def main():
    rnd = random.Random(2000)
    rows = []
    # Gauss-Kruger plane of the zone of meridian 117, squares of 0.2 degrees
    # centred d degrees east of it, at latitudes 20 to 50.
    for d in (0.0, 1.0, 2.0, 2.8):
        rings = [square(117 + d - 0.1, lat, 0.2) for lat in (20.0, 30.0, 40.0, 50.0)]
        pairs = [((117 + d - 0.1, lat), (117 + d + 0.1, lat + 0.05)) for lat in (20.0, 30.0, 40.0, 50.0)]
        area, perimeter = ring_errors(rings)
        rows.append(
            (f"Gauss-Kruger plane of one zone, {d:g}° from its meridian", area, perimeter, segment_error(pairs))
        )
    # Across a zone boundary, up to 6 degrees wide: about the mean meridian.
    rings = [square(118.0 + rnd.uniform(0, 1), lat, w) for lat in (25.0, 40.0) for w in (4.0, 5.5)]
    pairs = [((118.0, lat), (118.0 + w, lat + 1.0)) for lat in (25.0, 40.0) for w in (4.0, 5.9)]
    area, perimeter = ring_errors(rings)
    rows.append(
        (
            "Gauss-Kruger plane of the mean meridian, across two zones (up to 6° wide)",
            area,
            perimeter,
            segment_error(pairs),
        )
    )
    # Wider rings: the Albers cone fitted to the ring.
    rings = [
        square(lon, lat, side)
        for lon, lat, side in ((100.0, 25.0, 8.0), (80.0, 35.0, 12.0), (90.0, 20.0, 20.0), (-70.0, -40.0, 10.0))
    ]
    area, perimeter = ring_errors(rings)
    rows.append(("Albers cone fitted to the ring, rings 8° to 20° wide", area, perimeter, None))
    # Across the equator and wider than 6 degrees: geodesic polygons; and
    # segments more than 6 degrees apart in longitude: geodesics.
    rings = [square(lon, -side / 2, side) for lon, side in ((100.0, 8.0), (10.0, 30.0), (-60.0, 12.0))]
    pairs = []
    while len(pairs) < 200:
        lon1, lon2 = rnd.uniform(-180, 180), rnd.uniform(-180, 180)
        if abs(lon1 - lon2) > 6:
            pairs.append(((lon1, rnd.uniform(-80, 80)), (lon2, rnd.uniform(-80, 80))))
    area, perimeter = ring_errors(rings)
    rows.append(
        (
            "Geodesic: rings wider than 6° across the equator, segments over 6° of longitude",
            area,
            perimeter,
            segment_error(pairs),
        )
    )

    print("| Measured in | area | perimeter | length of a segment |")
    print("|---|---|---|---|")
    for label, area, perimeter, length in rows:
        cells = ["-" if v is None else "< 1e-15" if v < 1e-15 else f"{v:.0e}" for v in (area, perimeter, length)]
        print(f"| {label} | {' | '.join(cells)} |")


if __name__ == "__main__":
    main()
