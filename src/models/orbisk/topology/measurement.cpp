// Topology.area and Topology.length: the Python layer of measurement.
//
// The arithmetic is in measure_math.hpp and the projection headers; this file
// reads the caller's lists the way the interpreter would (indexing, slicing,
// printed forms of vertices, real-number conversions, in-place deletions,
// appends and reversals), looks the registry up through the module's own
// Projection class, and raises the operation's messages.
//
// Most input is exact lists of exact floats or ints.  Reading such a vertex
// runs no Python code, so nothing can change between two reads of it: the
// values converted in the first pass are then reused for the terms and
// segments, and the registry test made once per line.  Any other vertex
// (tuples of other types, objects with their own __repr__ or __float__) makes
// the calculator follow every step literally, with the lookups and
// conversions repeated where the interpreter would repeat them.
#include <bit>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "module/errors.hpp"
#include "module/interned.hpp"
#include "module/own_lookups.hpp"
#include "module/pybind.hpp"
#include "module/ref.hpp"
#include "module/unlocked.hpp"
#include "projection/albers.hpp"
#include "projection/gauss_kruger.hpp"
#include "projection/projection.hpp"
#include "projection/zones.hpp"
#include "topology/measure_math.hpp"
#include "topology/bindings.hpp"

namespace orbisk::topology {

namespace {

namespace pj = orbisk::projection;


// The module's shared names (module/interned.hpp); throws with the error set
// if they cannot be made.
const Interned& names() { return interned_or_throw<py::error_already_set>(); }

// The two slices this file indexes with, made on first use and kept for the
// life of the module.
struct Slices {
    PyObject* first_two = nullptr;  // slice(None, 2, None)
    PyObject* reversed = nullptr;   // slice(None, None, -1)
    Slices() {
        const Interned& n = names();
        first_two = PySlice_New(nullptr, n.two, nullptr);
        if (first_two) reversed = PySlice_New(nullptr, nullptr, n.minus1);
        if (!first_two || !reversed) {
            Py_CLEAR(first_two);
            throw py::error_already_set();
        }
    }
};

const Slices& slices() {
    static Slices* s = new Slices();
    return *s;
}

OpRef loads_ref{"Geometry", "loads"};

PyObject* expected_list(PyObject* got) {
    PyErr_Format(PyExc_TypeError, "Expected %s, got %.200s", "list", Py_TYPE(got)->tp_name);
    return nullptr;
}

// A failure of the arithmetic met where the interpreter's lock may not be
// held: recorded, and raised as the interpreter's error once it is.
struct Failure {
    enum class Kind : std::uint8_t { None, Range, Math };
    Kind kind = Kind::None;
    const char* name = nullptr;  // a range failure's parameter, value and bound
    double value = 0;
    int bound = 0;
    MathError math = MathError::None;

    bool range(const char* n, double v, int b) {
        kind = Kind::Range;
        name = n;
        value = v;
        bound = b;
        return false;
    }
    bool math_error(MathError e) {
        kind = Kind::Math;
        math = e;
        return false;
    }
    // Raises the failure recorded, if any; false either way.
    bool raise() const {
        switch (kind) {
        case Kind::Range: projection::raise_range_error(name, value, bound); break;
        case Kind::Math: raise_math_error(math); break;
        case Kind::None: break;
        }
        return false;
    }
};

// The plane length of one segment.
inline bool plane_length(double x1, double y1, double x2, double y2, double& out, Failure& failure) {
    MathState st;
    out = py_hypot(x2 - x1, y2 - y1, st);
    return st.ok() || failure.math_error(st.error);
}

inline bool plane_length(double x1, double y1, double x2, double y2, double& out) {
    Failure failure;
    return plane_length(x1, y1, x2, y2, out, failure) || failure.raise();
}

// ---------------------------------------------------------------------------
// Sequences as the interpreter indexes them.

Py_ssize_t seq_len(PyObject* s) { return PyList_CheckExact(s) ? PyList_GET_SIZE(s) : PyObject_Size(s); }

// s[i] (i may be negative), a new reference.
PyObject* seq_item(PyObject* s, Py_ssize_t i) {
    if (PyList_CheckExact(s)) {
        Py_ssize_t n = PyList_GET_SIZE(s);
        Py_ssize_t k = i < 0 ? i + n : i;
        if (k < 0 || k >= n) {
            PyErr_SetString(PyExc_IndexError, "list index out of range");
            return nullptr;
        }
        return Py_NewRef(PyList_GET_ITEM(s, k));
    }
    Ref key(PyLong_FromSsize_t(i));
    if (!key) return nullptr;
    return PyObject_GetItem(s, key.get());
}

bool seq_del(PyObject* s, Py_ssize_t i) {
    if (PyList_CheckExact(s)) return PySequence_DelItem(s, i) == 0;
    Ref key(PyLong_FromSsize_t(i));
    return key && PyObject_DelItem(s, key.get()) == 0;
}

bool seq_set(PyObject* s, Py_ssize_t i, PyObject* v) {
    if (PyList_CheckExact(s)) return PySequence_SetItem(s, i, v) == 0;
    Ref key(PyLong_FromSsize_t(i));
    return key && PyObject_SetItem(s, key.get(), v) == 0;
}

bool seq_append(PyObject* s, PyObject* v) {
    if (PyList_CheckExact(s)) return PyList_Append(s, v) == 0;
    Ref r(PyObject_CallMethodOneArg(s, names().append, v));
    return static_cast<bool>(r);
}

// ---------------------------------------------------------------------------
// Vertices: the printed form of their first two values and their real values.

// Values whose printed form and real conversion involve no Python code.
bool plain_value(PyObject* v) { return PyFloat_CheckExact(v) || PyLong_CheckExact(v) || PyBool_Check(v); }

// Whether two plain values print alike.  Floats print alike exactly when
// they are the same double (repr is the shortest text that reads back), or
// both NaN; an int never prints like a float or a truth value.
bool same_print(PyObject* a, PyObject* b) {
    if (Py_TYPE(a) != Py_TYPE(b)) return false;
    if (PyFloat_CheckExact(a)) {
        const double x = PyFloat_AS_DOUBLE(a), y = PyFloat_AS_DOUBLE(b);
        if (std::isnan(x)) return std::isnan(y);
        return std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y);
    }
    if (PyBool_Check(a)) return a == b;
    return PyObject_RichCompareBool(a, b, Py_EQ) == 1;
}

// x, y = xy, with the interpreter's messages.
bool unpack2(PyObject* xy, Ref& x, Ref& y) {
    if (PyList_CheckExact(xy) || PyTuple_CheckExact(xy)) {
        const Py_ssize_t n = Py_SIZE(xy);
        if (n == 2) {
            PyObject* const* items = PyList_CheckExact(xy) ? reinterpret_cast<PyListObject*>(xy)->ob_item
                                                           : reinterpret_cast<PyTupleObject*>(xy)->ob_item;
            x.reset(Py_NewRef(items[0]));
            y.reset(Py_NewRef(items[1]));
            return true;
        }
        if (n < 2)
            PyErr_Format(PyExc_ValueError, "not enough values to unpack (expected 2, got %zd)", n);
        else
            PyErr_SetString(PyExc_ValueError, "too many values to unpack (expected 2)");
        return false;
    }
    Ref it(PyObject_GetIter(xy));
    if (!it) {
        if (PyErr_ExceptionMatches(PyExc_TypeError) && Py_TYPE(xy)->tp_iter == nullptr && !PySequence_Check(xy)) {
            PyErr_Clear();
            PyErr_Format(PyExc_TypeError, "cannot unpack non-iterable %.200s object", Py_TYPE(xy)->tp_name);
        }
        return false;
    }
    Ref* slots[2] = {&x, &y};
    for (int k = 0; k < 2; ++k) {
        slots[k]->reset(PyIter_Next(it.get()));
        if (!*slots[k]) {
            if (!PyErr_Occurred())
                PyErr_Format(PyExc_ValueError, "not enough values to unpack (expected 2, got %d)", k);
            return false;
        }
    }
    Ref extra(PyIter_Next(it.get()));
    if (extra) {
        // this interpreter names no count when there are too many values
        PyErr_SetString(PyExc_ValueError, "too many values to unpack (expected 2)");
        return false;
    }
    return !PyErr_Occurred();
}

// The printed form of vertex[:2].  A plain form (an exact list or tuple
// whose first two values are plain) is kept as those values and made into
// text only when it meets a text form.
struct Printed {
    char kind = 0;  // 0: None; 'l', 't': plain list or tuple form; 's': text
    Ref v0, v1;     // the two values of a plain form
    Ref xy;         // the slice, for a text form
    Ref text;

