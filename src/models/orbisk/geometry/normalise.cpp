// Validation and normalisation of one geometry's coordinates, in place.
//
// The lists handed in may be the caller's own and may hold anything,
// including objects whose __repr__, __float__ or __eq__ run Python code that
// changes these very lists.  So every element is read with a bounds check
// against the list's current size and held by a reference while it is used;
// a list that shrank under us ends in the interpreter's own IndexError.
//
// Repeated vertices and closed rings are judged by printed forms (repr) of
// the values as given, read through the vertex reader (module/vertex_reader.hpp):
// repr(s[i][:2]) for repeats, repr of the whole vertex for closing a ring, the
// texts compared by their characters.
#include <vector>

#include "geometry/reader_core.hpp"
#include "module/vertex_reader.hpp"

namespace orbisk::geometry::rd {

namespace {

PyObject* index_error(const char* msg) {
    PyErr_SetString(PyExc_IndexError, msg);
    return nullptr;
}

using vertices::item;

// Removes each vertex whose first two values print as those of the vertex
// before it.  `s` is a line or ring of any type; only its own operations are
// used on it (len, indexing, deletion).  The texts are compared by their
// characters, where the measurement compares them by `==`
// (measure_vertices.cpp): the two operations are written so.
bool remove_repeats(PyObject* s) {
    Py_ssize_t n = PyObject_Length(s);
    if (n < 0) return false;
    std::vector<Py_ssize_t> overlays;
    vertices::Printed prev, cur;
    for (Py_ssize_t i = 0; i < n; ++i) {
        Ref v(item(s, i));
        if (!v) return false;
        if (!vertices::read_printed(v.get(), cur)) return false;
        const int eq = vertices::printed_alike(cur, prev, vertices::Texts::Content);
        if (eq < 0) return false;
        if (eq) {
            overlays.push_back(i);
            continue;
        }
        std::swap(prev, cur);
    }
    return vertices::remove_repeats(s, overlays);
}

// Closes an open ring by appending its first vertex (the same object).  A
// ring is closed when its whole last vertex prints as its first; the
// measurement's test (measure_calculators.cpp) compares the first two values
// only, by `not (a != b)`: the two operations are written so.
bool close_ring(PyObject* s, const Interned* nm) {
    Ref first(item(s, 0));
    if (!first) return false;
    const int same = vertices::ring_closed(s, first.get());
    if (same < 0) return false;
    if (same) return true;
    if (PyList_CheckExact(s)) {
        Ref again(item(s, 0));
        if (!again) return false;
        return PyList_Append(s, again.get()) == 0;
    }
    Ref append(PyObject_GetAttr(s, nm->append));
    if (!append) return false;
    Ref again(item(s, 0));
    if (!again) return false;
    Ref r(PyObject_CallOneArg(append.get(), again.get()));
    return static_cast<bool>(r);
}

// setPoint: x and y of an exact list made real numbers in place.
bool set_point(PyObject* v) {
    Py_ssize_t n = PyList_GET_SIZE(v);
    for (Py_ssize_t pos = 0; pos < 2 && pos < n; ++pos) {
        if (pos >= PyList_GET_SIZE(v)) return index_error("list index out of range"), false;
        PyObject* item = PyList_GET_ITEM(v, pos);
        if (PyFloat_CheckExact(item)) continue;
        Ref hold = Ref::borrow(item);
        Ref f(PyNumber_Float(item));
        if (!f) return false;
        if (pos >= PyList_GET_SIZE(v)) return index_error("list assignment index out of range"), false;
        Ref old(PyList_GET_ITEM(v, pos));  // takes over the list's reference
        PyList_SET_ITEM(v, pos, f.release());
    }
    return true;
}

// The vertex check of one vertex.
bool check_vertex(PyObject* point) {
    if (!PyList_CheckExact(point)) return fail(MSG_DIMENSION), false;
    if (!set_point(point)) return false;
    if (PyList_GET_SIZE(point) < 2) return fail(MSG_DIMENSION), false;
    return true;
}

// Every element of a list, in order, as a for loop visits them (an exact
// list by index against its current size, anything else by iteration).
template <class F>
bool each(PyObject* seq, F&& f) {
    if (PyList_CheckExact(seq)) {
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(seq); ++i) {
            Ref held = Ref::borrow(PyList_GET_ITEM(seq, i));
            if (!f(held.get())) return false;
        }
        return true;
    }
    Ref it(PyObject_GetIter(seq));
    if (!it) return false;
    while (PyObject* p = PyIter_Next(it.get())) {
        Ref held(p);
        if (!f(p)) return false;
    }
    return !PyErr_Occurred();
}

// The vertex check for every vertex of a sequence, in order (as a for loop
// over it would visit them).
bool check_vertices(PyObject* seq) {
    return each(seq, [](PyObject* p) {
        if (PyList_CheckExact(p) && PyList_GET_SIZE(p) >= 2 && PyFloat_CheckExact(PyList_GET_ITEM(p, 0)) &&
            PyFloat_CheckExact(PyList_GET_ITEM(p, 1)))
            return true;  // already normalised
        return check_vertex(p);
    });
}

// One line or ring: removal, count, closing (rings), vertex check.
bool line(PyObject* s, Py_ssize_t min_count, bool ring, const Interned* nm) {
    if (!remove_repeats(s)) return false;
    Py_ssize_t n = PyObject_Length(s);
    if (n < 0) return false;
    if (n < min_count) return fail(min_count == 2 ? MSG_VERTICES_1 : MSG_VERTICES_2), false;
    if (ring && !close_ring(s, nm)) return false;
    return check_vertices(s);
}

int code_allowed(PyObject* code, long own) {
    if (code == Py_None) return 1;
    int r = code_equals(code, -1);
    if (r != 0) return r;
    return code_equals(code, own);
}

GType type_of(PyObject* t) {
    const Interned* nm = interned();
    if (PyUnicode_CheckExact(t)) {
        for (int k = GT_POINT; k <= GT_MULTIPOLYGON; ++k)
            if (t == type_name(nm, k) || PyUnicode_Compare(t, type_name(nm, k)) == 0) return static_cast<GType>(k);
        return GT_NONE;
    }
    if (t == Py_None) return GT_NONE;
    for (int k = GT_POINT; k <= GT_MULTIPOLYGON; ++k) {
        int r = PyObject_RichCompareBool(t, type_name(nm, k), Py_EQ);
        if (r < 0) return GT_COLLECTION;  // error pending
        if (r) return static_cast<GType>(k);
    }
    return GT_NONE;
}

PyObject* result(PyObject* type, PyObject* list) {
    const Interned* nm = interned();
    Ref d(PyDict_New());
    if (!d) return nullptr;
    if (PyDict_SetItem(d.get(), nm->type, type) < 0) return nullptr;
    if (PyDict_SetItem(d.get(), nm->coordinates, list) < 0) return nullptr;
    return d.release();
}

}  // namespace

