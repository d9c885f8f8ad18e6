// Small shared pieces of Topology.build and Topology.check: items and
// positions of vertices read as the interpreter reads them (through the
// vertex reader, module/vertex_reader.hpp), and result records.  The float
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

}  // namespace orbisk::topology::bc
