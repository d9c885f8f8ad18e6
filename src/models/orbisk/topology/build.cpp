// Topology.build: a summary of one geometry for labelling (type, label point,
// bounds, and length or perimeter and area).
#include <cmath>
#include <limits>

#include "module/convert.hpp"
#include "module/guard.hpp"
#include "module/interned.hpp"
#include "module/op_refs.hpp"
#include "geometry/engine_parts.hpp"
#include "topology/buildcheck.hpp"
#include "topology/bindings.hpp"
#include "topology/label.hpp"

namespace orbisk::topology {

namespace bc {

PyObject* bounds_record(PyObject* w, PyObject* s, PyObject* e, PyObject* n) {
    Ref W(w), S(s), E(e), N(n);
    if (!W || !S || !E || !N) return nullptr;
    Ref d(PyDict_New());
    if (!d) return nullptr;
    if (named_set(d.get(), &Interned::west, W.get()) < 0 || named_set(d.get(), &Interned::south, S.get()) < 0 ||
        named_set(d.get(), &Interned::east, E.get()) < 0 || named_set(d.get(), &Interned::north, N.get()) < 0)
        return nullptr;
    return d.release();
}

PyObject* bounds_record(double w, double s, double e, double n) {
    return bounds_record(PyFloat_FromDouble(w), PyFloat_FromDouble(s), PyFloat_FromDouble(e), PyFloat_FromDouble(n));
}

PyObject* xy_record(PyObject* x, PyObject* y) {
    Ref X(x), Y(y);
    if (!X || !Y) return nullptr;
    Ref d(PyDict_New());
    if (!d) return nullptr;
    if (named_set(d.get(), &Interned::x, X.get()) < 0 || named_set(d.get(), &Interned::y, Y.get()) < 0) return nullptr;
    return d.release();
}

PyObject* xy_record(double x, double y) { return xy_record(PyFloat_FromDouble(x), PyFloat_FromDouble(y)); }

namespace {

// The deepest lists followed, counted from the coordinates (0): a
// MultiPolygon's vertices.
constexpr int DEEPEST = 3;

// `x` (an exact list, `level` lists below the coordinates) without its empty
// parts; `empty` tells whether nothing is left, and `firsts` gains bit
// `level` when `x` lost its first item but keeps another.  Each item is held
// while it is read and the size read afresh: making a list may run a
// finaliser.
PyObject* pruned(PyObject* x, int level, bool points, bool& empty, unsigned& firsts) {
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(x); ++i) {
        PyObject* item = PyList_GET_ITEM(x, i);
        const bool vertex = PyList_CheckExact(item) && PyList_GET_SIZE(item) > 0 &&
                            !PyList_CheckExact(PyList_GET_ITEM(item, 0)) && !(points && level == 0);
        if (!PyList_CheckExact(item) || vertex) {
            empty = false;
            return Py_NewRef(x);
        }
    }
    if (level == DEEPEST) {
        empty = PyList_GET_SIZE(x) == 0;
        return Py_NewRef(x);
    }
    Ref out;  // made at the first change, with the items before it
    bool first_left_out = false;
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(x); ++i) {
        Ref item = Ref::borrow(PyList_GET_ITEM(x, i));
        bool part_empty = false;
        Ref part(PyList_CheckExact(item.get()) ? pruned(item.get(), level + 1, points, part_empty, firsts)
                                               : Py_NewRef(item.get()));
        if (!part) return nullptr;
        if (!out && !part_empty && part.get() == item.get()) continue;
        if (!out) {
            out.reset(PyList_GetSlice(x, 0, i));
            if (!out) return nullptr;
        }
        if (part_empty)
            first_left_out |= i == 0;
        else if (PyList_Append(out.get(), part.get()) < 0)
            return nullptr;
    }
    PyObject* left = out ? out.get() : x;
    empty = PyList_GET_SIZE(left) == 0;
    if (first_left_out && !empty) firsts |= 1u << level;
    return out ? out.release() : Py_NewRef(x);
}

}  // namespace

