// pybind11 for the files that use its object wrappers (the astronomy layer,
// the map-sheet layer, class set-up, the operation frame that catches its
// exception).  The other files speak the C API through Ref alone, report
// through ErrorSet (module/errors.hpp) and do not pay for parsing pybind11.
#pragma once

#include <Python.h>
#include <pybind11/pybind11.h>

#include "module/errors.hpp"  // ErrorSet, thrown by these layers as by the others

namespace orbisk {
namespace py = pybind11;

// A new reference as an object; throws ErrorSet (the error is set) for
// nullptr.
inline py::object steal(PyObject* p) {
    if (!p) throw ErrorSet();
    return py::reinterpret_steal<py::object>(p);
}
}  // namespace orbisk
