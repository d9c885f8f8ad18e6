// ProjectionHelper.project: carries a whole GeoJSON-geometry dictionary
// through the instance's transformation.
//
// project walks the dictionary here.  When every vertex of a geometry is a
// plain list of real numbers (the usual case) all its vertices go through
// one call of GDAL's C transformation (OCTTransform4D) over one buffer per
// coordinate; the library transforms each point of a batch exactly as the
// binding's TransformPoint transforms a single point.  Anything else (other
// vertex or level types, odd scale attributes, a transformation object that
// is not GDAL's own, a point the library cannot carry) takes the per-vertex
// walk, which calls TransformPoint once per vertex and so reproduces the
// library's own result or error for that vertex.
//
// The batch is in helper_batch.cpp; here is the dispatch on the geometry's
// type, the per-vertex walk and the recursion into collections.
#include "module/guard.hpp"
#include "module/errors.hpp"
#include "module/interned.hpp"
#include "module/ref.hpp"
#include "projection/bindings.hpp"
#include "projection/helper_common.hpp"

#include <cmath>
#include <utility>

namespace orbisk::projection {

namespace {

// ---------------------------------------------------------------------------
// project.

enum class Shape { Point, Vertices, Lines, Polygons, Invalid };

// The type value compared as text, in the order of the dispatch.
int shape_of(PyObject* type, Shape& shape) {
    // By GType, Point to MultiPolygon.
    static constexpr Shape BY_TYPE[] = {Shape::Point, Shape::Vertices, Shape::Vertices,
                                        Shape::Lines, Shape::Lines,    Shape::Polygons};
    const int t = match_geometry_type(type, GT_MULTIPOLYGON);
    if (t == GT_ERROR) return -1;
    shape = t == GT_NONE ? Shape::Invalid : BY_TYPE[t];
    return 0;
}

int depth_of(Shape s) {
    switch (s) {
    case Shape::Point: return 0;
    case Shape::Vertices: return 1;
    case Shape::Lines: return 2;
    case Shape::Polygons: return 3;
    default: return -1;
    }
}

// The per-vertex walk, step by step as the operation is defined: every level
// iterated as the interpreter iterates it, every vertex exactly a list,
// the transformation and the scales read from the instance for each vertex.
struct Walker {
    PyObject* self;

    // TransformPoint of the current transformation, called with the padded
    // vertex.  GDAL's own object is always called with the values spread out
    // (two to four of them): the binding's one-list form is broken in some
    // GDAL releases (it refuses every list) and takes no list of two values
    // in any, while the spread form computes the same transformation in all
    // of them.  Any other object gets the one list.
    //
    // A vertex that would send GDAL round its Web Mercator loop for too long
    // goes to it with an infinite easting, which GDAL passes at once (the
    // binding still converts and checks the other values), and its northing
    // comes back infinite too: `wrapped` says so.
    PyObject* call_transform(PyObject* transformer, PyObject* method, PyObject* values, bool& wrapped) {
        Py_ssize_t k = PyList_GET_SIZE(values);
        if (k >= 2 && k <= 4 && is_gdal_transformation(transformer)) {
            // Asked before the values are taken from the list: it runs
            // Python code.
            wrapped = wrapped_too_far(transformer, values);
            if (!wrapped && PyErr_Occurred()) return nullptr;
            PyObject* args[4];
            for (Py_ssize_t i = 0; i < k; ++i) args[i] = PyList_GET_ITEM(values, i);
            Ref infinite(wrapped ? PyFloat_FromDouble(HUGE_VAL) : nullptr);
            if (wrapped) {
                if (!infinite.get()) return nullptr;
                args[0] = infinite.get();
            }
            return gdal_result(PyObject_Vectorcall(method, args, static_cast<size_t>(k), nullptr));
        }
        if (PyErr_Occurred()) return nullptr;
        return PyObject_CallOneArg(method, values);
    }

