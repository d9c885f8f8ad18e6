// A GeoJSON-geometry mapping read the way the engine's shape() reads it,
// into the layout of module/geos_bridge.hpp (parts and values): what
// toShapely's door builds the engine geometry from, and what toWkb's writer
// writes.
//
// The reading takes the well-formed common forms, each to the very geometry
// shape(shape_input(mapping)) builds of it (writers_common.hpp:
// shape_input), shapely 2.2's constructors as they are:
//   - the type names as shape reads them, `type.lower()` of an ASCII text;
//   - coordinates as exact lists and tuples, vertices of 2 or 3 values, each
//     a float, an int, a truth value or numpy's float64, taken as
//     float(value) takes it (as numpy and the constructors take them: an int
//     too large for a float is not taken);
//   - shape's test of empty coordinates (None and lists of nothing at any
//     level) and the empty geometry it makes of them, an empty ring of a
//     polygon, an empty polygon of a MultiPolygon ([[]], or [] where
//     shape_input makes it so);
//   - every ring closed as the engine's constructor closes it: a vertex like
//     the first appended when the ring has three vertices, or when its last
//     vertex differs from the first in any value (compared as doubles, so a
//     NaN differs from itself);
//   - a collection's members, exact dictionaries, without recursion, at
//     any depth shape itself reaches (the interpreter's recursion limit).
// Anything else is left to shape, whose geometry, warning or refusal stands:
// other values (a float subclass, numpy's other scalars, a Decimal), a
// vertex of another size, a line or ring whose vertices differ in size, an
// empty vertex, part or member where the constructors refuse one, a ring of
// one or two vertices or whose first x or y is NaN (the engine refuses it),
// None inside coordinates, a collection with
// coordinates, the Feature and LinearRing types, and any other kind of
// container.
#pragma once

#include <Python.h>

#include <cstddef>
#include <vector>

#include "module/geos_bridge.hpp"

namespace orbisk::geometry {

struct ShapeParts {
    std::vector<geos_bridge::Part> parts;
    std::vector<double> values;
    // The rings (their index in `parts`) that gained a closing vertex though
    // their ends were alike but for a NaN: every value of the last vertex
    // equal to the first's, or NaN where the first's is (a NaN z at both
    // ends).  The engine closes them again; toWkb writes them as given.
    std::vector<std::size_t> reclosed;
    // The deepest nesting of collections (0: none).
    std::size_t depth = 0;
    // A line or ring holds a vertex whose x or y is NaN, of which shape's
    // constructors warn ("invalid value encountered in linestrings"): the
    // parts are its geometry, but shape is to build it, warning and all.
    bool nan_xy = false;
    // A bit for each class of the engine that shape calls (1 << type id,
    // as engine_own.hpp's shape_is_own takes them).
    unsigned classes = 0;
};

// Reads exact dictionary `mapping` into `out` (emptied first).  1 read; 0 a
// form the reading does not take (no error set); -1 with the error set
// (short of memory, or interrupted).  No Python code of the caller's runs,
// but for the dictionaries' own look-ups.
int read_shape(PyObject* mapping, ShapeParts& out);

}  // namespace orbisk::geometry
