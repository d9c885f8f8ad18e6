// Bodies of the Topology operations (measurement, engine operations, build/check).
#pragma once

#include "module/op.hpp"

namespace orbisk::topology {

// The operations that hand their geometries to the geometry engine
// (engine_ops.cpp).  Named engine_<operation> because some operation names
// are C++ keywords.
PyObject* engine_contains(Args& a);
PyObject* engine_covers(Args& a);
PyObject* engine_crosses(Args& a);
PyObject* engine_intersects(Args& a);
PyObject* engine_overlaps(Args& a);
PyObject* engine_touches(Args& a);
PyObject* engine_equals(Args& a);
PyObject* engine_equal(Args& a);
PyObject* engine_relate(Args& a);
PyObject* engine_difference(Args& a);
PyObject* engine_union(Args& a);
PyObject* engine_intersection(Args& a);
PyObject* engine_intersections(Args& a);
PyObject* engine_unions(Args& a);
PyObject* engine_shortest(Args& a);
PyObject* engine_convexHull(Args& a);
PyObject* engine_rectangle(Args& a);
PyObject* engine_repair(Args& a);
PyObject* engine_clearance(Args& a);
PyObject* engine_simplify(Args& a);
PyObject* engine_snap(Args& a);
PyObject* engine_similarity(Args& a);
PyObject* engine_clip(Args& a);
PyObject* engine_buffer(Args& a);
PyObject* engine_distanceOnLine(Args& a);
PyObject* engine_pointOnLine(Args& a);
PyObject* engine_intersectsPoint(Args& a);
PyObject* engine_containsPoint(Args& a);
PyObject* engine_triangulate(Args& a);
PyObject* engine_voronoiDiagram(Args& a);

// Measurement (measurement.cpp): area, perimeter and bounds of polygons;
// length and bounds of lines.
PyObject* area(Args& a);
PyObject* length(Args& a);
// Their help-text notes and worked examples.
extern const char AREA_NOTES[];
extern const char LENGTH_NOTES[];

// Topology building and checking (build.cpp, label.cpp, check.cpp).
PyObject* build(Args& a);
PyObject* check(Args& a);
// The label point of one polygon dictionary by the best-first cell search,
// with the engine's perimeter, area and bounds of the polygon.
PyObject* polygon_label(PyObject* polygon, double tolerance);
}  // namespace orbisk::topology
