// Reading the caller's rings and lines as the interpreter would: indexing,
// slicing, deletions and appends, the printed form of a vertex's first two
// values (which decides whether two vertices repeat each other) and their
// real values, and the first pass over a ring or line that finds the repeated
// vertices and keeps the values of the others.
#include "topology/measure_vertices.hpp"

#include <bit>
#include <cstdint>
#include <utility>
#include <vector>

namespace orbisk::topology::measuring {

// ---------------------------------------------------------------------------
// Sequences as the interpreter indexes them.

Py_ssize_t seq_len(PyObject* s) { return PyList_CheckExact(s) ? PyList_GET_SIZE(s) : PyObject_Size(s); }

bool seq_del(PyObject* s, Py_ssize_t i) {
    if (PyList_CheckExact(s)) return PySequence_DelItem(s, i) == 0;
    Ref key(PyLong_FromSsize_t(i));
    return key && PyObject_DelItem(s, key.get()) == 0;
}

bool seq_set(PyObject* s, Py_ssize_t i, PyObject* v) {
    if (PyList_CheckExact(s)) return PySequence_SetItem(s, i, v) == 0;
    Ref key(PyLong_FromSsize_t(i));
    return key && PyObject_SetItem(s, key.get(), v) == 0;
}

bool seq_append(PyObject* s, PyObject* v) {
    if (PyList_CheckExact(s)) return PyList_Append(s, v) == 0;
    Ref r(PyObject_CallMethodOneArg(s, names().append, v));
    return static_cast<bool>(r);
}

// ---------------------------------------------------------------------------
// Vertices: the printed form of their first two values and their real values.

// Values whose printed form and real conversion involve no Python code.
bool plain_value(PyObject* v) { return PyFloat_CheckExact(v) || PyLong_CheckExact(v) || PyBool_Check(v); }

// Whether two plain values print alike.  Floats print alike exactly when
// they are the same double (repr is the shortest text that reads back), or
// both NaN; an int never prints like a float or a truth value.
bool same_print(PyObject* a, PyObject* b) {
    if (Py_TYPE(a) != Py_TYPE(b)) return false;
    if (PyFloat_CheckExact(a)) {
        const double x = PyFloat_AS_DOUBLE(a), y = PyFloat_AS_DOUBLE(b);
        if (std::isnan(x)) return std::isnan(y);
        return std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y);
    }
    if (PyBool_Check(a)) return a == b;
    return PyObject_RichCompareBool(a, b, Py_EQ) == 1;
}

// x, y = xy, with the interpreter's messages.
bool unpack2(PyObject* xy, Ref& x, Ref& y) {
    if (PyList_CheckExact(xy) || PyTuple_CheckExact(xy)) {
        const Py_ssize_t n = Py_SIZE(xy);
        if (n == 2) {
            PyObject* const* items = PyList_CheckExact(xy) ? reinterpret_cast<PyListObject*>(xy)->ob_item
                                                           : reinterpret_cast<PyTupleObject*>(xy)->ob_item;
            x.reset(Py_NewRef(items[0]));
            y.reset(Py_NewRef(items[1]));
            return true;
        }
        if (n < 2)
            PyErr_Format(PyExc_ValueError, "not enough values to unpack (expected 2, got %zd)", n);
        else
            PyErr_SetString(PyExc_ValueError, "too many values to unpack (expected 2)");
        return false;
    }
    Ref it(PyObject_GetIter(xy));
    if (!it) {
        if (Py_TYPE(xy)->tp_iter == nullptr && !PySequence_Check(xy) && clear_if(PyExc_TypeError)) {
            PyErr_Format(PyExc_TypeError, "cannot unpack non-iterable %.200s object", Py_TYPE(xy)->tp_name);
        }
        return false;
    }
    Ref* slots[2] = {&x, &y};
    for (int k = 0; k < 2; ++k) {
        slots[k]->reset(PyIter_Next(it.get()));
        if (!*slots[k]) {
            if (!PyErr_Occurred())
                PyErr_Format(PyExc_ValueError, "not enough values to unpack (expected 2, got %d)", k);
            return false;
        }
    }
    Ref extra(PyIter_Next(it.get()));
    if (extra) {
        // this interpreter names no count when there are too many values
        PyErr_SetString(PyExc_ValueError, "too many values to unpack (expected 2)");
        return false;
    }
    return !PyErr_Occurred();
}

