// Small shared pieces of Topology.build and Topology.check: items and
// positions of vertices read as the interpreter reads them (through the
// vertex reader, module/vertex_reader.hpp), result records, and coordinates
// without their empty parts (which area and length take too).  The float
// conversion and arithmetic are the kernel's (module/errors.hpp,
// module/pymath.hpp).
#pragma once

#include <Python.h>

#include "module/errors.hpp"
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
// the lists are followed three levels down, to a MultiPolygon's vertices.  A
// new reference: `coordinates` itself when it holds no empty part,
// otherwise new lists without them, sharing every other list and vertex
// (which the measures then rewrite in place as they are).
PyObject* without_empty_parts(PyObject* coordinates);

}  // namespace orbisk::topology::bc
