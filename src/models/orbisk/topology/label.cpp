// The label point of a polygon: its pole of inaccessibility, found by a
// best-first search over square cells.  The geometry (containment and the
// distances to the rings) is the engine's; the queue is a binary heap that
// takes and hands out cells exactly as heapq's heappush and heappop do with
// cells ordered by their potential distance, largest first, so that among
// equally promising cells the same one is examined first.
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "buildcheck.hpp"
#include "topology.hpp"

namespace orbisk::topology {

namespace {

constexpr double SQRT2 = 1.4142135623730951;

// Upper bound on the cells one search makes.  The search itself ends for any
// finite polygon, but a very thin bounding box lays a huge grid; past this
// many cells the search ends with the best centre found so far.
constexpr std::size_t MAX_CELLS = 1'000'000;

// The engine calls a cell makes, looked up once per search.
struct Engine {
    Ref points;       // shapely.lib.points(coords, handle_nan)
    Ref allow_nan;    // numpy.intc(0): handle_nan "allow", as shapely.points passes it
    Ref contains;     // shapely.lib.contains(_scalar)
    Ref distance;     // shapely.lib.distance(_scalar)
    std::vector<Ref> rings;  // the exterior, then the holes, in the engine's order
    // One float64 array [x, y], refilled for every point: the engine copies
    // the coordinates into each point it makes.
    Ref coords;
    Py_buffer view{};
    bool have_view = false;

