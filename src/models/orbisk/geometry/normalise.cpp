// Validation and normalisation of one geometry's coordinates, in place.
//
// The lists handed in may be the caller's own and may hold anything,
// including objects whose __repr__, __float__ or __eq__ run Python code that
// changes these very lists.  So every element is read with a bounds check
// against the list's current size and held by a reference while it is used;
// a list that shrank under us ends in the interpreter's own IndexError.
//
// Repeated vertices and closed rings are judged by printed forms (repr).  For
// exact floats and small exact ints the comparison is made on the values,
// which gives the same answer without building the texts: repr of a float is
// the shortest text that reads back to the same double, so two floats print
// alike exactly when they are the same double or both NaN (every NaN prints
// "nan"; -0.0 and 0.0 print differently); ints print alike exactly when they
// are equal; an int never prints like a float.  Everything else goes through
// the interpreter's repr.
#include <cstring>
#include <vector>

#include "geometry/reader_core.hpp"

namespace orbisk::geometry::rd {

namespace {

// An exact float, or an exact int small enough that its repr cannot hit the
// interpreter's limit on digits.
inline bool plain_number(PyObject* o) {
    if (PyFloat_CheckExact(o)) return true;
    if (PyLong_CheckExact(o)) {
        int overflow = 0;
        PyLong_AsLongLongAndOverflow(o, &overflow);
        return overflow == 0;
    }
    return false;
}

// repr(a) == repr(b) for two plain numbers.
inline bool same_print(PyObject* a, PyObject* b) {
    if (PyFloat_CheckExact(a)) {
        if (!PyFloat_CheckExact(b)) return false;
        double x = PyFloat_AS_DOUBLE(a), y = PyFloat_AS_DOUBLE(b);
        if (x != x) return y != y;
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
    if (PyFloat_CheckExact(b)) return false;
    return PyLong_AsLongLong(a) == PyLong_AsLongLong(b);
}

PyObject* index_error(const char* msg) {
    PyErr_SetString(PyExc_IndexError, msg);
    return nullptr;
}

// s[i] for any object, as the interpreter evaluates it.
PyObject* get_item(PyObject* s, Py_ssize_t i) {
    if (PyList_CheckExact(s)) {
        if (i < 0) i += PyList_GET_SIZE(s);
        if (i < 0 || i >= PyList_GET_SIZE(s)) return index_error("list index out of range");
        return Py_NewRef(PyList_GET_ITEM(s, i));
    }
    Ref key(PyLong_FromSsize_t(i));
    if (!key) return nullptr;
    return PyObject_GetItem(s, key.get());
}

// The printed form of the first two values of one vertex, held either as the
// two plain numbers themselves or as the repr text.
struct Printed {
    int count = -1;  // -1: nothing yet; 2: a plain pair in a/b; 0: text in str
    Ref a, b, str;

    // The repr text, made on demand for a plain pair.
    PyObject* text() {
        if (!str) {
            Ref pair(PyList_New(2));
            if (!pair) return nullptr;
            PyList_SET_ITEM(pair.get(), 0, Py_NewRef(a.get()));
            PyList_SET_ITEM(pair.get(), 1, Py_NewRef(b.get()));
            str = Ref(PyObject_Repr(pair.get()));
        }
        return str.get();
    }
};

// Reads the printed form of xy = vertex[:2] into p.  Returns false on error.
bool printed_xy(PyObject* vertex, Printed& p) {
    p.str = Ref();
    if (PyList_CheckExact(vertex) && PyList_GET_SIZE(vertex) >= 2 && plain_number(PyList_GET_ITEM(vertex, 0)) &&
        plain_number(PyList_GET_ITEM(vertex, 1))) {
        p.count = 2;
        p.a = Ref::borrow(PyList_GET_ITEM(vertex, 0));
        p.b = Ref::borrow(PyList_GET_ITEM(vertex, 1));
        return true;
    }
    Ref xy;
    if (PyList_CheckExact(vertex)) {
        xy.reset(PyList_GetSlice(vertex, 0, 2));
    } else {
        PyObject* first_two_slice = first_two();
        if (!first_two_slice) return false;
        xy.reset(PyObject_GetItem(vertex, first_two_slice));
    }
    if (!xy) return false;
    p.count = 0;
    p.a = Ref();
    p.b = Ref();
    p.str = Ref(PyObject_Repr(xy.get()));
    return static_cast<bool>(p.str);
}

// 1 when the two printed forms are equal, 0 when not, -1 on error.
int printed_equal(Printed& x, Printed& y) {
    if (x.count == 2 && y.count == 2) return same_print(x.a.get(), y.a.get()) && same_print(x.b.get(), y.b.get());
    PyObject* tx = x.text();
    if (!tx) return -1;
    PyObject* ty = y.text();
    if (!ty) return -1;
    return PyUnicode_Compare(tx, ty) == 0 ? 1 : (PyErr_Occurred() ? -1 : 0);
}

// Removes each vertex whose first two values print as those of the vertex
// before it.  `s` is a line or ring of any type; only its own operations are
// used on it (len, indexing, deletion).
bool remove_repeats(PyObject* s) {
    Py_ssize_t n = PyObject_Length(s);
    if (n < 0) return false;
    std::vector<Py_ssize_t> overlays;
    Printed prev, cur;
    for (Py_ssize_t i = 0; i < n; ++i) {
        Ref v(get_item(s, i));
        if (!v) return false;
        if (!printed_xy(v.get(), cur)) return false;
        if (prev.count >= 0) {
            int eq = printed_equal(cur, prev);
            if (eq < 0) return false;
            if (eq) {
                overlays.push_back(i);
                continue;
            }
        }
        std::swap(prev, cur);
    }
    if (overlays.empty()) return true;
    if (PyList_CheckExact(s)) {
        // Deleting from the highest position down: if the highest is still in
        // range all are, and the whole deletion is one compaction.  The
        // removed vertices are released only once the list is consistent.
        Py_ssize_t size = PyList_GET_SIZE(s);
        if (overlays.back() >= size) return index_error("list assignment index out of range"), false;
        PyListObject* lo = reinterpret_cast<PyListObject*>(s);
        std::vector<Ref> removed;  // takes over the list's references
        removed.reserve(overlays.size());
        Py_ssize_t w = overlays.front();
        std::size_t k = 0;
        for (Py_ssize_t r = overlays.front(); r < size; ++r) {
            if (k < overlays.size() && overlays[k] == r) {
                removed.emplace_back(lo->ob_item[r]);
                ++k;
            } else {
                lo->ob_item[w++] = lo->ob_item[r];
            }
        }
        Py_SET_SIZE(lo, w);
        return true;
    }
    for (auto it = overlays.rbegin(); it != overlays.rend(); ++it) {
        Ref key(PyLong_FromSsize_t(*it));
        if (!key || PyObject_DelItem(s, key.get()) < 0) return false;
    }
    return true;
}

// repr(u) == repr(v) for two vertices that are exact lists of plain numbers:
// 1 or 0; -2 when either holds anything else (the caller then uses repr).
int same_plain_vertex(PyObject* u, PyObject* v) {
    if (!PyList_CheckExact(v)) return -2;
    Py_ssize_t n = PyList_GET_SIZE(u), m = PyList_GET_SIZE(v);
    for (Py_ssize_t k = 0; k < n; ++k)
        if (!plain_number(PyList_GET_ITEM(u, k))) return -2;
    for (Py_ssize_t k = 0; k < m; ++k)
        if (!plain_number(PyList_GET_ITEM(v, k))) return -2;
    if (n != m) return 0;
    for (Py_ssize_t k = 0; k < n; ++k)
        if (!same_print(PyList_GET_ITEM(u, k), PyList_GET_ITEM(v, k))) return 0;
    return 1;
}

// Closes an open ring by appending its first vertex (the same object).
bool close_ring(PyObject* s, const Interned* nm) {
    Ref first(get_item(s, 0));
    if (!first) return false;
    int same = -2;
    if (PyList_CheckExact(s) && PyList_CheckExact(first.get()) && PyList_GET_SIZE(s) > 0) {
        // Two vertices of plain numbers compare without running any Python.
        same = same_plain_vertex(first.get(), PyList_GET_ITEM(s, PyList_GET_SIZE(s) - 1));
    }
    if (same == -2) {
        Ref rf(PyObject_Repr(first.get()));
        if (!rf) return false;
        Ref last(get_item(s, -1));
        if (!last) return false;
        Ref rl(PyObject_Repr(last.get()));
        if (!rl) return false;
        int c = PyUnicode_Compare(rf.get(), rl.get());
        if (c == -1 && PyErr_Occurred()) return false;
        same = c == 0;
    }
    if (same) return true;
    if (PyList_CheckExact(s)) {
        Ref again(get_item(s, 0));
        if (!again) return false;
        return PyList_Append(s, again.get()) == 0;
    }
    Ref append(PyObject_GetAttr(s, nm->append));
    if (!append) return false;
    Ref again(get_item(s, 0));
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

// The vertex check for every vertex of a sequence, in order (as a for loop
// over it would visit them).
bool check_vertices(PyObject* seq) {
    if (PyList_CheckExact(seq)) {
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(seq); ++i) {
            PyObject* p = PyList_GET_ITEM(seq, i);
            if (PyList_CheckExact(p) && PyList_GET_SIZE(p) >= 2 && PyFloat_CheckExact(PyList_GET_ITEM(p, 0)) &&
                PyFloat_CheckExact(PyList_GET_ITEM(p, 1)))
                continue;  // already normalised
            Ref hold = Ref::borrow(p);
            if (!check_vertex(p)) return false;
        }
        return true;
    }
    Ref it(PyObject_GetIter(seq));
    if (!it) return false;
    while (PyObject* p = PyIter_Next(it.get())) {
        Ref hold(p);
        if (!check_vertex(p)) return false;
    }
    return !PyErr_Occurred();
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

// Every element of a list, in order, as a for loop visits them (an exact
// list by index against its current size, anything else by iteration).
template <class F>
bool each(PyObject* seq, F&& f) {
    if (PyList_CheckExact(seq)) {
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(seq); ++i) {
            Ref item = Ref::borrow(PyList_GET_ITEM(seq, i));
            if (!f(item.get())) return false;
        }
        return true;
    }
    Ref it(PyObject_GetIter(seq));
    if (!it) return false;
    while (PyObject* p = PyIter_Next(it.get())) {
        Ref item(p);
        if (!f(p)) return false;
    }
    return !PyErr_Occurred();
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
