// A double printed exactly as the interpreter's repr(float) prints it
// ("1.0", "1e+16", "nan"), by the interpreter's own shortest-repr routine.
#pragma once

#include <Python.h>

#include <string>

namespace orbisk {

// False with MemoryError set when the text cannot be made.
inline bool float_repr(double x, std::string& out) {
    char* s = PyOS_double_to_string(x, 'r', 0, Py_DTSF_ADD_DOT_0, nullptr);
    if (!s) return false;
    out = s;
    PyMem_Free(s);
    return true;
}

}  // namespace orbisk