PyObject* without_empty_parts(PyObject* coordinates, unsigned& firsts, bool points) {
    bool empty = false;
    firsts = 0;
    return pruned(coordinates, 0, points, empty, firsts);
}

int exterior_left_out(unsigned firsts, PyObject* type, int nested) {
    if (firsts == 0) return 0;  // no list lost its first item
    int kind = nested;
    if (type && type != Py_None) {
        kind = match_geometry_type(type, GT_MULTIPOLYGON);
        if (kind == GT_ERROR) return -1;
    }
    // A Polygon's coordinates are its rings; a MultiPolygon's hold them one
    // level further down.
    const int rings = kind == GT_POLYGON ? 0 : kind == GT_MULTIPOLYGON ? 1 : -1;
    return rings >= 0 && (firsts >> rings & 1u) != 0;
}

}  // namespace bc

namespace {

// cls.length(coordinates=x, crs=0) or cls.area(coordinates=x, crs=0).
PyObject* measure(OpRef& ref, PyObject* cls, PyObject* x) {
    const Interned* names = interned();
    if (!names) return nullptr;
    Ref zero(PyLong_FromLong(0));
    if (!zero) return nullptr;
    return ref.call(cls, {x, zero.get()}, names->coordinates_crs);
}

// The building body again, on what a reader made, through the class.
PyObject* build_again(PyObject* cls, PyObject* geometry) {
    if (!enter_recursion(" while building a geometry")) return nullptr;
    PyObject* r = ops::build.call(cls, {geometry});
    Py_LeaveRecursiveCall();
    return r;
}

PyObject* str_format(PyObject* v) {
    const Interned* names = interned();
    return names ? PyObject_Format(v, names->empty) : nullptr;
}

PyObject* get_key(PyObject* o, PyObject* Interned::* key) { return named_item(o, key); }

// x and y of a vertex: its first two values made real numbers, exactly two.
bool vertex_xy(PyObject* vertex, double& x, double& y) {
    bc::XY v;
    if (!bc::leading_xy(vertex, v)) return false;
    if (v.n != 2) {
        PyErr_Format(PyExc_ValueError, "not enough values to unpack (expected 2, got %d)", v.n);
        return false;
    }
    x = v.v[0];
    y = v.v[1];
    return true;
}

// {"type": t, "centroid": c, "boundary": b, [extra...]} (c and b stolen).
PyObject* summary(PyObject* type, PyObject* centroid, PyObject* boundary) {
    Ref C(centroid), B(boundary);
    if (!C || !B) return nullptr;
    Ref d(PyDict_New());
    if (!d) return nullptr;
    if (named_set(d.get(), &Interned::type, type) < 0 || named_set(d.get(), &Interned::centroid, C.get()) < 0 ||
        named_set(d.get(), &Interned::boundary, B.get()) < 0)
        return nullptr;
    return d.release();
}

PyObject* point_summary(PyObject* coords, PyObject* type) {
    double x = 0.0, y = 0.0;
    if (!vertex_xy(coords, x, y)) {
        // Ordinary failures are reported with the coordinates; interrupts pass.
        if (!PyErr_ExceptionMatches(PyExc_Exception)) return nullptr;
        Ref exc(PyErr_GetRaisedException());
        Ref text(PyObject_Str(exc.get()));
        if (!text) return nullptr;
        Ref printed(PyObject_Repr(coords));
        if (!printed) return nullptr;
        fail_format("Invalid [coordinates: %U] parameter. [%U]", printed.get(), text.get());
        return nullptr;
    }
    return summary(type, bc::xy_record(x, y), bc::bounds_record(x, y, x, y));
}

// A member of a multipoint: x and y of a list (a subclass counts) of at least
// two values.
bool multipoint_member(PyObject* m, double& x, double& y) {
    Py_ssize_t n = PyList_Check(m) ? PyObject_Length(m) : -2;
    if (n == -1) return false;
    if (n < 2) {
        Ref s(str_format(m));
        if (!s) return false;
        fail_format("Invalid [coordinates: %U] parameter.", s.get());
        return false;
    }
    Ref a(PyList_CheckExact(m) ? bc::item(m, 0) : PySequence_GetItem(m, 0));
    if (!a || !to_double(a.get(), x)) return false;
    Ref b(PyList_CheckExact(m) ? bc::item(m, 1) : PySequence_GetItem(m, 1));
    return b && to_double(b.get(), y);
}

PyObject* multipoint_summary(PyObject* coords, PyObject* type) {
    const double inf = std::numeric_limits<double>::infinity();
    double west = inf, south = inf, east = -inf, north = -inf;
    // Members are held while they are read: a conversion may run code.
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(coords); ++i) {
        Ref m(bc::item(coords, i));
        double x, y;
        if (!m || !multipoint_member(m.get(), x, y)) return nullptr;
        if (x < west) west = x;
        if (x > east) east = x;
        if (y < south) south = y;
        if (y > north) north = y;
    }
    Ref boundary(bc::bounds_record(west, south, east, north));
    if (!boundary) return nullptr;
    const double cx = (west + east) * 0.5;
    const double cy = (south + north) * 0.5;
    double best = inf;
    bool found = false;
    double lx = 0.0, ly = 0.0;
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(coords); ++i) {
        Ref m(bc::item(coords, i));
        double x, y;
        if (!m || !multipoint_member(m.get(), x, y)) return nullptr;
        MathState st;
        const double d = py_hypot(x - cx, y - cy, st);
        if (!st.ok()) return raise_math_error(st.error);
        if (d < best) {
            best = d;
            lx = x;
            ly = y;
            found = true;
        }
    }
    PyObject* centroid = found ? bc::xy_record(lx, ly) : bc::xy_record(Py_NewRef(Py_None), Py_NewRef(Py_None));
    return summary(type, centroid, boundary.release());
}

