// pybind11 for the files that use its object wrappers (the astronomy layer,
// the map-sheet layer, class set-up, the operation frame that catches its
// exception), and the ways those files make new objects.  The other files
// speak the C API through Ref alone, report through ErrorSet
// (module/errors.hpp) and do not pay for parsing pybind11.
#pragma once

#include <Python.h>
#include <pybind11/pybind11.h>

#include <cstring>

#include "module/errors.hpp"  // ErrorSet, thrown by these layers as by the others

namespace orbisk {
namespace py = pybind11;

// A new reference as an object of pybind11's type T; throws ErrorSet (the
// error is set) for nullptr.
template <class T = py::object>
T steal(PyObject* p) {
    if (!p) throw ErrorSet();
    return py::reinterpret_steal<T>(p);
}

// New objects, made through the C API: pybind11's own allocating
// constructors (py::dict(), py::list(n), py::int_(v), py::str(text)) report
// a failed allocation as a C++ runtime error instead of the interpreter's
// MemoryError, after asserting that no Python error is set, so these layers
// never call them.
inline py::dict new_dict() { return steal<py::dict>(PyDict_New()); }
inline py::list new_list(Py_ssize_t n) { return steal<py::list>(PyList_New(n)); }

// A new str of `n` ASCII bytes, written straight into a compact str.
inline py::object ascii_text(const char* s, Py_ssize_t n) {
    py::object text = steal(PyUnicode_New(n, 127));
    std::memcpy(PyUnicode_1BYTE_DATA(text.ptr()), s, static_cast<std::size_t>(n));
    return text;
}

}  // namespace orbisk
