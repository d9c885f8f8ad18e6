// An engine geometry without its empty parts, as the engine operations hand
// it to the engine (engine_parts.cpp).
#pragma once

#include <Python.h>

namespace orbisk::geometry {

// `g` as the engine may be handed it: a new reference to `g` itself, unless
// it is one of the engine's geometries and holds an empty part (an empty
// member of a multi-geometry or collection at any depth, or an empty
// interior ring), on which the engine crashes in some operations: then a new
// engine geometry equal to it without those parts, with its SRID.  nullptr
// with the error set.
PyObject* without_empty_parts(PyObject* g);

}  // namespace orbisk::geometry
