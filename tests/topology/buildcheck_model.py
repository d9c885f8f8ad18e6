"""Plain-Python models of the label-point search and of the position texts of
the topology check, written from their rules with the standard library's heapq
and the geometry engine, to compare the native operations against."""

import heapq
import math

import shapely
import shapely.geometry

SQRT2 = 1.4142135623730951


class ModelCell:
    def __init__(self, x, y, h, polygon):
        self.x = x
        self.y = y
        self.h = h
        self.centroid = shapely.geometry.Point(x, y)
        self.inside = True
        self.distance = self._distance(polygon)
        self.max_distance = self.distance + h * SQRT2

    def __lt__(self, other):
        return self.max_distance > other.max_distance

    def _distance(self, polygon):
        try:
            inside = polygon.contains(self.centroid)
        except MemoryError:
            raise
        except Exception:  # an ordinary failure counts as inside
            inside = True
        self.inside = bool(inside)
        distance = self.centroid.distance(polygon.exterior)
        for ring in polygon.interiors:
            d = self.centroid.distance(ring)
            if d < distance:
                distance = d
        return distance * (1 if inside else -1)


# Cells one label may make, its searches at finer tolerances included: fewer
# for outlines of more than 8 segments, far fewer when the native outline
# cannot decide containment itself and every cell asks the engine.
MAX_CELLS = 1_000_000
MAX_CELLS_LARGE = 500_000
MAX_ENGINE_CELLS = 20_000
# A grid of cells narrower than this (a sliver's) gets a quarter of the cap.
# The native search also asks the engine at most MAX_ENGINE_CELLS times per
# label; the model cannot tell which centres the native outline leaves to the
# engine, and no case compared with it comes near that many.
TINY_CELL = 1e-150


def cell_cap(shape):
    if not tame(shape):
        cap = MAX_ENGINE_CELLS
    else:
        segments = sum(len(r.coords) - 1 for r in [shape.exterior, *shape.interiors])
        cap = MAX_CELLS if segments <= 8 else MAX_CELLS_LARGE
    west, south, east, north = shape.bounds
    return cap // 4 if min(east - west, north - south) < TINY_CELL else cap


def tame(shape):
    """Whether the native outline decides containment itself: every ring
    coordinate finite and at most 1e100 in size, and no segment shorter than
    1e-100 other than a repeated point."""
    rings = [shape.exterior, *shape.interiors]
    xy = [c for r in rings for c in r.coords]
    if not xy:
        return False
    if not all(abs(v) <= 1e100 for c in xy for v in c[:2]):
        return False
    for r in rings:
        c = list(r.coords)
        for (x1, y1, *_), (x2, y2, *_) in zip(c, c[1:]):
            if (x1, y1) != (x2, y2) and (x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1) < 1e-200:
                return False
    return True


def _search(shape, bounds, tolerance, cap):
    """One best-first search; returns (best cell, cells made, capped)."""
    west, south, east, north = bounds
    width = east - west
    height = north - south
    cell_size = height if height < width else width
    h = cell_size / 2.0
    queue = []
    x, y = shape.centroid.coords[0]
    best = ModelCell(x, y, 0, shape)
    bbox = ModelCell(west + width / 2.0, south + height / 2, 0, shape)
    if bbox.distance > best.distance:
        best = bbox
    made = 2
    capped = False
    x = west
    while x < east and not capped:
        y = south
        while y < north:
            if made >= cap:
                capped = True
                break
            heapq.heappush(queue, ModelCell(x + h, y + h, h, shape))
            made += 1
            if y + cell_size == y:  # a sum that no longer advances ends the walk
                break
            y += cell_size
        if x + cell_size == x:
            break
        x += cell_size
    while queue:
        cell = heapq.heappop(queue)
        if cell.distance > best.distance:
            best = cell
        if cell.max_distance - best.distance <= tolerance:
            continue
        if not math.isfinite(cell.distance):
            continue
        if made + 4 > cap:
            capped = True
            continue
        half = cell.h / 2.0
        for dx, dy in ((-half, -half), (half, -half), (-half, half), (half, half)):
            heapq.heappush(queue, ModelCell(cell.x + dx, cell.y + dy, half, shape))
        made += 4
    return best, made, capped


def model_label(polygon, tolerance=1.0):
    shape = shapely.geometry.shape(polygon)
    west, south, east, north = shape.bounds
    cap = cell_cap(shape)
    best, made, _ = _search(shape, shape.bounds, tolerance, cap)
    # A label outside the polygon is searched again at tolerances relative to
    # the polygon's size, halved until the label falls inside.
    if not best.inside and shape.area > 0.0:
        width, height = east - west, north - south
        size = width if width > height else height
        t = tolerance if tolerance < size else size
        budget = cap - made
        while budget > 2:
            t = t / 2.0
            if not t > math.ldexp(size, -40):
                break
            again, made, capped = _search(shape, shape.bounds, t, budget)
            budget -= made
            if again.inside:
                best = again
                break
            if capped:
                break
    x, y = best.centroid.xy[0][0], best.centroid.xy[1][0]
    # Still outside: the engine's point on the surface.
    if not best.inside and shape.area > 0.0:
        p = shapely.point_on_surface(shape)
        if not p.is_empty:
            x, y = p.x, p.y
    return {
        "centroid": {"x": x, "y": y},
        "perimeter": shape.length,
        "area": shape.area,
        "boundary": {"west": west, "south": south, "east": east, "north": north},
    }


def position_text(vertex):
    """The printed list of the first two values of a vertex, made real numbers."""
    return repr([float(v) for v in vertex[:2]])


def model_repeats(line):
    """Positions of the vertices that print like the vertex before them."""
    out = []
    previous = None
    for i in range(len(line)):
        text = position_text(line[i])
        if text == previous:
            out.append(i)
        else:
            previous = text
    return out
