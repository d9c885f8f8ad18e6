// The two ways a body's own failure reaches the caller: the system's base
// exception with the operation's message, and the interpreter's exception for
// a failure of the arithmetic recorded in a MathState (module/pymath.hpp).
// Both follow the C API's convention (module/ref.hpp): the error is set and
// nullptr returned, so a body writes `return fail("...")`.
#pragma once

#include <Python.h>

#include "module/pymath.hpp"

namespace orbisk {

// Raises the base exception type with `message` (UTF-8, or a str object).
PyObject* fail(const char* message);
PyObject* fail(PyObject* message);

// Raises what the interpreter raises for `e`: ValueError("math domain
// error"), OverflowError("math range error"), ZeroDivisionError("float
// division by zero"), the errors of int() of an infinity or a NaN, float **'s
// OverflowError of errno ERANGE and its ZeroDivisionError for zero to a
// negative power.
PyObject* raise_math_error(MathError e);

// float(o) as the interpreter converts it (a str is parsed, __float__ and
// __index__ are called); false with the error set.
bool to_double_slow(PyObject* o, double& out);

inline bool to_double(PyObject* o, double& out) {
    if (PyFloat_CheckExact(o)) {
        out = PyFloat_AS_DOUBLE(o);
        return true;
    }
    return to_double_slow(o, out);
}

}  // namespace orbisk