    PyObject* point(PyObject* xyzm) {
        const Interned& n = names();
        if (!PyList_CheckExact(xyzm)) return wrong_type("list", xyzm);
        Ref transformer(PyObject_GetAttr(self, n.transformer));
        if (!transformer.get()) return nullptr;
        Ref method(PyObject_GetAttr(transformer.get(), n.transform_point));
        if (!method.get()) return nullptr;
        Ref values(scaled(xyzm, n.source_scale, PyNumber_Multiply));
        if (!values.get()) return nullptr;
        if (PyList_Append(values.get(), n.zero) < 0 || PyList_Append(values.get(), n.zero) < 0) return nullptr;
        if (PyList_GET_SIZE(values.get()) > 4 &&
            PyList_SetSlice(values.get(), 4, PyList_GET_SIZE(values.get()), nullptr) < 0)
            return nullptr;
        bool wrapped = false;
        Ref returned(call_transform(transformer.get(), method.get(), values.get(), wrapped));
        if (!returned.get()) return nullptr;
        Ref inout(PySequence_List(returned.get()));
        if (!inout.get()) return nullptr;
        if (wrapped && PyList_GET_SIZE(inout.get()) > 1) {
            Ref infinite(PyFloat_FromDouble(HUGE_VAL));
            if (!infinite.get() || PyList_SetItem(inout.get(), 1, infinite.release()) < 0) return nullptr;
        }
        Py_ssize_t keep = PyList_GET_SIZE(xyzm);
        if (PyList_GET_SIZE(inout.get()) > keep &&
            PyList_SetSlice(inout.get(), keep, PyList_GET_SIZE(inout.get()), nullptr) < 0)
            return nullptr;
        return scaled(inout.get(), n.target_scale, PyNumber_TrueDivide);
    }

    // A new list of the values of `from` (read live, as the list stands at
    // each step), the first two each combined by `by` with the scale read
    // from the instance's `scale_attr` for it, unless that scale equals 1.
    PyObject* scaled(PyObject* from, PyObject* scale_attr, binaryfunc by) {
        const Interned& n = names();
        Ref result(PyList_New(0));
        if (!result.get()) return nullptr;
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(from); ++i) {
            Ref v(Py_NewRef(PyList_GET_ITEM(from, i)));
            if (i < 2) {
                Ref scale(PyObject_GetAttr(self, scale_attr));
                if (!scale.get()) return nullptr;
                int plain = PyObject_RichCompareBool(scale.get(), n.one, Py_EQ);
                if (plain < 0) return nullptr;
                if (!plain) {
                    v.reset(by(v.get(), scale.get()));
                    if (!v.get()) return nullptr;
                }
            }
            if (PyList_Append(result.get(), v.get()) < 0) return nullptr;
        }
        return result.release();
    }

    // The level policy of walk(): each level a new list of its members'
    // results, any iterable read as the interpreter iterates it.
    using Result = PyObject*;  // new reference; nullptr with the error set
    PyObject* vertex(PyObject* xyzm) { return point(xyzm); }
    Ref begin(PyObject*, bool, int) { return Ref(PyList_New(0)); }
    static bool add(Ref& level, PyObject* member) {
        Ref held(member);
        return member && PyList_Append(level.get(), member) == 0;
    }
    static PyObject* end(Ref& level) { return level.release(); }
};

// Depth of nested collections on this thread.  Each level costs a few C
// frames (this body, the call through the instance, the frame's binding), so
// the interpreter's recursion limit is applied to the levels themselves, as
// it would be to a project written in Python; the C-level guard alone would
// let the stack run out first.
thread_local int collection_depth = 0;

struct CollectionDepth {
    bool entered = false;
    CollectionDepth() {
        if (collection_depth >= Py_GetRecursionLimit()) {
            PyErr_SetString(PyExc_RecursionError,
                            "maximum recursion depth exceeded while projecting a geometry collection");
            return;
        }
        // Watches the thread's real stack too: a raised recursion limit must
        // still end in RecursionError, not a stack overflow.
        if (!orbisk::enter_recursion(" while projecting a geometry collection")) return;
        ++collection_depth;
        entered = true;
    }
    ~CollectionDepth() {
        if (entered) {
            --collection_depth;
            Py_LeaveRecursiveCall();
        }
    }
    CollectionDepth(const CollectionDepth&) = delete;
    CollectionDepth& operator=(const CollectionDepth&) = delete;
};

}  // namespace

