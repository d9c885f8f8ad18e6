"""A plain-Python model of Geometry.loads, written from the reading rules.

It follows the rules step by step with the interpreter's own `re` patterns
and `json.loads`, as slowly and literally as possible, with the reader's
deliberate differences (every collection member read or the body refused; a
keyword contradicting a multipolygon body refused; parenthesised MultiPoint
members; a MultiPoint of one point without them; white space allowed inside a
point body; nan, inf and -inf read in WKT as the interpreter prints them; the
non-finite values of WKB kept as the engine read them).  The fuzz tests compare
the native reader with it on random text.  Some patterns here backtrack
badly on long crafted text, so the model is only fed short inputs.
"""

import json
import re

import shapely

SEVEN = ("Point", "MultiPoint", "LineString", "MultiLineString", "Polygon", "MultiPolygon", "GeometryCollection")
TYPE = "Invalid type in [coordinates] parameter."
BODY = "Invalid [coordinates] parameter."
DIM = "Invalid [coordinates] parameter. Dimension should be greater than 1."
NOT_FOUND = 'Invalid [coordinates] parameter. ["coordinates/geometries" not found]'


def fail(msg):
    raise Exception(msg)


def loads(coordinates, code=-1):
    t = type(coordinates)
    if t is list:
        return by_depth(coordinates, code)
    if t is dict:
        return from_dict(coordinates, code)
    if t is str:
        if code == -1 or code is None:
            v = -1
        elif code == 0:
            v = 0
        elif code == 1:
            v = 1
        elif code == 2:
            v = 2
        else:
            fail("[{}] should be one of [-1,0,1,2] in [code] parameter.".format(code))
        if re.search(r"\[[\s\S]+?\]", coordinates):
            return geojson(coordinates, v, code)
        if re.search(r"\([\s\S]+?\)", coordinates):
            return wkt(coordinates, v, code)
        return free_text(coordinates, v, code)
    name = t.__name__
    if name in SEVEN:
        return loads(from_shapely(coordinates))
    fail("[{}] is not a valid type in [coordinates] parameter.".format(name))


def from_shapely(g):
    return json.loads(shapely.to_geojson(g))


# -- dictionaries and lists ------------------------------------------------------


def from_dict(d, code):
    if "coordinates" in d:
        gl = d["coordinates"]
        if type(gl) is not list:
            fail("Invalid type in [coordinates] parameter. Should be [list]")
    elif "geometries" in d:
        members = d["geometries"]
        if not isinstance(members, list):
            fail("Invalid type in [coordinates] parameter. Should be [list]")
        out = []
        for m in members:
            if not isinstance(m, dict):
                fail("Invalid type in [coordinates] parameter. Should be [dict]")
            out.append(loads(m))
        return {"type": "GeometryCollection", "geometries": out}
    else:
        fail(NOT_FOUND)
    if "type" in d and d["type"] is not None:
        return finish(d["type"], gl, code)
    return by_depth(gl, code)


def first_of(level):
    """level[0], where the type is read from the chain of first elements: an
    empty list there holds no type to read."""
    if type(level) is list and not level:
        fail(BODY)
    return level[0]


def by_depth(gl, code):
    # An empty list in the chain of first elements holds no type to read.
    level = gl
    for _ in range(4):
        if type(level) is not list:
            break
        if not level:
            fail(BODY)
        level = level[0]
    if type(gl[0]) is not list:
        if len(gl) <= 1:
            fail(DIM)
        if code not in (-1, 0, None):
            fail("[{}] should be one of [-1,0] in [code] parameter.".format(code))
        return finish("Point", gl, code)
    if type(gl[0][0]) is not list:
        if code == 0:
            return finish("MultiPoint", gl, code)
        if code in (1, -1, None):
            return finish("LineString", gl, code)
        fail("[{}] should be one of [-1,0,1] in [code] parameter.".format(code))
    if type(gl[0][0][0]) is not list:
        if code == 1:
            return finish("MultiLineString", gl, code)
        if code in (2, -1, None):
            return finish("Polygon", gl, code)
        fail("[{}] should be one of [-1,1,2] in [code] parameter.".format(code))
    if type(gl[0][0][0][0]) is not list:
        return finish("MultiPolygon", gl, code)
    fail(BODY)


