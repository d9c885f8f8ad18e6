// Whether a function of the engine's Python layer (shapely), found where the
// module would call it, is the engine's own, so that C++ may do its work.
//
// toShapely builds a dictionary's engine geometry in C++ where
// shapely.geometry.shape would build it and sets its SRID where
// shapely.set_srid would set it (engine_conversion.cpp), toWkb writes the
// WKB where shapely.to_wkb would write it (wkb_writer.cpp), and
// the emptiness test asks the engine's scalar entry where shapely.is_empty
// would ask its ufunc (engine_empty.cpp).  Each is done only while the
// function looked up is the engine's own, and so is what that function
// itself looks up in its module's namespace (the functions and classes it
// calls, and through each class its constructor): a caller who replaces any
// of them gets the call, with its answers and refusals.  The engine's
// internals below that (numpy, the compiled module's loops, the modules the
// constructors read, and the constants to_wkb reads beside its module's
// compiled functions: WKBFlavorOptions and geos_version) are taken as the
// engine's, as the emptiness test takes the ufunc's loop.
//
// A function is known by the digest of what decides what it does: its code
// (instructions, names, constants but the help text, recursively into the
// code of the functions it defines), its defaults and keyword defaults, and
// no closure.  Python code can make a function with that digest only by
// making the very same function, so nothing made before the first call is
// mistaken for the engine's own; and since a function is followed by its
// code, a function whose code or defaults are replaced in place is not
// either.  The digests are those of the engine's version the module is
// built and tested with (scripts/engine_digests.py prints them for the
// engine installed): another version's functions are not known, and the
// calls are made.
#pragma once

#include <Python.h>

#include <cstdint>

namespace orbisk::geometry {

// The engine's functions that the module knows, each by its name here, its
// dotted path and its digest (the rows scripts/engine_digests.py prints).
#define ORBISK_ENGINE_DIGESTS(X)                                                                              \
    X(SHAPE, "shapely.geometry.geo.shape", 0x067643F6EC4ECF67ull)                                             \
    X(IS_COORDINATES_EMPTY, "shapely.geometry.geo._is_coordinates_empty", 0x13A2962D0CECC8E1ull)              \
    X(EMPTY_SHAPE, "shapely.geometry.geo._empty_shape_for_no_coordinates", 0xA4E4BF8D0E2FEF4Dull)             \
    X(NEW_POINT, "shapely.geometry.point.Point.__new__", 0x32F057133A901CF7ull)                               \
    X(NEW_LINESTRING, "shapely.geometry.linestring.LineString.__new__", 0x4E7DEAFCCD8095DFull)                \
    X(NEW_LINEARRING, "shapely.geometry.polygon.LinearRing.__new__", 0xAD4036C76630AB13ull)                   \
    X(NEW_POLYGON, "shapely.geometry.polygon.Polygon.__new__", 0x758ECEF6E00ECCE5ull)                         \
    X(NEW_MULTIPOINT, "shapely.geometry.multipoint.MultiPoint.__new__", 0x80DCFD90D8F3782Eull)                \
    X(NEW_MULTILINESTRING, "shapely.geometry.multilinestring.MultiLineString.__new__", 0x6CE0643DCED261A0ull) \
    X(NEW_MULTIPOLYGON, "shapely.geometry.multipolygon.MultiPolygon.__new__", 0x1A7D9C9F4D172447ull)          \
    X(NEW_COLLECTION, "shapely.geometry.collection.GeometryCollection.__new__", 0x97F9D1BA10FABA31ull)        \
    X(TO_WKB, "shapely.io.to_wkb", 0x873634BFD9056277ull)                                                     \
    X(SET_SRID, "shapely._geometry.set_srid", 0x463A7EA1BDCEA6FFull)                                          \
    X(IS_EMPTY, "shapely.predicates.is_empty", 0x0AB0A635985349C6ull)

enum class EngineFn : std::uint8_t {
#define ORBISK_ID(id, path, digest) id,
    ORBISK_ENGINE_DIGESTS(ORBISK_ID)
#undef ORBISK_ID
};

// Whether `fn` is exactly the engine's function `which`: a function with its
// digest.  False with no error set when it is not (or the digest could not
// be had); false with the error set when working it out was interrupted or
// short of memory.  Most questions are answered by comparing pointers: the
// code last found to have the digest, and the code last found not to, are
// remembered.
bool is_engine_function(EngineFn which, PyObject* fn);

// Whether `shape`, shapely.geometry.shape as toShapely found it, is the
// engine's own, with the helpers it calls, the numpy it reads and the
// classes it calls for a dictionary: those of `classes`, a bit for each of
// the engine's type ids (1 << 0 a Point ... 1 << 7 a GeometryCollection, the
// order of the engine's class registry) whose class shape calls.  1 yes, 0
// no (no error set), -1 with the error set (interrupted, short of memory).
int shape_is_own(PyObject* shape, unsigned classes);

// Whether `fn`, shapely.to_wkb, shapely.set_srid or shapely.is_empty as the
// module found it, is the engine's own function `which` (TO_WKB, SET_SRID or
// IS_EMPTY): its code forwards to the ufunc of that name, and the `lib` it
// reads is the engine's compiled module, whose ufunc of that name it is, and
// the numpy it reads numpy.  `lib`, when given, receives that module
// (borrowed).  1, 0 or -1 as above.
int forwarder_is_own(EngineFn which, PyObject* fn, PyObject** lib = nullptr);

}  // namespace orbisk::geometry
