// toWkb's text written from a dictionary's own coordinates (shape_walk.hpp):
// extended WKB, little-endian, in upper-case hexadecimal digits, byte for
// byte as the engine's writer writes the geometry that toShapely builds of
// the dictionary (shapely.to_wkb(g, hex=True, byte_order=1,
// include_srid=True)), but for one thing: every ring whose ends the
// dictionary gives alike, a NaN z alike a NaN z, is written as given, where
// the engine closes it once more.
//
// The engine's layout, as its writer lays it out: each geometry under its own
// header, whose type carries the Z flag when the geometry has a z anywhere
// (a collection when any of its members has one) and, at the top alone, the
// SRID flag and the SRID when the SRID is not 0; a polygon's rings in the
// polygon's dimension (a ring without z in a polygon with one gets NaN
// z's); an empty polygon with no rings; an empty point as x and y NaN.
#pragma once

#include <Python.h>

#include <cstdint>

#include "geometry/shape_walk.hpp"

namespace orbisk::geometry {

// The text of `shape` (read by read_shape, not empty) with SRID `srid`: a
// new str, or nullptr with MemoryError set.
PyObject* write_wkb_hex(const ShapeParts& shape, std::int32_t srid);

}  // namespace orbisk::geometry