PyObject* finish(PyObject* geometryType, PyObject* geometryList, PyObject* code) {
    const Interned* nm = interned();
    if (!nm) return nullptr;
    GType t = type_of(geometryType);
    if (PyErr_Occurred()) return nullptr;
    if (t == GT_NONE || t == GT_COLLECTION) return fail(MSG_INVALID_PARAMETER);

    static const char* const ALLOWED[] = {"-1,0", "-1,0", "-1,1", "-1,1", "-1,2", "-1,2"};
    static const long OWN[] = {0, 0, 1, 1, 2, 2};
    int ok = code_allowed(code, OWN[t]);
    if (ok < 0) return nullptr;
    if (!ok) return fail_code(ALLOWED[t], code);

    // Hold the objects for the whole stage: a hostile conversion may drop
    // the caller's last reference to them.
    Ref type_hold = Ref::borrow(geometryType);
    Ref list_hold = Ref::borrow(geometryList);
    PyObject* g = geometryList;
    bool done = false;
    switch (t) {
    case GT_POINT:
        // The reading paths always hand a list here.
        if (!PyList_CheckExact(g)) return fail(MSG_DIMENSION);
        done = set_point(g) && (PyList_GET_SIZE(g) >= 2 || (fail(MSG_DIMENSION), false));
        break;
    case GT_MULTIPOINT: done = check_vertices(g); break;
    case GT_LINESTRING: done = line(g, 2, false, nm); break;
    case GT_MULTILINESTRING: done = each(g, [&](PyObject* s) { return line(s, 2, false, nm); }); break;
    case GT_POLYGON: done = each(g, [&](PyObject* s) { return line(s, 3, true, nm); }); break;
    case GT_MULTIPOLYGON:
        done = each(g, [&](PyObject* polygon) {
            if (!PyList_CheckExact(polygon)) return fail(MSG_SHOULD_BE_LIST), false;
            return each(polygon, [&](PyObject* ring) {
                if (!PyList_CheckExact(ring)) return fail(MSG_SHOULD_BE_LIST), false;
                return line(ring, 3, true, nm);
            });
        });
        break;
    default: break;
    }
    if (!done) return nullptr;
    return result(geometryType, geometryList);
}

PyObject* finish(GType t, PyObject* geometryList, PyObject* code) {
    const Interned* nm = interned();
    if (!nm) return nullptr;
    if (t == GT_NONE) return fail(MSG_INVALID_PARAMETER);
    return finish(type_name(nm, t), geometryList, code);
}

}  // namespace orbisk::geometry::rd
