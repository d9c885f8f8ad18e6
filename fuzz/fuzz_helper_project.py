"""ProjectionHelper.project on lists and GeoJSON dictionaries, through
helpers between geographic, Gauss-Kruger, Web Mercator, Albers and Lambert
coordinates, with scales."""
from common import attempt, main, orbisk, split, structure

H = orbisk.ProjectionHelper
D = H.definition
HELPERS = [
    H(),
    H(targetProjection=D("GaussKruger", centralMeridian=117)),
    H(D("GaussKruger", crs=1980, centralMeridian=111), D("GaussKruger", crs=2000, centralMeridian=117)),
    H(4326, 3857),
    H(targetProjection=D("Albers", crs=1984, centralMeridian=105)),
    H(targetProjection=D("Lambert", centralMeridian=105, originLatitude=30)),
    H(4490, 4326),
    H(targetProjection=D("GaussKruger", centralMeridian=117), sourceScale=1000, targetScale=1),
    H(D("WebMercator"), 4326, 1, 1000),
]
# GDAL (3.6) itself never returns from the inverse Mercator of an easting
# beyond about 1e16 (it wraps the longitude by 360 degrees a step at a time);
# osr alone hangs the same way, so those calls are left out rather than
# reported as the module's hangs.
INVERSE_MERCATOR = len(HELPERS) - 1


def huge(value, depth=0):
    if isinstance(value, float):
        return not abs(value) <= 1e15
    if isinstance(value, int):
        return abs(value) > 10 ** 15
    if isinstance(value, (list, dict)) and depth < 50:
        return any(huge(v, depth + 1) for v in (value.values() if isinstance(value, dict) else value))
    return False


def test_one(data):
    opts, doc = split(data)
    value = structure(doc)
    if opts % len(HELPERS) == INVERSE_MERCATOR and huge(value):
        return
    attempt(HELPERS[opts % len(HELPERS)].project, value)


if __name__ == "__main__":
    main(test_one)
