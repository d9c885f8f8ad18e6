"""Every system of GDAL's authority database, in every text form GDAL writes it, read by ProjectionHelper and by
plain GDAL: the same ESRI text (or the same error) and the same transformation of a point of the system's area.

The test suite checks a sample (test_helper_canonical.py); the whole database runs from the command line:

    .venv/bin/python tests/projection/screen_database.py [workers]

and prints, per form, how many texts agree, differ, and were refused by the screen.  With GDAL 3.6.2 and PROJ 9.1
(13,107 systems, 37 minutes on 3 workers) every form agreed but these: refused, the 687 PROJ strings that are no
PROJ strings to GDAL (vertical systems, no "+proj") or name geoid grids, and the 491 ESRI texts of vertical
systems (VERTCS, which GDAL opens as a file name), all refused before too; differing, 27 texts of the 3D ITRF
systems, whose first transformation in a process fails in GDAL itself (an empty RuntimeError, the integer code
alike), and succeeds when made again."""

import math
import sys
from collections import Counter

from osgeo import osr

from models.orbisk import ProjectionHelper

osr.UseExceptions()


def _srs(auth, code):
    srs = osr.SpatialReference()
    srs.SetFromUserInput(f"{auth}:{code}")
    return srs


def _export(srs, form):
    if form == "WKT1":
        return srs.ExportToWkt(["FORMAT=WKT1_GDAL"])
    if form == "WKT2":
        return srs.ExportToWkt(["FORMAT=WKT2_2019"])
    if form == "pretty WKT2":
        return srs.ExportToPrettyWkt()
    if form == "PROJ":
        return srs.ExportToProj4()
    if form == "PROJJSON":
        return srs.ExportToPROJJSON()
    if form == "ESRI WKT":
        clone = srs.Clone()
        clone.MorphToESRI()
        return "ESRI::" + clone.ExportToWkt()
    raise ValueError(form)


CODE_FORMS = ["code", "URN", "CRS URL"]
EXPORT_FORMS = ["WKT1", "WKT2", "pretty WKT2", "PROJ", "PROJJSON", "ESRI WKT"]


def texts(auth, code):
    """(form, text) for every form of one system; an export GDAL cannot write is left out."""
    out = [("code", f"{auth}:{code}"), ("URN", f"urn:ogc:def:crs:{auth}::{code}")]
    if auth == "EPSG":
        out.append(("CRS URL", f"http://www.opengis.net/def/crs/EPSG/0/{code}"))
    try:
        srs = _srs(auth, code)
    except RuntimeError:
        return out
    for form in EXPORT_FORMS:
        try:
            text = _export(srs, form)
        except RuntimeError:
            continue
        if text:
            out.append((form, text))
    return out


def _outcome(f):
    try:
        return ("ok", f())
    except Exception as e:
        return (type(e).__name__, str(e))


def _point(x, y):
    return [round(v, 6) if math.isfinite(v) else repr(v) for v in (x, y)]


def gdal_reads(text, lon, lat):
    """What plain GDAL makes of `text`: its ESRI text, and a point of the area taken into the system."""

    def esri():
        srs = osr.SpatialReference()
        srs.SetFromUserInput(text)
        srs.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
        clone = srs.Clone()
        clone.MorphToESRI()
        return clone.ExportToWkt(), srs

    first = _outcome(esri)
    if first[0] != "ok":
        return first, None
    wkt, srs = first[1]
    geographic = osr.SpatialReference()
    geographic.ImportFromEPSG(4326)
    geographic.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)

    def point():
        if srs.IsSame(geographic):
            return "same"
        ct = osr.CoordinateTransformation(geographic, srs)
        return _point(*ct.TransformPoint(lon, lat, 0.0, 0.0)[:2])

    return ("ok", wkt), _error_type(_outcome(point))


def _error_type(outcome):
    # the words of an error of the transformation depend on how many the
    # process met before (GDAL counts them): the kind is compared
    return outcome if outcome[0] == "ok" else (outcome[0],)


def helper_reads(text, lon, lat):
    """The same through ProjectionHelper."""
    first = _outcome(lambda: ProjectionHelper(text, text).sourceProjection)
    if first[0] != "ok":
        return first, None

    def point():
        h = ProjectionHelper(4326, text)
        if h._ProjectionHelper__transformer is None:
            return "same"
        return _point(*h.project({"type": "Point", "coordinates": [lon, lat]})["coordinates"])

    return first, _error_type(_outcome(point))


REFUSED = "Invalid [sourceProjection] parameter."


def check(info):
    """(form, verdict, text) for each form of one system: 'same', 'differs' or 'refused'."""
    auth, code, lon, lat = info
    results = []
    for form, text in texts(auth, code):
        ours = helper_reads(text, lon, lat)
        if ours[0][0] == "Exception" and ours[0][1].startswith(REFUSED):
            results.append((form, "refused", text))
            continue
        results.append((form, "same" if ours == gdal_reads(text, lon, lat) else "differs", text))
    return results


def systems():
    """(authority, code, longitude, latitude) of every system, the point in the middle of its area."""
    out = []
    for i in osr.GetCRSInfoListFromDatabase(None):
        if i.bbox_valid:
            east = i.east_lon_degree + (360 if i.east_lon_degree < i.west_lon_degree else 0)
            lon, lat = (i.west_lon_degree + east) / 2, (i.south_lat_degree + i.north_lat_degree) / 2
            lon = (lon + 180) % 360 - 180
        else:
            lon, lat = 10.0, 10.0
        out.append((i.auth_name, i.code, lon, lat))
    return out


def main(workers):
    import multiprocessing
    import time

    start = time.time()
    counts = Counter()
    examples = {}
    all_systems = systems()
    with multiprocessing.Pool(workers) as pool:
        for results in pool.imap_unordered(check, all_systems, chunksize=20):
            for form, verdict, text in results:
                counts[form, verdict] += 1
                if verdict != "same":
                    examples.setdefault((form, verdict), []).append(text[:200])
    print(f"{len(all_systems)} systems, {time.time() - start:.0f} s")
    for form in CODE_FORMS + EXPORT_FORMS:
        row = {v: counts[form, v] for v in ("same", "differs", "refused")}
        print(f"{form:12} same {row['same']:6}  differs {row['differs']:4}  refused {row['refused']:4}")
    for key, texts_ in sorted(examples.items()):
        print(key, len(texts_))
        for t in texts_[:5]:
            print("   ", t)


if __name__ == "__main__":
    main(int(sys.argv[1]) if len(sys.argv) > 1 else 3)