    bool plain() const { return kind == 'l' || kind == 't'; }

    // The printed form of a plain form, made once.
    bool make_text() {
        if (text) return true;
        Ref seq(kind == 'l' ? PyList_New(2) : PyTuple_New(2));
        if (!seq) return false;
        if (kind == 'l') {
            PyList_SET_ITEM(seq.get(), 0, Py_NewRef(v0.get()));
            PyList_SET_ITEM(seq.get(), 1, Py_NewRef(v1.get()));
        } else {
            PyTuple_SET_ITEM(seq.get(), 0, Py_NewRef(v0.get()));
            PyTuple_SET_ITEM(seq.get(), 1, Py_NewRef(v1.get()));
        }
        text.reset(PyObject_Repr(seq.get()));
        return static_cast<bool>(text);
    }
};

// Reads the printed form of vertex[:2].
bool read_printed(PyObject* vertex, Printed& out) {
    out = Printed{};
    const bool list = PyList_CheckExact(vertex);
    if ((list || PyTuple_CheckExact(vertex)) && Py_SIZE(vertex) >= 2) {
        PyObject* const* items = list ? reinterpret_cast<PyListObject*>(vertex)->ob_item
                                      : reinterpret_cast<PyTupleObject*>(vertex)->ob_item;
        if (plain_value(items[0]) && plain_value(items[1])) {
            out.kind = list ? 'l' : 't';
            out.v0.reset(Py_NewRef(items[0]));
            out.v1.reset(Py_NewRef(items[1]));
            return true;
        }
    }
    if (list)
        out.xy.reset(PyList_GetSlice(vertex, 0, 2));
    else if (PyTuple_CheckExact(vertex))
        out.xy.reset(PyTuple_GetSlice(vertex, 0, 2));
    else
        out.xy.reset(PyObject_GetItem(vertex, slices().first_two));
    if (!out.xy) return false;
    out.text.reset(PyObject_Repr(out.xy.get()));
    out.kind = 's';
    return static_cast<bool>(out.text);
}

// Two printed forms compared as texts with `op`, as the calling code is
// written: Py_EQ (a == b) or Py_NE (not (a != b)).  1, 0, or -1 with an
// error set.
int texts_alike(Printed& a, Printed& b, int op) {
    if (!a.make_text() || !b.make_text()) return -1;
    Ref r(PyObject_RichCompare(a.text.get(), b.text.get(), op));
    const int truth = r ? PyObject_IsTrue(r.get()) : -1;
    return truth < 0 || op == Py_EQ ? truth : !truth;
}

// Whether two printed forms are alike: 1, 0, or -1 with an error set.  Two
// plain forms are compared without making their texts.
inline int printed_alike(Printed& a, Printed& b, int op = Py_EQ) {
    if (!a.kind || !b.kind) return 0;
    if (a.plain() && b.plain())
        return a.kind == b.kind && same_print(a.v0.get(), b.v0.get()) && same_print(a.v1.get(), b.v1.get());
    return texts_alike(a, b, op);
}

// x and y of a vertex whose printed form was just read: x, y = xy, each
// converted to a real number.
bool printed_values(Printed& p, double& x, double& y) {
    if (p.plain()) return to_double(p.v0.get(), x) && to_double(p.v1.get(), y);
    Ref xo, yo;
    return unpack2(p.xy.get(), xo, yo) && to_double(xo.get(), x) && to_double(yo.get(), y);
}

// x and y of the first two values of a vertex, read afresh (no printed form).
bool vertex_values(PyObject* vertex, double& x, double& y) {
    const bool list = PyList_CheckExact(vertex);
    if ((list || PyTuple_CheckExact(vertex)) && Py_SIZE(vertex) >= 2) {
        PyObject* const* items = list ? reinterpret_cast<PyListObject*>(vertex)->ob_item
                                      : reinterpret_cast<PyTupleObject*>(vertex)->ob_item;
        if (plain_value(items[0]) && plain_value(items[1])) return to_double(items[0], x) && to_double(items[1], y);
    }
    Ref xy;
    if (list)
        xy.reset(PyList_GetSlice(vertex, 0, 2));
    else if (PyTuple_CheckExact(vertex))
        xy.reset(PyTuple_GetSlice(vertex, 0, 2));
    else
        xy.reset(PyObject_GetItem(vertex, slices().first_two));
    if (!xy) return false;
    Ref xo, yo;
    return unpack2(xy.get(), xo, yo) && to_double(xo.get(), x) && to_double(yo.get(), y);
}

// The first pass over a ring or line: repeated vertices found, the others
// converted and bounded.  X and Y hold the values of every index (NaN for a
// repeat); `plain` tells whether every vertex was read without Python code.
struct FirstPass {
    Bounds bounds;
    std::vector<Py_ssize_t> overlays;
    std::vector<double> X, Y;
    bool plain = true;
};

// Whether two floats print alike: the same double, or both NaN.
inline bool same_float_print(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b) || (std::isnan(a) && std::isnan(b));
}

// The first pass over an exact list of exact lists whose first two values
// are exact floats, as most input is (what loads makes): the same steps,
// read straight from the objects, none of which runs Python code.  False,
// with `fp` as it was, for any other list.
bool first_pass_of_floats(PyObject* seq, Py_ssize_t count, FirstPass& fp) {
    if (!PyList_CheckExact(seq) || PyList_GET_SIZE(seq) != count) return false;
    PyObject* const* items = reinterpret_cast<PyListObject*>(seq)->ob_item;
    fp.X.reserve(count);
    fp.Y.reserve(count);
    double bx = 0, by = 0;
    for (Py_ssize_t i = 0; i < count; ++i) {
        PyObject* v = items[i];
        if (!PyList_CheckExact(v) || PyList_GET_SIZE(v) < 2 || !PyFloat_CheckExact(PyList_GET_ITEM(v, 0)) ||
            !PyFloat_CheckExact(PyList_GET_ITEM(v, 1))) {
            fp = FirstPass{};
            return false;
        }
        const double x = PyFloat_AS_DOUBLE(PyList_GET_ITEM(v, 0)), y = PyFloat_AS_DOUBLE(PyList_GET_ITEM(v, 1));
        if (i > 0 && same_float_print(x, bx) && same_float_print(y, by)) {
            fp.overlays.push_back(i);
            fp.X.push_back(NAN);
            fp.Y.push_back(NAN);
            continue;
        }
        bx = x;
        by = y;
        fp.bounds.add(x, y);
        fp.X.push_back(x);
        fp.Y.push_back(y);
    }
    return true;
}