// Reads the printed form of vertex[:2].
bool read_printed(PyObject* vertex, Printed& out) {
    out = Printed{};
    const bool list = PyList_CheckExact(vertex);
    if ((list || PyTuple_CheckExact(vertex)) && Py_SIZE(vertex) >= 2) {
        PyObject* const* items =
            list ? reinterpret_cast<PyListObject*>(vertex)->ob_item : reinterpret_cast<PyTupleObject*>(vertex)->ob_item;
        if (plain_value(items[0]) && plain_value(items[1])) {
            out.kind = list ? 'l' : 't';
            out.v0.reset(Py_NewRef(items[0]));
            out.v1.reset(Py_NewRef(items[1]));
            return true;
        }
    }
    if (list)
        out.xy.reset(PyList_GetSlice(vertex, 0, 2));
    else if (PyTuple_CheckExact(vertex))
        out.xy.reset(PyTuple_GetSlice(vertex, 0, 2));
    else
        out.xy.reset(PyObject_GetItem(vertex, slices().first_two));
    if (!out.xy) return false;
    out.text.reset(PyObject_Repr(out.xy.get()));
    out.kind = 's';
    return static_cast<bool>(out.text);
}

// Two printed forms compared as texts with `op`, as the calling code is
// written: Py_EQ (a == b) or Py_NE (not (a != b)).  1, 0, or -1 with an
// error set.
int texts_alike(Printed& a, Printed& b, int op) {
    if (!a.make_text() || !b.make_text()) return -1;
    Ref r(PyObject_RichCompare(a.text.get(), b.text.get(), op));
    const int truth = r ? PyObject_IsTrue(r.get()) : -1;
    return truth < 0 || op == Py_EQ ? truth : !truth;
}

// x and y of a vertex whose printed form was just read: x, y = xy, each
// converted to a real number.
bool printed_values(Printed& p, double& x, double& y) {
    if (p.plain()) return to_double(p.v0.get(), x) && to_double(p.v1.get(), y);
    Ref xo, yo;
    return unpack2(p.xy.get(), xo, yo) && to_double(xo.get(), x) && to_double(yo.get(), y);
}

// x and y of the first two values of a vertex, read afresh (no printed form).
bool vertex_values(PyObject* vertex, double& x, double& y) {
    const bool list = PyList_CheckExact(vertex);
    if ((list || PyTuple_CheckExact(vertex)) && Py_SIZE(vertex) >= 2) {
        PyObject* const* items =
            list ? reinterpret_cast<PyListObject*>(vertex)->ob_item : reinterpret_cast<PyTupleObject*>(vertex)->ob_item;
        if (plain_value(items[0]) && plain_value(items[1])) return to_double(items[0], x) && to_double(items[1], y);
    }
    Ref xy;
    if (list)
        xy.reset(PyList_GetSlice(vertex, 0, 2));
    else if (PyTuple_CheckExact(vertex))
        xy.reset(PyTuple_GetSlice(vertex, 0, 2));
    else
        xy.reset(PyObject_GetItem(vertex, slices().first_two));
    if (!xy) return false;
    Ref xo, yo;
    return unpack2(xy.get(), xo, yo) && to_double(xo.get(), x) && to_double(yo.get(), y);
}

// Whether two floats print alike: the same double, or both NaN.
inline bool same_float_print(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b) || (std::isnan(a) && std::isnan(b));
}

