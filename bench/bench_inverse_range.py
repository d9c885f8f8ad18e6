"""Inverse projections far outside their range: PROJ's own cost.

Winkel Tripel and Aitoff have no closed-form inverse; PROJ inverts them by
iteration, and a point far outside the projection's range (an easting or
northing beyond what any longitude and latitude give) runs the iteration
to its limit before it fails.  ProjectionHelper.project from each of the
two systems to geographic coordinates, against plain GDAL's
CoordinateTransformation on the same points in one process: the same PROJ
pipeline underneath, one point per call on either side (a failing point
ends a call), so the ratio shows what the module adds to a point that
costs PROJ this much, and the first column PROJ's own cost per point.
Points inside the range are timed too, for scale.
"""

from osgeo import osr

from models.orbisk import ProjectionHelper
from timing import best_each, ratio

osr.UseExceptions()

REPEAT = 5
N = 2000

SYSTEMS = {
    "Winkel Tripel": "+proj=wintri +datum=WGS84 +units=m +no_defs",
    "Aitoff": "+proj=aitoff +datum=WGS84 +units=m +no_defs",
}


def line(x0, y0, step):
    return [[x0 + i * step, y0 + i * step * 0.5] for i in range(N)]


def main():
    geographic = osr.SpatialReference()
    geographic.ImportFromEPSG(4326)
    geographic.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
    print(f"Inverse to geographic, microseconds per point, {N} points (best of {REPEAT}):")
    print(f"{'system':14} {'points':22} {'GDAL':>9} {'orbisk':>9}  GDAL/orbisk")
    for name, text in SYSTEMS.items():
        srs = osr.SpatialReference()
        srs.SetFromUserInput(text)
        srs.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
        ct = osr.CoordinateTransformation(srs, geographic)
        helper = ProjectionHelper(text, 4326)
        for label, coords in (
            ("inside the range", line(1.0e6, 5.0e5, 10.0)),
            ("far outside (3e7 m)", line(3.0e7, 2.0e7, 10.0)),
        ):
            points = [{"type": "Point", "coordinates": c} for c in coords]

            def gdal_points():
                out = []
                for x, y in coords:
                    try:
                        out.append(list(ct.TransformPoint(x, y)[:2]))
                    except RuntimeError:
                        out.append(None)
                return out

            def orbisk_points():
                out = []
                for p in points:
                    try:
                        out.append(helper.project(p))
                    except Exception:
                        out.append(None)
                return out

            gdal_s, orbisk_s = best_each([gdal_points, orbisk_points], REPEAT)
            print(f"{name:14} {label:22} {gdal_s / N * 1e6:9.2f} {orbisk_s / N * 1e6:9.2f}  {ratio(gdal_s, orbisk_s)}")


if __name__ == "__main__":
    main()