bool first_pass(PyObject* seq, Py_ssize_t count, FirstPass& fp) {
    if (first_pass_of_floats(seq, count, fp)) return true;
    fp.X.reserve(count);
    fp.Y.reserve(count);
    Printed before, now;
    for (Py_ssize_t i = 0; i < count; ++i) {
        Ref vertex(seq_item(seq, i));
        if (!vertex || !read_printed(vertex.get(), now)) return false;
        if (!now.plain()) fp.plain = false;
        const int same = printed_alike(now, before);  // theVertex == preVertex
        if (same < 0) return false;
        if (same) {
            fp.overlays.push_back(i);
            fp.X.push_back(NAN);
            fp.Y.push_back(NAN);
            continue;
        }
        double x, y;
        if (!printed_values(now, x, y)) return false;
        std::swap(before, now);
        fp.bounds.add(x, y);
        fp.X.push_back(x);
        fp.Y.push_back(y);
    }
    return true;
}

// Deletes the repeated vertices, highest index first; the kept values stay
// in X and Y, in order.
bool remove_repeats(PyObject* seq, FirstPass& fp) {
    if (fp.overlays.empty()) return true;
    for (auto it = fp.overlays.rbegin(); it != fp.overlays.rend(); ++it)
        if (!seq_del(seq, *it)) return false;
    std::vector<char> drop(fp.X.size(), 0);
    for (Py_ssize_t i : fp.overlays) drop[static_cast<std::size_t>(i)] = 1;
    std::size_t k = 0;
    for (std::size_t i = 0; i < fp.X.size(); ++i) {
        if (drop[i]) continue;
        fp.X[k] = fp.X[i];
        fp.Y[k] = fp.Y[i];
        ++k;
    }
    fp.X.resize(k);
    fp.Y.resize(k);
    return true;
}

PyObject* bounds_dict(const Bounds& b) {
    Ref d(PyDict_New());
    if (!d) return nullptr;
    const std::pair<PyObject*, double> items[] = {
        {names().west, b.west}, {names().south, b.south}, {names().east, b.east}, {names().north, b.north}};
    for (const auto& [key, value] : items) {
        Ref v(PyFloat_FromDouble(value));
        if (!v || PyDict_SetItem(d.get(), key, v.get()) < 0) return nullptr;
    }
    return d.release();
}

// ---------------------------------------------------------------------------
// The registry, through the module's own class Projection.

// `crs in Projection.datum`: 1, 0, or -1 with an error set.  `quiet` tells
// whether the lookups ran no Python code (a plain class and an exact dict).
int in_registry(PyObject* crs, bool* quiet = nullptr) {
    Ref cls(module_global(names().projection));
    if (!cls) return -1;
    Ref registry(PyObject_GetAttr(cls.get(), names().datum));
    if (!registry) return -1;
    if (quiet) *quiet = Py_IS_TYPE(cls.get(), &PyType_Type) && PyDict_CheckExact(registry.get());
    return PyDict_CheckExact(registry.get()) ? PyDict_Contains(registry.get(), crs) : PySequence_Contains(registry.get(), crs);
}

// Projection.datum[crs].<field> as a double.
bool record_field(PyObject* crs, PyObject* field, double& out) {
    Ref cls(module_global(names().projection));
    if (!cls) return false;
    Ref registry(PyObject_GetAttr(cls.get(), names().datum));
    if (!registry) return false;
    Ref record(PyObject_GetItem(registry.get(), crs));
    if (!record) return false;
    Ref value(PyObject_GetAttr(record.get(), field));
    return value && to_double(value.get(), out);
}

// The three projection operations that measurement uses, as the module's
// class Projection finds them.  Our own operations are computed here, in
// C++; an operation that a replacement class or an assignment has redefined
// is called with keyword arguments, and its results are taken as real
// numbers.
class Operations {
public:
    enum Which { CentralMeridian, GaussKruger, Albers, COUNT };

    // Looks the class up now; false with an error set.
    bool lookup() {
        cls_.reset(module_global(names().projection));
        if (!cls_) return false;
        for (int k = 0; k < COUNT; ++k) own_[k] = is_own(static_cast<Which>(k));
        return true;
    }
    bool own(Which w) const { return own_[w]; }
    bool all_own() const { return own_[0] && own_[1] && own_[2]; }

    // cls.<operation>(**kw) with the values given in order; the result is a
    // new reference.
    PyObject* call(Which w, std::initializer_list<PyObject*> values) {
        Ref callable(PyObject_GetAttr(cls_.get(), name(w)));
        if (!callable) return nullptr;
        std::vector<PyObject*> args(values);
        return PyObject_Vectorcall(callable.get(), args.data(), 0, kwnames(w));
    }

private:
    static PyObject* name(Which w) {
        static constexpr PyObject* Interned::*MEMBER[COUNT] = {&Interned::central_meridian, &Interned::gauss_kruger,
                                                               &Interned::albers};
        return names().*MEMBER[w];
    }
    static PyObject* kwnames(Which w) {
        static constexpr PyObject* Interned::*MEMBER[COUNT] = {
            &Interned::longitude_only, &Interned::gauss_kruger_forward_kw, &Interned::conic_forward_kw};
        return names().*MEMBER[w];
    }
    // Whether the class finds Projection's own operation: the class-level
    // wrapper of our operation object, found without any Python code.
    bool is_own(Which w) const {
        static OpRef refs[COUNT] = {{"Projection", "centralMeridian"}, {"Projection", "gaussKruger"},
                                    {"Projection", "albers"}};
        static OwnLookups lookups[COUNT];
        PyTypeObject* t = plain_class(cls_.get());
        if (!t) return false;
        if (!lookups[w].ready()) {
            Op* op = refs[w].op();
            if (!op) {
                PyErr_Clear();
                return false;
            }
            lookups[w].expect({Expect::class_method(name(w), reinterpret_cast<PyObject*>(op))});
        }
        return lookups[w].hold_for(t);
    }

    Ref cls_;
    bool own_[COUNT] = {};
};

// The first two values of an operation's result, x, y = result.
bool result_pair(PyObject* result, double& x, double& y) {
    if (!result) return false;
    Ref owned(result);
    Ref xo, yo;
    return unpack2(result, xo, yo) && to_double(xo.get(), x) && to_double(yo.get(), y);
}

Ref float_of(double v) {
    Ref f(PyFloat_FromDouble(v));
    if (!f) throw py::error_already_set();
    return f;
}

// Projection.centralMeridian(longitude=...) of a real longitude.
bool central_meridian(Operations& ops, double longitude, double& out) {
    if (!ops.own(Operations::CentralMeridian)) {
        Ref lon = float_of(longitude);
        Ref r(ops.call(Operations::CentralMeridian, {lon.get()}));
        return r && to_double(r.get(), out);
    }
    if (!within(longitude, -180, 180)) return pj::raise_range_error("longitude", longitude, 180), false;
    out = pj::central_meridian_of(longitude);
    return true;
}

long long crs_code(PyObject* crs) {
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(crs, &overflow);
    return overflow ? 0 : v;
}

// Projection.gaussKruger(centralMeridian=, longitude=, latitude=, crs=) with
// the zone prefix taken off the easting: every point projected about one
// meridian lies in one plane.
struct GaussPlane {
    Operations& ops;
    PyObject* crs = nullptr;
    const pj::MeridianArc* arc = nullptr;
    bool ready = false;
    pj::GaussKruger gk{};

    GaussPlane(Operations& o, PyObject* c) : ops(o), crs(c), arc(pj::meridian_arc(crs_code(c))) {}

    // The zone number in front of a forward easting, from the point's own
    // longitude.
    static bool prefix_zone(double lon, double& zone, Failure& failure) {
        MathState st;
        zone = pj::gauss_kruger_prefix_zone(lon, st);
        return st.ok() || failure.math_error(st.error);
    }

    // What our own operation finds before any coordinate: the spheroid of
    // crs, through the registry.
    bool set_up() {
        if (!arc) return fail("Invalid [crs] parameter."), false;
        if (!ready) {
            Ref cls(module_global(names().projection));
            double a;
            if (!cls || !pj::spheroid_axis(cls.get(), crs, a)) return false;
            gk = pj::GaussKruger::of(*arc, a);
            ready = true;
        }
        return true;
    }