# -- validation and normalisation -----------------------------------------------


def set_point(vertex):
    n = len(vertex)
    for pos in (0, 1):
        if pos < n:
            vertex[pos] = float(vertex[pos])
    return vertex


def check_vertex(point):
    if type(point) is not list:
        fail(DIM)
    set_point(point)
    if len(point) < 2:
        fail(DIM)


def remove_repeats(s):
    n = len(s)
    overlays, pre = [], None
    for i in range(n):
        the = repr(s[i][:2])
        if the == pre:
            overlays.append(i)
        else:
            pre = the
    overlays.sort(reverse=True)
    for j in overlays:
        del s[j]


def line(s, least, ring):
    remove_repeats(s)
    if len(s) < least:
        fail("Invalid [coordinates] parameter. The number of vertices should be greater than %d." % (least - 1))
    if ring and repr(s[0]) != repr(s[-1]):
        s.append(s[0])
    for p in s:
        check_vertex(p)


def finish(gtype, gl, code):
    own = {"Point": 0, "MultiPoint": 0, "LineString": 1, "MultiLineString": 1, "Polygon": 2, "MultiPolygon": 2}
    kind = next((k for k in own if gtype == k), None) if isinstance(gtype, str) else None
    if kind is None:
        fail("Invalid parameter.")
    if not (code is None or code == -1 or code == own[kind]):
        fail("[{}] should be one of [-1,{}] in [code] parameter.".format(code, own[kind]))
    if kind == "Point":
        set_point(gl)
        if len(gl) < 2:
            fail(DIM)
    elif kind == "MultiPoint":
        for p in gl:
            check_vertex(p)
    elif kind == "LineString":
        line(gl, 2, False)
    elif kind in ("MultiLineString", "Polygon"):
        for s in gl:
            line(s, 2 if kind == "MultiLineString" else 3, kind == "Polygon")
    else:
        for polygon in gl:
            if type(polygon) is not list:
                fail("Invalid type in [coordinates] parameter. Should be [list]")
            for s in polygon:
                if type(s) is not list:
                    fail("Invalid type in [coordinates] parameter. Should be [list]")
                line(s, 3, True)
    return {"type": gtype, "coordinates": gl}


# -- GeoJSON text ----------------------------------------------------------------

FAMILY = {
    0: ("Point", "MultiPoint", "GeometryCollection"),
    1: ("LineString", "MultiLineString", "GeometryCollection"),
    2: ("Polygon", "MultiPolygon", "GeometryCollection"),
}


def geojson(text, v, code):
    g = json.loads(text)
    gtype = gl = None
    if type(g) is dict:
        if v >= 0 and "type" in g and g["type"] not in FAMILY[v]:
            fail("Invalid [code] parameter.")
        gtype = g.get("type")
        has_type = "type" in g
        if "coordinates" in g:
            gl = g["coordinates"]
            if type(gl) is not list:
                fail(BODY)
        elif "geometries" in g:
            return loads(g)
        if v < 0:
            if gtype is None and gl is not None:
                return loads(gl)
            if gl is None:
                fail(NOT_FOUND if gtype is not None else "Invalid parameter.")
            return finish(gtype, gl, code)
        if has_type:
            if gl is None:
                fail(NOT_FOUND)
            return finish(gtype, gl, code)
    elif type(g) is list:
        if v < 0:
            return loads(g)
        gl = g
    elif v < 0:
        fail("Invalid parameter.")
    first = first_of(gl)  # TypeError for None
    if v > 0 and type(first) is dict:
        fail("Invalid parameter.")
    if v == 0:
        gtype = "Point" if type(first) is not list else "MultiPoint"
    elif v == 1:
        if type(first) is not list:
            gtype = None
        elif type(first_of(first)) is not list:
            gtype = "LineString"
        elif type(first_of(first[0])) is not list:
            gtype = "MultiLineString"
    else:
        if type(first) is list and type(first_of(first)) is list:
            if type(first_of(first[0])) is not list:
                gtype = "Polygon"
            elif type(first_of(first[0][0])) is not list:
                gtype = "MultiPolygon"
    return finish(gtype, gl, code)


