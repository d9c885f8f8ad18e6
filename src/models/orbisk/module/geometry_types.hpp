// The GeoJSON geometry types: one enum and one list of names, in the
// order every reader, writer and bridge of the module tests them (Point,
// MultiPoint, LineString, MultiLineString, Polygon, MultiPolygon,
// GeometryCollection).  The names' interned texts are the interned table's
// (module/interned.hpp), made from this same list.
#pragma once

#include <Python.h>

namespace orbisk {

// X(enumerator suffix, name)
#define ORBISK_GEOMETRY_TYPES(X)          \
    X(POINT, "Point")                     \
    X(MULTIPOINT, "MultiPoint")           \
    X(LINESTRING, "LineString")           \
    X(MULTILINESTRING, "MultiLineString") \
    X(POLYGON, "Polygon")                 \
    X(MULTIPOLYGON, "MultiPolygon")       \
    X(COLLECTION, "GeometryCollection")

enum GType : int {
    GT_NONE = -1,
#define ORBISK_GT(id, name) GT_##id,
    ORBISK_GEOMETRY_TYPES(ORBISK_GT)
#undef ORBISK_GT
};

inline constexpr int GEOMETRY_TYPE_COUNT = GT_COLLECTION + 1;

inline constexpr const char* GEOMETRY_TYPE_NAMES[GEOMETRY_TYPE_COUNT] = {
#define ORBISK_NAME(id, name) name,
    ORBISK_GEOMETRY_TYPES(ORBISK_NAME)
#undef ORBISK_NAME
};

// What a match reports when a comparison raised (the error is set).
inline constexpr int GT_ERROR = -2;

// The first type, in the list's order up to and including `last`, whose name
// `v == name` holds for: an exact str is compared by its text, anything else
// by the interpreter's `==`.  GT_NONE when none; GT_ERROR with the error set.
int match_geometry_type(PyObject* v, GType last = GT_COLLECTION);

// v == the name of type `t`: 1, 0, or -1 with the error set.
int is_geometry_type(PyObject* v, GType t);

// The type a class name (an exact str) names, by its text: GT_NONE for none.
// The engine's geometry classes are recognised by their names alone.
GType geometry_class_type(PyObject* class_name);

}  // namespace orbisk