    // Our own operation on a set-up plane: no Python code, no Python error.
    bool forward(double meridian, double lon, double lat, double& x, double& y, Failure& failure) const {
        double zone;
        if (!prefix_zone(lon, zone, failure)) return false;
        if (!within(meridian, -180, 180)) return failure.range("centralMeridian", meridian, 180);
        if (!within(lon, -180, 180)) return failure.range("longitude", lon, 180);
        if (!within(lat, -90, 90)) return failure.range("latitude", lat, 90);
        const pj::GaussKruger::Plane p = gk.forward(lon, lat, meridian, zone);
        x = p.easting - zone * 1000000.0;
        y = p.northing;
        return true;
    }

    bool project(double meridian, double lon, double lat, double& x, double& y) {
        Failure failure;
        if (!ops.own(Operations::GaussKruger)) {
            Ref cm = float_of(meridian), lo = float_of(lon), la = float_of(lat);
            double e, zone;
            if (!result_pair(ops.call(Operations::GaussKruger, {cm.get(), lo.get(), la.get(), crs}), e, y)) return false;
            if (!prefix_zone(lon, zone, failure)) return failure.raise();
            x = e - zone * 1000000.0;
            return true;
        }
        return set_up() && (forward(meridian, lon, lat, x, y, failure) || failure.raise());
    }
};

// ---------------------------------------------------------------------------
// Topology.area: the polygon calculator and its ring terms.

// How one ring is measured: in a plane (Gauss-Kruger, the input's own,
// Albers), found degenerate (a ring wider than a zone along one parallel),
// or on the spheroid as a geodesic polygon (a ring wider than a zone across
// the equator).
enum class Branch : std::uint8_t { Gauss, Cartesian, Albers, Flat, Geodesic };

// A longitude turned half a turn about the poles: a ring or segment that
// crosses the 180th meridian is measured as the same shape across the
// meridian 0.  The zone boundaries stay zone boundaries, and every measure
// depends on longitude differences alone.
inline double half_turn(double lon) { return lon > 0 ? lon - 180 : lon + 180; }

// Whether consecutive longitudes (the last with the first) jump by more
// than half a turn: a ring crossing or touching the 180th meridian.
bool jumps(const std::vector<double>& lon) {
    for (std::size_t i = 0, j = lon.size() - 1; i < lon.size(); j = i++)
        if (std::fabs(lon[i] - lon[j]) > 180) return true;
    return false;
}

// The plane of one ring, chosen from its bounds.
struct RingPlane {
    Branch branch = Branch::Cartesian;
    GaussPlane gauss;
    bool turned = false;                                      // longitudes taken by half_turn
    double meridian = 0;                                      // Gauss-Kruger
    double cm = 0, origin = 0, parallel1 = 0, parallel2 = 0;  // Albers
    double top = 0;                                           // the latitude farthest from the equator
    bool mirrored = false;
    bool ready = false;
    pj::Albers albers{};

    RingPlane(Operations& ops, PyObject* crs) : gauss(ops, crs) {}

    // Looks the class, its operations and the registry up again, as each
    // call does: Python code run since the last call (a vertex's own
    // conversion, a redefined operation) may have changed any of them.
    bool refresh() {
        if (branch == Branch::Cartesian) return true;
        ready = false;
        gauss.ready = false;
        return gauss.ops.lookup();
    }

    // The longitude as this ring's plane takes it.
    double longitude(double lon) const { return turned ? half_turn(lon) : lon; }

    // What our own projection finds before any coordinate (the registry, the
    // cone's parameters), with the failures its first call would raise.
    bool set_up() {
        if (branch == Branch::Gauss) return gauss.set_up();
        if (branch != Branch::Albers || ready) return true;
        if (!within(cm, -180, 180)) return pj::raise_range_error("centralMeridian", cm, 180), false;
        if (!within(origin, -90, 90)) return pj::raise_range_error("originLatitude", origin, 90), false;
        if (!within(parallel1, -90, 90)) return pj::raise_range_error("parallel1", parallel1, 90), false;
        if (!within(parallel2, -90, 90)) return pj::raise_range_error("parallel2", parallel2, 90), false;
        MathState st;
        albers = pj::Albers::setup(0.0, cm, origin, parallel1, parallel2, st);
        if (!st.ok()) return raise_math_error(st.error), false;
        Ref cls(module_global(names().projection));
        if (!cls || !pj::spheroid_axis(cls.get(), gauss.crs, albers.a)) return false;
        ready = true;
        return true;
    }

    // Our own projection of a position on a set-up plane: no Python code,
    // and a failure only recorded, so that it can run without the lock.
    bool project_own(double lon, double lat, double& x, double& y, Failure& failure) const {
        switch (branch) {
        case Branch::Cartesian:
            x = lon;
            y = lat;
            return true;
        case Branch::Gauss: return gauss.forward(meridian, lon, lat, x, y, failure);
        case Branch::Albers: {
            lat = std::fabs(lat);
            if (!within(lon, -180, 180)) return failure.range("longitude", lon, 180);
            if (!within(lat, -90, 90)) return failure.range("latitude", lat, 90);
            MathState st;
            const pj::Albers::Pair r = albers.forward(lon, lat, st);
            if (!st.ok()) return failure.math_error(st.error);
            x = r.first;
            y = r.second;
            return true;
        }
        case Branch::Flat:
            x = y = 0.0;
            return true;
        case Branch::Geodesic: return check_position(lon, lat, x, y, failure);
        }
        return false;
    }

    // The projection of a position, through the operation the class finds.
    bool project(double lon, double lat, double& x, double& y) {
        if (branch == Branch::Gauss) return gauss.project(meridian, lon, lat, x, y);
        if (branch == Branch::Albers && !gauss.ops.own(Operations::Albers)) {
            Ref lo = float_of(lon), la = float_of(std::fabs(lat)), c = float_of(cm), o = float_of(origin),
                p1 = float_of(parallel1), p2 = float_of(parallel2);
            return result_pair(gauss.ops.call(Operations::Albers, {lo.get(), la.get(), c.get(), o.get(), p1.get(), p2.get(), gauss.crs}), x, y);
        }
        Failure failure;
        return set_up() && (project_own(lon, lat, x, y, failure) || failure.raise());
    }

    // A vertex of a geodesic polygon: the position's range tested as the
    // projections test it, and kept as it is.
    static bool check_position(double lon, double lat, double& x, double& y, Failure& failure) {
        if (!within(lon, -180, 180)) return failure.range("longitude", lon, 180);
        if (!within(lat, -90, 90)) return failure.range("latitude", lat, 90);
        x = lon;
        y = lat;
        return true;
    }

    // The cross-product term and the length of the edge from (xj, yj) to
    // (xi, yi), both projected.
    bool edge(double xi, double yi, double xj, double yj, double& term, double& len, Failure& failure) const {
        term = (yj - yi) * (xj + xi);
        if (mirrored) term = -term;
        return plane_length(xi, yi, xj, yj, len, failure);
    }
};

// The ends of one term: vertex i and vertex i - 1 projected, and vertex i's
// position (its longitude as the plane takes it, its latitude).
struct TermEnds {
    double xi, yi, xj, yj;
    double lon, lat;
};

// The ends of each term of a ring from the values the first pass kept, on a
// set-up plane with our own projections: nothing here runs Python code or
// calls the interpreter, so it may run without the lock.  Each vertex is
// projected once, in the order of its first use (vertex 0, the last one,
// then 1, 2, ...).
struct KeptTerms {
    const FirstPass& fp;
    const RingPlane& plane;
    Failure& failure;
    std::vector<double> PX, PY;
    std::vector<char> done;

