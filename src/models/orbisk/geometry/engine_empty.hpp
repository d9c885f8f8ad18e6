// The engine's emptiness test, shapely.is_empty(g), as toShapely and the
// engine operations ask it of every geometry they hand on.
#pragma once

#include <Python.h>

namespace orbisk::geometry {

// The truth of shapely.is_empty(g), with `shapely` and its `is_empty` looked
// up through the module's name at the call: 1 or 0, -1 with an error set.
int engine_is_empty(PyObject* g);

// getattr(m, name) as a new reference.  For a plain module object (exactly
// the module type, whose own attributes are fixed) and a name that is not one
// of the type's, a name in the module's dictionary is what the attribute read
// returns, so it is read there directly; anything else goes through the
// attribute read.
PyObject* module_getattr(PyObject* m, PyObject* name);

}  // namespace orbisk::geometry