// The point at half the length L of a line, walking its segments.
PyObject* half_length_point(PyObject* line, double L) {
    const double half = L * 0.5;
    double walked = 0.0, pre = 0.0;
    Py_ssize_t n = PyObject_Length(line);
    if (n < 0) return nullptr;
    Py_ssize_t i = 1;
    while (i < n && walked < half) {
        pre = walked;
        Ref vi(bc::item(line, i));
        if (!vi) return nullptr;
        double xi, yi, xj, yj;
        if (!vertex_xy(vi.get(), xi, yi)) return nullptr;
        Ref vj(bc::item(line, i - 1));
        if (!vj) return nullptr;
        if (!vertex_xy(vj.get(), xj, yj)) return nullptr;
        MathState st;
        const double d = py_hypot(yj - yi, xj - xi, st);
        if (!st.ok()) return raise_math_error(st.error);
        walked += d;
        ++i;
        n = PyObject_Length(line);
        if (n < 0) return nullptr;
    }
    // A walk short of half the length fails, and so does one that cannot
    // compare with it: a length that is not a number leaves no segment to
    // cut.
    if (walked < half || std::isnan(half)) {
        fail("Invalid [coordinates] parameter.");
        return nullptr;
    }
    if (L == 0.0) {
        // A line of no length (its vertices all at one place, printed
        // differently): that place is its label.
        Ref first(bc::item(line, 0));
        if (!first) return nullptr;
        double x, y;
        if (!vertex_xy(first.get(), x, y)) return nullptr;
        return bc::xy_record(x, y);
    }
    Ref v0(bc::item(line, i - 2));
    if (!v0) return nullptr;
    double x0, y0, x1, y1;
    if (!vertex_xy(v0.get(), x0, y0)) return nullptr;
    Ref v1(bc::item(line, i - 1));
    if (!v1) return nullptr;
    if (!vertex_xy(v1.get(), x1, y1)) return nullptr;
    MathState st;
    const double scale = m_div(half - pre, walked - pre, st);
    if (!st.ok()) return raise_math_error(st.error);
    return bc::xy_record(x0 + (x1 - x0) * scale, y0 + (y1 - y0) * scale);
}

bool number_of(PyObject* o, double& out) {
    double v = PyFloat_AsDouble(o);
    if (v == -1.0 && PyErr_Occurred()) return false;
    out = v;
    return true;
}

