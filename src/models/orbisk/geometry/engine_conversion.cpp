// A geometry made the geometry engine's (shapely over GEOS), toShapely, and
// the operations that take their geometry only through it: toWkb, toSvg and
// the affine transforms.
//
// toShapely's door: a dictionary (or the reader's result for a list or
// text) whose form shape_walk.hpp reads is built in C++ through the
// engine's own library (module/geos_bridge), while shapely.geometry.shape,
// as looked up at the call, is the engine's own with everything it calls
// (engine_own.hpp); that is the very geometry shape builds.  Anything else
// is built by shape itself, with its answers and refusals.  toWkb writes the
// text of such a dictionary from its own coordinates (wkb_writer.hpp), its
// rings as given.
#include <cstdint>
#include <cstring>

#include "module/geos_bridge.hpp"
#include "module/interned.hpp"
#include "module/op_refs.hpp"
#include "module/ref.hpp"
#include "geometry/engine_empty.hpp"
#include "geometry/engine_own.hpp"
#include "geometry/reader_core.hpp"
#include "geometry/bindings.hpp"
#include "geometry/shape_walk.hpp"
#include "geometry/wkb_writer.hpp"
#include "geometry/writers_common.hpp"

namespace orbisk::geometry {

namespace {

// cls.toShapely(x, None), as the operations built on it call it.
PyObject* engine_geometry(PyObject* cls, PyObject* x) { return ops::toShapely.call(cls, {x, Py_None}); }

// f(*args) through vectorcall, the trailing arguments by the names of
// `kwnames`, a tuple of the interned table.
PyObject* call_kw(PyObject* f, PyObject* const* args, std::size_t nargs, PyObject* Interned::* kwnames) {
    const Interned* t = interned();
    if (!t) return nullptr;
    PyObject* kw = t->*kwnames;
    return PyObject_Vectorcall(f, args, nargs - static_cast<std::size_t>(PyTuple_GET_SIZE(kw)), kw);
}

PyObject* call_kw(PyObject* f, std::initializer_list<PyObject*> args, PyObject* Interned::* kwnames) {
    return call_kw(f, args.begin(), args.size(), kwnames);
}

// What toShapely's door read of a mapping, for toWkb.
struct Door {
    ShapeParts shape;
    // The mapping was read, and shape is the engine's own: its geometry is
    // the one the parts say, whoever built it.
    bool read = false;
    // The door built it, so that nothing else holds it yet.
    bool built = false;
    // Its SRID is the one asked for, as the engine's own set_srid sets it
    // (or none was asked for).
    bool srid_own = true;
};

// Collections nested well within the depth shape itself reaches (a level of
// the interpreter's recursion limit for each, half of it left to the
// caller's own depth), and that the engine's library has the stack for: its
// functions (the SRID's setting, the emptiness test, the destruction)
// recurse into them.  Deeper ones are shape's to build, as before.
bool door_depth(std::size_t depth) {
    return depth < static_cast<std::size_t>(Py_GetRecursionLimit()) / 2 && rd::engine_has_room(depth);
}

// The engine geometry of `mapping` built through the engine's library:
// 1 built (in `g`); 0 (no error set) when shape is to build it; -1 error.
int door_build(PyObject* shape, PyObject* mapping, Door& door, Ref& g) {
    door.read = door.built = false;
    if (!geos_bridge::ready()) return PyErr_Occurred() ? -1 : 0;
    const int r = read_shape(mapping, door.shape);
    if (r <= 0) return r;
    const int own = shape_is_own(shape, door.shape.classes);
    if (own <= 0) return own;
    door.read = true;
    if (door.shape.nan_xy || !door_depth(door.shape.depth)) return 0;
    PyObject* built = nullptr;
    const int b = geos_bridge::build_geometry(door.shape.parts, door.shape.values, &built);
    // The engine refused what shape would have built: shape's answer stands.
    if (b == 0) door.read = false;
    door.built = b == 1;
    g.reset(built);
    return b;
}

// shapely.set_srid(g, srid) in place of g: on a geometry the door built, the
// engine's own set_srid and an int it takes as it is, set in place through
// the engine's library; otherwise called.  `own` tells whether the SRID is
// the engine's own setting.  False with the error set.
bool set_engine_srid(Ref& g, PyObject* srid, bool built, bool& own) {
    Ref set_srid(module_attr(&Interned::shapely, &Interned::set_srid));
    if (!set_srid) return false;
    const int engine = forwarder_is_own(EngineFn::SET_SRID, set_srid.get());
    if (engine < 0) return false;
    own = engine == 1;
    if (own && built && PyLong_CheckExact(srid)) {
        // np.intc(srid): the int itself, when a C int holds it.
        int overflow = 0;
        const long v = PyLong_AsLongAndOverflow(srid, &overflow);
        if (!overflow && v >= INT32_MIN && v <= INT32_MAX && geos_bridge::write_srid(g.get(), static_cast<int>(v)))
            return true;
        if (PyErr_Occurred()) return false;
    }
    g.reset(PyObject_CallFunctionObjArgs(set_srid.get(), g.get(), srid, nullptr));
    return bool(g);
}

// toShapely's body; `door` (toWkb's) receives what the door read.
PyObject* engine_of(PyObject* cls, PyObject* x, PyObject* srid, Door* door = nullptr) {
    Door own_door;
    Ref g;
    if (PyDict_CheckExact(x) || PyList_CheckExact(x) || PyUnicode_CheckExact(x)) {
        Ref mapping;
        if (PyDict_CheckExact(x)) {
            mapping = Ref::borrow(x);
        } else {
            mapping.reset(ops::loads.call(cls, {x}));
            if (!mapping) return nullptr;
        }
        Ref shape(module_attr(&Interned::shapely, &Interned::geometry));
        if (shape) shape.reset(named_attr(shape.get(), &Interned::shape));
        if (!shape) return nullptr;
        if (!door) door = &own_door;
        if (door_build(shape.get(), mapping.get(), *door, g) < 0) return nullptr;
        if (!g) {
            mapping.reset(shape_input(mapping.get()));
            if (mapping) g.reset(PyObject_CallOneArg(shape.get(), mapping.get()));
            if (!g) return nullptr;
        }
    } else {
        door = nullptr;  // an object of the caller's
        Ref name(PyType_GetName(Py_TYPE(x)));
        if (!name) return nullptr;
        if (geometry_class_type(name.get()) == GT_NONE) {
            fail_format("[%U] is not a valid type in [geometry] parameter.", name.get());
            return nullptr;
        }
        g = Ref::borrow(x);
    }
    if (srid != Py_None) {
        bool own = false;
        if (!set_engine_srid(g, srid, door && door->built, own)) return nullptr;
        if (door) door->srid_own = own;
    }
    const int empty = engine_is_empty(g.get());
    if (empty < 0) return nullptr;
    if (empty) Py_RETURN_NONE;
    return g.release();
}

}  // namespace

PyObject* to_shapely(Args& a) {
    const auto p = named<TO_SHAPELY_PARAMS>(a);
    return engine_of(a.recv, p.obj<"geometry">(), p.obj<"srid">());
}

PyObject* to_wkb(Args& a) {
    const auto p = named<TO_WKB_PARAMS>(a);
    // Our own toShapely's door reads a dictionary's rings as given; a
    // redefined one's geometry is its own.
    const int own = ops::toShapely.is_own(a.recv);
    if (own < 0) return nullptr;
    Door door;
    Ref g(own ? engine_of(a.recv, p.obj<"geometry">(), p.obj<"srid">(), &door)
              : ops::toShapely.call(a.recv, {p.obj<"geometry">(), p.obj<"srid">()}));
    if (!g) return nullptr;
    Ref f(module_attr(&Interned::shapely, &Interned::to_wkb));
    if (!f) return nullptr;
    if (own && door.read && door.srid_own && g.get() != Py_None) {
        // Written from the dictionary, with the SRID the engine's geometry
        // carries, while to_wkb is the engine's own writer.
        const int writer = forwarder_is_own(EngineFn::TO_WKB, f.get());
        if (writer < 0) return nullptr;
        int srid = 0;
        if (writer && geos_bridge::read_srid(g.get(), srid)) return write_wkb_hex(door.shape, srid);
    }
    // Upper-case hexadecimal, little-endian, with the SRID.
    const Interned* names = interned();
    if (!names) return nullptr;
    return call_kw(f.get(), {g.get(), Py_True, names->one, Py_True}, &Interned::to_wkb_kw);
}

namespace {

// The engine's SVG fragment of `g`, opacity passed but to a collection.
// The engine writes a polygon's rings without looking at their length, and
// an empty interior ring (POLYGON ((...), EMPTY), as shapely and OGR read
// it) is its IndexError: refused by name instead.
bool svg_fragment(PyObject* g, PyObject* scale_factor, PyObject* color, PyObject* opacity, Ref& fragment) {
    Ref gt(named_attr(g, &Interned::geom_type));
    if (!gt) return false;
    const Interned* names = interned();
    const int is_gc = names ? PyObject_RichCompareBool(gt.get(), names->geometry_type[GT_COLLECTION], Py_EQ) : -1;
    if (is_gc == 1)
        fragment.reset(named_method(g, &Interned::svg, scale_factor, color));
    else if (is_gc == 0)
        fragment.reset(named_method(g, &Interned::svg, scale_factor, color, opacity));
    if (fragment || is_gc < 0 || !PyErr_ExceptionMatches(PyExc_IndexError)) return bool(fragment);
    Ref failure(PyErr_GetRaisedException());
    PyErr_Format(PyExc_ValueError, "Unable to write SVG of geometry of type %S: a polygon has an empty interior ring",
                 gt.get());
    Ref refusal(PyErr_GetRaisedException());
    PyException_SetCause(refusal.get(), failure.release());
    PyErr_SetRaisedException(refusal.release());
    return false;
}

}  // namespace

PyObject* to_svg(Args& a) {
    const auto p = named<TO_SVG_PARAMS>(a);
    PyObject* const scale_factor = p.obj<"scale_factor">();
    PyObject* const color = p.obj<"color">();
    Ref fragment;
    {
        Ref g(engine_geometry(a.recv, p.obj<"geometry">()));
        if (!g) return nullptr;
        // An empty geometry reaches here as None: the engine draws every
        // empty geometry as an empty group.
        if (g.get() == Py_None)
            fragment.reset(PyUnicode_FromString("<g />"));
        else if (!svg_fragment(g.get(), scale_factor, color, p.obj<"opacity">(), fragment))
            return nullptr;
    }
    if (!fragment) return nullptr;
    Ref head(PyUnicode_FromString("<svg xmlns=\"http://www.w3.org/2000/svg\">"));
    Ref tail(PyUnicode_FromString("</svg>"));
    if (!head || !tail) return nullptr;
    Ref t(PyUnicode_Concat(head.get(), fragment.get()));
    if (!t) return nullptr;
    return PyUnicode_Concat(t.get(), tail.get());
}

namespace {

// shapely.affinity.<name>, looked up at every call before the geometry is read.
PyObject* transform(PyObject* Interned::* name) {
    Ref aff(module_attr(&Interned::shapely, &Interned::affinity));
    if (!aff) return nullptr;
    return named_attr(aff.get(), name);
}

// shapely.affinity.<name>(geometry, *values), the trailing values by the
// names of `kwnames`; `in_degrees` adds use_radians=False.  An empty
// geometry reaches here as None, on which the transform would fail with the
// interpreter's AttributeError: it is refused by name instead (`verb`).
PyObject* affine(PyObject* cls, PyObject* Interned::* name, const char* verb, PyObject* geometry,
                 std::initializer_list<PyObject*> values, PyObject* Interned::* kwnames, bool in_degrees) {
    Ref f(transform(name));
    if (!f) return nullptr;
    Ref g(engine_geometry(cls, geometry));
    if (!g) return nullptr;
    if (g.get() == Py_None) return PyErr_Format(PyExc_ValueError, "Unable to %s an empty geometry", verb);
    PyObject* args[MAX_PARAMS + 1];
    std::size_t n = 0;
    args[n++] = g.get();
    for (PyObject* v : values) args[n++] = v;
    if (in_degrees) args[n++] = Py_False;
    return call_kw(f.get(), args, n, kwnames);
}

}  // namespace

PyObject* rotate(Args& a) {
    const auto p = named<ROTATE_PARAMS>(a);
    return affine(a.recv, &Interned::rotate, "rotate", p.obj<"geometry">(), {p.obj<"angle">(), p.obj<"origin">()},
                  &Interned::rotate_kw, true);
}

PyObject* scale(Args& a) {
    const auto p = named<SCALE_PARAMS>(a);
    return affine(a.recv, &Interned::scale, "scale", p.obj<"geometry">(),
                  {p.obj<"xfact">(), p.obj<"yfact">(), p.obj<"zfact">(), p.obj<"origin">()}, &Interned::scale_kw,
                  false);
}

PyObject* skew(Args& a) {
    const auto p = named<SKEW_PARAMS>(a);
    return affine(a.recv, &Interned::skew, "skew", p.obj<"geometry">(),
                  {p.obj<"xs">(), p.obj<"ys">(), p.obj<"origin">()}, &Interned::skew_kw, true);
}

PyObject* translate(Args& a) {
    const auto p = named<TRANSLATE_PARAMS>(a);
    return affine(a.recv, &Interned::translate, "translate", p.obj<"geometry">(),
                  {p.obj<"xoff">(), p.obj<"yoff">(), p.obj<"zoff">()}, &Interned::translate_kw, false);
}

}  // namespace orbisk::geometry