# -- WKT -------------------------------------------------------------------------

KEYWORDS = {
    "POINT": "Point",
    "MULTIPOINT": "MultiPoint",
    "LINESTRING": "LineString",
    "MULTILINESTRING": "MultiLineString",
    "POLYGON": "Polygon",
    "MULTIPOLYGON": "MultiPolygon",
    "GEOMETRYCOLLECTION": "GeometryCollection",
}


NON_FINITE = {"nan": "NaN", "inf": "Infinity", "-inf": "-Infinity"}


def vertex_text(t):
    return "[{}]".format(",".join(NON_FINITE.get(v, v) for v in re.split(r"\s+", t.strip())))


def vertex_list_text(t):
    return "[{}]".format(",".join(vertex_text(p) for p in re.split(",+", t)))


def rings_text(t):
    return "[{}]".format(
        ",".join(vertex_list_text(re.search(r"\(([\s\S]*)\)", r).group(1)) for r in re.findall(r"\([^\(\)]*\)", t))
    )


ITEM = re.compile(r"(MULTILINESTRING|MULTIPOLYGON|MULTIPOINT|LINESTRING|POLYGON|POINT)(?:\s+(?:ZM|Z|M))?\s*\(", re.I)
WRAPPER = re.compile(r"GEOMETRYCOLLECTION(?:\s+(?:ZM|Z|M))?\s*(?=\()", re.I)


def members(body):
    """Every member of the body, or None when it holds no member or anything
    but white space, commas, parentheses and GEOMETRYCOLLECTION wrappers
    besides its members."""
    out, i = [], 0
    while i < len(body):
        c = body[i]
        if c.isspace() or c in ",()":
            i += 1
            continue
        m = ITEM.match(body, i)
        if m:
            j = m.end() - 1
            depth, k = 0, j
            while k < len(body):
                depth += {"(": 1, ")": -1}.get(body[k], 0)
                if depth == 0:
                    break
                k += 1
            if k == len(body) or k == j + 1:
                return None
            out.append(body[i : k + 1])
            i = k + 1
            continue
        m = WRAPPER.match(body, i)
        if not m:
            return None
        i = m.end()
    return out or None


POLYGON_TEXT = re.compile(r"(\(\s*(\([^\(\)]+\)\s*,?\s*)+\s*\))")


