"""A plain-Python model of Topology.area and Topology.length.

Written step by step from the measurement rules, with the interpreter doing
the arithmetic (float operators, the built-in sum, min and max, the math
module) and the module's own Projection operations doing the projections,
one call per vertex.  The tests compare the native operations with it bit
for bit, results, messages and the caller's lists alike.
"""

import math
import sys

import models.orbisk as orbisk

from ..projection.projection_formulas import gk_zone


class Mended(BaseException):
    """Raised where the native operation mends the rules: the formula's
    antipodal 0.0, its -1.0 of non-convergence, its 0.0 for a whole turn
    of longitude and a result beyond a quarter turn that is not the
    geodesic's within 1e-10 are replaced there by the true geodesic
    distance, which the tests check against geographiclib instead."""


def _geodesic(crs):
    from geographiclib.geodesic import Geodesic

    record = _projection().datum[crs]
    return Geodesic(record.a, record.f)


def _projection():
    return orbisk.Projection


def _printed(vertex):
    return repr(vertex[:2])


def _xy(vertex):
    x, y = vertex[:2]
    return float(x), float(y)


def _gk_plane(centralMeridian, longitude, latitude, crs):
    # mended: 180 and -180 name one meridian, taken by its name on the
    # projection meridian's side (180 about -177 is not 357 degrees off)
    if longitude == 180 and centralMeridian < 0:
        longitude = -180.0
    elif longitude == -180 and centralMeridian > 0:
        longitude = 180.0
    e, n = _projection().gaussKruger(centralMeridian=centralMeridian, longitude=longitude, latitude=latitude, crs=crs)
    return e - gk_zone(longitude) * 1000000, n


def _half_turn(lon):
    return lon - 180 if lon > 0 else lon + 180


def _jumps(xs):
    return any(abs(xs[i] - xs[i - 1]) > 180 for i in range(len(xs)))


def _check_position(lon, lat):
    if not -180 <= lon <= 180:
        raise Exception("Invalid [longitude: {}] parameter. Should be between -180 and +180.".format(lon))
    if not -90 <= lat <= 90:
        raise Exception("Invalid [latitude: {}] parameter. Should be between -90 and +90.".format(lat))


def _geodesic_polygon(a, f, points):
    """Signed area (counter-clockwise positive) and perimeter of the polygon
    of geodesic edges, by PROJ's geod_polygon through pyproj."""
    from pyproj import Geod

    return Geod(a=a, f=f).polygon_area_perimeter([p[0] for p in points], [p[1] for p in points])


def _cone(east, west, south, north):
    lo = min(abs(south), abs(north))
    span = max(abs(south), abs(north)) - lo
    return dict(
        centralMeridian=(east + west) * 0.5,
        originLatitude=lo,
        parallel1=lo + (span * 2) / 7,
        parallel2=lo + (span * 5) / 7,
    )


def _cone_vanishes(north, south):
    """Mended: a span of latitude so small that both standard parallels
    are the equator leaves no cone (its constant n is 0); such a ring is a
    geodesic polygon."""
    if north == south:
        return False
    c = _cone(0.0, 0.0, south, north)
    if not all(-90 <= c[k] <= 90 for k in ("originLatitude", "parallel1", "parallel2")):
        return False
    rad = math.pi / 180
    return 0.5 * (math.sin(c["parallel1"] * rad) + math.sin(c["parallel2"] * rad)) == 0


# --------------------------------------------------------------------------
# empty parts


def _vertex(item):
    return type(item) is list and item and type(item[0]) is not list


def without_empty_parts(x, level=0, firsts=None, points=False):
    """List `x` (`level` lists below the coordinates) without the lists nested
    in it (to the third level) that hold nothing but such lists, or nothing:
    `x` itself when it has none.  A list of vertices keeps its empty items
    (empty vertices, refused as they are) but for a MultiPoint's points
    (`points`).  `firsts` (a set) gains the level of each list that lost its
    first item but keeps another."""
    if any(type(item) is not list for item in x) or level == 3:
        return x
    if not (points and level == 0) and any(_vertex(item) for item in x):
        return x
    pruned = [without_empty_parts(item, level + 1, firsts, points) for item in x]
    kept = [item for item in pruned if item]
    if firsts is not None and kept and not pruned[0]:
        firsts.add(level)
    if len(kept) == len(x) and all(a is b for a, b in zip(kept, x)):
        return x
    return kept


