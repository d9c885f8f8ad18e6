// ProjectionHelper instances, by concern: the constructor, which builds
// GDAL's coordinate transformation between two spatial references
// (osgeo.osr) and screens what GDAL is given to read (helper_init.cpp);
// project, which carries a whole GeoJSON-geometry dictionary through it
// (helper_project.cpp); and the batch, project's way through GDAL's C call
// for geometries of plain vertices (helper_batch.cpp).  This header holds
// what those files share; nothing else includes it.
#pragma once

#include "module/errors.hpp"
#include "module/interned.hpp"
#include "module/ref.hpp"

namespace orbisk::projection {

// --- helper_init.cpp ---------------------------------------------------------

// `result`; when it is nullptr for a GDAL error text that is not valid UTF-8,
// that text raised as the binding raises every other GDAL error.
PyObject* gdal_result(PyObject* result);

// The batch twin of GDAL's transformation object `transformer` (a new
// reference); null when it has none (no error set) or when the look-up was
// interrupted (the error set).
Ref twin_of(PyObject* transformer);

// --- helper_batch.cpp --------------------------------------------------------

// True when `t` is GDAL's own transformation object with its own
// TransformPoint (GDAL's C call on its handle then gives what that call gives).
// False with the error set when the test was interrupted.
bool is_gdal_transformation(PyObject* t);

// True when the padded vertex `values` would send GDAL's object
// `transformer` round its Web Mercator loop for too long.  False with the
// error set when the test was interrupted.
bool wrapped_too_far(PyObject* transformer, PyObject* values);

// Coordinates of one geometry through the batch; nullptr with no error set
// when the batch does not apply.
PyObject* batch_coordinates(PyObject* self, PyObject* transformer, PyObject* coordinates, int depth, bool& failed);

// --- the walk, shared by project's per-vertex walk and the batch ---------------

// The walk over the levels of a geometry's coordinates down to its vertices,
// written once for the per-vertex walk (Walker) and for the batch's
// collection (Batch).  The policy says what a vertex gives, what a level
// starts as (false: the policy does not take this level), how a member's
// result joins it and what the level gives at its end.  A list or tuple is
// indexed live, as the list iterator does: a list changed by code run during
// the walk is read as it stands at each step; any other level is iterated.
template <class Policy>
typename Policy::Result walk(Policy& p, PyObject* obj, int depth) {
    if (depth == 0) return p.vertex(obj);
    const bool sequence = PyList_CheckExact(obj) || PyTuple_CheckExact(obj);
    auto level = p.begin(obj, sequence, depth);
    if (!level) return {};
    if (sequence) {
        for (Py_ssize_t i = 0; i < Py_SIZE(obj); ++i) {
            Ref item(Py_NewRef(PyList_CheckExact(obj) ? PyList_GET_ITEM(obj, i) : PyTuple_GET_ITEM(obj, i)));
            if (!p.add(level, walk(p, item.get(), depth - 1))) return {};
        }
        return p.end(level);
    }
    Ref it(PyObject_GetIter(obj));
    if (!it.get()) return {};
    while (PyObject* raw = PyIter_Next(it.get())) {
        Ref item(raw);
        if (!p.add(level, walk(p, item.get(), depth - 1))) return {};
    }
    if (PyErr_Occurred()) return {};
    return p.end(level);
}

}  // namespace orbisk::projection
