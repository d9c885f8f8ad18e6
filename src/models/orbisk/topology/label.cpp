// The label point of a polygon: its pole of inaccessibility, found by a
// best-first search over square cells.  The queue is a binary heap that takes
// and hands out cells exactly as heapq's heappush and heappop do with cells
// ordered by their potential distance, largest first, so that among equally
// promising cells the same one is examined first.
//
// Each cell needs the signed distance of its centre from the outline.  The
// distance and, wherever it can be decided with certainty, the containment
// are computed here on the engine polygon's own coordinates (outline.hpp),
// giving the engine's values bit for bit; the engine's containment test is
// asked only for centres on or within rounding distance of an edge, and for
// polygons whose coordinates lie out of the range where the certainty test
// holds.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "module/convert.hpp"
#include "module/errors.hpp"
#include "module/geos_bridge.hpp"
#include "module/interned.hpp"
#include "module/unlocked.hpp"
#include "topology/buildcheck.hpp"
#include "topology/outline.hpp"
#include "topology/label.hpp"

namespace orbisk::topology {

namespace {

using outline::Inside;
using outline::Outline;

constexpr double SQRT2 = 1.4142135623730951;

// Upper bounds on the cells the search of one label makes, the searches
// again at finer tolerances included, so that no label takes much more than
// half a second.  The search itself ends for any finite polygon, but a very
// thin bounding box lays a huge grid; past this many cells the search ends
// with the best centre found so far.  A cell of an outline of more than
// SMALL_OUTLINE segments (a triangle, a quadrilateral, a quadrilateral with a
// quadrilateral hole) costs up to about twice as much as one of a smaller
// outline.
constexpr std::size_t SMALL_OUTLINE = 8;
constexpr std::size_t MAX_CELLS = 1'000'000;
constexpr std::size_t MAX_CELLS_LARGE = 500'000;
// The same bound for an outline that cannot decide containment itself
// (coordinates that are not finite or too large, segments too short for its
// certainty test): every cell then costs an engine call and a distance to
// every segment, so far fewer cells fit in the same time.
constexpr std::size_t MAX_ENGINE_CELLS = 20'000;
// The engine's answers one label may ask for, in the grid's batch and cell by
// cell together: as many as that search's cells.  An outline that decides
// containment itself still leaves undecided the centres within rounding
// distance of an edge, and a sliver (a polygon without area, or one far
// thinner than its coordinates' rounding) leaves nearly every centre so: at
// a million cells, each an engine call, the search took seconds.  Past this
// many answers the search ends as at its cell cap.
constexpr std::size_t MAX_ENGINE_ASKS = MAX_ENGINE_CELLS;
// Grid cells narrower than this (only a sliver's bounds are so thin) make
// the distance's products of two offsets subnormal, where each operation
// costs several times as much: such a search makes a quarter of the cells.
constexpr double TINY_CELL = 1e-150;

// A failure of the engine's containment test counts as inside when it is an
// ordinary error; interrupts, exits and exhausted memory go on to the caller.

// The engine's containment test, for the centres the outline cannot decide.
struct Engine {
    PyObject* polygon = nullptr;  // the search's engine polygon (borrowed)
    Ref points;                   // shapely.lib.points(coords, handle_nan)
    Ref allow_nan;                // numpy.intc(0): handle_nan "allow", as shapely.points passes it
    Ref contains;                 // shapely.lib.contains(_scalar)
    Ref contains_many;            // shapely.lib.contains, over an array of points
    Ref numpy;
    // One float64 array [x, y], refilled for every point: the engine copies
    // the coordinates into each point it makes.
    Ref coords;
    Py_buffer view{};
    bool have_view = false;
    bool ready = false;

