// An engine geometry's empty parts, as the engine operations of Topology
// (topology/engine_ops.cpp) hand their geometries to the engine: the test of
// whether a geometry holds one, and the geometry made again without them.
//
// The engine (GEOS) crashes in its relate, its equality, its prepared
// predicates and its linear referencing on a geometry holding an empty
// member or an empty interior ring, forms that WKB, OGR and the engine itself
// make (MULTIPOINT (EMPTY, (1 2)), POLYGON ((...), EMPTY)).  An empty part
// holds no point: the geometry without it is the same set of points.
//
// The test and the new geometry come from the engine's own library
// (module/geos_bridge), a walk of the geometry's structure that reads no
// coordinate: a point or line costs a type test, a polygon a count and a
// test per hole.  A curve anywhere is refused: the engine crashes on some
// in a collection.  Without the bridge, and for what it does not make (M
// values, a linear ring member), the same walk goes through the engine's functions
// (shapely.lib's, one call per part) and the engine's classes make the new
// geometry; both find the parts the engine itself calls empty.
#include "geometry/engine_parts.hpp"

#include <vector>

#include "geometry/reader_core.hpp"
#include "module/errors.hpp"
#include "module/geometry_types.hpp"
#include "module/geos_bridge.hpp"
#include "module/interned.hpp"
#include "module/kept.hpp"
#include "module/ref.hpp"

