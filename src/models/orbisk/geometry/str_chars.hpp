// A str's characters at their own width, for the readers that scan a text
// (the text readers, the GML reader's positions): the one definition both
// include, without the rest of either.
#pragma once

#include <Python.h>

namespace orbisk::geometry {

// Calls f(const C* data, Py_ssize_t length) with the text's own code units.
template <class F>
decltype(auto) with_chars(PyObject* text, F&& f) {
    const Py_ssize_t n = PyUnicode_GET_LENGTH(text);
    switch (PyUnicode_KIND(text)) {
    case PyUnicode_1BYTE_KIND: return f(PyUnicode_1BYTE_DATA(text), n);
    case PyUnicode_2BYTE_KIND: return f(PyUnicode_2BYTE_DATA(text), n);
    default: return f(PyUnicode_4BYTE_DATA(text), n);
    }
}

}  // namespace orbisk::geometry
