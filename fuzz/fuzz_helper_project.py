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


def test_one(data):
    opts, doc = split(data)
    attempt(HELPERS[opts % len(HELPERS)].project, structure(doc))


if __name__ == "__main__":
    main(test_one)