namespace orbisk::geometry {

namespace {

// The engine's own objects, imported by their modules' names: the test is
// the module's own, whatever a caller rebinds the name `shapely` to.
struct Engine {
    Kept geometry_class, classes, type_id, holes, hole, exterior, members, member, is_empty, get_srid, set_srid;
};
Engine& engine = *new Engine;

PyObject* lib(Kept& k, PyObject* Interned::* name) {
    return k.get([name] { return import_attr("shapely.lib", name); });
}

// f(x) and f(x, i) of an engine function.
PyObject* call(Kept& k, PyObject* Interned::* name, PyObject* x) {
    PyObject* f = lib(k, name);
    return f ? PyObject_CallOneArg(f, x) : nullptr;
}

PyObject* call(Kept& k, PyObject* Interned::* name, PyObject* x, long i) {
    PyObject* f = lib(k, name);
    Ref n(f ? PyLong_FromLong(i) : nullptr);
    return n ? PyObject_CallFunctionObjArgs(f, x, n.get(), nullptr) : nullptr;
}

// The engine's integer answer of f(x) in `out`; false with the error set.
bool number(Kept& k, PyObject* Interned::* name, PyObject* x, long& out) {
    Ref v(call(k, name, x));
    if (!v) return false;
    out = PyLong_AsLong(v.get());
    return !(out == -1 && PyErr_Occurred());
}

// 1 when the engine calls `x` empty, 0 when not, -1 with the error set.
int empty(PyObject* x) {
    Ref v(call(engine.is_empty, &Interned::is_empty, x));
    return v ? PyObject_IsTrue(v.get()) : -1;
}

// The engine's type ids of a polygon and of the four collections, and the
// geometry class of each.
constexpr long POLYGON_ID = 3, FIRST_COLLECTION_ID = 4, LAST_COLLECTION_ID = 7;
constexpr GType CLASS_OF[] = {GT_NONE,         GT_NONE,      GT_NONE, GT_POLYGON, GT_MULTIPOINT, GT_MULTILINESTRING,
                              GT_MULTIPOLYGON, GT_COLLECTION};

// The engine's class of type id `id` (3 to 7), borrowed.
PyObject* class_of(long id, Ref& cls) {
    PyObject* shapely = engine.classes.get([] { return PyImport_ImportModule("shapely"); });
    const Interned* names = shapely ? interned() : nullptr;
    if (names) cls.reset(PyObject_GetAttr(shapely, names->geometry_type[CLASS_OF[id]]));
    return cls.get();
}

// Polygon `p` without its empty holes: `p` itself when it has none.
PyObject* polygon_without(PyObject* p) {
    long n = 0;
    if (!number(engine.holes, &Interned::get_num_interior_rings, p, n)) return nullptr;
    Ref kept(PyList_New(0));
    if (!kept) return nullptr;
    bool dropped = false;
    for (long k = 0; k < n; ++k) {
        Ref ring(call(engine.hole, &Interned::get_interior_ring, p, k));
        const int e = ring ? empty(ring.get()) : -1;
        if (e < 0) return nullptr;
        if (e)
            dropped = true;
        else if (PyList_Append(kept.get(), ring.get()) < 0)
            return nullptr;
    }
    if (!dropped) return Py_NewRef(p);
    Ref shell(call(engine.exterior, &Interned::get_exterior_ring, p));
    Ref cls;
    if (!shell || !class_of(POLYGON_ID, cls)) return nullptr;
    return PyObject_CallFunctionObjArgs(cls.get(), shell.get(), kept.get(), nullptr);
}

// A collection being read: its members still to come, and those kept.
struct Level {
    Ref g;
    long id = 0, count = 0, next = 0;
    Ref kept;
    bool changed = false;
};

// The engine's functions recurse into nested collections on this thread's
// stack (simplify, buffer and make_valid crash on a few thousand levels of
// them): a geometry nested deeper than the stack has room for is refused as
// the interpreter refuses a recursion too deep.  nullptr.
PyObject* too_deep() {
    PyErr_SetString(PyExc_RecursionError, "maximum recursion depth exceeded while handing a geometry to the engine");
    return nullptr;
}

// `g` without its empty parts, through the engine's functions: `g` itself
// when it has none.  Nested collections are read from a stack, not by
// recursion.
PyObject* through_binding(PyObject* g) {
    long id = 0;
    if (!number(engine.type_id, &Interned::get_type_id, g, id)) return nullptr;
    if (id > LAST_COLLECTION_ID) return refuse_curve();
    if (id == POLYGON_ID) return polygon_without(g);
    if (id < FIRST_COLLECTION_ID || id > LAST_COLLECTION_ID) return Py_NewRef(g);
    std::vector<Level> stack;
    auto open = [&stack](PyObject* x, long type) {
        if (!rd::engine_has_room(stack.size() + 1)) return too_deep(), false;
        Level level;
        level.g = Ref::borrow(x);
        level.id = type;
        level.kept.reset(PyList_New(0));
        if (!level.kept || !number(engine.members, &Interned::get_num_geometries, x, level.count)) return false;
        stack.push_back(std::move(level));
        return true;
    };
    if (!open(g, id)) return nullptr;
    for (;;) {
        Level& level = stack.back();
        if (level.next < level.count) {
            Ref m(call(engine.member, &Interned::get_geometry, level.g.get(), level.next++));
            // The binding makes no object of a curve member: its refusal is
            // the curve's.
            if (!m) return clear_if(PyExc_NotImplementedError) ? refuse_curve() : nullptr;
            long type = 0;
            if (!number(engine.type_id, &Interned::get_type_id, m.get(), type)) return nullptr;
            if (type > LAST_COLLECTION_ID) return refuse_curve();
            // A collection is read even when empty, as it may hold an empty
            // curve; one left with no member is an empty part.
            if (type >= FIRST_COLLECTION_ID) {
                if (!open(m.get(), type)) return nullptr;
                continue;
            }
            const int e = empty(m.get());
            if (e < 0) return nullptr;
            if (e) {
                level.changed = true;
                continue;
            }
            Ref kept(type == POLYGON_ID ? polygon_without(m.get()) : Py_NewRef(m.get()));
            if (!kept) return nullptr;
            if (kept.get() != m.get()) level.changed = true;
            if (PyList_Append(level.kept.get(), kept.get()) < 0) return nullptr;
            continue;
        }
        Ref made;
        if (level.changed) {
            Ref cls;
            if (!class_of(level.id, cls)) return nullptr;
            made.reset(PyObject_CallOneArg(cls.get(), level.kept.get()));
        } else {
            made = Ref::borrow(level.g.get());
        }
        if (!made) return nullptr;
        const bool changed = level.changed;
        const bool nothing = PyList_GET_SIZE(level.kept.get()) == 0;
        stack.pop_back();
        if (stack.empty()) return made.release();
        stack.back().changed = stack.back().changed || changed || nothing;
        if (!nothing && PyList_Append(stack.back().kept.get(), made.get()) < 0) return nullptr;
    }
}

// `made`, a geometry made again from `g`, with `g`'s SRID.
PyObject* with_srid_of(PyObject* g, Ref made) {
    long srid = 0;
    if (!number(engine.get_srid, &Interned::get_srid, g, srid)) return nullptr;
    if (srid == 0) return made.release();
    return call(engine.set_srid, &Interned::set_srid, made.get(), srid);
}

}  // namespace

PyObject* refuse_curve() {
    static Kept geos_exception;
    PyObject* error = geos_exception.get([] { return import_attr("shapely", &Interned::geos_exception); });
    if (error) PyErr_SetString(error, "UnsupportedOperationException: Curved geometry types are not supported.");
    return nullptr;
}

namespace {

// `g` as the engine may be handed it: refused when it holds a curve or is
// nested deeper than the stack has room for; then without its empty parts
// when `strip`, or as it is.
PyObject* handed(PyObject* g, bool strip) {
    if (g == Py_None) return Py_NewRef(g);
    PyObject* type = lib(engine.geometry_class, &Interned::geometry_class);
    if (!type) return nullptr;
    // Anything else a redefined toShapely hands back goes on as it is.
    if (!PyType_Check(type) || !PyObject_TypeCheck(g, reinterpret_cast<PyTypeObject*>(type))) return Py_NewRef(g);
    if (geos_bridge::ready()) {
        std::size_t depth = 0;
        const int has = geos_bridge::has_empty_part(g, depth);
        if (has == -3) return nullptr;
        if (has == 2) return refuse_curve();
        if (has >= 0 && depth > 0 && !rd::engine_has_room(depth)) return too_deep();
        if (has == 0 || (has == 1 && !strip)) return Py_NewRef(g);
        PyObject* out = nullptr;
        if (has == 1 && geos_bridge::without_empty_parts(g, &out) != 0) return out;
    } else if (PyErr_Occurred()) {
        return nullptr;
    }
    // The engine's functions read it, refusing as above; the geometry made
    // without its empty parts is kept only when asked for.
    Ref made(through_binding(g));
    if (!made || made.get() == g || !strip) return made ? Py_NewRef(g) : nullptr;
    return with_srid_of(g, std::move(made));
}

}  // namespace

PyObject* without_empty_parts(PyObject* g) { return handed(g, true); }

PyObject* with_empty_parts(PyObject* g) { return handed(g, false); }

}  // namespace orbisk::geometry
