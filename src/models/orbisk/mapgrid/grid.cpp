// MapGrid.grid: the graticule lines of a view, made lazily by a generator
// (lazygen.hpp) that walks the graticule of graticule.hpp and writes each
// line, or the summary, as its record.
#include "module/pybind.hpp"
#include "mapgrid/bindings.hpp"
#include "mapgrid/common.hpp"

#include <memory>
#include <utility>

#include "module/lazygen.hpp"
#include "mapgrid/graticule.hpp"

namespace orbisk::mapgrid {

// ---------------------------------------------------------------------------
// grid

namespace {

// Generator state that yields one Python dict per step. The first step checks the view and places
// the graticule on its grid. If `summary` is true, that step yields a single summary record and
// iteration ends; otherwise each later step yields one line record until the graticule runs out.
class GridRecords final : public GenState {
public:
    GridRecords(double north, double south, double west, double east, long long zoom, PyObject* summary)
        : g_(north, south, west, east, zoom), north_(north), south_(south), west_(west), east_(east),
          summary_(py::reinterpret_borrow<py::object>(summary)) {}

    // `summary_` is the only Python object held here; the graticule and the edges are plain
    // numbers, so nothing else needs visiting.
    int traverse(visitproc visit, void* arg) override {
        Py_VISIT(summary_.ptr());
        return 0;
    }

    PyObject* next() override {
        // A C++ exception becomes the pending Python error, and nullptr with that error set
        // reports it to the generator.
        try {
            return step();
        } catch (...) {
            translate_exception();
            return nullptr;
        }
    }

private:
    PyObject* step() {
        // The view is checked on the first step, not when grid() is called, so a bad view raises
        // only when iteration begins.
        if (!started_) {
            started_ = true;
            check();
            g_.start();
            // Truthiness is tested once, after start(), so the summary can read the counts and
            // steps of the chosen scale.
            int truth = PyObject_IsTrue(summary_.ptr());
            if (truth < 0) throw ErrorSet();
            if (truth) {
                done_ = true;
                return summary();
            }
        }
        // Once done, every further step returns nullptr with no error set, ending iteration.
        if (done_) return nullptr;
        GridLine line;
        if (!g_.next(line)) {
            done_ = true;
            return nullptr;
        }
        return record(line);
    }

    void check() const {
        // Each refuse call does not return, so no case falls into the next.
        switch (g_.check()) {
        case ViewFault::None: return;
        case ViewFault::North: refuse_range(float_text(north_), "[-90 ～ +90]", "north");
        case ViewFault::South: refuse_range(float_text(south_), "[-90 ～ +90]", "south");
        case ViewFault::NorthBelowSouth:
            refuse(join({"[north:", float_text(north_), "] should be greater than [south:", float_text(south_),
                         "] in parameters."}));
        case ViewFault::West: refuse_range(float_text(west_), "[-180 ～ +180]", "west");
        case ViewFault::East: refuse_range(float_text(east_), "[-180 ～ +180]", "east");
        case ViewFault::EastBelowWest:
            refuse(join({"[east:", float_text(east_), "] should be greater than [west:", float_text(west_),
                         "] in parameters."}));
        }
    }

    // [a, b], taking both references (nullptr: its making failed).
    static PyObject* pair(PyObject* a, PyObject* b) {
        // Both references are taken before the null test, so if only one was made it is still
        // released. In record's nested call, a failed inner pair reaches the outer pair as
        // nullptr, and the outer pair then releases the other.
        py::object first = py::reinterpret_steal<py::object>(a), second = py::reinterpret_steal<py::object>(b);
        if (!first || !second) return nullptr;
        PyObject* l = PyList_New(2);
        if (!l) return nullptr;
        PyList_SET_ITEM(l, 0, first.release().ptr());
        PyList_SET_ITEM(l, 1, second.release().ptr());
        return l;
    }

    // level_scale returns an int kept for the module's life, not a new reference, so callers add
    // their own with Py_NewRef.
    PyObject* scale_object() const { return level_scale(level_of_scale(g_.scale())); }

    PyObject* record(const GridLine& ln) const {
        const Interned& n = names();
        py::object d = new_dict();
        set(d.ptr(), n.remarks, Py_NewRef(ln.meridian ? n.longitude : n.latitude));
        set(d.ptr(), n.type, Py_NewRef(n.geometry_type[GT_LINESTRING]));
        set(d.ptr(), n.coordinates,
            pair(pair(PyFloat_FromDouble(ln.x0), PyFloat_FromDouble(ln.y0)),
                 pair(PyFloat_FromDouble(ln.x1), PyFloat_FromDouble(ln.y1))));
        set(d.ptr(), n.scale, Py_NewRef(scale_object()));
        return d.release().ptr();
    }

    // The counts include every grid line between the moved-out edges, including any that next()
    // skips for lying outside the view.
    PyObject* summary() const {
        const Interned& n = names();
        py::object d = new_dict();
        set(d.ptr(), n.count, pair(PyLong_FromLongLong(g_.meridian_count()), PyLong_FromLongLong(g_.parallel_count())));
        set(d.ptr(), n.step, pair(PyFloat_FromDouble(g_.dlng()), PyFloat_FromDouble(g_.dlat())));
        set(d.ptr(), n.scale, Py_NewRef(scale_object()));
        return d.release().ptr();
    }

    Graticule g_;
    double north_, south_, west_, east_;
    py::object summary_;
    bool started_ = false;
    bool done_ = false;
};

}  // namespace

PyObject* grid(Args& a) {
    const auto p = named<GRID_PARAMS>(a);
    // Any zoom beyond the range of a long long selects as its sign says.
    int overflow = 0;
    // A zoom beyond long long, for example 2**70, overflows positively and becomes 16, which
    // zoom_row maps to 1:500. A large negative zoom becomes 0, which maps to 1:1,000,000.
    long long zoom = PyLong_AsLongLongAndOverflow(p.obj<"zoom">(), &overflow);
    if (overflow) zoom = overflow > 0 ? 16 : 0;
    names();
    // The edges are read as reals now, so the later range checks compare these doubles.
    auto state = std::make_unique<GridRecords>(p.real<"north">(), p.real<"south">(), p.real<"west">(), p.real<"east">(),
                                               zoom, p.obj<"summary">());
    return make_generator(std::move(state), "grid", "MapGrid.grid");
}

}  // namespace orbisk::mapgrid