    KeptTerms(const FirstPass& f, const RingPlane& p, Failure& fl)
        : fp(f), plane(p), failure(fl), PX(f.X.size()), PY(f.X.size()), done(f.X.size(), 0) {}

    bool projected(std::size_t k) {
        if (!done[k]) {
            if (!plane.project_own(plane.longitude(fp.X[k]), fp.Y[k], PX[k], PY[k], failure)) return false;
            done[k] = 1;
        }
        return true;
    }
    bool ends(Py_ssize_t i, TermEnds& e) {
        const std::size_t n = fp.X.size(), ui = static_cast<std::size_t>(i), j = ui == 0 ? n - 1 : ui - 1;
        if (!projected(ui) || !projected(j)) return false;
        e = {PX[ui], PY[ui], PX[j], PY[j], plane.longitude(fp.X[ui]), fp.Y[ui]};
        return true;
    }
};

// The ends of each term as written: ring[i] and ring[i - 1] fetched and
// converted, then each projected after the class, its operations and the
// registry are looked up again.  Holds the lock throughout.
struct LiteralTerms {
    PyObject* ring;
    RingPlane& plane;

    LiteralTerms(PyObject* r, RingPlane& p) : ring(r), plane(p) {}

    bool ends(Py_ssize_t i, TermEnds& e) {
        Ref vi(seq_item(ring, i));
        if (!vi) return false;
        double xi, yi, xj, yj;
        if (!vertex_values(vi.get(), xi, yi)) return false;
        Ref vj(seq_item(ring, i - 1));
        if (!vj || !vertex_values(vj.get(), xj, yj)) return false;
        e.lon = plane.longitude(xi);
        e.lat = yi;
        if (!plane.refresh() || !plane.project(plane.longitude(xi), yi, e.xi, e.yi)) return false;
        return plane.refresh() && plane.project(plane.longitude(xj), yj, e.xj, e.yj);
    }
};

// Vertex i of each term of a ring: its position, and, in a cone, where the
// cone takes it.
struct RingPoints {
    std::vector<double> lon, lat;  // a geodesic polygon or a cone
    std::vector<double> x, y;      // a cone
};

// The terms of a ring's `count` vertices, the ends of each read by `terms`:
// their sums, and for a geodesic polygon or a cone to be checked against
// one, vertex i of each term.  False with a Python error set, or with
// `failure` recorded.  `unlocked`, when given, is the lock's release, polled
// for signals once per term.
template <class Terms>
bool ring_terms(Terms&& terms, const RingPlane& plane, Py_ssize_t count, double& sumCross, double& sumPerimeter,
                RingPoints& points, Failure& failure, Unlocked* unlocked) {
    const auto n = static_cast<std::size_t>(count);
    const bool geodesic = plane.branch == Branch::Geodesic, cone = plane.branch == Branch::Albers;
    if (geodesic || cone) {
        points.lon.resize(n);
        points.lat.resize(n);
    }
    if (cone) {
        points.x.resize(n);
        points.y.resize(n);
    }
    std::vector<double> crosses(geodesic ? 0 : n), lens(geodesic ? 0 : n);
    TermEnds e;
    for (std::size_t i = 0; i < n; ++i) {
        if (unlocked && !unlocked->poll()) return false;
        if (!terms.ends(static_cast<Py_ssize_t>(i), e)) return false;
        if (geodesic || cone) {
            points.lon[i] = e.lon;
            points.lat[i] = e.lat;
        }
        if (cone) {
            points.x[i] = e.xi;
            points.y[i] = e.yi;
        }
        if (!geodesic && !plane.edge(e.xi, e.yi, e.xj, e.yj, crosses[i], lens[i], failure)) return false;
    }
    for (std::size_t i = 0; i < crosses.size(); ++i) {
        sumCross += crosses[i];
        sumPerimeter += lens[i];
    }
    return true;
}

// Whether the cone's area and perimeter are those of the geodesic polygon
// within 1%.
inline bool cone_holds(double area, double perimeter, double geodesic_area, double geodesic_perimeter) {
    return std::fabs(area - geodesic_area) <= 0.01 * geodesic_area &&
           std::fabs(perimeter - geodesic_perimeter) <= 0.01 * geodesic_perimeter;
}

// Rings of at least this many vertices are first checked without their
// geodesic polygon: the check costs about as much as that many edges.
constexpr Py_ssize_t CONE_CHECKED_VERTICES = 64;

// Whether the cone of our own Albers projection surely holds 1% for a ring
// of many short edges (cone_surely_holds), so that its geodesic polygon
// need not be computed; when this cannot be told, the polygon decides.
bool cone_surely_holds(const RingPlane& plane, const RingPoints& points, double f, double sumCross) {
    const std::size_t n = points.x.size();
    if (!plane.ready || n < static_cast<std::size_t>(CONE_CHECKED_VERTICES)) return false;
    double cx = 0, cy = 0;
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        if (!(std::fabs(points.lon[i] - points.lon[j]) <= 2 && std::fabs(points.lat[i] - points.lat[j]) <= 2))
            return false;
        cx += points.x[i];
        cy += points.y[i];
    }
    cx /= static_cast<double>(n);
    cy /= static_cast<double>(n);
    // The triangles from the mean vertex to the edges, without their signs:
    // the ring's winding number is their signed sum at every point, so its
    // absolute integral is at most theirs (and equal for a ring that winds
    // once about that point, as a convex or star-like ring does).
    double enclosed = 0;
    for (std::size_t i = 0, j = n - 1; i < n; j = i++)
        enclosed += std::fabs((points.x[j] - cx) * (points.y[i] - cy) - (points.x[i] - cx) * (points.y[j] - cy));
    return topology::cone_surely_holds(plane.albers.n, plane.albers.c, f, plane.origin, plane.top,
                                       std::fabs(sumCross) / 2, enclosed / 2);
}

// Rings of at least this many vertices are measured without the
// interpreter's lock where the work is our own arithmetic on the values
// already read: below it, releasing and taking back the lock would cost
// more than the work.
constexpr Py_ssize_t UNLOCKED_VERTICES = 1024;

struct RingSummary {
    double area, perimeter;
    Bounds bounds;
    int sign;
};