PyObject* too_few_vertices() {
    fail("The number of valid coordinates must be > 1.");
    return nullptr;
}

PyObject* linestring_summary(PyObject* cls, PyObject* coords, PyObject* type) {
    Ref measured(measure(ops::length, cls, coords));
    if (!measured) return nullptr;
    Ref length(get_key(measured.get(), &Interned::length));
    if (!length) return nullptr;
    Ref boundary(get_key(measured.get(), &Interned::boundary));
    if (!boundary) return nullptr;
    Py_ssize_t n = PyObject_Length(coords);
    if (n < 0) return nullptr;
    if (n < 2) return too_few_vertices();
    double L;
    if (!number_of(length.get(), L)) return nullptr;
    Ref centroid(half_length_point(coords, L));
    if (!centroid) return nullptr;
    Ref d(summary(type, centroid.release(), boundary.release()));
    if (!d || named_set(d.get(), &Interned::length, length.get()) < 0) return nullptr;
    return d.release();
}

// The built-in min, max or sum of a list.  The function is held for the
// call: the builtins are a dictionary any code may rebind.
PyObject* builtin(PyObject* Interned::* name, PyObject* arg) {
    const Interned* n = interned();
    if (!n) return nullptr;
    PyObject* b = PyEval_GetBuiltins();
    Ref f;
    if (b && PyDict_GetItemRef(b, n->*name, f.put()) < 0) return nullptr;
    if (!f) {
        PyErr_Format(PyExc_NameError, "name '%U' is not defined", n->*name);
        return nullptr;
    }
    return PyObject_CallOneArg(f.get(), arg);
}

// The joined bounds of member results: min of west and south, max of east
// and north, over the members' "boundary" records in member order.
PyObject* joined_bounds(PyObject* results) {
    static constexpr PyObject* Interned::* KEYS[] = {&Interned::west, &Interned::south, &Interned::east,
                                                     &Interned::north};
    static constexpr PyObject* Interned::* FN[] = {&Interned::min, &Interned::min, &Interned::max, &Interned::max};
    Ref v[4];
    Py_ssize_t n = PyList_GET_SIZE(results);
    for (int k = 0; k < 4; ++k) {
        Ref values(PyList_New(0));
        bool ok = static_cast<bool>(values);
        for (Py_ssize_t i = 0; ok && i < n; ++i) {
            Ref b(get_key(PyList_GET_ITEM(results, i), &Interned::boundary));
            Ref x(b ? get_key(b.get(), KEYS[k]) : nullptr);
            ok = x && PyList_Append(values.get(), x.get()) == 0;
        }
        if (ok) v[k].reset(builtin(FN[k], values.get()));
        if (!v[k]) return nullptr;
    }
    return bc::bounds_record(v[0].release(), v[1].release(), v[2].release(), v[3].release());
}

// Measures every member (length or area, in the plane) in member order.
PyObject* measure_members(OpRef& ref, PyObject* cls, PyObject* coords) {
    Ref results(PyList_New(0));
    if (!results) return nullptr;
    Ref it(PyObject_GetIter(coords));
    if (!it) return nullptr;
    while (PyObject* m = PyIter_Next(it.get())) {
        Ref member(m);
        Ref r(measure(ref, cls, m));
        if (!r || PyList_Append(results.get(), r.get()) < 0) return nullptr;
    }
    if (PyErr_Occurred()) return nullptr;
    return results.release();
}

// [(results[i][key], i) ...] and the built-in sum of the values.
bool pairs_and_total(PyObject* results, PyObject* Interned::* key, Ref& pairs, Ref& total) {
    pairs.reset(PyList_New(0));
    Ref values(PyList_New(0));
    if (!pairs || !values) return false;
    Py_ssize_t n = PyList_GET_SIZE(results);
    for (Py_ssize_t i = 0; i < n; ++i) {
        Ref v(get_key(PyList_GET_ITEM(results, i), key));
        if (!v) return false;
        Ref pair(Py_BuildValue("(On)", v.get(), i));
        if (!pair || PyList_Append(pairs.get(), pair.get()) < 0 || PyList_Append(values.get(), v.get()) < 0)
            return false;
    }
    total.reset(builtin(&Interned::sum, values.get()));
    return static_cast<bool>(total);
}