// The first pass over an exact list of exact lists whose first two values
// are exact floats, as most input is (what loads makes): the same steps,
// read straight from the objects, none of which runs Python code.  False,
// with `fp` as it was, for any other list.
bool first_pass_of_floats(PyObject* seq, Py_ssize_t count, FirstPass& fp) {
    if (!PyList_CheckExact(seq) || PyList_GET_SIZE(seq) != count) return false;
    PyObject* const* items = reinterpret_cast<PyListObject*>(seq)->ob_item;
    fp.X.reserve(count);
    fp.Y.reserve(count);
    double bx = 0, by = 0;
    for (Py_ssize_t i = 0; i < count; ++i) {
        PyObject* v = items[i];
        if (!PyList_CheckExact(v) || PyList_GET_SIZE(v) < 2 || !PyFloat_CheckExact(PyList_GET_ITEM(v, 0)) ||
            !PyFloat_CheckExact(PyList_GET_ITEM(v, 1))) {
            fp = FirstPass{};
            return false;
        }
        const double x = PyFloat_AS_DOUBLE(PyList_GET_ITEM(v, 0)), y = PyFloat_AS_DOUBLE(PyList_GET_ITEM(v, 1));
        if (i > 0 && same_float_print(x, bx) && same_float_print(y, by)) {
            fp.overlays.push_back(i);
            fp.X.push_back(NAN);
            fp.Y.push_back(NAN);
            continue;
        }
        bx = x;
        by = y;
        fp.bounds.add(x, y);
        fp.X.push_back(x);
        fp.Y.push_back(y);
    }
    return true;
}

bool first_pass(PyObject* seq, Py_ssize_t count, FirstPass& fp) {
    if (first_pass_of_floats(seq, count, fp)) return true;
    fp.X.reserve(count);
    fp.Y.reserve(count);
    Printed before, now;
    for (Py_ssize_t i = 0; i < count; ++i) {
        Ref vertex(bc::item(seq, i));
        if (!vertex || !read_printed(vertex.get(), now)) return false;
        if (!now.plain()) fp.plain = false;
        const int same = printed_alike(now, before);  // theVertex == preVertex
        if (same < 0) return false;
        if (same) {
            fp.overlays.push_back(i);
            fp.X.push_back(NAN);
            fp.Y.push_back(NAN);
            continue;
        }
        double x, y;
        if (!printed_values(now, x, y)) return false;
        std::swap(before, now);
        fp.bounds.add(x, y);
        fp.X.push_back(x);
        fp.Y.push_back(y);
    }
    return true;
}

// Deletes the repeated vertices, highest index first; the kept values stay
// in X and Y, in order.
bool remove_repeats(PyObject* seq, FirstPass& fp) {
    if (fp.overlays.empty()) return true;
    for (auto it = fp.overlays.rbegin(); it != fp.overlays.rend(); ++it)
        if (!seq_del(seq, *it)) return false;
    std::vector<char> drop(fp.X.size(), 0);
    for (Py_ssize_t i : fp.overlays) drop[static_cast<std::size_t>(i)] = 1;
    std::size_t k = 0;
    for (std::size_t i = 0; i < fp.X.size(); ++i) {
        if (drop[i]) continue;
        fp.X[k] = fp.X[i];
        fp.Y[k] = fp.Y[i];
        ++k;
    }
    fp.X.resize(k);
    fp.Y.resize(k);
    return true;
}

PyObject* bounds_dict(const Bounds& b) {
    Ref d(PyDict_New());
    if (!d) return nullptr;
    const std::pair<PyObject*, double> items[] = {
        {names().west, b.west}, {names().south, b.south}, {names().east, b.east}, {names().north, b.north}};
    for (const auto& [key, value] : items) {
        Ref v(PyFloat_FromDouble(value));
        if (!v || PyDict_SetItem(d.get(), key, v.get()) < 0) return nullptr;
    }
    return d.release();
}

}  // namespace orbisk::topology::measuring