def _measured(coordinates, cls, missing):
    """The coordinates that area and length measure (the list itself, the
    dictionary's, or those of what loads reads; without their empty parts),
    the type their dictionary names (None for a list) and the levels of the
    lists that lost their first item."""
    if type(coordinates) is dict:
        if "coordinates" not in coordinates:
            raise Exception(missing)
        stated = coordinates.get("type")
        coordinates = coordinates["coordinates"]
    elif type(coordinates) is not list:
        coordinates = (cls or orbisk.Topology).loads(coordinates)
        # mended: what loads reads without coordinates is refused as a dictionary is
        if type(coordinates) is dict:
            return _measured(coordinates, cls, missing)
        stated, coordinates = None, coordinates["coordinates"]
    else:
        stated = None
    firsts = set()
    # mended: empty parts hold nothing to measure
    if type(coordinates) is list and coordinates:
        coordinates = without_empty_parts(coordinates, 0, firsts, stated == "MultiPoint")
    return coordinates, stated, firsts


def _exterior_kept(stated, firsts, nested):
    """Refuses coordinates that lost a polygon's exterior ring and keep a hole,
    read as the type stated names or, without one, as `nested`."""
    # mended: such a polygon is no empty part; measured without it, its hole would be
    if not firsts:
        return
    kind = nested
    named = None if stated is None else next((t for t in GEOMETRY_TYPES if stated == t), None)
    # mended: the type is read where it fits the nesting measured
    if stated is not None and (nested is None or DEPTH.get(named) == DEPTH[nested]):
        kind = named
    if (kind == "Polygon" and 0 in firsts) or (kind == "MultiPolygon" and 1 in firsts):
        raise Exception(
            "Invalid [coordinates] parameter. The exterior ring of a polygon with holes should not be empty."
        )


GEOMETRY_TYPES = ["Point", "MultiPoint", "LineString", "MultiLineString", "Polygon", "MultiPolygon"]
DEPTH = {"Point": 1, "MultiPoint": 2, "LineString": 2, "MultiLineString": 3, "Polygon": 3, "MultiPolygon": 4}


# --------------------------------------------------------------------------
# area


