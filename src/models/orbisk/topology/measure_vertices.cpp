// Reading the caller's rings and lines as the interpreter would: lengths,
// deletions and appends, and the first pass over a ring or line that finds
// the repeated vertices (by the vertex reader's printed forms of their first
// two values) and keeps the values of the others.
#include "topology/measure_vertices.hpp"

#include <utility>
#include <vector>

namespace orbisk::topology::measuring {

// ---------------------------------------------------------------------------
// Sequences as the interpreter indexes them.

Py_ssize_t seq_len(PyObject* s) { return PyList_CheckExact(s) ? PyList_GET_SIZE(s) : PyObject_Size(s); }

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

// The first pass over an exact list of exact lists whose first two values
// are exact floats, as most input is (what loads makes): the same steps,
// read straight from the objects, none of which runs Python code.  False,
// with `fp` as it was, for any other list.
bool first_pass_of_floats(PyObject* seq, Py_ssize_t count, FirstPass& fp) {
    if (!PyList_CheckExact(seq) || PyList_GET_SIZE(seq) != count) return false;
    fp.X.reserve(count);
    fp.Y.reserve(count);
    double bx = 0, by = 0;
    for (Py_ssize_t i = 0; i < count; ++i) {
        PyObject* v = PyList_GET_ITEM(seq, i);
        if (!PyList_CheckExact(v) || PyList_GET_SIZE(v) < 2 || !PyFloat_CheckExact(PyList_GET_ITEM(v, 0)) ||
            !PyFloat_CheckExact(PyList_GET_ITEM(v, 1))) {
            fp = FirstPass{};
            return false;
        }
        const double x = PyFloat_AS_DOUBLE(PyList_GET_ITEM(v, 0)), y = PyFloat_AS_DOUBLE(PyList_GET_ITEM(v, 1));
        if (i > 0 && vertices::prints_alike(x, bx) && vertices::prints_alike(y, by)) {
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
        Ref v(vertices::item(seq, i));
        if (!v || !read_printed(v.get(), now)) return false;
        if (!now.plain()) fp.plain = false;
        const int same = vertices::printed_alike(now, before, Texts::Equal);  // theVertex == preVertex
        if (same < 0) return false;
        if (same) {
            fp.overlays.push_back(i);
            fp.X.push_back(NAN);
            fp.Y.push_back(NAN);
            continue;
        }
        vertices::Position p;
        if (!vertices::printed_values(now, p)) return false;
        const double x = p.v[0], y = p.v[1];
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
    if (!vertices::remove_repeats(seq, fp.overlays)) return false;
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