    Engine() = default;
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    ~Engine() {
        if (have_view) PyBuffer_Release(&view);
    }
    bool init();
    bool point_inside(double x, double y, bool& inside);
    bool many_inside(const double* xy, std::size_t n, std::uint8_t* inside);
};

PyObject* lib_attr(PyObject* lib, PyObject* Interned::* fast, PyObject* Interned::* plain) {
    PyObject* f = named_attr(lib, fast);
    if (f || !clear_expected()) return f;
    return named_attr(lib, plain);
}

bool Engine::init() {
    if (ready) return true;
    Ref lib(PyImport_ImportModule("shapely.lib"));
    if (!lib) return false;
    points.reset(named_attr(lib.get(), &Interned::points));
    contains.reset(lib_attr(lib.get(), &Interned::contains_scalar, &Interned::contains));
    contains_many.reset(named_attr(lib.get(), &Interned::contains));
    if (!points || !contains || !contains_many) return false;
    numpy.reset(PyImport_ImportModule("numpy"));
    if (!numpy) return false;
    Ref intc(named_attr(numpy.get(), &Interned::intc));
    if (!intc) return false;
    const Interned* n = interned();
    if (!n) return false;
    allow_nan.reset(PyObject_CallOneArg(intc.get(), n->zero));
    if (!allow_nan) return false;
    coords.reset(named_method(numpy.get(), &Interned::zeros, n->two));
    if (!coords) return false;
    if (PyObject_GetBuffer(coords.get(), &view, PyBUF_WRITABLE | PyBUF_FORMAT | PyBUF_C_CONTIGUOUS) < 0) return false;
    have_view = true;
    if (view.len != 2 * static_cast<Py_ssize_t>(sizeof(double)) || !view.format || std::strcmp(view.format, "d") != 0) {
        PyErr_SetString(PyExc_SystemError, "unexpected coordinate buffer");
        return false;
    }
    ready = true;
    return true;
}

// polygon.contains(shapely.geometry.Point(x, y)), unprepared, as one call.
bool Engine::point_inside(double x, double y, bool& inside) {
    if (!init()) return false;
    double* xy = static_cast<double*>(view.buf);
    xy[0] = x;
    xy[1] = y;
    PyObject* pargs[2] = {coords.get(), allow_nan.get()};
    Ref point(PyObject_Vectorcall(points.get(), pargs, 2, nullptr));
    if (!point) return false;
    inside = true;
    PyObject* args[2] = {polygon, point.get()};
    Ref r(PyObject_Vectorcall(contains.get(), args, 2, nullptr));
    int t = r ? PyObject_IsTrue(r.get()) : -1;
    if (t < 0) return clear_expected();
    inside = t != 0;
    return true;
}

// The same test for n points at once (the engine's array form); a chunk that
// fails as a whole is asked again point by point, so that each failure is
// absorbed or raised on its own.
bool Engine::many_inside(const double* xy, std::size_t n, std::uint8_t* inside) {
    if (!init()) return false;
    constexpr std::size_t CHUNK = 8192;
    for (std::size_t at = 0; at < n; at += CHUNK) {
        if (PyErr_CheckSignals() < 0) return false;
        const std::size_t m = std::min(CHUNK, n - at);
        Ref shape(Py_BuildValue("(nn)", static_cast<Py_ssize_t>(m), static_cast<Py_ssize_t>(2)));
        if (!shape) return false;
        Ref arr(named_method(numpy.get(), &Interned::empty_method, shape.get()));
        if (!arr) return false;
        {
            Py_buffer b;
            if (PyObject_GetBuffer(arr.get(), &b, PyBUF_WRITABLE | PyBUF_C_CONTIGUOUS) < 0) return false;
            std::memcpy(b.buf, xy + 2 * at, m * 2 * sizeof(double));
            PyBuffer_Release(&b);
        }
        bool done = false;
        PyObject* pargs[2] = {arr.get(), allow_nan.get()};
        Ref pts(PyObject_Vectorcall(points.get(), pargs, 2, nullptr));
        if (pts) {
            PyObject* cargs[2] = {polygon, pts.get()};
            Ref r(PyObject_Vectorcall(contains_many.get(), cargs, 2, nullptr));
            if (r) {
                const Interned* n = interned();
                Ref flat(n ? named_method(numpy.get(), &Interned::ascontiguousarray, r.get(), n->uint8) : nullptr);
                Py_buffer b;
                if (flat && PyObject_GetBuffer(flat.get(), &b, PyBUF_C_CONTIGUOUS) == 0) {
                    if (static_cast<std::size_t>(b.len) == m) {
                        std::memcpy(inside + at, b.buf, m);
                        done = true;
                    }
                    PyBuffer_Release(&b);
                }
            }
        }
        if (done) continue;
        if (!clear_expected()) return false;
        for (std::size_t k = 0; k < m; ++k) {
            bool in;
            if (!point_inside(xy[2 * (at + k)], xy[2 * (at + k) + 1], in)) return false;
            inside[at + k] = in;
        }
    }
    return true;
}

struct Cell {
    double x, y, h;
    double distance;
    double max_distance;
    bool inside;
};

// The search runs on the outline's own copy of the coordinates; once it has
// made a few hundred cells it lets go of the interpreter lock, and takes it
// back only to ask the engine and, every few milliseconds, to let a pending
// Ctrl-C end it.
struct Search {
    Outline outline;
    Engine engine;
    double west, south, east, north, width, height, cell_size, h;
    double cx, cy;  // the engine's centroid
    Unlocked* unlocked = nullptr;  // while a search runs
    std::size_t asked = 0;  // the engine's answers so far, over every run