def area(coordinates, crs=2000, cls=None):
    if type(crs) is not int:
        raise TypeError("crs")
    coordinates, stated, firsts = _measured(
        coordinates, cls, 'Invalid [coordinates] parameter. ["coordinates" key-name not found]'
    )
    if type(coordinates) is not list or not coordinates:
        raise Exception("Invalid [coordinates] parameter.")

    def calculatorOfPolygon(
        i, linearRing, crs, east6, west6, east, west, south, north, gaussian, cartesian, turned=False
    ):
        xi, yi = _xy(linearRing[i])
        xj, yj = _xy(linearRing[i - 1])
        if turned:
            xi, xj = _half_turn(xi), _half_turn(xj)
        mirrored = False
        if gaussian:
            meridian = west6 if abs(east6 - west6) < sys.float_info.epsilon else (east + west) * 0.5
            xi, yi = _gk_plane(meridian, xi, yi, crs)
            xj, yj = _gk_plane(meridian, xj, yj, crs)
        elif cartesian:
            pass
        elif north * south >= 0 and not _cone_vanishes(north, south):
            # mended: a ring along one parallel is degenerate
            if north == south:
                return 0.0, 0.0
            # mended: the standard parallels lie inside the ring
            params = dict(_cone(east, west, south, north), crs=crs)
            position = xi, yi
            xi, yi = _projection().albers(longitude=xi, latitude=abs(yi), **params)
            xj, yj = _projection().albers(longitude=xj, latitude=abs(yj), **params)
            mirrored = north <= 0
            term = (yj - yi) * (xj + xi)
            if mirrored:
                term = -term
            # mended: vertex i's position too, for the geodesic polygon that
            # the cone is checked against
            return term, ((xj - xi) ** 2 + (yj - yi) ** 2) ** 0.5, position
        else:
            # mended: a geodesic polygon on the spheroid; the vertex i of
            # each term, its position range-tested as the projections do
            _check_position(xi, yi)
            _check_position(xj, yj)
            return xi, yi
        term = (yj - yi) * (xj + xi)
        if mirrored:
            term = -term
        return term, ((xj - xi) ** 2 + (yj - yi) ** 2) ** 0.5

    def calculator(polygon):
        resultList = []
        for linearRing in polygon:
            if len(linearRing) < 3:
                raise Exception("At least 3 vertices are required in [coordinates] parameter.")
            if repr(linearRing[0][:2]) != repr(linearRing[-1][:2]):
                linearRing.append(linearRing[0])
            west = south = math.inf
            east = north = -math.inf
            overlays = []
            preVertex = None
            vertexCount = len(linearRing)
            xs, ys = [], []
            for i in range(vertexCount):
                xy = linearRing[i][:2]
                theVertex = repr(xy)
                if theVertex == preVertex:
                    overlays.append(i)
                    continue
                preVertex = theVertex
                x, y = xy
                x, y = float(x), float(y)
                xs.append(x)
                ys.append(y)
                if x < west:
                    west = x
                if x > east:
                    east = x
                if y < south:
                    south = y
                if y > north:
                    north = y
            if overlays:
                overlays.sort(reverse=True)
                for i in overlays:
                    del linearRing[i]
                vertexCount = len(linearRing)
            cartesian = crs not in _projection().datum
            east6 = west6 = None
            gaussian = turned = False
            pwest, peast = west, east
            if not cartesian:
                west6 = _projection().centralMeridian(longitude=west)
                east6 = _projection().centralMeridian(longitude=east)
                # mended: a ring across the 180th meridian is measured half
                # a turn round, when it is whole there
                if _jumps(xs) and not _jumps([_half_turn(x) for x in xs]):
                    turned = True
                    pwest, peast = math.inf, -math.inf
                    for x in xs:
                        x = _half_turn(x)
                        if x < pwest:
                            pwest = x
                        if x > peast:
                            peast = x
                    west6 = _projection().centralMeridian(longitude=pwest)
                    east6 = _projection().centralMeridian(longitude=peast)
                # mended: a ring from -180 to 180 is "in one zone" (31) too
                gaussian = peast - pwest <= 6
            pairs = [
                calculatorOfPolygon(
                    i, linearRing, crs, east6, west6, peast, pwest, south, north, gaussian, cartesian, turned
                )
                for i in range(vertexCount)
            ]
            sumCrossProduct = 0.0
            sumPerimeter = 0.0
            geodesic = not cartesian and not gaussian and (not north * south >= 0 or _cone_vanishes(north, south))
            cone = not cartesian and not gaussian and not geodesic and north != south
            if geodesic:
                # mended: the geodesic polygon through vertex i of each term
                record = _projection().datum[crs]
                a, f = record.a, record.f
                area, sumPerimeter = _geodesic_polygon(a, f, pairs)
                sumCrossProduct = -2 * area
                pairs = []
            positions = [pair[2] for pair in pairs] if cone else []
            for term, length, *_ in pairs:
                sumCrossProduct += term
                sumPerimeter += length
            if cone:
                # mended: the cone's measures only where they are the
                # geodesic polygon's within 1%, else the polygon's
                record = _projection().datum[crs]
                a, f = record.a, record.f
                area, perimeter = _geodesic_polygon(a, f, positions)
                if not (
                    abs(abs(sumCrossProduct) / 2 - abs(area)) <= 0.01 * abs(area)
                    and abs(sumPerimeter - perimeter) <= 0.01 * perimeter
                ):
                    sumCrossProduct = -2 * area
                    sumPerimeter = perimeter
            sign = 1 if sumCrossProduct > 0 else (-1 if sumCrossProduct < 0 else 0)
            resultList.append(
                (
                    abs(sumCrossProduct) / 2,
                    sumPerimeter,
                    {"west": west, "south": south, "east": east, "north": north},
                    sign,
                )
            )
        if not resultList:
            raise Exception("Invalid polygon in [coordinates] parameter.")
        areaList = [r[0] for r in resultList]
        maxArea = max(areaList)
        maxIndex = areaList.index(maxArea)
        result_area = maxArea
        for i, a in enumerate(areaList):
            if i != maxIndex:
                result_area -= a
        rotateList = [r[3] for r in resultList]
        if maxIndex != 0:
            polygon[0], polygon[maxIndex] = polygon[maxIndex], polygon[0]
            rotateList[0], rotateList[maxIndex] = rotateList[maxIndex], rotateList[0]
        for i, rotate in enumerate(rotateList):
            if rotate == 0:
                raise Exception("Invalid geometric shape in [coordinates] parameter.")
            if rotate != (-1 if i == 0 else 1):
                polygon[i] = polygon[i][::-1]
        return {"area": result_area, "perimeter": resultList[maxIndex][1], "boundary": resultList[maxIndex][2]}

    def first(x):
        # mended: an empty list where the nesting is read holds no geometry
        if type(x) is list and not x:
            raise Exception("Invalid [coordinates] parameter.")
        return x[0]

    bare = type(first(first(coordinates))) is not list
    if bare:
        coordinates = [coordinates]
    multi = type(first(first(first(coordinates)))) is list
    _exterior_kept(stated, firsts, None if bare else "MultiPolygon" if multi else "Polygon")
    if multi:
        resultArray = []
        for polygon in coordinates:
            if type(polygon) is not list:
                raise TypeError("Expected %s, got %.200s" % ("list", type(polygon).__name__))
            resultArray.append(calculator(polygon))
        areaArray, perimeterArray, bboxArray = zip(*[tuple(r.values()) for r in resultArray])
        return {
            "type": "MultiPolygon",
            "area": sum(areaArray),
            "perimeter": sum(perimeterArray),
            "boundary": {
                "west": min(b["west"] for b in bboxArray),
                "south": min(b["south"] for b in bboxArray),
                "east": max(b["east"] for b in bboxArray),
                "north": max(b["north"] for b in bboxArray),
            },
        }
    result = calculator(coordinates)
    result["type"] = "Polygon"
    return result


