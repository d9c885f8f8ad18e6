// Text building shared by the writers: values printed exactly as the
// interpreter prints them (str of an int, repr of a float), and the JSON text
// that the json module writes with its default settings.
//
// Texts are gathered as UTF-8 in a std::string and turned into one str object
// at the end; lone surrogates of the caller's texts pass through unchanged.
#pragma once

#include <Python.h>

#include <string>

#include "module/float_repr.hpp"

namespace orbisk::geometry {

// repr(x) of a float is the kernel's (module/float_repr.hpp).
using orbisk::append_float_repr;

// str(o).  Exact ints and floats are written here; every other object goes
// through the interpreter's str().  False with a Python error set on failure.
bool append_str(std::string& out, PyObject* o);

// The characters of a str object as UTF-8.
bool append_unicode(std::string& out, PyObject* s);

// A new str object of the gathered UTF-8 text.
PyObject* to_unicode(const std::string& s);

// json.dumps(o) with the json module's default settings.  Plain dicts (with
// str keys), lists, tuples, strs, ints, floats, bools and None are written
// here; anything else is handed to the json module itself, so its output and
// errors are the module's.
PyObject* json_dumps(PyObject* o);

}  // namespace orbisk::geometry
