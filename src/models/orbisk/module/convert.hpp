// The interpreter's conversions of a Python value to a C++ number where an
// operation reads one as the interpreter reads it: float(o), for coordinates,
// the results of redefined operations and the registry's values.
#pragma once

#include <Python.h>

namespace orbisk {

// to_double() of anything but an exact float (convert.cpp).
bool to_double_slow(PyObject* o, double& out);

// float(o) as the interpreter converts it (a str is parsed, __float__ and
// __index__ are called); false with the error set.  An exact float is read
// in place.
inline bool to_double(PyObject* o, double& out) {
    if (PyFloat_CheckExact(o)) {
        out = PyFloat_AS_DOUBLE(o);
        return true;
    }
    return to_double_slow(o, out);
}

}  // namespace orbisk
