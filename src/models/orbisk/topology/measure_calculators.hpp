// The calculators of one polygon and of one line (measure_calculators.cpp).
#pragma once

#include <Python.h>

namespace orbisk::topology::measuring {

// Measures one polygon (a list of rings) in place: {area, perimeter, boundary}.
PyObject* polygon_calculator(PyObject* polygon, PyObject* crs);

// Measures one line, deleting its repeated vertices in place:
// {length, boundary}.
PyObject* polyline_calculator(PyObject* line, PyObject* crs);

}  // namespace orbisk::topology::measuring
