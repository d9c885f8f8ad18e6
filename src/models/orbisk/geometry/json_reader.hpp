// JSON reading for the geometry reader, with json.loads's exact results.
#pragma once

#include <Python.h>

namespace orbisk::geometry::rd {

// json.loads(text).  An exact str is read natively; whenever the native
// reader meets anything it does not take (a syntax error, deep nesting, a
// huge integer, a BOM, ...) the text is handed to the interpreter's own
// json.loads, so every refusal is json's own error and every accepted text
// gives json's value.
PyObject* json_loads(PyObject* text);

// The value of one JSON scalar written alone: a number, NaN, Infinity,
// -Infinity, true, false or null.  Returns a new reference, or nullptr with
// no exception set when the characters are not exactly one such scalar (or
// the value cannot be made here), or with the exception set when making it
// raised; the caller then reads the assembled text through json_loads,
// after clearing an ordinary exception.
PyObject* json_scalar(const Py_UCS1* s, Py_ssize_t n);
PyObject* json_scalar(const Py_UCS2* s, Py_ssize_t n);
PyObject* json_scalar(const Py_UCS4* s, Py_ssize_t n);

}  // namespace orbisk::geometry::rd
