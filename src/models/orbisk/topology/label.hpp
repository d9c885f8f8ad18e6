// The label point of a polygon, for Topology.build (label.cpp).
#pragma once

#include <Python.h>

namespace orbisk::topology {

// The label point of one polygon dictionary by the best-first cell search,
// with the engine's perimeter, area and bounds of the polygon.
PyObject* polygon_label(PyObject* polygon, double tolerance);

}  // namespace orbisk::topology
