"""Plain-Python models of the label-point search and of the position texts of
the topology check, written from their rules with the standard library's heapq
and the geometry engine, to compare the native operations against."""

import heapq

import shapely
import shapely.geometry

SQRT2 = 1.4142135623730951


class ModelCell:
    def __init__(self, x, y, h, polygon):
        self.x = x
        self.y = y
        self.h = h
        self.centroid = shapely.geometry.Point(x, y)
        self.distance = self._distance(polygon)
        self.max_distance = self.distance + h * SQRT2

    def __lt__(self, other):
        return self.max_distance > other.max_distance

    def _distance(self, polygon):
        try:
            inside = polygon.contains(self.centroid)
        except Exception:
            inside = True
        distance = self.centroid.distance(polygon.exterior)
        for ring in polygon.interiors:
            d = self.centroid.distance(ring)
            if d < distance:
                distance = d
        return distance * (1 if inside else -1)


def model_label(polygon, tolerance=1.0):
    shape = shapely.geometry.shape(polygon)
    west, south, east, north = shape.bounds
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
    x = west
    while x < east:
        y = south
        while y < north:
            heapq.heappush(queue, ModelCell(x + h, y + h, h, shape))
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
        half = cell.h / 2.0
        for dx, dy in ((-half, -half), (half, -half), (-half, half), (half, half)):
            heapq.heappush(queue, ModelCell(cell.x + dx, cell.y + dy, half, shape))
    return {
        "centroid": {"x": best.centroid.xy[0][0], "y": best.centroid.xy[1][0]},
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
