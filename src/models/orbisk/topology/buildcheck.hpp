// Small shared pieces of Topology.build and Topology.check: items and
// positions of vertices read as the interpreter reads them (through the
// vertex reader, module/vertex_reader.hpp), result records, and coordinates
// without their empty parts (which area and length take too).  The float
// conversion and arithmetic are the kernel's (module/errors.hpp,
// module/pymath.hpp).
#pragma once

#include <Python.h>

#include "module/errors.hpp"
#include "module/geometry_types.hpp"
#include "module/op.hpp"
#include "module/ref.hpp"
#include "module/pymath.hpp"
#include "module/vertex_reader.hpp"

namespace orbisk::topology::bc {

// o[i] as the interpreter evaluates it.
using vertices::item;

// The position of a vertex, [float(v) for v in vertex[:2]], as the vertex
// reader reads it (vertices::Values::Leading: a vertex with fewer values
// gives fewer; "'%.200s' object is unsliceable" for one that cannot be cut),
// and the equality of two positions' printed lists.
using XY = vertices::Position;
inline bool leading_xy(PyObject* vertex, XY& out) {
    return vertices::read_values(vertex, out, vertices::Values::Leading);
}
using vertices::same_position_text;

// {"west": w, "south": s, "east": e, "north": n} (new references stolen).
PyObject* bounds_record(PyObject* w, PyObject* s, PyObject* e, PyObject* n);
PyObject* bounds_record(double w, double s, double e, double n);
// {"x": x, "y": y} (the object form steals its references)
PyObject* xy_record(double x, double y);
PyObject* xy_record(PyObject* x, PyObject* y);

// Coordinates (an exact list) without their empty parts: an exact list
// nested in them that holds nothing but such lists, or nothing at all ([],
// [[]]: an empty point, line, ring or polygon, which holds no point), is
// left out.  A list holding anything else (a vertex) is kept as it is, and
// so is a list of vertices (one of its items a list of values): an empty
// list among vertices is an empty vertex, which the measures refuse, not an
// empty part, but where `points` tells that the coordinates are a
// MultiPoint's, whose points are its parts.  The lists are followed three
// levels down, to a MultiPolygon's vertices.  A
// new reference: `coordinates` itself when it holds no empty part,
// otherwise new lists without them, sharing every other list and vertex
// (which the measures then rewrite in place as they are).  Bit k of
// `firsts` tells that a list k levels below the coordinates (0: the
// coordinates themselves) lost its first item but keeps another, which
// exterior_left_out reads.
PyObject* without_empty_parts(PyObject* coordinates, unsigned& firsts, bool points);

// Whether what without_empty_parts left out (`firsts`) was the exterior
// ring of a polygon that keeps a hole: no empty part, but a polygon the
// engine refuses ("shell is empty but holes are not"), which measured
// without it would be measured by its hole.  The lists are read as the
// geometry type `type` names, or as the type `nested` (a GType) that the
// caller reads from their nesting when `type` is None or null: a Polygon's
// coordinates are its rings, a MultiPolygon's hold them one level further
// down, and any other type holds no rings.  1 or 0; -1 with the error set
// (`type` is compared as the readers compare it, by `==`).
int exterior_left_out(unsigned firsts, PyObject* type, int nested);

}  // namespace orbisk::topology::bc
