// Small shared pieces of Topology.build and Topology.check: items of
// sequences read as the interpreter reads them, and result records.  The float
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

// o[i] as the interpreter evaluates it; the vertices themselves are read
// through the vertex reader as [float(v) for v in vertex[:2]]
// (vertices::Values::Leading) and compared by their printed positions.
using vertices::item;

// {"west": w, "south": s, "east": e, "north": n} (new references stolen).
PyObject* bounds_record(PyObject* w, PyObject* s, PyObject* e, PyObject* n);
PyObject* bounds_record(double w, double s, double e, double n);
// {"x": x, "y": y} (the object form steals its references)
PyObject* xy_record(double x, double y);
PyObject* xy_record(PyObject* x, PyObject* y);

}  // namespace orbisk::topology::bc