// The member of the largest (value, index) pair: the greatest value, the later
// member on a tie.
PyObject* largest_member(PyObject* coords, PyObject* pairs, PyObject** value) {
    Ref top(builtin(&Interned::max, pairs));
    if (!top) return nullptr;
    // The built-in max hands back one of the pairs; a rebound max may hand
    // back anything, which is indexed as the interpreter indexes it.
    Ref idx(bc::item(top.get(), 1));
    if (!idx) return nullptr;
    Py_ssize_t i = PyLong_AsSsize_t(idx.get());
    if (i == -1 && PyErr_Occurred()) return nullptr;
    if (value) {
        *value = bc::item(top.get(), 0);
        if (!*value) return nullptr;
    }
    return bc::item(coords, i);
}

PyObject* multilinestring_summary(PyObject* cls, PyObject* coords, PyObject* type) {
    Ref results(measure_members(ops::length, cls, coords));
    if (!results) return nullptr;
    Ref boundary(joined_bounds(results.get()));
    if (!boundary) return nullptr;
    Ref pairs, total;
    if (!pairs_and_total(results.get(), &Interned::length, pairs, total)) return nullptr;
    PyObject* max_length_raw = nullptr;
    Ref line(largest_member(coords, pairs.get(), &max_length_raw));
    Ref max_length(max_length_raw);
    if (!line) return nullptr;
    Py_ssize_t n = PyObject_Length(line.get());
    if (n < 0) return nullptr;
    if (n < 2) return too_few_vertices();
    double L;
    if (!number_of(max_length.get(), L)) return nullptr;
    Ref centroid(half_length_point(line.get(), L));
    if (!centroid) return nullptr;
    Ref d(summary(type, centroid.release(), boundary.release()));
    if (!d || named_set(d.get(), &Interned::length, total.get()) < 0) return nullptr;
    return d.release();
}

// {"type": t, "coordinates": c}
PyObject* geometry_dict(PyObject* type, PyObject* coords) {
    Ref d(PyDict_New());
    if (!d) return nullptr;
    if (named_set(d.get(), &Interned::type, type) < 0 || named_set(d.get(), &Interned::coordinates, coords) < 0)
        return nullptr;
    return d.release();
}

PyObject* polygon_summary(PyObject* coords, PyObject* type) {
    Ref polygon(geometry_dict(type, coords));
    if (!polygon) return nullptr;
    Ref r(polygon_label(polygon.get(), 1.0));
    if (!r || named_set(r.get(), &Interned::type, type) < 0) return nullptr;
    return r.release();
}

PyObject* multipolygon_summary(PyObject* cls, PyObject* coords, PyObject* type) {
    Ref results(measure_members(ops::area, cls, coords));
    if (!results) return nullptr;
    Ref boundary(joined_bounds(results.get()));
    if (!boundary) return nullptr;
    Ref area_pairs, area_total, perimeter_pairs, perimeter_total;
    if (!pairs_and_total(results.get(), &Interned::area, area_pairs, area_total)) return nullptr;
    if (!pairs_and_total(results.get(), &Interned::perimeter, perimeter_pairs, perimeter_total)) return nullptr;
    Ref largest(largest_member(coords, area_pairs.get(), nullptr));
    if (!largest) return nullptr;
    const Interned* names = interned();
    if (!names) return nullptr;
    Ref polygon(geometry_dict(names->geometry_type[GT_POLYGON], largest.get()));
    if (!polygon) return nullptr;
    Ref label(polygon_label(polygon.get(), 1.0));
    if (!label) return nullptr;
    Ref centroid(get_key(label.get(), &Interned::centroid));
    if (!centroid) return nullptr;
    Ref d(summary(type, centroid.release(), boundary.release()));
    if (!d || named_set(d.get(), &Interned::perimeter, perimeter_total.get()) < 0 ||
        named_set(d.get(), &Interned::area, area_total.get()) < 0)
        return nullptr;
    return d.release();
}