    Engine() = default;
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    ~Engine() {
        if (have_view) PyBuffer_Release(&view);
    }
    bool init(PyObject* polygon_shape);
    bool point(double x, double y, Ref& out) const;
};

PyObject* lib_attr(PyObject* lib, const char* fast, const char* plain) {
    PyObject* f = PyObject_GetAttrString(lib, fast);
    if (f) return f;
    PyErr_Clear();
    return PyObject_GetAttrString(lib, plain);
}

bool Engine::init(PyObject* polygon_shape) {
    Ref lib(PyImport_ImportModule("shapely.lib"));
    if (!lib) return false;
    points.reset(PyObject_GetAttrString(lib.get(), "points"));
    contains.reset(lib_attr(lib.get(), "contains_scalar", "contains"));
    distance.reset(lib_attr(lib.get(), "distance_scalar", "distance"));
    if (!points || !contains || !distance) return false;
    Ref numpy(PyImport_ImportModule("numpy"));
    if (!numpy) return false;
    Ref intc(PyObject_GetAttrString(numpy.get(), "intc"));
    if (!intc) return false;
    Ref zero(PyLong_FromLong(0));
    if (!zero) return false;
    allow_nan.reset(PyObject_CallOneArg(intc.get(), zero.get()));
    if (!allow_nan) return false;
    Ref two(PyLong_FromLong(2));
    if (!two) return false;
    coords.reset(PyObject_CallMethod(numpy.get(), "zeros", "O", two.get()));
    if (!coords) return false;
    if (PyObject_GetBuffer(coords.get(), &view, PyBUF_WRITABLE | PyBUF_FORMAT | PyBUF_C_CONTIGUOUS) < 0) return false;
    have_view = true;
    if (view.len != 2 * static_cast<Py_ssize_t>(sizeof(double)) || !view.format || std::strcmp(view.format, "d") != 0) {
        PyErr_SetString(PyExc_SystemError, "unexpected coordinate buffer");
        return false;
    }
    // The rings are read once: the polygon is the search's own engine object.
    Ref exterior(PyObject_GetAttrString(polygon_shape, "exterior"));
    if (!exterior) return false;
    rings.push_back(std::move(exterior));
    Ref interiors(PyObject_GetAttrString(polygon_shape, "interiors"));
    if (!interiors) return false;
    Ref it(PyObject_GetIter(interiors.get()));
    if (!it) return false;
    while (PyObject* r = PyIter_Next(it.get())) rings.emplace_back(r);
    return !PyErr_Occurred();
}

// shapely.geometry.Point(x, y): a point made from the float array [x, y].
bool Engine::point(double x, double y, Ref& out) const {
    double* xy = static_cast<double*>(view.buf);
    xy[0] = x;
    xy[1] = y;
    PyObject* args[2] = {coords.get(), allow_nan.get()};
    out.reset(PyObject_Vectorcall(points.get(), args, 2, nullptr));
    return static_cast<bool>(out);
}

struct Cell {
    double x, y, h;
    double distance;
    double max_distance;
};

// The signed distance of (x, y) from the outline: the distance to the nearest
// ring, negative outside the polygon (a hole counts as outside).  A failure of
// the containment test counts as inside.
bool cell_distance(const Engine& e, PyObject* polygon_shape, double x, double y, double& out) {
    Ref centroid;
    if (!e.point(x, y, centroid)) return false;
    bool inside = true;
    {
        PyObject* args[2] = {polygon_shape, centroid.get()};
        Ref r(PyObject_Vectorcall(e.contains.get(), args, 2, nullptr));
        if (!r) {
            PyErr_Clear();
        } else {
            int t = PyObject_IsTrue(r.get());
            if (t < 0)
                PyErr_Clear();
            else
                inside = t != 0;
        }
    }
    double d = 0.0;
    for (std::size_t i = 0; i < e.rings.size(); ++i) {
        PyObject* args[2] = {centroid.get(), e.rings[i].get()};
        Ref r(PyObject_Vectorcall(e.distance.get(), args, 2, nullptr));
        if (!r) return false;
        double v = PyFloat_AsDouble(r.get());
        if (v == -1.0 && PyErr_Occurred()) return false;
        if (i == 0 || v < d) d = v;
    }
    out = d * (inside ? 1.0 : -1.0);
    return true;
}

bool make_cell(const Engine& e, PyObject* polygon_shape, double x, double y, double h, Cell& c) {
    c.x = x;
    c.y = y;
    c.h = h;
    if (!cell_distance(e, polygon_shape, x, y, c.distance)) return false;
    c.max_distance = c.distance + h * SQRT2;
    return true;
}

// heapq's order: a cell is "less" than another when its bound is larger.
inline bool less(const Cell& a, const Cell& b) { return a.max_distance > b.max_distance; }

// heapq._siftdown
void sift_down(std::vector<Cell>& heap, std::size_t start, std::size_t pos) {
    Cell item = heap[pos];
    while (pos > start) {
        std::size_t parent = (pos - 1) >> 1;
        if (less(item, heap[parent])) {
            heap[pos] = heap[parent];
            pos = parent;
            continue;
        }
        break;
    }
    heap[pos] = item;
}

// heapq._siftup
void sift_up(std::vector<Cell>& heap, std::size_t pos) {
    std::size_t end = heap.size();
    std::size_t start = pos;
    Cell item = heap[pos];
    std::size_t child = 2 * pos + 1;
    while (child < end) {
        std::size_t right = child + 1;
        if (right < end && !less(heap[child], heap[right])) child = right;
        heap[pos] = heap[child];
        pos = child;
        child = 2 * pos + 1;
    }
    heap[pos] = item;
    sift_down(heap, start, pos);
}

void heap_push(std::vector<Cell>& heap, const Cell& c) {
    heap.push_back(c);
    sift_down(heap, 0, heap.size() - 1);
}

Cell heap_pop(std::vector<Cell>& heap) {
    Cell last = heap.back();
    heap.pop_back();
    if (heap.empty()) return last;
    Cell top = heap[0];
    heap[0] = last;
    sift_up(heap, 0);
    return top;
}

bool get_double_attr(PyObject* o, const char* name, double& out) {
    Ref v(PyObject_GetAttrString(o, name));
    if (!v) return false;
    return bc::to_double(v.get(), out);
}

}  // namespace

PyObject* polygon_label(PyObject* polygon, double tolerance) {
    if (!PyDict_CheckExact(polygon)) {
        PyErr_Format(PyExc_TypeError, "Argument '%.200s' has incorrect type (expected %.200s, got %.200s)", "polygon",
                     "dict", Py_TYPE(polygon)->tp_name);
        return nullptr;
    }
    Ref geometry(PyImport_ImportModule("shapely.geometry"));
    if (!geometry) return nullptr;
    Ref shape(PyObject_GetAttrString(geometry.get(), "shape"));
    if (!shape) return nullptr;
    Ref polygon_shape(PyObject_CallOneArg(shape.get(), polygon));
    if (!polygon_shape) return nullptr;

    Ref bounds(PyObject_GetAttrString(polygon_shape.get(), "bounds"));
    if (!bounds) return nullptr;
    Ref seq(PySequence_Fast(bounds.get(), "bounds must be a sequence"));
    if (!seq) return nullptr;
    if (PySequence_Fast_GET_SIZE(seq.get()) != 4) {
        PyErr_Format(PyExc_ValueError, "expected 4 values to unpack, got %zd", PySequence_Fast_GET_SIZE(seq.get()));
        return nullptr;
    }
    double b[4];
    for (int i = 0; i < 4; ++i)
        if (!bc::to_double(PySequence_Fast_GET_ITEM(seq.get(), i), b[i])) return nullptr;
    const double west = b[0], south = b[1], east = b[2], north = b[3];
    const double width = east - west;
    const double height = north - south;
    const double cell_size = height < width ? height : width;
    const double h = cell_size / 2.0;

    Engine e;
    if (!e.init(polygon_shape.get())) return nullptr;

    // The planar centroid as the first candidate.
    Cell best;
    {
        Ref c(PyObject_GetAttrString(polygon_shape.get(), "centroid"));
        if (!c) return nullptr;
        Ref coords(PyObject_GetAttrString(c.get(), "coords"));
        if (!coords) return nullptr;
        Ref first(bc::item(coords.get(), 0));
        if (!first) return nullptr;
        Ref x(bc::item(first.get(), 0));
        if (!x) return nullptr;
        Ref y(bc::item(first.get(), 1));
        if (!y) return nullptr;
        double cx, cy;
        if (!bc::to_double(x.get(), cx) || !bc::to_double(y.get(), cy)) return nullptr;
        if (!make_cell(e, polygon_shape.get(), cx, cy, 0.0, best)) return nullptr;
    }
    // The centre of the bounds replaces it only when strictly deeper.
    {
        Cell bbox;
        if (!make_cell(e, polygon_shape.get(), west + width / 2.0, south + height / 2, 0.0, bbox)) return nullptr;
        if (bbox.distance > best.distance) best = bbox;
    }

    std::vector<Cell> queue;
    std::size_t made = 2;
    bool cut_short = false;
    for (double x = west; x < east && !cut_short; x += cell_size) {
        for (double y = south; y < north; y += cell_size) {
            if (made >= MAX_CELLS) {
                cut_short = true;
                break;
            }
            Cell c;
            if (!make_cell(e, polygon_shape.get(), x + h, y + h, h, c)) return nullptr;
            heap_push(queue, c);
            ++made;
            if (!(y + cell_size != y)) break;  // the sum no longer advances: the column cannot end
        }
        if (!(x + cell_size != x)) break;
    }

    while (!queue.empty()) {
        Cell cell = heap_pop(queue);
        if (cell.distance > best.distance) best = cell;
        if (cell.max_distance - best.distance <= tolerance) continue;
        // A centre at no defined distance cannot guide the search: splitting
        // it would only make more such cells.
        if (std::isnan(cell.distance)) continue;
        if (made + 4 > MAX_CELLS) continue;
        double half = cell.h / 2.0;
        const double dx[4] = {-half, half, -half, half};
        const double dy[4] = {-half, -half, half, half};
        for (int k = 0; k < 4; ++k) {
            Cell c;
            if (!make_cell(e, polygon_shape.get(), cell.x + dx[k], cell.y + dy[k], half, c)) return nullptr;
            heap_push(queue, c);
        }
        made += 4;
    }

    double length, area;
    if (!get_double_attr(polygon_shape.get(), "length", length)) return nullptr;
    if (!get_double_attr(polygon_shape.get(), "area", area)) return nullptr;

    Ref result(PyDict_New());
    if (!result) return nullptr;
    Ref centroid(bc::xy_record(best.x, best.y));
    if (!centroid) return nullptr;
    Ref perimeter(PyFloat_FromDouble(length));
    Ref area_v(PyFloat_FromDouble(area));
    Ref boundary(bc::bounds_record(west, south, east, north));
    if (!perimeter || !area_v || !boundary) return nullptr;
    if (PyDict_SetItemString(result.get(), "centroid", centroid.get()) < 0 ||
        PyDict_SetItemString(result.get(), "perimeter", perimeter.get()) < 0 ||
        PyDict_SetItemString(result.get(), "area", area_v.get()) < 0 ||
        PyDict_SetItemString(result.get(), "boundary", boundary.get()) < 0)
        return nullptr;
    return result.release();
}

}  // namespace orbisk::topology
