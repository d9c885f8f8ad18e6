// The interpreter's conversions of a Python value to a C++ number where an
// operation reads one as the interpreter reads it: float(o), for coordinates,
// the results of redefined operations and the registry's values; and a real
// parameter's value for an operation that refuses what it cannot use by the
// parameter's name.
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

// Whether `o` has a real value as a real parameter reads one (the
// interpreter's PyFloat_AsDouble: a float, or __float__ or __index__; a text
// is not parsed): false for a text, None or a complex number, whose
// conversion raises "must be real number, not ...".
bool has_real_value(PyObject* o);

// The double of `o` as a real parameter converts it (PyFloat_AsDouble), where
// float() raises for a real number all the same: one beyond a double's range
// (an int, a Fraction) is the infinity of its sign, as the float or Decimal
// of that value already is, and a signalling NaN (a Decimal's) a NaN.  An
// operation refuses those by name with the infinities and NaNs.  False with
// the error set for any other failure, which is the value's own.
bool real_value(PyObject* o, double& out);

}  // namespace orbisk