    bool tick() { return unlocked->poll(); }

    void finish_cell(Cell& c, double x, double y, double h, bool inside) {
        c.x = x;
        c.y = y;
        c.h = h;
        c.inside = inside;
        c.distance = outline.distance(x, y) * (inside ? 1.0 : -1.0);
        c.max_distance = c.distance + h * SQRT2;
    }

    // The signed distance of (x, y) from the outline: the distance to the
    // nearest ring, negative outside the polygon (a hole counts as outside).
    bool make_cell(double x, double y, double h, Cell& c) {
        Inside in = outline.inside(x, y);
        bool inside = in == Inside::Yes;
        if (in == Inside::Undecided) {
            ++asked;
            Unlocked::Relocked held(unlocked);
            if (!engine.point_inside(x, y, inside)) return false;
        }
        finish_cell(c, x, y, h, inside);
        return tick();
    }

    struct Outcome {
        Cell best;
        std::size_t made;
        bool capped;  // the cap ended the search early
    };
    bool run(double tolerance, std::size_t cap, Outcome& out);
};

// The queue holds each cell's bound and its place in the search's store of
// cells: moving these small entries, rather than whole cells, keeps a queue
// of a million cells quick.
struct Entry {
    double max_distance;
    std::uint32_t cell;
};

// heapq's order: a cell is "less" than another when its bound is larger.
inline bool less(const Entry& a, const Entry& b) { return a.max_distance > b.max_distance; }

// heapq._siftdown
void sift_down(std::vector<Entry>& heap, std::size_t start, std::size_t pos) {
    Entry item = heap[pos];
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
void sift_up(std::vector<Entry>& heap, std::size_t pos) {
    std::size_t end = heap.size();
    std::size_t start = pos;
    Entry item = heap[pos];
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

// heappush and heappop over the queue, with the cells kept in `store`.
struct Queue {
    std::vector<Cell> store;
    std::vector<Entry> heap;

    bool empty() const { return heap.empty(); }
    void push(const Cell& c) {
        heap.push_back({c.max_distance, static_cast<std::uint32_t>(store.size())});
        store.push_back(c);
        sift_down(heap, 0, heap.size() - 1);
    }
    Cell pop() {
        Entry last = heap.back();
        heap.pop_back();
        if (heap.empty()) return store[last.cell];
        Entry top = heap[0];
        heap[0] = last;
        sift_up(heap, 0);
        return store[top.cell];
    }
};

// One search at one tolerance, making at most `cap` cells (the two
// candidates included).
bool Search::run(double tolerance, std::size_t cap, Outcome& out) {
    out.capped = false;
    // The planar centroid as the first candidate; the centre of the bounds
    // replaces it only when strictly deeper.
    Cell best;
    if (!make_cell(cx, cy, 0.0, best)) return false;
    {
        Cell bbox;
        if (!make_cell(west + width / 2.0, south + height / 2, 0.0, bbox)) return false;
        if (bbox.distance > best.distance) best = bbox;
    }
    std::size_t made = 2;

    // The grid, laid column by column.  Its centres are collected first so
    // that those the outline cannot decide go to the engine together.
    std::vector<double> centres;
    for (double x = west; x < east && !out.capped; x += cell_size) {
        for (double y = south; y < north; y += cell_size) {
            if (made >= cap) {
                out.capped = true;
                break;
            }
            centres.push_back(x + h);
            centres.push_back(y + h);
            ++made;
            if (!tick()) return false;
            if (!(y + cell_size != y)) break;  // the sum no longer advances: the column cannot end
        }
        if (!(x + cell_size != x)) break;
    }
    std::size_t n = centres.size() / 2;
    std::vector<std::uint8_t> inside(n);
    std::vector<std::size_t> open;  // positions the outline leaves undecided
    for (std::size_t k = 0; k < n; ++k) {
        Inside in = outline.inside(centres[2 * k], centres[2 * k + 1]);
        inside[k] = in == Inside::Yes;
        if (in == Inside::Undecided) open.push_back(k);
        if (!tick()) return false;
    }
    // The grid ends, as at the cell cap, before the centre that would ask
    // the engine once too often.
    const std::size_t can_ask = asked < MAX_ENGINE_ASKS ? MAX_ENGINE_ASKS - asked : 0;
    if (open.size() > can_ask) {
        const std::size_t keep = open[can_ask];
        made -= n - keep;
        n = keep;
        centres.resize(2 * n);
        inside.resize(n);
        open.resize(can_ask);
        out.capped = true;
    }
    asked += open.size();
    if (!open.empty()) {
        std::vector<double> xy(2 * open.size());
        for (std::size_t j = 0; j < open.size(); ++j) {
            xy[2 * j] = centres[2 * open[j]];
            xy[2 * j + 1] = centres[2 * open[j] + 1];
        }
        std::vector<std::uint8_t> verdict(open.size());
        Unlocked::Relocked held(unlocked);
        if (!engine.many_inside(xy.data(), open.size(), verdict.data())) return false;
        for (std::size_t j = 0; j < open.size(); ++j) inside[open[j]] = verdict[j];
    }
    Queue queue;
    queue.store.reserve(n);
    queue.heap.reserve(n);
    for (std::size_t k = 0; k < n; ++k) {
        Cell c;
        finish_cell(c, centres[2 * k], centres[2 * k + 1], h, inside[k] != 0);
        queue.push(c);
        if (!tick()) return false;
    }

    while (!queue.empty()) {
        if (!tick()) return false;
        Cell cell = queue.pop();
        if (cell.distance > best.distance) best = cell;
        if (cell.max_distance - best.distance <= tolerance) continue;
        // A centre at no defined or no finite distance cannot guide the
        // search: its quarters lie at the same infinite place (or no place),
        // so splitting it would only make more such cells.
        if (!std::isfinite(cell.distance)) continue;
        if (made + 4 > cap || asked + 4 > MAX_ENGINE_ASKS) {
            out.capped = true;
            continue;
        }
        double half = cell.h / 2.0;
        const double dx[4] = {-half, half, -half, half};
        const double dy[4] = {-half, -half, half, half};
        for (int k = 0; k < 4; ++k) {
            Cell c;
            if (!make_cell(cell.x + dx[k], cell.y + dy[k], half, c)) return false;
            queue.push(c);
        }
        made += 4;
    }
    out.best = best;
    out.made = made;
    return true;
}

// The engine functions the search reads the polygon with, looked up once.
struct Reader {
    Ref numpy, bounds, exterior, holes, hole, coordinates, centroid, length, area, surface;
    bool init() {
        if (numpy) return true;
        Ref lib(PyImport_ImportModule("shapely.lib"));
        if (!lib) return false;
        PyObject* Interned::* const names[] = {&Interned::bounds,
                                               &Interned::get_exterior_ring,
                                               &Interned::get_num_interior_rings,
                                               &Interned::get_interior_ring,
                                               &Interned::get_coordinates,
                                               &Interned::centroid,
                                               &Interned::length,
                                               &Interned::area,
                                               &Interned::point_on_surface};
        Ref* slots[] = {&bounds, &exterior, &holes, &hole, &coordinates, &centroid, &length, &area, &surface};
        for (int i = 0; i < 9; ++i) {
            slots[i]->reset(named_attr(lib.get(), names[i]));
            if (!*slots[i]) return false;
        }
        numpy.reset(PyImport_ImportModule("numpy"));
        return static_cast<bool>(numpy);
    }
};

// Kept for the life of the process (never destroyed: the interpreter may be
// gone by the time static objects are).
Reader& reader = *new Reader;

// The float64 values of an engine answer (an array or a number).
bool doubles_of(PyObject* a, std::vector<double>& out) {
    Py_buffer b;
    Ref arr;
    if (PyObject_CheckBuffer(a) && PyObject_GetBuffer(a, &b, PyBUF_C_CONTIGUOUS | PyBUF_FORMAT) == 0) {
        const bool plain = b.format && std::strcmp(b.format, "d") == 0;
        if (plain) {
            const double* d = static_cast<const double*>(b.buf);
            out.assign(d, d + b.len / static_cast<Py_ssize_t>(sizeof(double)));
            PyBuffer_Release(&b);
            return true;
        }
        PyBuffer_Release(&b);
    }
    if (!clear_expected()) return false;
    const Interned* n = interned();
    arr.reset(n ? named_method(reader.numpy.get(), &Interned::ascontiguousarray, a, n->float64) : nullptr);
    if (!arr) return false;
    if (PyObject_GetBuffer(arr.get(), &b, PyBUF_C_CONTIGUOUS) < 0) return false;
    const double* d = static_cast<const double*>(b.buf);
    out.assign(d, d + b.len / static_cast<Py_ssize_t>(sizeof(double)));
    PyBuffer_Release(&b);
    return true;
}

// The coordinates of the given engine geometries, one after another, and
// how many belong to each.
bool coordinates_of(PyObject* const* geoms, std::size_t n, std::vector<double>& xy, std::vector<std::size_t>& sizes) {
    const Interned* names = interned();
    Ref count(names ? PyLong_FromSize_t(n) : nullptr);
    Ref arr(count ? named_method(reader.numpy.get(), &Interned::empty_method, count.get(), names->object_dtype)
                  : nullptr);
    if (!arr) return false;
    for (std::size_t i = 0; i < n; ++i) {
        Ref k(PyLong_FromSize_t(i));
        if (!k || PyObject_SetItem(arr.get(), k.get(), geoms[i]) < 0) return false;
    }
    PyObject* args[4] = {arr.get(), Py_False, Py_False, Py_True};
    Ref pair(PyObject_Vectorcall(reader.coordinates.get(), args, 4, nullptr));
    if (!pair) return false;
    if (!PyTuple_Check(pair.get()) || PyTuple_GET_SIZE(pair.get()) != 2) {
        PyErr_SetString(PyExc_SystemError, "unexpected coordinates from the engine");
        return false;
    }
    if (!doubles_of(PyTuple_GET_ITEM(pair.get(), 0), xy)) return false;
    std::vector<double> index;
    if (!doubles_of(PyTuple_GET_ITEM(pair.get(), 1), index)) return false;
    sizes.assign(n, 0);
    for (double v : index) {
        const std::size_t r = static_cast<std::size_t>(v);
        if (r < n) ++sizes[r];
    }
    return true;
}

// The rings of the engine polygon (exterior, then the holes in the engine's
// order) as coordinate arrays, into the outline; and the engine's planar
// centroid of the polygon, its first coordinate pair.
bool read_polygon(PyObject* polygon_shape, Outline& outline, double& cx, double& cy) {
    std::vector<Ref> geoms;
    geoms.emplace_back(PyObject_CallOneArg(reader.exterior.get(), polygon_shape));
    if (!geoms.back()) return false;
    Ref count(PyObject_CallOneArg(reader.holes.get(), polygon_shape));
    if (!count) return false;
    const long holes = PyLong_AsLong(count.get());
    if (holes == -1 && PyErr_Occurred()) return false;
    for (long i = 0; i < holes; ++i) {
        Ref k(PyLong_FromLong(i));
        if (!k) return false;
        PyObject* args[2] = {polygon_shape, k.get()};
        geoms.emplace_back(PyObject_Vectorcall(reader.hole.get(), args, 2, nullptr));
        if (!geoms.back()) return false;
    }
    geoms.emplace_back(PyObject_CallOneArg(reader.centroid.get(), polygon_shape));
    if (!geoms.back()) return false;
    std::vector<PyObject*> list;
    for (const Ref& g : geoms) list.push_back(g.get());
    std::vector<double> xy;
    std::vector<std::size_t> sizes;
    if (!coordinates_of(list.data(), list.size(), xy, sizes)) return false;
    std::size_t at = 0;
    for (std::size_t r = 0; r + 1 < sizes.size(); ++r) {
        outline.add_ring(xy.data() + 2 * at, sizes[r]);
        at += sizes[r];
    }
    outline.finish();
    if (sizes.back() == 0) {
        // A polygon with vertices but no centroid has coordinates that are
        // not numbers: the caller's coordinates are at fault.
        if (sizes.front() > 0) {
            fail("Invalid [coordinates] parameter.");
            return false;
        }
        // No pair to take (an empty polygon): the coordinate sequence says so.
        Ref coords(named_attr(list.back(), &Interned::coords));
        if (!coords) return false;
        Ref first(bc::item(coords.get(), 0));
        if (!first) return false;
        PyErr_SetString(PyExc_IndexError, "index out of range");
        return false;
    }
    cx = xy[2 * at];
    cy = xy[2 * at + 1];
    return true;
}

// A measure of the polygon (length, area) from the engine.
bool measure_of(PyObject* fn, PyObject* polygon_shape, double& out) {
    Ref v(PyObject_CallOneArg(fn, polygon_shape));
    if (!v) return false;
    return to_double(v.get(), out);
}

// The engine's point on the surface of the polygon as the label.  When the
// engine gives no point, or fails in an ordinary way, the search's label
// stands.
bool surface_point(PyObject* polygon_shape, Cell& best) {
    if (!reader.init()) return false;
    Ref point(PyObject_CallOneArg(reader.surface.get(), polygon_shape));
    std::vector<double> xy;
    std::vector<std::size_t> sizes;
    PyObject* one = point.get();
    if (!point || !coordinates_of(&one, 1, xy, sizes)) return clear_expected();
    if (xy.size() != 2) return true;
    best.x = xy[0];
    best.y = xy[1];
    best.inside = true;
    return true;
}

}  // namespace

PyObject* polygon_label(PyObject* polygon, double tolerance) {
    if (!PyDict_CheckExact(polygon)) return incorrect_type("polygon", "dict", polygon);
    // The module as imported now (a caller may have replaced its shape).
    const Interned* names = interned();
    if (!names) return nullptr;
    PyObject* geometry_name = names->shapely_geometry;
    Ref geometry(PyImport_GetModule(geometry_name));
    if (!geometry) {
        if (PyErr_Occurred()) return nullptr;
        geometry.reset(PyImport_Import(geometry_name));
    }
    if (!geometry) return nullptr;
    Ref shape(PyObject_GetAttr(geometry.get(), names->shape));
    if (!shape) return nullptr;
    Ref polygon_shape(PyObject_CallOneArg(shape.get(), polygon));
    if (!polygon_shape) return nullptr;

    Search s;
    s.engine.polygon = polygon_shape.get();
    double b[4];
    double length = 0.0, area = 0.0;
    const bool direct_ready = geos_bridge::ready();
    if (!direct_ready && PyErr_Occurred()) return nullptr;
    bool quick = false;
    if (direct_ready) {
        std::vector<double> xy;
        std::vector<std::size_t> sizes;
        quick = geos_bridge::read_polygon(polygon_shape.get(), b, xy, sizes, s.cx, s.cy, length, area);
        if (quick) {
            std::size_t at = 0;
            for (std::size_t k : sizes) {
                s.outline.add_ring(xy.data() + 2 * at, k);
                at += k;
            }
            s.outline.finish();
        }
    }
    if (!quick) {
        s.outline = Outline();
        if (!reader.init()) return nullptr;
        Ref bounds(PyObject_CallOneArg(reader.bounds.get(), polygon_shape.get()));
        if (!bounds) return nullptr;
        std::vector<double> bv;
        if (!doubles_of(bounds.get(), bv)) return nullptr;
        if (bv.size() != 4) {
            PyErr_Format(PyExc_ValueError, "expected 4 values to unpack, got %zd", static_cast<Py_ssize_t>(bv.size()));
            return nullptr;
        }
        for (int i = 0; i < 4; ++i) b[i] = bv[i];
        if (!read_polygon(polygon_shape.get(), s.outline, s.cx, s.cy)) return nullptr;
        if (!measure_of(reader.length.get(), polygon_shape.get(), length) ||
            !measure_of(reader.area.get(), polygon_shape.get(), area))
            return nullptr;
    }
    s.west = b[0];
    s.south = b[1];
    s.east = b[2];
    s.north = b[3];
    s.width = s.east - s.west;
    s.height = s.north - s.south;
    s.cell_size = s.height < s.width ? s.height : s.width;
    s.h = s.cell_size / 2.0;

    Search::Outcome found;
    {
        Unlocked unlocked;
        s.unlocked = &unlocked;
        std::size_t cap = !s.outline.tame()                       ? MAX_ENGINE_CELLS
                          : s.outline.segments() <= SMALL_OUTLINE ? MAX_CELLS
                                                                  : MAX_CELLS_LARGE;
        if (s.cell_size < TINY_CELL) cap /= 4;
        if (!s.run(tolerance, cap, found)) return nullptr;

        // A label outside the polygon (a small polygon whose cells were never
        // split at the given tolerance, or a thin one) is searched again at
        // tolerances relative to the polygon's size, halved until the label
        // falls inside; a polygon without area has no inside to find.
        if (!found.best.inside && area > 0.0) {
            const double size = s.width > s.height ? s.width : s.height;
            double t = tolerance < size ? tolerance : size;
            std::size_t budget = cap - found.made;
            while (budget > 2) {
                t = t / 2.0;
                if (!(t > std::ldexp(size, -40))) break;
                Search::Outcome again;
                if (!s.run(t, budget, again)) return nullptr;
                budget -= again.made;
                if (again.best.inside) {
                    found = again;
                    break;
                }
                if (again.capped) break;
            }
        }
        s.unlocked = nullptr;
        if (!unlocked.finish()) return nullptr;
    }

    // Still outside (the refinement ran out of cells before it met the
    // inside of a very thin shape): the engine's point on the surface, which
    // the engine places in the interior of a polygon with area.
    if (!found.best.inside && area > 0.0 && !surface_point(polygon_shape.get(), found.best)) return nullptr;

    Ref result(PyDict_New());
    if (!result) return nullptr;
    Ref centroid(bc::xy_record(found.best.x, found.best.y));
    if (!centroid) return nullptr;
    Ref perimeter(PyFloat_FromDouble(length));
    Ref area_v(PyFloat_FromDouble(area));
    Ref boundary(bc::bounds_record(s.west, s.south, s.east, s.north));
    if (!perimeter || !area_v || !boundary) return nullptr;
    if (PyDict_SetItem(result.get(), names->centroid, centroid.get()) < 0 ||
        PyDict_SetItem(result.get(), names->perimeter, perimeter.get()) < 0 ||
        PyDict_SetItem(result.get(), names->area, area_v.get()) < 0 ||
        PyDict_SetItem(result.get(), names->boundary, boundary.get()) < 0)
        return nullptr;
    return result.release();
}

}  // namespace orbisk::topology