// An empty geometry has no label point and no bounds to summarise.
PyObject* empty_refused() {
    PyErr_SetString(PyExc_ValueError, "Unable to build an empty geometry");
    return nullptr;
}

PyObject* collection_summary(PyObject* cls, PyObject* dict, PyObject* type) {
    Ref g(ops::toShapely.call(cls, {dict, Py_None}));
    if (!g) return nullptr;
    if (g.get() == Py_None) return empty_refused();
    // Its empty members hold no point, and the engine is handed none.
    g.reset(geometry::without_empty_parts(g.get()));
    if (!g) return nullptr;
    Ref c(named_attr(g.get(), &Interned::centroid));
    if (!c) return nullptr;
    Ref cx(named_attr(c.get(), &Interned::x));
    if (!cx) return nullptr;
    double x;
    if (!to_double(cx.get(), x)) return nullptr;
    Ref cy(named_attr(c.get(), &Interned::y));
    if (!cy) return nullptr;
    double y;
    if (!to_double(cy.get(), y)) return nullptr;
    Ref bounds(named_attr(g.get(), &Interned::bounds));
    if (!bounds) return nullptr;
    Ref seq(PySequence_Fast(bounds.get(), "cannot unpack non-iterable bounds"));
    if (!seq) return nullptr;
    Py_ssize_t n = PySequence_Fast_GET_SIZE(seq.get());
    if (n != 4) {
        if (n < 4)
            PyErr_Format(PyExc_ValueError, "not enough values to unpack (expected 4, got %zd)", n);
        else
            PyErr_Format(PyExc_ValueError, "too many values to unpack (expected 4, got %zd)", n);
        return nullptr;
    }
    PyObject** b = PySequence_Fast_ITEMS(seq.get());
    return summary(type, bc::xy_record(x, y),
                   bc::bounds_record(Py_NewRef(b[0]), Py_NewRef(b[1]), Py_NewRef(b[2]), Py_NewRef(b[3])));
}

// The type a bare coordinate list implies, by the nesting of its first
// elements; nullptr with no error set when it is nested too deeply.
PyObject* nesting_type(PyObject* coords, bool& failed) {
    failed = false;
    static constexpr GType BY_DEPTH[] = {GT_POINT, GT_LINESTRING, GT_POLYGON, GT_MULTIPOLYGON};
    PyObject* level = coords;
    for (const GType type : BY_DEPTH) {
        if (PyList_GET_SIZE(level) == 0) {
            // An empty list where the type is read holds no geometry to
            // take it from ([[], 5]), as loads refuses it.
            fail("Invalid [coordinates] parameter.");
            failed = true;
            return nullptr;
        }
        PyObject* first = PyList_GET_ITEM(level, 0);
        if (!PyList_CheckExact(first)) {
            const Interned* names = interned();
            if (!names) failed = true;
            return names ? Py_NewRef(names->geometry_type[type]) : nullptr;
        }
        level = first;
    }
    return nullptr;
}

PyObject* summarise(PyObject* cls, PyObject* coords, PyObject* type) {
    // GeometryCollection is not compared: it has no summary of its own.
    const int which = match_geometry_type(type, GT_MULTIPOLYGON);
    if (which == GT_ERROR) return nullptr;
    switch (which) {
    case GT_POINT: return point_summary(coords, type);
    case GT_MULTIPOINT: return multipoint_summary(coords, type);
    case GT_LINESTRING: return linestring_summary(cls, coords, type);
    case GT_MULTILINESTRING: return multilinestring_summary(cls, coords, type);
    case GT_POLYGON: return polygon_summary(coords, type);
    case GT_MULTIPOLYGON: return multipolygon_summary(cls, coords, type);
    default: break;
    }
    Ref printed(str_format(type));
    if (!printed) return nullptr;
    fail_format("Geometric type [%U] not supported in [coordinates] parameters.", printed.get());
    return nullptr;
}

