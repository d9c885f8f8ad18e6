// Small shared pieces of Topology.build and Topology.check: items and
// leading values of vertices read as the interpreter reads them, position
// texts compared without printing them, and result records.  The float
// conversion and arithmetic are the kernel's (module/errors.hpp,
// module/pymath.hpp).
#pragma once

#include <Python.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "module/errors.hpp"
#include "module/op.hpp"
#include "module/ref.hpp"
#include "module/pymath.hpp"

namespace orbisk::topology::bc {

// o[i] as the interpreter evaluates it (negative positions count from the end).
inline PyObject* item(PyObject* o, Py_ssize_t i) {
    if (PyList_CheckExact(o)) {
        Py_ssize_t n = PyList_GET_SIZE(o);
        if (i < 0) i += n;
        if (i < 0 || i >= n) {
            PyErr_SetString(PyExc_IndexError, "list index out of range");
            return nullptr;
        }
        return Py_NewRef(PyList_GET_ITEM(o, i));
    }
    Ref k(PyLong_FromSsize_t(i));
    if (!k) return nullptr;
    return PyObject_GetItem(o, k.get());
}

// The first two values of a vertex (vertex[:2]), each made a real number.
// A vertex with fewer values gives fewer.  "'%.200s' object is unsliceable"
// for a vertex that cannot be cut.
struct XY {
    int n = 0;
    double v[2] = {0.0, 0.0};
};

inline bool leading_xy(PyObject* vertex, XY& out) {
    out.n = 0;
    if (PyList_CheckExact(vertex) || PyTuple_CheckExact(vertex)) {
        Py_ssize_t n = PySequence_Fast_GET_SIZE(vertex);
        PyObject** items = PySequence_Fast_ITEMS(vertex);
        Py_ssize_t m = n < 2 ? n : 2;
        // Hold the values: a conversion may run code that changes the list.
        Ref held[2];
        for (Py_ssize_t i = 0; i < m; ++i) held[i] = Ref::borrow(items[i]);
        for (Py_ssize_t i = 0; i < m; ++i) {
            if (!to_double(held[i].get(), out.v[i])) return false;
            out.n = static_cast<int>(i + 1);
        }
        return true;
    }
    Ref it;
    {
        Ref s(PySequence_GetSlice(vertex, 0, 2));
        if (!s) return false;
        it.reset(PyObject_GetIter(s.get()));
    }
    if (!it) return false;
    while (PyObject* v = PyIter_Next(it.get())) {
        Ref value(v);
        double d = 0.0;
        if (!to_double(v, d)) return false;
        if (out.n < 2) out.v[out.n] = d;
        ++out.n;
    }
    if (PyErr_Occurred()) return false;
    if (out.n > 2) out.n = 2;  // a slice of two never yields more
    return true;
}

// Two values print alike (repr) exactly when they are the same double, except
// that every NaN prints "nan" and 0.0 and -0.0 print differently.
inline bool same_print(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return a == b && std::signbit(a) == std::signbit(b);
}

// Equality of the printed lists of two position pairs ([x, y]).
inline bool same_position_text(const XY& a, const XY& b) {
    if (a.n != b.n) return false;
    for (int i = 0; i < a.n; ++i)
        if (!same_print(a.v[i], b.v[i])) return false;
    return true;
}

// {"west": w, "south": s, "east": e, "north": n} (new references stolen).
PyObject* bounds_record(PyObject* w, PyObject* s, PyObject* e, PyObject* n);
PyObject* bounds_record(double w, double s, double e, double n);
// {"x": x, "y": y} (the object form steals its references)
PyObject* xy_record(double x, double y);
PyObject* xy_record(PyObject* x, PyObject* y);

}  // namespace orbisk::topology::bc