PyObject* helper_project(Args& a) {
    const Interned& n = names();
    PyObject* self = a.recv;
    PyObject* geometry = named<HELPER_PROJECT_PARAMS>(a).obj<"geometry">();
    Ref transformer(PyObject_GetAttr(self, n.transformer));
    if (!transformer.get()) return nullptr;
    if (transformer.get() == Py_None) return Py_NewRef(geometry);

    Ref type;
    if (PyDict_GetItemRef(geometry, n.type, type.put()) < 0) return nullptr;
    if (!type.get()) return fail("Invalid [geometry] parameter.");
    int truth = PyObject_IsTrue(type.get());
    if (truth < 0) return nullptr;
    if (!truth) return fail("Invalid [geometry] parameter.");

    int has = PyDict_Contains(geometry, n.coordinates);
    if (has < 0) return nullptr;
    if (has) {
        Ref coordinates;
        if (PyDict_GetItemRef(geometry, n.coordinates, coordinates.put()) < 0) return nullptr;
        if (!coordinates.get()) {
            PyErr_SetObject(PyExc_KeyError, n.coordinates);
            return nullptr;
        }
        Shape shape;
        if (shape_of(type.get(), shape) < 0) return nullptr;
        if (shape == Shape::Invalid) return fail("Invalid [geometry] parameter.");
        int depth = depth_of(shape);
        bool failed = false;
        Ref result(batch_coordinates(self, transformer.get(), coordinates.get(), depth, failed));
        if (failed) return nullptr;
        if (!result.get()) {
            Walker w{self};
            result.reset(walk(w, coordinates.get(), depth));
            if (!result.get()) return nullptr;
        }
        Ref out(PyDict_New());
        if (!out.get() || PyDict_SetItem(out.get(), n.type, type.get()) < 0 ||
            PyDict_SetItem(out.get(), n.coordinates, result.get()) < 0)
            return nullptr;
        return out.release();
    }

    has = PyDict_Contains(geometry, n.geometries);
    if (has < 0) return nullptr;
    if (!has) return fail("Invalid [geometry] parameter.");
    Ref members;
    if (PyDict_GetItemRef(geometry, n.geometries, members.put()) < 0) return nullptr;
    if (!members.get()) {
        PyErr_SetObject(PyExc_KeyError, n.geometries);
        return nullptr;
    }
    const int collection = is_geometry_type(type.get(), GT_COLLECTION);
    if (collection < 0) return nullptr;
    if (!collection || !PyList_CheckExact(members.get())) return fail("Invalid [geometry] parameter.");

    Ref list(PyList_New(0));
    if (!list.get()) return nullptr;
    // Each member goes through project as looked up on the instance, so a
    // redefinition in a subclass is used; nested collections recurse here.
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(members.get()); ++i) {
        Ref member(Py_NewRef(PyList_GET_ITEM(members.get(), i)));
        CollectionDepth guard;
        if (!guard.entered) return nullptr;
        Ref r(PyObject_CallMethodOneArg(self, n.project, member.get()));
        if (!r.get() || PyList_Append(list.get(), r.get()) < 0) return nullptr;
    }
    Ref out(PyDict_New());
    if (!out.get() || PyDict_SetItem(out.get(), n.type, type.get()) < 0 ||
        PyDict_SetItem(out.get(), n.geometries, list.get()) < 0)
        return nullptr;
    return out.release();
}

}  // namespace orbisk::projection
