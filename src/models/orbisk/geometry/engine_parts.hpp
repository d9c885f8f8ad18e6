// An engine geometry without its empty parts, as the engine operations hand
// it to the engine (engine_parts.cpp).
#pragma once

#include <Python.h>

namespace orbisk::geometry {

// `g` as the engine may be handed it: a new reference to `g` itself, unless
// it is one of the engine's geometries and holds an empty part (an empty
// member of a multi-geometry or collection at any depth, or an empty
// interior ring), on which the engine crashes in some operations: then a new
// engine geometry equal to it without those parts, with its SRID.  A
// geometry holding a curve is refused (refuse_curve).  nullptr with the
// error set.
PyObject* without_empty_parts(PyObject* g);

// `g` as the engine may be handed it, empty parts and all (exact equality,
// which reads the structure, and crashes on none): refused when it holds a
// curve or is nested deeper than the stack has room for, as by
// without_empty_parts; otherwise a new reference to `g` itself.
PyObject* with_empty_parts(PyObject* g);

// Refuses a curve (a circular string, compound curve, curve polygon,
// multicurve or multisurface, empty or not, at any depth) as the engine
// refuses the one, with its error and its words; nullptr.  The engine's
// operations crash on some curves in a collection (relate) and answer for
// others as if they were lines, and its GeoJSON writer refuses a circular
// string with vertices but writes the others as objects of no type: every
// curve is refused alike.
PyObject* refuse_curve();

}  // namespace orbisk::geometry