# --------------------------------------------------------------------------
# length


def distanceOnSpheroid(longitude1, latitude1, longitude2, latitude2, crs=2000):
    if crs not in _projection().datum:
        raise Exception("Invalid [crs] parameter.")
    a = _projection().datum[crs].a
    f = _projection().datum[crs].f
    b = a * (1 - f)
    rad = math.pi / 180
    lon1, lat1, lon2, lat2 = longitude1 * rad, latitude1 * rad, longitude2 * rad, latitude2 * rad
    L = lon2 - lon1
    U1 = math.atan((1 - f) * math.tan(lat1))
    U2 = math.atan((1 - f) * math.tan(lat2))
    sinU1, cosU1, sinU2, cosU2 = math.sin(U1), math.cos(U1), math.sin(U2), math.cos(U2)
    la, lp, iterLimit = L, 2 * math.pi, 20
    sigma = sinSigma = cosSigma = cos2SigmaM = cosSqAlpha = 0.0
    while abs(la - lp) > 1e-12:
        iterLimit -= 1
        if not iterLimit > 0:
            break
        sinla, cosla = math.sin(la), math.cos(la)
        sinSigma = math.sqrt(
            (cosU2 * sinla) * (cosU2 * sinla)
            + (cosU1 * sinU2 - sinU1 * cosU2 * cosla) * (cosU1 * sinU2 - sinU1 * cosU2 * cosla)
        )
        if sinSigma < 1e-15:
            if sinU1 * sinU2 + cosU1 * cosU2 * cosla > 0:
                return 0.0
            raise Mended()
        cosSigma = sinU1 * sinU2 + cosU1 * cosU2 * cosla
        sigma = math.atan2(sinSigma, cosSigma)
        alpha = math.asin(cosU1 * cosU2 * sinla / sinSigma)
        cosSqAlpha = math.cos(alpha) * math.cos(alpha)
        cos2SigmaM = cosSigma - 2 * sinU1 * sinU2 / cosSqAlpha
        C = f / 16 * cosSqAlpha * (4 + f * (4 - 3 * cosSqAlpha))
        lp = la
        la = L + (1 - C) * f * math.sin(alpha) * (
            sigma + C * sinSigma * (cos2SigmaM + C * cosSigma * (-1 + 2 * cos2SigmaM * cos2SigmaM))
        )
    if iterLimit == 0:
        raise Mended()
    if iterLimit == 20:
        raise Mended()
    uSq = cosSqAlpha * (a * a - b * b) / (b * b)
    A = 1 + uSq / 16384 * (4096 + uSq * (-768 + uSq * (320 - 175 * uSq)))
    B = uSq / 1024 * (256 + uSq * (-128 + uSq * (74 - 47 * uSq)))
    s = (
        b
        * A
        * (
            sigma
            - B
            * sinSigma
            * (
                cos2SigmaM
                + B
                / 4
                * (
                    cosSigma * (-1 + 2 * cos2SigmaM * cos2SigmaM)
                    - B / 6 * cos2SigmaM * (-3 + 4 * sinSigma * sinSigma) * (-3 + 4 * cos2SigmaM * cos2SigmaM)
                )
            )
        )
    )
    if cosSigma < 0:
        geodesic = _geodesic(crs).Inverse(latitude1, longitude1, latitude2, longitude2)["s12"]
        if not abs(s - geodesic) <= 1e-10 * geodesic:
            raise Mended()
    return s