def wkt(text, v, code):
    m = re.search(r"[\s]*([^\(\)]*)[\s]*(\([\s\S]+\))", text)
    name, body = m.group(1), m.group(2)
    gtype = None
    if name.strip():
        kw = re.sub(r"([\S]+)[\s\S]*", r"\1", name, count=0, flags=re.MULTILINE).upper()
        accepted = {-1: KEYWORDS.values(), 0: FAMILY[0], 1: FAMILY[1], 2: FAMILY[2]}[v]
        gtype = KEYWORDS.get(kw)
        if gtype not in accepted:
            fail(TYPE)
    if v in (-1, 0):
        m = re.search(r"^\(([^\(,\)]*)\)$", body)
        if m and m.group(1):
            if gtype == "MultiPoint":
                return finish(gtype, json.loads(vertex_list_text(m.group(1))), code)
            gtype = gtype or "Point"
            if gtype != "Point":
                fail(TYPE)
            if not m.group(1).strip():
                json.loads("[,]")  # split at its white space: two empty pieces
            return finish(gtype, json.loads(vertex_text(m.group(1))), code)
    if v != 2:
        m = re.search(r"^\(([^\(\)]*)\)$", body)
        if m and m.group(1):
            gtype = gtype or ("MultiPoint" if v == 0 else "LineString")
            if gtype not in {-1: ("MultiPoint", "LineString"), 0: ("MultiPoint",), 1: ("LineString",)}[v]:
                fail(TYPE)
            return finish(gtype, json.loads(vertex_list_text(m.group(1))), code)
    m = re.search(r"^\(\s*((\([^\(\)]+\)\s*,?\s*)*)\s*\)$", body)
    if m and m.group(1):
        rings = re.findall(r"\([^\(\)]*\)", m.group(1))
        points = all("," not in r for r in rings)
        multipoint = lambda: json.loads("[{}]".format(",".join(vertex_text(r[1:-1]) for r in rings)))
        if v == -1:
            gtype = gtype or "Polygon"
            if gtype == "MultiPoint" and points:
                return finish(gtype, multipoint(), code)
            if gtype not in ("MultiLineString", "Polygon"):
                fail(TYPE)
            return finish(gtype, json.loads(rings_text(m.group(1))), code)
        if v == 0 and points and gtype == "MultiPoint":
            return finish(gtype, multipoint(), code)
        if v > 0:
            own = "MultiLineString" if v == 1 else "Polygon"
            gtype = gtype or own
            if gtype != own:
                fail(TYPE)
            return finish(gtype, json.loads(rings_text(m.group(1))), code)
    found = members(body)
    if found:
        return {"type": "GeometryCollection", "geometries": [loads(t) for t in found]}
    if v in (-1, 2):
        polygons = list(POLYGON_TEXT.finditer(body))
        rest = POLYGON_TEXT.sub("", body)
        if polygons and all(c.isspace() or c in ",()" for c in rest):
            if gtype not in (None, "MultiPolygon"):
                fail(TYPE)
            return finish(
                "MultiPolygon", json.loads("[{}]".format(",".join(rings_text(p.group(1)) for p in polygons))), code
            )
    fail(BODY)


# -- free text and WKB -------------------------------------------------------------


def wkb(g):
    """The engine's GeoJSON of g, with the values it writes as null, or leaves
    out (a NaN z), taken from the engine's coordinates."""
    d = from_shapely(g)
    if d.get("type") == "GeometryCollection":
        d["geometries"] = [wkb(shapely.get_geometry(g, i)) for i in range(len(d["geometries"]))]
        return d
    rows = iter(shapely.get_coordinates(g, include_z=True).tolist())
    has_z = bool(shapely.has_z(g))

    def walk(c):
        if c and type(c[0]) is not list:
            row = next(rows)
            c[:] = [row[k] if v is None and k < 3 else v for k, v in enumerate(c)]
            if has_z and len(c) == 2:
                c.append(row[2])
        else:
            for m in c:
                walk(m)

    walk(d["coordinates"])
    return d


def free_text(text, v, code):
    text = text.strip()
    text = re.sub(r"(\s*[,，]+\s*)+", ",", text)
    text = re.sub(r"[\s　]+", " ", text)
    tokens = re.split(r"[,\s]+", text, maxsplit=0)
    n = len(tokens)
    if n == 1:
        return wkb(shapely.from_wkb(tokens[0]))
    pairs = ["[{},{}]".format(tokens[2 * i], tokens[2 * i + 1]) for i in range(n // 2)]
    gtype = None
    if n == 2 and v in (-1, 0):
        return finish("Point", json.loads("[{}]".format(",".join(tokens))), code)
    if n % 2 == 0 and n >= 4:
        if v in (-1, 1):
            gtype, wrap = "LineString", "[{}]"
        elif v == 0:
            gtype, wrap = "MultiPoint", "[{}]"
        elif n >= 6:
            gtype, wrap = "Polygon", "[[{}]]"
    if gtype is None:
        fail("Invalid parameter.")
    return finish(gtype, json.loads(wrap.format(",".join(pairs))), code)