// Measures one ring of a polygon, closing and cleaning it in place.
bool measure_ring(PyObject* ring, PyObject* crs, RingSummary& out) {
    const Py_ssize_t entries = seq_len(ring);
    if (entries < 0) return false;
    if (entries < 3) return fail("At least 3 vertices are required in [coordinates] parameter."), false;

    // Closing: the first vertex itself is appended when the printed first
    // two values of the first and last vertices differ.
    {
        Printed first, last;
        Ref v(seq_item(ring, 0));
        if (!v || !read_printed(v.get(), first)) return false;
        v.reset(seq_item(ring, -1));
        if (!v || !read_printed(v.get(), last)) return false;
        const int same = printed_alike(first, last, Py_NE);  // not (first != last)
        if (same < 0) return false;
        if (!same) {
            v.reset(seq_item(ring, 0));
            if (!v || !seq_append(ring, v.get())) return false;
        }
    }

    Py_ssize_t count = seq_len(ring);
    if (count < 0) return false;
    FirstPass fp;
    if (!first_pass(ring, count, fp)) return false;
    if (!fp.overlays.empty()) {
        if (!remove_repeats(ring, fp)) return false;
        count = seq_len(ring);
        if (count < 0) return false;
    }
    const Bounds& b = fp.bounds;

    Operations ops;
    RingPlane plane(ops, crs);
    const int registered = in_registry(crs);
    if (registered < 0 || (registered && !ops.lookup())) return false;
    if (!registered) {
        plane.branch = Branch::Cartesian;
    } else {
        double west6, east6;
        if (!central_meridian(ops, b.west, west6) || !central_meridian(ops, b.east, east6)) return false;
        // A ring crossing or touching the 180th meridian is measured half a
        // turn round, across the meridian 0, when it is whole there.
        Bounds pb = b;
        if (jumps(fp.X)) {
            std::vector<double> turned(fp.X.size());
            for (std::size_t k = 0; k < turned.size(); ++k) turned[k] = half_turn(fp.X[k]);
            if (!jumps(turned)) {
                plane.turned = true;
                pb = Bounds{};
                for (std::size_t k = 0; k < turned.size(); ++k) pb.add(turned[k], fp.Y[k]);
                if (!central_meridian(ops, pb.west, west6) || !central_meridian(ops, pb.east, east6)) return false;
            }
        }
        // Zone 31 holds both -180 and 180: a ring reaching from one to the
        // other lies "in one zone" but spans the whole globe, so the
        // Gauss-Kruger plane is taken only for rings at most 6 degrees wide.
        const bool one_zone = std::fabs(east6 - west6) < EPSILON;
        if (pb.east - pb.west <= 6) {
            plane.branch = Branch::Gauss;
            plane.meridian = one_zone ? west6 : (pb.east + pb.west) * 0.5;
        } else if (pb.north * pb.south >= 0) {
            // Spherical Albers, equal-area, of the ring or of its mirror
            // image north of the equator, with the standard parallels at 2/7
            // and 5/7 of the ring's span of latitude, where they keep the
            // lengths true within the ring.  A ring along one parallel has
            // no area.  The cone holds 1% for rings of moderate extent only:
            // its measures are checked against the geodesic polygon's below.
            plane.branch = pb.north == pb.south ? Branch::Flat : Branch::Albers;
            plane.cm = (pb.east + pb.west) * 0.5;
            const double s = std::fabs(pb.south), n = std::fabs(pb.north);
            const double lo = n < s ? n : s;  // min(|south|, |north|)
            const double hi = n > s ? n : s;  // max(|south|, |north|)
            plane.origin = lo;
            plane.top = hi;
            const double span = hi - lo;
            plane.parallel1 = lo + (span * 2) / 7;
            plane.parallel2 = lo + (span * 5) / 7;
            plane.mirrored = pb.north <= 0;
            // A span of latitude so small that both parallels come out as
            // the equator leaves no cone at all (its constant would be 0):
            // such a ring is measured as a geodesic polygon.
            MathState st;
            if (plane.branch == Branch::Albers && within(plane.parallel1, -90, 90) &&
                within(plane.parallel2, -90, 90) && within(plane.origin, -90, 90)) {
                pj::Albers::setup(0.0, 0.0, plane.origin, plane.parallel1, plane.parallel2, st);
                if (st.error == MathError::ZeroDivision) plane.branch = Branch::Geodesic;
            }
        } else {
            // no conic plane serves a ring on both sides of the equator
            plane.branch = Branch::Geodesic;
        }
    }

    // Terms: vertex i with vertex i - 1 (vertex 0 with the last one).
    double sumCross = 0.0, sumPerimeter = 0.0;
    RingPoints points;
    // A redefined projection is Python code, which may change the ring.
    const bool reuse = fp.plain && PyList_CheckExact(ring) && static_cast<std::size_t>(count) == fp.X.size() &&
                       (plane.branch == Branch::Cartesian || ops.all_own());
    Failure failure;
    bool ok;
    if (reuse) {
        ok = plane.set_up();
        if (ok) {
            std::optional<Unlocked> unlocked;
            if (count >= UNLOCKED_VERTICES) unlocked.emplace(Unlocked::now);
            KeptTerms terms(fp, plane, failure);
            ok = ring_terms(terms, plane, count, sumCross, sumPerimeter, points, failure, unlocked ? &*unlocked : nullptr);
        }
    } else {
        ok = ring_terms(LiteralTerms(ring, plane), plane, count, sumCross, sumPerimeter, points, failure, nullptr);
    }
    if (!ok) return failure.raise();
    if (plane.branch == Branch::Geodesic || plane.branch == Branch::Albers) {
        // Karney's geodesic polygon on the record's spheroid: its area is
        // positive counter-clockwise, the sum of the plane terms negative.
        double a, f;
        if (!record_field(crs, names().a, a) || !record_field(crs, names().f, f)) return false;
        if (plane.branch == Branch::Geodesic || !cone_surely_holds(plane, points, f, sumCross)) {
            const Spheroid spheroid = spheroid_of(a, f);
            double area = 0.0, perimeter = 0.0;
            bool done;
            {
                std::optional<Unlocked> unlocked;
                if (count >= UNLOCKED_VERTICES) unlocked.emplace(Unlocked::now);
                done = spheroid.polygon(points.lon, points.lat, area, perimeter,
                                        [&] { return !unlocked || unlocked->poll(); });
            }
            if (!done) return false;
            if (plane.branch == Branch::Geodesic ||
                !cone_holds(std::fabs(sumCross) / 2, sumPerimeter, std::fabs(area), perimeter)) {
                sumCross = -2 * area;
                sumPerimeter = perimeter;
            }
        }
    }
    out.area = std::fabs(sumCross) / 2;
    out.perimeter = sumPerimeter;
    out.bounds = b;
    out.sign = sumCross > 0 ? 1 : (sumCross < 0 ? -1 : 0);
    return true;
}

// Measures one polygon (a list of rings) in place: {area, perimeter, boundary}.
PyObject* polygon_calculator(PyObject* polygon, PyObject* crs) {
    std::vector<RingSummary> rings;
    for (Py_ssize_t r = 0; r < PyList_GET_SIZE(polygon); ++r) {
        Ref ring(Py_NewRef(PyList_GET_ITEM(polygon, r)));
        RingSummary s;
        if (!measure_ring(ring.get(), crs, s)) return nullptr;
        rings.push_back(s);
    }
    if (rings.empty()) return fail("Invalid polygon in [coordinates] parameter.");

    // The outer ring: the first of the largest (max keeps the first of equal
    // values, and a leading NaN).
    std::size_t maxIndex = 0;
    double maxArea = rings[0].area;
    for (std::size_t i = 1; i < rings.size(); ++i)
        if (rings[i].area > maxArea) {
            maxArea = rings[i].area;
            maxIndex = i;
        }
    double area = maxArea;
    for (std::size_t i = 0; i < rings.size(); ++i)
        if (i != maxIndex) area -= rings[i].area;

    std::vector<int> rotate;
    for (const RingSummary& s : rings) rotate.push_back(s.sign);
    if (maxIndex != 0) {
        const auto k = static_cast<Py_ssize_t>(maxIndex);
        Ref outer(seq_item(polygon, k));
        if (!outer) return nullptr;
        Ref front(seq_item(polygon, 0));
        if (!front || !seq_set(polygon, 0, outer.get()) || !seq_set(polygon, k, front.get())) return nullptr;
        std::swap(rotate[0], rotate[maxIndex]);
    }
    // Orientation: the outer ring counter-clockwise (sign -1), holes
    // clockwise (sign 1); a ring to turn is replaced by a reversed copy.
    for (std::size_t i = 0; i < rotate.size(); ++i) {
        if (rotate[i] == 0) return fail("Invalid geometric shape in [coordinates] parameter.");
        const int target = i == 0 ? -1 : 1;
        if (rotate[i] == target) continue;
        const auto k = static_cast<Py_ssize_t>(i);
        Ref ring(seq_item(polygon, k));
        if (!ring) return nullptr;
        Ref turned;
        if (PyList_CheckExact(ring.get())) {
            turned.reset(PyList_GetSlice(ring.get(), 0, PyList_GET_SIZE(ring.get())));
            if (turned && PyList_Reverse(turned.get()) < 0) return nullptr;
        } else {
            turned.reset(PyObject_GetItem(ring.get(), slices().reversed));
        }
        if (!turned || !seq_set(polygon, k, turned.get())) return nullptr;
    }

    Ref result(PyDict_New());
    Ref a(PyFloat_FromDouble(area));
    Ref p(PyFloat_FromDouble(rings[maxIndex].perimeter));
    Ref bd(bounds_dict(rings[maxIndex].bounds));
    if (!result || !a || !p || !bd || PyDict_SetItem(result.get(), names().area, a.get()) < 0 ||
        PyDict_SetItem(result.get(), names().perimeter, p.get()) < 0 || PyDict_SetItem(result.get(), names().boundary, bd.get()) < 0)
        return nullptr;
    return result.release();
}