int has_key(PyObject* d, PyObject* Interned::* key) {
    const Interned* names = interned();
    return names ? PyDict_Contains(d, names->*key) : -1;
}

}  // namespace

PyObject* build(Args& a) {
    PyObject* cls = a.recv;
    PyObject* x = named<BUILD_PARAMS>(a).obj<"coordinates">();
    PyObject* coords = nullptr;  // borrowed
    Ref held_coords;
    Ref type(Py_NewRef(Py_None));

    if (PyList_CheckExact(x)) {
        coords = x;
    } else if (PyDict_CheckExact(x)) {
        int has = has_key(x, &Interned::coordinates);
        if (has < 0) return nullptr;
        if (has) {
            held_coords.reset(get_key(x, &Interned::coordinates));
            if (!held_coords) return nullptr;
            if (!PyList_CheckExact(held_coords.get())) {
                fail("Invalid type in [coordinates] parameter. Should be [list]");
                return nullptr;
            }
            coords = held_coords.get();
            int has_type = has_key(x, &Interned::type);
            if (has_type < 0) return nullptr;
            if (has_type) {
                type.reset(get_key(x, &Interned::type));
                if (!type) return nullptr;
            }
        } else {
            int has_g = has_key(x, &Interned::geometries);
            if (has_g < 0) return nullptr;
            if (!has_g) {
                fail("Invalid [coordinates] parameter. [\"coordinates/geometries\" not found]");
                return nullptr;
            }
            Ref t(get_key(x, &Interned::type));
            if (!t) return nullptr;
            int gc = is_geometry_type(t.get(), GT_COLLECTION);
            if (gc < 0) return nullptr;
            if (!gc) {
                fail("Invalid type in [coordinates] parameter");
                return nullptr;
            }
            return collection_summary(cls, x, t.get());
        }
    } else if (PyUnicode_CheckExact(x)) {
        Ref g(ops::loads.call(cls, {x}));
        if (!g) return nullptr;
        return build_again(cls, g.get());
    } else {
        Ref name(PyType_GetName(Py_TYPE(x)));
        if (!name) return nullptr;
        if (geometry_class_type(name.get()) != GT_NONE) {
            Ref g(ops::fromShapely.call(cls, {x}));
            if (!g) return nullptr;
            return build_again(cls, g.get());
        }
        fail_format("[%U] is not a valid type in [coordinates] parameter.", name.get());
        return nullptr;
    }

    // Empty parts hold no point: the geometry is summarised without them.
    // One left with no point at all has no summary, but for the forms that
    // answer one of their own (a Point's and a LineString's refusals, an
    // empty MultiPoint's summary of no point).
    unsigned firsts;
    const int points = type.get() == Py_None ? 0 : is_geometry_type(type.get(), GT_MULTIPOINT);
    if (points < 0) return nullptr;
    Ref pruned(bc::without_empty_parts(coords, firsts, points == 1));
    if (!pruned) return nullptr;
    coords = pruned.get();
    if (PyList_GET_SIZE(coords) == 0) {
        bool refused = type.get() == Py_None;  // no type to read from the nesting
        if (!refused) {
            const int which = match_geometry_type(type.get(), GT_MULTIPOLYGON);
            if (which == GT_ERROR) return nullptr;
            refused = which == GT_POLYGON || which == GT_MULTILINESTRING || which == GT_MULTIPOLYGON;
        }
        if (refused) return empty_refused();
    }

    if (type.get() == Py_None) {
        bool failed;
        PyObject* t = nesting_type(coords, failed);
        if (failed) return nullptr;
        if (t) type.reset(t);
    }
    // A polygon's empty exterior ring is no empty part when it has holes: the
    // engine refuses such a polygon, and without it the hole would be read as
    // the polygon.
    const int shell_gone = bc::exterior_left_out(firsts, type.get(), GT_NONE);
    if (shell_gone < 0) return nullptr;
    if (shell_gone) {
        PyErr_SetString(PyExc_ValueError, "Unable to build a polygon with holes and an empty exterior ring");
        return nullptr;
    }
    return summarise(cls, coords, type.get());
}

}  // namespace orbisk::topology
