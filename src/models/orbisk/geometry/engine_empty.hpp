// The engine's emptiness test, shapely.is_empty(g), as toShapely and the
// engine operations ask it of every geometry they hand on.
#pragma once

#include <Python.h>

namespace orbisk::geometry {

// The truth of shapely.is_empty(g), with `shapely` and its `is_empty` looked
// up through the module's name at the call: 1 or 0, -1 with an error set.
int engine_is_empty(PyObject* g);

// Whether `m` is the engine's compiled module (shapely.lib): an extension
// module made from its own definition of that name, which Python code
// cannot make.  False with an error set when the look was interrupted.
bool engine_module(PyObject* m);

// Whether `u` is a ufunc of the engine's compiled module of that name, with
// the one loop `types` ("O->?"): a NumPy ufunc, a static type of NumPy's
// that Python code can neither subclass nor fill with its own loops.
bool engine_ufunc(PyObject* u, const char* name, const char* types);

// getattr(m, name) as a new reference.  For a plain module object (exactly
// the module type, whose own attributes are fixed) and a name that is not one
// of the type's, a name in the module's dictionary is what the attribute read
// returns, so it is read there directly; anything else goes through the
// attribute read.
PyObject* module_getattr(PyObject* m, PyObject* name);

}  // namespace orbisk::geometry