def distance(longitude1, latitude1, longitude2, latitude2, crs=2000):
    if crs not in _projection().datum:
        raise Exception("Invalid [crs] parameter.")
    cm1 = _projection().centralMeridian(longitude=longitude1)
    cm2 = _projection().centralMeridian(longitude=longitude2)
    # mended: a segment across the 180th meridian is measured half a turn
    # round when one meridian serves it there
    if abs(longitude1 - longitude2) > 180:
        t1, t2 = _half_turn(longitude1), _half_turn(longitude2)
        if abs(t1 - t2) <= 6.0:
            cm1 = _projection().centralMeridian(longitude=t1)
            cm2 = _projection().centralMeridian(longitude=t2)
            longitude1, longitude2 = t1, t2
    # mended: one meridian only for points at most 6 degrees apart (-180
    # and 180 share zone 31)
    if not abs(longitude1 - longitude2) <= 6.0:
        return distanceOnSpheroid(longitude1, latitude1, longitude2, latitude2, crs)
    if abs(cm1 - cm2) < sys.float_info.epsilon:
        cm = cm1
    else:
        cm = (longitude1 + longitude2) * 0.5
    x1, y1 = _gk_plane(cm, longitude1, latitude1, crs)
    x2, y2 = _gk_plane(cm, longitude2, latitude2, crs)
    return ((x2 - x1) ** 2 + (y2 - y1) ** 2) ** 0.5


def length(coordinates, crs=2000, cls=None):
    if type(crs) is not int:
        raise TypeError("crs")
    coordinates, stated, firsts = _measured(
        coordinates, cls, 'Invalid [coordinates] parameter. ["coordinates" not found]'
    )
    # a bare list is lines, whose first may be empty
    _exterior_kept(stated, firsts, None)
    if type(coordinates) is not list or not coordinates or type(coordinates[0]) is not list or not coordinates[0]:
        raise Exception("Invalid [coordinates] parameter.")

    def calculatorOfPolyline(i, line, crs):
        xy1, xy2 = line[i], line[i + 1]
        try:
            x1, y1 = _xy(xy1)
            x2, y2 = _xy(xy2)
            if crs in _projection().datum:
                return distance(longitude1=x1, latitude1=y1, longitude2=x2, latitude2=y2, crs=crs)
            return ((x2 - x1) ** 2 + (y2 - y1) ** 2) ** 0.5
        except Exception as e:
            raise Exception("[{}] in [coordinates] parameter.".format(e))

    def calculator(line):
        west = south = math.inf
        east = north = -math.inf
        overlays = []
        preVertex = None
        vertexCount = len(line)
        for i in range(vertexCount):
            xy = line[i][:2]
            theVertex = repr(xy)
            if theVertex == preVertex:
                overlays.append(i)
                continue
            preVertex = theVertex
            x, y = xy
            x, y = float(x), float(y)
            if x < west:
                west = x
            if x > east:
                east = x
            if y < south:
                south = y
            if y > north:
                north = y
        if overlays:
            overlays.sort(reverse=True)
            for i in overlays:
                del line[i]
        vertexCount = len(line)
        if vertexCount < 2:
            raise Exception("At least 2 vertices are required in [coordinates] parameter.")
        sumLength = sum([calculatorOfPolyline(i, line, crs) for i in range(vertexCount - 1)])
        return {"length": sumLength, "boundary": {"west": west, "south": south, "east": east, "north": north}}

    if type(coordinates[0][0]) is list:
        resultArray = []
        for line in coordinates:
            if type(line) is not list:
                raise TypeError("Expected %s, got %.200s" % ("list", type(line).__name__))
            resultArray.append(calculator(line))
        lengthArray, bboxArray = zip(*[tuple(r.values()) for r in resultArray])
        return {
            "length": sum(lengthArray),
            "boundary": {
                "west": min(b["west"] for b in bboxArray),
                "south": min(b["south"] for b in bboxArray),
                "east": max(b["east"] for b in bboxArray),
                "north": max(b["north"] for b in bboxArray),
            },
        }
    return calculator(coordinates)
