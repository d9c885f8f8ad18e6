// The Topology operations that hand their geometries to the geometry engine
// (shapely over GEOS).
//
// They all have the same shape: every geometry argument goes through
// toShapely looked up on the class received (so a subclass's own bridge is
// used) and is handed on without its empty parts (geometry/engine_parts),
// the first one is prepared where the engine can use its index, one engine
// call is made, and its answer is handed back, apart from a few operations
// that look at the answer first.  That shape is written once, in run(); each
// operation is a short row saying which engine call it makes with which of
// its parameters.
#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "module/errors.hpp"
#include "module/interned.hpp"
#include "module/op_refs.hpp"
#include "geometry/engine_empty.hpp"
#include "geometry/engine_parts.hpp"
#include "module/ref.hpp"
#include "topology/bindings.hpp"

namespace orbisk::topology {

namespace {

// --- The engine ---------------------------------------------------------------

// Engine functions, looked up on the module's `shapely` anew at every call,
// as a caller who patches or rebinds them expects (the names are interned
// once; the lookups are two dictionary reads, small beside any engine call).
// The enum and the names are made from one list.  Its names are read by
// these operations alone and so are kept here, beside their only user,
// apart from the kernel's interned table (module/interned.hpp); a name that
// other places read too is that table's, and its row names the member
// (SHARED) instead of spelling it again.
#define ORBISK_ENGINE_FNS(X, SHARED)                    \
    X(PREPARE, "prepare")                               \
    SHARED(CONTAINS, contains)                          \
    X(COVERS, "covers")                                 \
    X(CROSSES, "crosses")                               \
    X(INTERSECTS, "intersects")                         \
    X(OVERLAPS, "overlaps")                             \
    X(TOUCHES, "touches")                               \
    X(DIFFERENCE, "difference")                         \
    X(UNION, "union")                                   \
    X(INTERSECTION, "intersection")                     \
    X(SHORTEST_LINE, "shortest_line")                   \
    X(RELATE, "relate")                                 \
    X(SNAP, "snap")                                     \
    X(MAKE_VALID, "make_valid")                         \
    X(SIMPLIFY, "simplify")                             \
    X(CLIP_BY_RECT, "clip_by_rect")                     \
    X(BUFFER, "buffer")                                 \
    X(LINE_LOCATE_POINT, "line_locate_point")           \
    X(LINE_INTERPOLATE_POINT, "line_interpolate_point") \
    X(INTERSECTS_XY, "intersects_xy")                   \
    X(CONTAINS_XY, "contains_xy")                       \
    X(MINIMUM_CLEARANCE, "minimum_clearance")           \
    X(FRECHET_DISTANCE, "frechet_distance")             \
    X(INTERSECTION_ALL, "intersection_all")             \
    X(UNION_ALL, "union_all")                           \
    X(DELAUNAY_TRIANGLES, "delaunay_triangles")         \
    X(VORONOI_POLYGONS, "voronoi_polygons")             \
    SHARED(GEOS_EXCEPTION, geos_exception)              \
    SHARED(GET_COORDINATES, get_coordinates)            \
    SHARED(LENGTH, length)                              \
    SHARED(TO_WKB, to_wkb)                              \
    SHARED(FROM_WKB, from_wkb)                          \
    SHARED(POLYGON, geometry_type[GT_POLYGON])

enum Fn : std::uint8_t {
#define ORBISK_ID(id, name) F_##id,
    ORBISK_ENGINE_FNS(ORBISK_ID, ORBISK_ID)
#undef ORBISK_ID
        F_COUNT
};

// Operations and attributes of engine geometries, likewise (all theirs).
#define ORBISK_ENGINE_ATTRS(X)                                \
    X(EQUALS, "equals")                                       \
    X(EQ, "__eq__")                                           \
    X(CONVEX_HULL, "convex_hull")                             \
    X(MINIMUM_ROTATED_RECTANGLE, "minimum_rotated_rectangle") \
    X(GEOMS, "geoms")

enum Attr : std::uint8_t {
#define ORBISK_ID(id, name) A_##id,
    ORBISK_ENGINE_ATTRS(ORBISK_ID)
#undef ORBISK_ID
        A_COUNT
};

PyObject* fn_name[F_COUNT];
PyObject* attr_name[A_COUNT];
bool names_ready = false;

bool make_names() {
    if (names_ready) return true;
    const Interned* table = interned();
    if (!table) return false;
#define ORBISK_FN(id, text) \
    if (!fn_name[F_##id] && !(fn_name[F_##id] = PyUnicode_InternFromString(text))) return false;
#define ORBISK_SHARED(id, member) fn_name[F_##id] = table->member;
#define ORBISK_ATTR(id, text) \
    if (!attr_name[A_##id] && !(attr_name[A_##id] = PyUnicode_InternFromString(text))) return false;
    ORBISK_ENGINE_FNS(ORBISK_FN, ORBISK_SHARED)
    ORBISK_ENGINE_ATTRS(ORBISK_ATTR)
#undef ORBISK_ATTR
#undef ORBISK_SHARED
#undef ORBISK_FN
    names_ready = true;
    return true;
}

// New reference to shapely.<name> through the module-level name `shapely`.
PyObject* engine_fn(Fn f) {
    Ref shapely(module_global(interned()->shapely));
    if (!shapely) return nullptr;
    return geometry::module_getattr(shapely.get(), fn_name[f]);
}

// shapely.<name>(x), for the one-argument calls of the frame.
PyObject* engine_call1(Fn f, PyObject* x) {
    Ref fn(engine_fn(f));
    if (!fn) return nullptr;
    return PyObject_CallOneArg(fn.get(), x);
}

// --- The operation rows --------------------------------------------------------

// What the engine step is.
enum class Step : std::uint8_t {
    Call,       // engine function with the geometries, then the further arguments
    Method,     // operation of the first engine geometry, called with the second
    Attribute,  // attribute of the first engine geometry
};

// What happens to the engine's answer before it is returned.
enum class Finish : std::uint8_t {
    AsIs,
    NoneIfEmpty,    // an empty geometry becomes None
    Clearance,      // NaN: "Invalid [geometry] parameter."; infinity: the integer 0
    Similarity,     // NaN: "Invalid parameter."
    Parts,          // the members of the engine's collection, as a list
    PartsOrNone,    // as Parts, but None stays None
    FalseIfNotImplemented,  // an equality operation that declined answers False
};

// An operation's row.  Parameters are named as the operation's Param array
// names them; the names are found in the array while compiling.
struct EngineRow {
    Step step = Step::Call;
    std::uint8_t target = 0;   // Fn for Call, Attr for Method and Attribute
    // The geometry parameters handed to toShapely one by one, in order.
    std::array<const char*, 2> geometries = {"geometry", nullptr};
    // A list parameter whose every member is handed to toShapely instead.
    const char* list = nullptr;
    bool prepare = false;      // prepare the first engine geometry before the next is made
    const char* srid = nullptr;  // parameter holding the SRID for toShapely; nullptr: None
    bool lonlat = false;       // "longitude" and "latitude" are range-tested
    // Further parameters, in the engine's order, after the geometries.
    std::array<const char*, 6> extra = {};
    // Engine keyword names of the last extras, blank-separated ("" : all
    // by position).  Used where the engine has deprecated passing them by
    // position, and where its keywords are the documented way in.
    const char* keywords = "";
    Finish finish = Finish::AsIs;
    bool voronoi = false;      // the engine's own failure becomes a ValueError, worded by "tolerance"
    // A NaN or infinite x or y in any geometry answers None without the
    // engine step: the engine's indexed nearest-point search over a prepared
    // geometry drops such segments and then reads past an empty index (a
    // crash, not an error), and a distance between such points has no value.
    // The search drops zero-length segments too: when a geometry has no
    // length, the step is made on unprepared copies, which the engine answers
    // without its index.
    bool finite_only = false;
    // A NaN or infinite x or y answers an empty polygon, as the engine itself
    // answers for such a point: its buffer of a line whose every segment is
    // non-finite crashes instead.
    bool empty_if_not_finite = false;
    // An empty member (None from toShapely) answers None, whatever the engine
    // says: the part common to anything and nothing is empty, but the engine
    // skips a missing member.
    bool none_if_member_empty = false;
    // Every geometry reaches the engine without its empty parts (an empty
    // member, an empty hole), on which the engine crashes in some operations
    // and answers others as it would not without them: they hold no point, so
    // the answer is the one the same geometry gives without them.  Exact
    // equality alone compares the structures themselves and is given them as
    // they are.
    bool keep_empty_parts = false;
    // An empty first geometry (None from toShapely) where the engine step
    // has no answer for it (an attribute read on None, the members of the
    // engine's None): refused by the operation's name, "Unable to <name> an
    // empty geometry", before the step.
    const char* refuse_empty = nullptr;
    // An empty first geometry under topological equality: equal to an empty
    // second one and to nothing else, as the engine answers for two empty
    // geometries and for a geometry and an empty one.
    bool equal_if_both_empty = false;
};

constexpr std::int8_t END = -1;

// The positions of the parameters a row names (END: none).
struct Positions {
    std::int8_t geometries[2] = {END, END};
    std::int8_t list = END;
    std::int8_t srid = END;
    std::int8_t longitude = END, latitude = END;
    std::array<std::int8_t, 6> extra = {END, END, END, END, END, END};
    std::int8_t tolerance = END;
};

template <const auto& PARAMS>
consteval std::int8_t position(const char* name) {
    if (!name) return END;
    const std::size_t i = param_index(PARAMS, name);
    if (i == NO_PARAM) throw "the operation's parameters have no such name";
    return static_cast<std::int8_t>(i);
}

template <const auto& PARAMS>
consteval Positions positions(const EngineRow& row) {
    Positions at;
    for (std::size_t i = 0; i < 2; ++i) at.geometries[i] = position<PARAMS>(row.geometries[i]);
    at.list = position<PARAMS>(row.list);
    at.srid = position<PARAMS>(row.srid);
    if (row.lonlat) {
        at.longitude = position<PARAMS>("longitude");
        at.latitude = position<PARAMS>("latitude");
    }
    for (std::size_t i = 0; i < row.extra.size(); ++i) at.extra[i] = position<PARAMS>(row.extra[i]);
    if (row.voronoi) at.tolerance = position<PARAMS>("tolerance");
    return at;
}

struct EngineOp {
    const EngineRow& row;
    const Positions& at;
    PyObject* kwnames = nullptr;  // made from the row's `keywords` at the first call
};

PyObject* make_kwnames(const char* words) {
    std::string w(words);
    Ref names(PyList_New(0));
    if (!names) return nullptr;
    std::size_t i = 0;
    while (i < w.size()) {
        std::size_t j = w.find(' ', i);
        if (j == std::string::npos) j = w.size();
        Ref s(PyUnicode_InternFromString(w.substr(i, j - i).c_str()));
        if (!s || PyList_Append(names.get(), s.get()) < 0) return nullptr;
        i = j + 1;
    }
    return PyList_AsTuple(names.get());
}

// Turns the engine's own failure of the Voronoi construction into a
// ValueError caused by it; any other error is left as it is.
void wrap_voronoi_failure(double tolerance) {
    Ref exc(PyErr_GetRaisedException());
    Ref geos_error(engine_fn(F_GEOS_EXCEPTION));
    if (!geos_error) {
        // The failure of the lookup is raised while the engine's is handled.
        PyObject* lookup = PyErr_GetRaisedException();
        PyException_SetContext(lookup, exc.release());  // steals exc
        PyErr_SetRaisedException(lookup);
        return;
    }
    if (!PyErr_GivenExceptionMatches(exc.get(), geos_error.get())) {
        PyErr_SetRaisedException(exc.release());
        return;
    }
    Ref text(PyObject_Str(exc.get()));
    if (!text) return;
    // A NaN tolerance is not zero either.
    const bool hint = !(tolerance == 0.0);
    Ref msg(PyUnicode_FromFormat("Could not create Voronoi Diagram with the specified inputs (%U).%s", text.get(),
                                 hint ? " Try running again with default tolerance value." : ""));
    if (!msg) return;
    PyObject* err = PyObject_CallOneArg(PyExc_ValueError, msg.get());
    if (!err) return;
    PyException_SetCause(err, Py_NewRef(exc.get()));  // also suppresses the context in tracebacks
    PyException_SetContext(err, exc.release());       // steals exc
    PyErr_SetRaisedException(err);
}

// The members of an engine collection, as a new list.
PyObject* parts(PyObject* collection) {
    Ref geoms(PyObject_GetAttr(collection, attr_name[A_GEOMS]));
    if (!geoms) return nullptr;
    return PySequence_List(geoms.get());
}

enum MathFn : std::uint8_t { M_ISNAN, M_ISINF };

// The truth of math.isnan(x) or math.isinf(x), reached like the engine
// through the module's name `math` at the call: 1 or 0, -1 on error.
int math_test(MathFn which, PyObject* x) {
    const Interned* names = interned();
    if (!names) return -1;
    Ref math(module_global(names->math));
    if (!math) return -1;
    Ref fn(PyObject_GetAttr(math.get(), which == M_ISNAN ? names->isnan : names->isinf));
    if (!fn) return -1;
    Ref v(PyObject_CallOneArg(fn.get(), x));
    if (!v) return -1;
    return PyObject_IsTrue(v.get());
}

// The answer handed back, from the engine's answer r (owned).
PyObject* finish(const EngineRow& op, Ref r) {
    switch (op.finish) {
    case Finish::AsIs: return r.release();
    case Finish::NoneIfEmpty: {
        // None (a missing geometry was involved) is asked too: the engine
        // calls it not empty, and it comes back as None.
        const int empty = geometry::engine_is_empty(r.get());
        if (empty < 0) return nullptr;
        if (empty) Py_RETURN_NONE;
        return r.release();
    }
    case Finish::Clearance:
    case Finish::Similarity: {
        int nan = math_test(M_ISNAN, r.get());
        if (nan > 0) fail(op.finish == Finish::Clearance ? "Invalid [geometry] parameter." : "Invalid parameter.");
        if (nan != 0) return nullptr;
        if (op.finish == Finish::Clearance) {
            int inf = math_test(M_ISINF, r.get());
            // No vertex move can make the geometry invalid (a single point).
            if (inf != 0) return inf > 0 ? PyLong_FromLong(0) : nullptr;
        }
        return r.release();
    }
    case Finish::PartsOrNone:
        if (r.get() == Py_None) return r.release();
        [[fallthrough]];
    case Finish::Parts: return parts(r.get());
    case Finish::FalseIfNotImplemented:
        // The engine's equality declines anything that is not one of its
        // geometries (an empty argument, read as None), and so does None's;
        // NotImplemented is true in a test, so a caller asking whether the two
        // are identical would be told yes.
        if (r.get() == Py_NotImplemented) Py_RETURN_FALSE;
        return r.release();
    }
    return r.release();
}

// The one frame of all the engine operations.
// A new engine geometry equal to g and not prepared.
PyObject* unprepared_copy(PyObject* g) {
    Ref wkb(engine_call1(F_TO_WKB, g));
    if (!wkb) return nullptr;
    return engine_call1(F_FROM_WKB, wkb.get());
}

// 1: the engine geometry has a length above zero; 0: it has none; -1: error.
int has_length(PyObject* g) {
    Ref len(engine_call1(F_LENGTH, g));
    if (!len) return -1;
    const double v = PyFloat_AsDouble(len.get());
    if (v == -1.0 && PyErr_Occurred()) return -1;
    return v > 0.0 ? 1 : 0;
}

// 1: every x and y of the engine geometry is finite; 0: one is not; -1: error.
int finite_xy(PyObject* g) {
    Ref coords(engine_call1(F_GET_COORDINATES, g));
    if (!coords) return -1;
    Py_buffer view;
    if (PyObject_GetBuffer(coords.get(), &view, PyBUF_C_CONTIGUOUS | PyBUF_FORMAT) < 0) return -1;
    int ok = 1;
    if (!view.format || std::string(view.format) != "d" || view.itemsize != sizeof(double)) {
        PyErr_SetString(PyExc_TypeError, "engine coordinates are not an array of doubles");
        ok = -1;
    } else {
        const double* x = static_cast<const double*>(view.buf);
        const Py_ssize_t n = view.len / static_cast<Py_ssize_t>(sizeof(double));
        for (Py_ssize_t i = 0; i < n; ++i)
            if (!std::isfinite(x[i])) {
                ok = 0;
                break;
            }
    }
    PyBuffer_Release(&view);
    return ok;
}

PyObject* run(EngineOp& engine_op, Args& a) {
    const EngineRow& op = engine_op.row;
    const Positions& at = engine_op.at;
    if (!names_ready && !make_names()) return nullptr;
    if (!engine_op.kwnames && op.keywords[0]) {
        engine_op.kwnames = make_kwnames(op.keywords);
        if (!engine_op.kwnames) return nullptr;
    }
    PyObject* const kwnames = engine_op.kwnames;
    PyObject* const cls = a.recv;
    Ref held[2];  // the engine geometries, or the engine list
    // Engine arguments, with a free slot in front for vectorcall.
    PyObject* argv[1 + 2 + 6];
    PyObject** args = argv + 1;
    Py_ssize_t n = 0;
    bool member_empty = false;

    int geometries = 0;
    if (at.list != END) {
        // A list of geometries: one engine entry per member, in order.  The
        // size is read afresh at each step, as iteration does, since a
        // redefined toShapely may change the list while it is read.
        PyObject* list = a.v[at.list];
        PyObject* srid = at.srid == END ? Py_None : a.v[at.srid];
        held[0].reset(PyList_New(0));
        PyObject* shapes = held[0].get();
        if (!shapes) return nullptr;
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(list); ++i) {
            Ref member = Ref::borrow(PyList_GET_ITEM(list, i));
            Ref s(ops::toShapely.call(cls, {member.get(), srid}));
            if (s)
                s.reset(op.keep_empty_parts ? geometry::with_empty_parts(s.get())
                                            : geometry::without_empty_parts(s.get()));
            if (!s || PyList_Append(shapes, s.get()) < 0) return nullptr;
        }
        args[n++] = shapes;
        if (op.none_if_member_empty)
            for (Py_ssize_t i = 0; i < PyList_GET_SIZE(shapes); ++i)
                if (PyList_GET_ITEM(shapes, i) == Py_None) member_empty = true;
    } else {
        for (; geometries < 2 && at.geometries[geometries] != END; ++geometries) {
            const int i = geometries;
            held[i].reset(ops::toShapely.call(cls, {a.v[at.geometries[i]], Py_None}));
            if (held[i])
                held[i].reset(op.keep_empty_parts ? geometry::with_empty_parts(held[i].get())
                                                  : geometry::without_empty_parts(held[i].get()));
            PyObject* s = held[i].get();
            if (!s) return nullptr;
            args[n++] = s;
            if (i == 0 && op.prepare) {
                if (!Ref(engine_call1(F_PREPARE, s))) return nullptr;
            }
        }
    }

    if (geometries > 0 && args[0] == Py_None) {
        if (op.refuse_empty) return PyErr_Format(PyExc_ValueError, "Unable to %s an empty geometry", op.refuse_empty);
        if (op.equal_if_both_empty) return PyBool_FromLong(geometries > 1 && args[1] == Py_None);
    }

    if (op.lonlat) {
        const double lon = a.d[at.longitude], lat = a.d[at.latitude];
        if (!(lon >= -180.0 && lon <= 180.0)) return fail_range(lon, "[-180 ～ +180]", "longitude");
        if (!(lat >= -90.0 && lat <= 90.0)) return fail_range(lat, "[-90 ～ +90]", "latitude");
    }

    for (std::int8_t p : at.extra) {
        if (p == END) break;
        args[n++] = a.v[p];
    }
    const Py_ssize_t nkw = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;

    if (op.empty_if_not_finite) {
        const int f = finite_xy(args[0]);
        if (f < 0) return nullptr;
        if (!f) {
            Ref polygon(engine_fn(F_POLYGON));
            if (!polygon) return nullptr;
            return PyObject_CallNoArgs(polygon.get());
        }
    }

    Ref copies[2];
    if (op.finite_only) {
        bool degenerate = false;
        for (int i = 0; i < geometries; ++i) {
            const int f = finite_xy(args[i]);
            if (f < 0) return nullptr;
            if (!f) Py_RETURN_NONE;
            const int l = has_length(args[i]);
            if (l < 0) return nullptr;
            if (!l) degenerate = true;
        }
        if (degenerate) {
            for (int i = 0; i < geometries; ++i) {
                copies[i].reset(unprepared_copy(args[i]));
                if (!copies[i]) return nullptr;
                args[i] = copies[i].get();
            }
        }
    }

    Ref r;
    switch (op.step) {
    case Step::Call: {
        Ref fn(engine_fn(static_cast<Fn>(op.target)));
        if (!fn) return nullptr;
        r.reset(PyObject_Vectorcall(fn.get(), args, static_cast<size_t>(n - nkw) | PY_VECTORCALL_ARGUMENTS_OFFSET,
                                    kwnames));
        if (!r && op.voronoi) wrap_voronoi_failure(a.d[at.tolerance]);
        break;
    }
    case Step::Method:
        r.reset(PyObject_VectorcallMethod(attr_name[op.target], args, 2 | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
        break;
    case Step::Attribute: r.reset(PyObject_GetAttr(args[0], attr_name[op.target])); break;
    }
    if (!r) return nullptr;
    if (member_empty) Py_RETURN_NONE;
    return finish(op, std::move(r));
}

}  // namespace

// Each row: the operation's body and parameters, its engine step, then what
// differs from the plain frame (one geometry called "geometry", no
// preparation, no further arguments, the answer as it comes).  The
// arguments are read at the positions the names have in PARAMS (the array
// the operation's class-table row declares, as named() asserts).
#define ENGINE_OP(body, PARAMS, ...)                            \
    PyObject* body(Args& a) {                                   \
        static constexpr EngineRow row{__VA_ARGS__};            \
        static constexpr Positions at = positions<PARAMS>(row); \
        static EngineOp op{row, at};                            \
        named<PARAMS>(a);                                       \
        return run(op, a);                                      \
    }

// Predicates of two geometries; the first is prepared for the engine's index.
ENGINE_OP(contains, PAIR_PARAMS, .target = F_CONTAINS, .geometries = {"a", "b"}, .prepare = true)
ENGINE_OP(covers, PAIR_PARAMS, .target = F_COVERS, .geometries = {"a", "b"}, .prepare = true)
ENGINE_OP(crosses, PAIR_PARAMS, .target = F_CROSSES, .geometries = {"a", "b"}, .prepare = true)
ENGINE_OP(intersects, PAIR_PARAMS, .target = F_INTERSECTS, .geometries = {"a", "b"}, .prepare = true)
ENGINE_OP(overlaps, PAIR_PARAMS, .target = F_OVERLAPS, .geometries = {"a", "b"}, .prepare = true)
ENGINE_OP(touches, PAIR_PARAMS, .target = F_TOUCHES, .geometries = {"a", "b"}, .prepare = true)
ENGINE_OP(equals, PAIR_PARAMS, .step = Step::Method, .target = A_EQUALS, .geometries = {"a", "b"}, .prepare = true,
          .equal_if_both_empty = true)
ENGINE_OP(equal, PAIR_PARAMS, .step = Step::Method, .target = A_EQ, .geometries = {"a", "b"}, .prepare = true,
          .finish = Finish::FalseIfNotImplemented, .keep_empty_parts = true)

// Overlays and relations of two geometries.
ENGINE_OP(difference, PAIR_PARAMS, .target = F_DIFFERENCE, .geometries = {"a", "b"})
ENGINE_OP(union_, PAIR_PARAMS, .target = F_UNION, .geometries = {"a", "b"})
ENGINE_OP(intersection, PAIR_PARAMS, .target = F_INTERSECTION, .geometries = {"a", "b"}, .finish = Finish::NoneIfEmpty)
ENGINE_OP(shortest, PAIR_PARAMS, .target = F_SHORTEST_LINE, .geometries = {"a", "b"}, .prepare = true,
          .finite_only = true)
ENGINE_OP(relate, PAIR_PARAMS, .target = F_RELATE, .geometries = {"a", "b"})
ENGINE_OP(snap, SNAP_PARAMS, .target = F_SNAP, .geometries = {"geometry", "reference"}, .extra = {"tolerance"})

// Constructions from one geometry.
ENGINE_OP(convex_hull, GEOMETRY_PARAMS, .step = Step::Attribute, .target = A_CONVEX_HULL, .refuse_empty = "convexHull")
ENGINE_OP(rectangle, GEOMETRY_PARAMS, .step = Step::Attribute, .target = A_MINIMUM_ROTATED_RECTANGLE,
          .refuse_empty = "rectangle")
ENGINE_OP(repair, GEOMETRY_PARAMS, .target = F_MAKE_VALID)
ENGINE_OP(simplify, SIMPLIFY_PARAMS, .target = F_SIMPLIFY, .prepare = true, .extra = {"tolerance", "preserveTopology"},
          .keywords = "preserve_topology")
ENGINE_OP(clip, CLIP_PARAMS, .target = F_CLIP_BY_RECT, .extra = {"west", "south", "east", "north"})
ENGINE_OP(buffer, BUFFER_PARAMS, .target = F_BUFFER, .prepare = true,
          .extra = {"distance", "quad_segs", "cap_style", "join_style", "mitre_limit", "single_sided"},
          .keywords = "quad_segs cap_style join_style mitre_limit single_sided", .empty_if_not_finite = true)

// Linear referencing and point tests.
ENGINE_OP(distance_on_line, DISTANCE_ON_LINE_PARAMS, .target = F_LINE_LOCATE_POINT, .geometries = {"line", "point"})
ENGINE_OP(point_on_line, POINT_ON_LINE_PARAMS, .target = F_LINE_INTERPOLATE_POINT, .geometries = {"line"},
          .extra = {"distance"})
ENGINE_OP(intersects_point, POINT_TEST_PARAMS, .target = F_INTERSECTS_XY, .prepare = true, .lonlat = true,
          .extra = {"longitude", "latitude"})
ENGINE_OP(contains_point, POINT_TEST_PARAMS, .target = F_CONTAINS_XY, .prepare = true, .lonlat = true,
          .extra = {"longitude", "latitude"})

// Measures.
ENGINE_OP(clearance, GEOMETRY_PARAMS, .target = F_MINIMUM_CLEARANCE, .finish = Finish::Clearance)
ENGINE_OP(similarity, SIMILARITY_PARAMS, .target = F_FRECHET_DISTANCE, .geometries = {"a", "b"}, .extra = {"densify"},
          .finish = Finish::Similarity)

// Overlays of a whole list of geometries.
ENGINE_OP(intersections, INTERSECTIONS_PARAMS, .target = F_INTERSECTION_ALL, .geometries = {}, .list = "geometries",
          .finish = Finish::NoneIfEmpty, .none_if_member_empty = true)
ENGINE_OP(unions, UNIONS_PARAMS, .target = F_UNION_ALL, .geometries = {}, .list = "geometries", .srid = "srid",
          .extra = {"gridSize", "axis"}, .keywords = "grid_size axis", .finish = Finish::NoneIfEmpty)

// Delaunay triangulation and Voronoi diagram, as lists of their parts.
ENGINE_OP(triangulate, TRIANGULATE_PARAMS, .target = F_DELAUNAY_TRIANGLES, .extra = {"tolerance", "edges"},
          .keywords = "tolerance only_edges", .finish = Finish::Parts, .refuse_empty = "triangulate")
ENGINE_OP(voronoi_diagram, VORONOI_DIAGRAM_PARAMS, .target = F_VORONOI_POLYGONS,
          .extra = {"tolerance", "envelope", "edges"}, .keywords = "tolerance extend_to only_edges",
          .finish = Finish::PartsOrNone, .voronoi = true)

#undef ENGINE_OP

}  // namespace orbisk::topology