// ---------------------------------------------------------------------------
// Topology.length: the polyline calculator and the segment distance.

// What one line needs to measure its segments on the spheroid.
struct SegmentContext {
    PyObject* crs;
    Operations& ops;
    GaussPlane gauss;
    std::optional<Spheroid> spheroid;
    // the last projected second point, reused by the next segment when it
    // is projected about the same meridian
    bool have_last = false;
    double last_meridian = 0, last_lon = 0, last_lat = 0, last_x = 0, last_y = 0;

    // Set where Python code may run between two steps: every step then
    // looks the class, its operations and the registry up afresh.
    bool literal = false;

    SegmentContext(Operations& o, PyObject* c) : crs(c), ops(o), gauss(o, c) {}

    bool refresh() {
        if (!literal) return true;
        spheroid.reset();
        have_last = false;
        gauss.ready = false;
        return ops.lookup();
    }

    bool project(double meridian, double lon, double lat, double& x, double& y) {
        if (have_last && ops.own(Operations::GaussKruger) && std::bit_cast<std::uint64_t>(meridian) == std::bit_cast<std::uint64_t>(last_meridian) &&
            std::bit_cast<std::uint64_t>(lon) == std::bit_cast<std::uint64_t>(last_lon) &&
            std::bit_cast<std::uint64_t>(lat) == std::bit_cast<std::uint64_t>(last_lat)) {
            x = last_x;
            y = last_y;
            return true;
        }
        if (!gauss.project(meridian, lon, lat, x, y)) return false;
        have_last = true;
        last_meridian = meridian;
        last_lon = lon;
        last_lat = lat;
        last_x = x;
        last_y = y;
        return true;
    }

    // distanceOnSpheroid.
    bool geodesic(double lon1, double lat1, double lon2, double lat2, double& out) {
        if (!spheroid) {
            double a, f;
            if (!record_field(crs, names().a, a) || !record_field(crs, names().f, f)) return false;
            spheroid = spheroid_of(a, f);
        }
        MathState st;
        out = geodesic_distance(*spheroid, lon1, lat1, lon2, lat2, st);
        if (!st.ok()) return raise_math_error(st.error), false;
        return true;
    }

    // distance: the Gauss-Kruger plane of one meridian when one serves both
    // points, else the geodesic.
    bool distance(double lon1, double lat1, double lon2, double lat2, double& out) {
        double cm1, cm2;
        if (!central_meridian(ops, lon1, cm1) || !refresh() || !central_meridian(ops, lon2, cm2)) return false;
        // A segment across the 180th meridian is measured half a turn round,
        // across the meridian 0, where one meridian may serve it.
        if (std::fabs(lon1 - lon2) > 180) {
            const double t1 = half_turn(lon1), t2 = half_turn(lon2);
            if (std::fabs(t1 - t2) <= 6.0) {
                if (!refresh() || !central_meridian(ops, t1, cm1) || !refresh() || !central_meridian(ops, t2, cm2))
                    return false;
                lon1 = t1;
                lon2 = t2;
            }
        }
        // One meridian serves points at most 6 degrees apart; -180 and 180,
        // both in zone 31, are a whole turn apart in the plane.
        if (!(std::fabs(lon1 - lon2) <= 6.0)) return refresh() && geodesic(lon1, lat1, lon2, lat2, out);
        const double meridian = std::fabs(cm1 - cm2) < EPSILON ? cm1 : (lon1 + lon2) * 0.5;
        double x1, y1, x2, y2;
        if (!refresh() || !project(meridian, lon1, lat1, x1, y1)) return false;
        if (!refresh() || !project(meridian, lon2, lat2, x2, y2)) return false;
        return plane_length(x1, y1, x2, y2, out);
    }
};

// A failure of measuring one segment, raised again as the operation's own.
void wrap_segment_failure() {
    if (!PyErr_ExceptionMatches(PyExc_Exception)) return;
    PyObject* caught = PyErr_GetRaisedException();
    Ref text(PyObject_Str(caught));
    Ref message(text ? PyUnicode_FromFormat("[%U] in [coordinates] parameter.", text.get()) : nullptr);
    PyObject* raised = message ? PyObject_CallOneArg(PyExc_Exception, message.get()) : nullptr;
    if (!raised) {
        raised = PyErr_GetRaisedException();
        if (!raised) {
            PyErr_SetRaisedException(caught);
            return;
        }
    }
    PyException_SetContext(raised, caught);  // steals caught
    PyErr_SetRaisedException(raised);
}

// The segments of a line measured from the values the first pass kept:
// nothing read so far ran Python code, and neither does measuring with our
// own operations, so neither the vertices nor the registry can change from
// one segment to the next.
struct KeptSegments {
    const FirstPass& fp;
    int registered;  // crs in Projection.datum, tested once

    bool fetch(Py_ssize_t) { return true; }
    bool values(Py_ssize_t i, double& x1, double& y1, double& x2, double& y2) {
        x1 = fp.X[i];
        y1 = fp.Y[i];
        x2 = fp.X[i + 1];
        y2 = fp.Y[i + 1];
        return true;
    }
    int registry(PyObject*, Operations&) { return registered; }
};

// Every step as written: the two end vertices fetched, then, protected,
// their values converted, the registry tested and the segment measured.
struct LiteralSegments {
    PyObject* line;
    Ref v1, v2;

    bool fetch(Py_ssize_t i) {
        v1.reset(seq_item(line, i));
        if (!v1) return false;
        v2.reset(seq_item(line, i + 1));
        return static_cast<bool>(v2);
    }
    bool values(Py_ssize_t, double& x1, double& y1, double& x2, double& y2) {
        return vertex_values(v1.get(), x1, y1) && vertex_values(v2.get(), x2, y2);
    }
    int registry(PyObject* crs, Operations& ops) {
        const int registered = in_registry(crs);
        return registered > 0 && !ops.lookup() ? -1 : registered;
    }
};

// Measures the `count` vertices of a line, read by `segments`, into
// {length, boundary}.  A failure of fetching a vertex stands as it is; one
// of measuring a segment is raised again as the operation's own.
template <class Segments>
PyObject* measure_segments(Segments&& segments, SegmentContext& ctx, Py_ssize_t count, const Bounds& bounds) {
    std::vector<double> lengths;
    lengths.reserve(static_cast<std::size_t>(count - 1));
    for (Py_ssize_t i = 0; i + 1 < count; ++i) {
        if (!segments.fetch(i)) return nullptr;
        double x1, y1, x2, y2, d;
        bool ok = segments.values(i, x1, y1, x2, y2);
        if (ok) {
            const int registered = segments.registry(ctx.crs, ctx.ops);
            ok = registered >= 0 && (registered ? ctx.distance(x1, y1, x2, y2, d) : plane_length(x1, y1, x2, y2, d));
        }
        if (!ok) return wrap_segment_failure(), nullptr;
        lengths.push_back(d);
    }
    Ref total(PyFloat_FromDouble(py_sum(lengths)));
    Ref bd(bounds_dict(bounds));
    Ref result(PyDict_New());
    if (!total || !bd || !result || PyDict_SetItem(result.get(), names().length, total.get()) < 0 ||
        PyDict_SetItem(result.get(), names().boundary, bd.get()) < 0)
        return nullptr;
    return result.release();
}

