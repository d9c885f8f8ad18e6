// The GML reader's own reading of the common elements, in place of the
// package's: the same mapping, its positions read from the text's own
// characters (positions.hpp).
#pragma once

#include <Python.h>

#include "geometry/gml_names.hpp"
#include "module/ref.hpp"

namespace orbisk::geometry::gml {

// The package reads each position text with the interpreter's float, one
// Python object per value, and builds a tuple per position and another
// list per axis swap: most of its time on a long position list.  The
// reader reads a Point, a LineString, a Polygon and the aggregates of them
// (MultiPoint, MultiCurve, MultiSurface, and GML 3.1's MultiLineString and
// MultiPolygon, as gml_names.hpp's table has them) itself, where they hold
// their positions in gml:posList, gml:pos or gml:coordinates elements (the
// last as the look hands them to the package, with a point for decimal
// point) that name no srsName of their own, a posList's srsDimension (when
// it has one) plain digits, and every position two values at least, or
// none where the writer and OGR write an empty geometry (a Point's one pos
// or a LineString's or ring's posList of no value, a Polygon without
// boundaries), which the package cannot read; and GeoRSS's point, line and
// polygon.  It reads them into the mapping the package gives and the reader
// then makes of it: its coordinates lists, its axes in the order of `srs`
// when the element names no srsName (GeoRSS's own geometries always: `srs`
// is GeoRSS's there), which it names in a "crs" entry when it does.
// Anything else, and any value that float refuses, is left to the package,
// whose reading or failure stands as it is; so is every element while a
// caller has put another function in the place of the package's parse.
//
// 1 with `mapping` set, 0 when the package is to read the element, -1 with
// an error set.
int read_directly(PyObject* element, PyObject* srs, Ref& mapping);

// 1 when a Polygon has a boundary (exterior or interior, as the look has
// named them), 0 when it has none (OGR writes POLYGON EMPTY so), -1.
int has_boundary(PyObject* polygon, Gml gml);

// Sets the "crs" entry the package adds to a mapping for an srsName:
// {"type": "name", "properties": {"name": srs}}; false with an error set.
bool name_crs(PyObject* mapping, PyObject* srs);

}  // namespace orbisk::geometry::gml
