// The engine's (GEOS's) own library, reached past its Python binding.
//
// shapely hands out the GEOS geometry behind one of its objects through its
// C API capsule ("shapely.lib._C_API"); the functions of the GEOS library
// that shapely bundles then read it without shapely's per-call Python and
// array costs.  What this relies on, and how each is checked on first use
// (geos_bridge.cpp): the capsule's second entry is shapely's
// get_geom(PyObject*, GEOSGeometry**); the library that holds that entry
// exports the reentrant GEOS functions named there, by dlsym; and every one
// of them comes from one GEOS library inside shapely's own package folder
// (another GEOS build may be loaded too, through GDAL, and must never see
// shapely's geometries).  When any check fails the readings go through the
// binding instead, as the caller's slow path.
#pragma once

#include <Python.h>

#include <cstddef>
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

}  // namespace orbisk::geos_bridge