// Measures one line, deleting its repeated vertices in place:
// {length, boundary}.
PyObject* polyline_calculator(PyObject* line, PyObject* crs) {
    FirstPass fp;
    if (!first_pass(line, PyList_GET_SIZE(line), fp)) return nullptr;
    if (!remove_repeats(line, fp)) return nullptr;
    const Py_ssize_t count = PyList_GET_SIZE(line);
    if (count < 2) return fail("At least 2 vertices are required in [coordinates] parameter.");

    Operations ops;
    SegmentContext ctx(ops, crs);
    if (fp.plain && static_cast<std::size_t>(count) == fp.X.size()) {
        bool quiet = false;
        const int registered = in_registry(crs, &quiet);
        if (registered < 0 || (registered && !ops.lookup())) return wrap_segment_failure(), nullptr;
        if (quiet && (!registered || ops.all_own())) return measure_segments(KeptSegments{fp, registered}, ctx, count, fp.bounds);
    }
    ctx.literal = true;
    return measure_segments(LiteralSegments{line, Ref(), Ref()}, ctx, count, fp.bounds);
}

// ---------------------------------------------------------------------------
// The argument forms shared by both operations.

// The coordinates of the argument: the list itself, the dictionary's entry,
// or the entry of what loads (looked up on the class received) returns.
PyObject* coordinates_of(PyObject* cls, PyObject* arg, const char* missing) {
    if (PyList_CheckExact(arg)) return Py_NewRef(arg);
    if (PyDict_CheckExact(arg)) {
        const int has = PyDict_Contains(arg, names().coordinates);
        if (has < 0) return nullptr;
        if (!has) return fail(missing);
        PyObject* value = nullptr;
        const int rc = PyDict_GetItemRef(arg, names().coordinates, &value);
        if (rc == 0) PyErr_SetObject(PyExc_KeyError, names().coordinates);
        return value;
    }
    Ref geometry(loads_ref.call(cls, {arg}));
    if (!geometry) return nullptr;
    return PyObject_GetItem(geometry.get(), names().coordinates);
}

// obj[0].
PyObject* first_of(PyObject* o) { return seq_item(o, 0); }

struct Totals {
    std::vector<double> first, second, west, south, east, north;
};

bool add_totals(Totals& t, PyObject* result, PyObject* first_key, PyObject* second_key) {
    PyObject* v1 = PyDict_GetItemWithError(result, first_key);
    PyObject* v2 = second_key ? PyDict_GetItemWithError(result, second_key) : nullptr;
    PyObject* bd = PyDict_GetItemWithError(result, names().boundary);
    if (!v1 || (second_key && !v2) || !bd) return false;
    t.first.push_back(PyFloat_AS_DOUBLE(v1));
    if (v2) t.second.push_back(PyFloat_AS_DOUBLE(v2));
    t.west.push_back(PyFloat_AS_DOUBLE(PyDict_GetItemWithError(bd, names().west)));
    t.south.push_back(PyFloat_AS_DOUBLE(PyDict_GetItemWithError(bd, names().south)));
    t.east.push_back(PyFloat_AS_DOUBLE(PyDict_GetItemWithError(bd, names().east)));
    t.north.push_back(PyFloat_AS_DOUBLE(PyDict_GetItemWithError(bd, names().north)));
    return true;
}

PyObject* joined_bounds(const Totals& t) {
    Bounds b;
    b.west = py_min(t.west);
    b.south = py_min(t.south);
    b.east = py_max(t.east);
    b.north = py_max(t.north);
    return bounds_dict(b);
}

bool set_float(PyObject* d, PyObject* key, double v) {
    Ref f(PyFloat_FromDouble(v));
    return f && PyDict_SetItem(d, key, f.get()) == 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// area(coordinates, crs=2000)

PyObject* area(Args& a) {
    const auto p = named<AREA_PARAMS>(a);
    PyObject* crs = p.obj<"crs">();
    Ref coords(coordinates_of(a.recv, p.obj<"coordinates">(),
                              "Invalid [coordinates] parameter. [\"coordinates\" key-name not found]"));
    if (!coords) return nullptr;
    if (!PyList_CheckExact(coords.get()) || PyList_GET_SIZE(coords.get()) == 0) return fail("Invalid [coordinates] parameter.");

    // A bare ring becomes a polygon of that one ring (a new list).
    {
        Ref e0(first_of(coords.get()));
        Ref e00(e0 ? first_of(e0.get()) : nullptr);
        if (!e00) return nullptr;
        if (!PyList_CheckExact(e00.get())) {
            Ref wrapped(PyList_New(1));
            if (!wrapped) return nullptr;
            PyList_SET_ITEM(wrapped.get(), 0, coords.release());
            coords = std::move(wrapped);
        }
    }
    bool multi;
    {
        Ref e0(first_of(coords.get()));
        Ref e00(e0 ? first_of(e0.get()) : nullptr);
        Ref e000(e00 ? first_of(e00.get()) : nullptr);
        if (!e000) return nullptr;
        multi = PyList_CheckExact(e000.get());
    }
    if (!multi) {
        Ref result(polygon_calculator(coords.get(), crs));
        if (!result || PyDict_SetItem(result.get(), names().type, names().polygon) < 0) return nullptr;
        return result.release();
    }
    Totals t;
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(coords.get()); ++i) {
        Ref member(Py_NewRef(PyList_GET_ITEM(coords.get(), i)));
        if (!PyList_CheckExact(member.get())) return expected_list(member.get());
        Ref r(polygon_calculator(member.get(), crs));
        if (!r || !add_totals(t, r.get(), names().area, names().perimeter)) return nullptr;
    }
    Ref result(PyDict_New());
    Ref bd(joined_bounds(t));
    if (!result || !bd || PyDict_SetItem(result.get(), names().type, names().multi_polygon) < 0 ||
        !set_float(result.get(), names().area, py_sum(t.first)) || !set_float(result.get(), names().perimeter, py_sum(t.second)) ||
        PyDict_SetItem(result.get(), names().boundary, bd.get()) < 0)
        return nullptr;
    return result.release();
}

// ---------------------------------------------------------------------------
// length(coordinates, crs=2000)

PyObject* length(Args& a) {
    const auto p = named<LENGTH_PARAMS>(a);
    PyObject* crs = p.obj<"crs">();
    Ref coords(coordinates_of(a.recv, p.obj<"coordinates">(), "Invalid [coordinates] parameter. [\"coordinates\" not found]"));
    if (!coords) return nullptr;
    if (!PyList_CheckExact(coords.get()) || PyList_GET_SIZE(coords.get()) == 0) return fail("Invalid [coordinates] parameter.");
    PyObject* e0 = PyList_GET_ITEM(coords.get(), 0);
    if (!PyList_CheckExact(e0) || PyList_GET_SIZE(e0) == 0) return fail("Invalid [coordinates] parameter.");
    if (!PyList_CheckExact(PyList_GET_ITEM(e0, 0))) return polyline_calculator(coords.get(), crs);

    Totals t;
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(coords.get()); ++i) {
        Ref member(Py_NewRef(PyList_GET_ITEM(coords.get(), i)));
        if (!PyList_CheckExact(member.get())) return expected_list(member.get());
        Ref r(polyline_calculator(member.get(), crs));
        if (!r || !add_totals(t, r.get(), names().length, nullptr)) return nullptr;
    }
    Ref result(PyDict_New());
    Ref bd(joined_bounds(t));
    if (!result || !bd || !set_float(result.get(), names().length, py_sum(t.first)) ||
        PyDict_SetItem(result.get(), names().boundary, bd.get()) < 0)
        return nullptr;
    return result.release();
}

}  // namespace orbisk::topology
