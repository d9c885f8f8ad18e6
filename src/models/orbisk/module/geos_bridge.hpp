// The engine's (GEOS's) own library, reached past its Python binding.
//
// shapely hands out the GEOS geometry behind one of its objects through its
// C API capsule ("shapely.lib._C_API"); the functions of the GEOS library
// that shapely bundles then read it without shapely's per-call Python and
// array costs.  The same capsule's first entry, shapely's
// create_geometry(GEOSGeometry*, ctx), makes a geometry those functions
// built into one of shapely's objects, as shapely's own constructors do.  What this relies on, and how each is checked
// on first use (geos_bridge.cpp): the capsule's second entry is shapely's get_geom(PyObject*, GEOSGeometry**); the
// library that holds that entry exports the reentrant GEOS functions named there, by dlsym; and every one of them comes
// from one GEOS library inside shapely's own package folder (another GEOS build may be loaded too, through GDAL, and
// must never see shapely's geometries).  When any check fails the readings go through the binding instead, as the
// caller's slow path.  Used by the label search and by fromShapely, which reads an engine geometry's parts and values
// here rather than through the binding's WKB; build_geometry is the way back, toShapely's door (a dictionary's engine
// geometry made without shapely's Python constructors, its SRID set by write_srid), and read_srid gives toWkb the SRID
// its text carries.  The engine operations ask has_empty_part of every geometry they hand the engine, and take
// without_empty_parts instead where it answers yes.
#pragma once

#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orbisk::geos_bridge {

// Whether the readings below can be used.  False with no error set when
// they cannot (the slow path); false with the error set when the look was
// interrupted or short of memory (it is tried again next time).
bool ready();

// Bounds (xmin, ymin, xmax, ymax), rings (their vertices' x, y one after
// another in `xy`, each ring's vertex count in `sizes`), centroid, length
// and area of a non-empty engine polygon.  Only after ready(); false (no
// error set) to go through the binding instead.
bool read_polygon(PyObject* polygon_shape, double b[4], std::vector<double>& xy, std::vector<std::size_t>& sizes,
                  double& cx, double& cy, double& len, double& area_out);

// One geometry, ring or member of an engine geometry, in the order of its
// WKB: a polygon is followed by its rings, a collection (a MultiPoint,
// MultiLineString, MultiPolygon or GeometryCollection) by its members, each
// with what follows it.  A point, line or ring holds `count` vertices of
// x and y (and z when `z`), at `values[at]` on; a linear ring alone is a line.
struct Part {
    int kind = 0;  // WKB's type code: 1 Point ... 7 GeometryCollection; 0 a polygon's ring
    bool z = false;  // its vertices have a z (as the engine's own WKB writes the part)
    std::uint32_t count = 0;  // vertices (a point: 0 or 1); rings of a polygon (0 when it is empty); members
    std::size_t at = 0;  // index in `values` of its first vertex's x
};

// The parts of engine geometry `shape` (a shapely geometry object) and their
// values, read from the engine's own geometry.  Only after ready(); 1 when
// read; 0 (no error set) to go through the binding instead (a curve, a ring
// of another dimension than its polygon's); -1 with MemoryError set.  No
// recursion: collections nested at any depth take no C stack.
int read_geometry(PyObject* shape, std::vector<Part>& parts, std::vector<double>& values);

// A new engine geometry (one of shapely's objects) made from `parts` and
// `values` laid out as read_geometry lays them out: a polygon's rings follow
// it as parts of kind 0, a collection's members follow it, a point holds 0
// or 1 vertex.  Only after ready(); 1 with the new geometry in `*out`; 0 (no
// error set) when nothing is built: the engine's library refuses the parts
// (a ring that is not closed or has 1 to 3 vertices), they do not nest as
// said (a count beyond the parts, a member of another kind than its
// collection holds), an empty polygon or collection has a z, or the building
// functions are missing; the caller then goes through the binding, whose
// answer and refusals stand.  -1 with the error set (MemoryError, or a
// failure of making the object).  No recursion: any depth takes no C stack.
int build_geometry(const std::vector<Part>& parts, const std::vector<double>& values, PyObject** out);

// Whether engine geometry `shape` holds an empty part: a member of a
// multi-geometry or collection that is empty, at any depth (a collection of
// empty members only is one), or an empty interior ring.  The engine crashes
// in some operations on such a geometry.  Reads the structure alone, no
// coordinate: a type test for a point or line, a count and a test per hole
// for a polygon.  `depth` is set to its deepest nesting of collections (0
// for none), into which the engine's functions recurse.  Only after
// ready(); 1 or 0; 2 when it holds a curve (a member of a type beyond the
// seven, found behind any empty part), which the engine's operations do not
// take; -1 (no error set) when `shape` is not one of the binding's
// geometries or the engine cannot tell; -3 with MemoryError set.  No
// recursion.
int has_empty_part(PyObject* shape, std::size_t& depth);

// A new engine geometry equal to `shape` without its empty parts (as
// has_empty_part finds them), with `shape`'s SRID.  Only after ready(); 1
// with the geometry in `*out`; 0 (no error set) when it is not made here
// (`shape` has none or is empty, holds a curve, a linear ring member or an M
// value, or the building
// functions are missing): the caller goes through the binding instead; -1
// with the error set.  No recursion.
int without_empty_parts(PyObject* shape, PyObject** out);

// The SRID that engine geometry `shape` carries (0 for none), as its WKB
// writer writes it.  Only after ready(); false (no error set) when it cannot
// be read (the building functions are missing, or `shape` is none of the
// engine's objects).
bool read_srid(PyObject* shape, int& srid);

// Sets the SRID of engine geometry `shape`, which build_geometry has just
// made and nothing else holds: what the engine's set_srid gives of it, in
// place of a copy.  Only after ready(); false (no error set) when it cannot.
bool write_srid(PyObject* shape, int srid);

}  // namespace orbisk::geos_bridge
