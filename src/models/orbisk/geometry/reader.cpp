// Geometry.loads: dispatch on the argument's exact type and on `code`;
// dictionary, bare-list, GeoJSON-text and engine-object input.  Geometry.fromShapely.
#include "geometry/bindings.hpp"

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "geometry/json_reader.hpp"
#include "geometry/reader_core.hpp"
#include "module/errors.hpp"
#include "module/kept.hpp"
#include "module/op_refs.hpp"

namespace orbisk::geometry {

namespace rd {

namespace {

// Nested loads calls (collection members, re-read values) each take some C
// stack.  A nested call is refused with RecursionError beyond the
// interpreter's recursion limit, beyond MAX_NESTING levels, or when less than
// NESTED_RESERVE bytes of this thread's stack are left (threads may run on
// far smaller stacks than the interpreter's own limit assumes).
constexpr int MAX_NESTING = 4000;
constexpr std::ptrdiff_t NESTED_RESERVE = 96 * 1024;
thread_local int nesting = 0;

}  // namespace

PyObject* fail_code(const char* allowed, PyObject* code) {
    Ref no_format(PyUnicode_FromString(""));
    if (!no_format) return nullptr;
    Ref shown(PyObject_Format(code, no_format.get()));
    if (!shown) return nullptr;
    Ref msg(PyUnicode_FromFormat("[%U] should be one of [%s] in [code] parameter.", shown.get(), allowed));
    if (!msg) return nullptr;
    return fail(msg.get());
}

int code_equals(PyObject* code, long v) {
    if (code == Py_None) return 0;
    if (PyLong_CheckExact(code)) {
        int overflow = 0;
        long long c = PyLong_AsLongLongAndOverflow(code, &overflow);
        return overflow == 0 && c == v;
    }
    const Interned* nm = interned();
    if (!nm) return -1;
    static constexpr PyObject* Interned::* SMALL[3] = {&Interned::zero, &Interned::one, &Interned::two};
    return PyObject_RichCompareBool(code, nm->*(v < 0 ? &Interned::minus1 : SMALL[v]), Py_EQ);
}

bool enter_nested() {
    if (nesting >= MAX_NESTING || nesting >= Py_GetRecursionLimit() || stack_room() < NESTED_RESERVE) {
        PyErr_SetString(PyExc_RecursionError, "maximum recursion depth exceeded while reading a geometry");
        return false;
    }
    if (Py_EnterRecursiveCall(" while reading a geometry")) return false;
    ++nesting;
    return true;
}

void leave_nested() {
    --nesting;
    Py_LeaveRecursiveCall();
}

int loads_is_own(PyObject* cls) { return orbisk::ops::loads.is_own(cls); }

PyObject* nested_loads(PyObject* cls, PyObject* value) {
    if (!enter_nested()) return nullptr;
    PyObject* r = orbisk::ops::loads.call(cls, {value});
    leave_nested();
    return r;
}

PyObject* nested_from_shapely(PyObject* cls, PyObject* value) { return orbisk::ops::fromShapely.call(cls, {value}); }

PyObject* expect_dict(PyObject* new_r) {
    Ref r(new_r);
    if (r && r.get() != Py_None && !PyDict_CheckExact(r.get())) return wrong_type("dict", r.get());
    return r.release();
}

// ---------------------------------------------------------------------------
// Bare lists and dictionaries.

namespace {

// The first element of a list whose chain of first elements gives the type
// (borrowed).  An empty list there (a bare [] or [[]], or the [] of
// [[], [1, 2]]) holds no geometry to take a type from: refused as
// coordinates that cannot be read, not with the IndexError of its first
// element.
PyObject* first_of(PyObject* list) {
    if (PyList_GET_SIZE(list) == 0) return fail(MSG_INVALID_COORDINATES);
    return PyList_GET_ITEM(list, 0);
}

// Depth of the chain of first elements, looking at most `cap` - 1 levels
// down (returns `cap` when the element found there is still a list); -1 on
// error.
int chain_depth(PyObject* list, int cap) {
    PyObject* cur = list;
    for (int d = 1; d < cap; ++d) {
        PyObject* first = first_of(cur);
        if (!first) return -1;
        if (!PyList_CheckExact(first)) return d;
        cur = first;
    }
    return cap;
}

// 1 when code is None, -1 or one of the values; 0 when not; -1 on error.
int code_in(PyObject* code, std::initializer_list<long> values) {
    if (code == Py_None) return 1;
    for (long v : values) {
        int r = code_equals(code, v);
        if (r != 0) return r;
    }
    return 0;
}

PyObject* read_dict(PyObject* cls, PyObject* d, PyObject* code) {
    const Interned* nm = interned();
    if (!nm) return nullptr;
    PyObject* raw = nullptr;
    if (PyDict_GetItemRef(d, nm->coordinates, &raw) < 0) return nullptr;
    Ref coords(raw);
    if (!coords) {
        if (PyDict_GetItemRef(d, nm->geometries, &raw) < 0) return nullptr;
        Ref members(raw);
        if (!members) return fail(MSG_NOT_FOUND);
        if (!PyList_Check(members.get())) return fail(MSG_SHOULD_BE_LIST);
        Ref out(PyList_New(0));
        if (!out) return nullptr;
        auto add = [&](PyObject* member) {
            if (!PyDict_Check(member)) return fail(MSG_SHOULD_BE_DICT), false;
            Ref g(nested_loads(cls, member));
            return g && PyList_Append(out.get(), g.get()) == 0;
        };
        if (PyList_CheckExact(members.get())) {
            for (Py_ssize_t i = 0; i < PyList_GET_SIZE(members.get()); ++i) {
                Ref m = Ref::borrow(PyList_GET_ITEM(members.get(), i));
                if (!add(m.get())) return nullptr;
            }
        } else {
            Ref it(PyObject_GetIter(members.get()));
            if (!it) return nullptr;
            while (PyObject* m = PyIter_Next(it.get())) {
                Ref hold(m);
                if (!add(m)) return nullptr;
            }
            if (PyErr_Occurred()) return nullptr;
        }
        Ref r(PyDict_New());
        if (!r || PyDict_SetItem(r.get(), nm->type, type_name(nm, GT_COLLECTION)) < 0 ||
            PyDict_SetItem(r.get(), nm->geometries, out.get()) < 0)
            return nullptr;
        return r.release();
    }
    if (!PyList_CheckExact(coords.get())) return fail(MSG_SHOULD_BE_LIST);
    if (PyDict_GetItemRef(d, nm->type, &raw) < 0) return nullptr;
    Ref type(raw);
    if (type && type.get() != Py_None) return finish(type.get(), coords.get(), code);
    return read_list_by_depth(coords.get(), code);
}

}  // namespace

PyObject* read_list_by_depth(PyObject* list, PyObject* code) {
    Ref hold = Ref::borrow(list);
    int depth = chain_depth(list, 5);
    if (depth < 0) return nullptr;
    GType t = GT_NONE;
    int ok;
    switch (depth) {
    case 1:
        if (PyList_GET_SIZE(list) <= 1) return fail(MSG_DIMENSION);
        ok = code_in(code, {-1, 0});
        if (ok < 0) return nullptr;
        if (!ok) return fail_code("-1,0", code);
        t = GT_POINT;
        break;
    case 2:
        ok = code_equals(code, 0);
        if (ok < 0) return nullptr;
        if (ok) {
            t = GT_MULTIPOINT;
            break;
        }
        ok = code_in(code, {1, -1});
        if (ok < 0) return nullptr;
        if (!ok) return fail_code("-1,0,1", code);
        t = GT_LINESTRING;
        break;
    case 3:
        ok = code_equals(code, 1);
        if (ok < 0) return nullptr;
        if (ok) {
            t = GT_MULTILINESTRING;
            break;
        }
        ok = code_in(code, {2, -1});
        if (ok < 0) return nullptr;
        if (!ok) return fail_code("-1,1,2", code);
        t = GT_POLYGON;
        break;
    case 4: t = GT_MULTIPOLYGON; break;
    default: return fail(MSG_INVALID_COORDINATES);
    }
    return finish(t, list, code);
}

// ---------------------------------------------------------------------------
// GeoJSON text.

PyObject* read_geojson_text(PyObject* cls, PyObject* text, int variant, PyObject* code) {
    const Interned* nm = interned();
    if (!nm) return nullptr;
    Ref g(json_loads(text));
    if (!g) return nullptr;
    PyObject* raw = nullptr;
    Ref type, list;
    bool has_type = false;
    if (PyDict_CheckExact(g.get())) {
        if (PyDict_GetItemRef(g.get(), nm->type, &raw) < 0) return nullptr;
        type = Ref(raw);
        has_type = static_cast<bool>(type);
        if (has_type && variant >= 0) {
            // Only the branch's own family (and collections) may be named.
            static const GType FAMILY[3][2] = {
                {GT_POINT, GT_MULTIPOINT}, {GT_LINESTRING, GT_MULTILINESTRING}, {GT_POLYGON, GT_MULTIPOLYGON}};
            PyObject* t = type.get();
            bool ok = PyUnicode_CheckExact(t) && (PyUnicode_Compare(t, type_name(nm, FAMILY[variant][0])) == 0 ||
                                                  PyUnicode_Compare(t, type_name(nm, FAMILY[variant][1])) == 0 ||
                                                  PyUnicode_Compare(t, type_name(nm, GT_COLLECTION)) == 0);
            if (!ok) return fail(MSG_INVALID_CODE);
        }
        if (PyDict_GetItemRef(g.get(), nm->coordinates, &raw) < 0) return nullptr;
        list = Ref(raw);
        if (list) {
            if (!PyList_CheckExact(list.get())) return fail(MSG_INVALID_COORDINATES);
        } else {
            int has = PyDict_Contains(g.get(), nm->geometries);
            if (has < 0) return nullptr;
            if (has) return expect_dict(nested_loads(cls, g.get()));
        }
        if (variant < 0) {
            if (type.get() == Py_None) type = Ref();
            if (!type && list) return expect_dict(nested_loads(cls, list.get()));
            if (!list) {
                // A type with nothing to read is refused like the dictionary
                // input refuses it; normalisation never runs on a missing list.
                if (type) return fail(MSG_NOT_FOUND);
                return fail(MSG_INVALID_PARAMETER);
            }
            return finish(type.get(), list.get(), code);
        }
        if (has_type) {
            if (!list) return fail(MSG_NOT_FOUND);
            return finish(type.get(), list.get(), code);
        }
    } else if (PyList_CheckExact(g.get())) {
        if (variant < 0) return expect_dict(nested_loads(cls, g.get()));
        list = Ref::borrow(g.get());
    } else if (variant < 0) {
        return fail(MSG_INVALID_PARAMETER);
    }

    // Branches 0, 1 and 2: the type from the chain of first elements.
    if (!list) {
        // Indexing a value that is not a list: the interpreter's own error.
        Ref zero(PyLong_FromLong(0));
        if (zero) Ref(PyObject_GetItem(Py_None, zero.get()));
        return nullptr;
    }
    PyObject* l = list.get();
    PyObject* first = first_of(l);
    if (!first) return nullptr;
    if (variant > 0 && PyDict_CheckExact(first)) return fail(MSG_INVALID_PARAMETER);
    static const int CAP[3] = {2, 4, 5};
    int depth = chain_depth(l, CAP[variant]);
    if (depth < 0) return nullptr;
    GType t = GT_NONE;
    if (variant == 0)
        t = depth == 1 ? GT_POINT : GT_MULTIPOINT;
    else if (variant == 1)
        t = depth == 2 ? GT_LINESTRING : depth == 3 ? GT_MULTILINESTRING : GT_NONE;
    else
        t = depth == 3 ? GT_POLYGON : depth == 4 ? GT_MULTIPOLYGON : GT_NONE;
    return finish(t, l, code);
}

// ---------------------------------------------------------------------------

namespace {

// GeoJSON text when "[" + one or more characters + "]" occurs; WKT when
// "(" + one or more characters + ")" does.  Either holds exactly when the
// last closing character stands at least two places after the first opening one.
template <class C>
Py_ssize_t find_first(const C* s, Py_ssize_t n, C c) {
    if constexpr (sizeof(C) == 1) {
        const void* p = std::memchr(s, c, static_cast<std::size_t>(n));
        return p ? static_cast<const C*>(p) - s : n;
    } else {
        Py_ssize_t i = 0;
        while (i < n && s[i] != c) ++i;
        return i;
    }
}

template <class C>
int text_form(const C* s, Py_ssize_t n) {
    auto spans = [&](C open, C close) {
        Py_ssize_t i = find_first(s, n, open);
        if (i >= n) return false;
        Py_ssize_t j = n - 1;
        while (j > i + 1 && s[j] != close) --j;
        return j > i + 1 && s[j] == close;
    };
    if (spans('[', ']')) return 0;
    if (spans('(', ')')) return 1;
    return 2;
}

PyObject* read_text(PyObject* cls, PyObject* text, PyObject* code) {
    int variant;
    int r = code == Py_None ? 1 : code_equals(code, -1);
    if (r < 0) return nullptr;
    if (r) {
        variant = -1;
    } else {
        variant = -2;
        for (long v = 0; v <= 2 && variant == -2; ++v) {
            r = code_equals(code, v);
            if (r < 0) return nullptr;
            if (r) variant = static_cast<int>(v);
        }
        if (variant == -2) return fail_code("-1,0,1,2", code);
    }
    int form = with_chars(text, [](const auto* s, Py_ssize_t n) { return text_form(s, n); });
    if (form == 0) return read_geojson_text(cls, text, variant, code);
    if (form == 1) return read_wkt(cls, text, variant, code);
    return read_free_text(cls, text, variant, code);
}

PyObject* shapely_to_geojson() {
    static Kept f;
    return f.get([] { return import_attr("shapely", &Interned::to_geojson); });
}

}  // namespace

}  // namespace rd

PyObject* loads(orbisk::Args& a) {
    using namespace rd;
    const auto p = named<LOADS_PARAMS>(a);
    PyObject* cls = a.recv;
    PyObject* x = p.obj<"coordinates">();
    PyObject* code = p.obj<"code">();
    PyTypeObject* t = Py_TYPE(x);
    if (t == &PyList_Type) return read_list_by_depth(x, code);
    if (t == &PyDict_Type) return read_dict(cls, x, code);
    if (t == &PyUnicode_Type) return read_text(cls, x, code);
    // Engine geometry: recognised by the name of its class alone.
    Ref name(PyType_GetName(t));
    if (!name) return nullptr;
    if (geometry_class_type(name.get()) != GT_NONE) {
        Ref d(nested_from_shapely(cls, x));
        if (!d) return nullptr;
        return expect_dict(nested_loads(cls, d.get()));
    }
    Ref msg(PyUnicode_FromFormat("[%U] is not a valid type in [coordinates] parameter.", name.get()));
    if (msg) fail(msg.get());
    return nullptr;
}

PyObject* from_shapely(orbisk::Args& a) {
    const auto p = named<FROM_SHAPELY_PARAMS>(a);
    PyObject* g = p.obj<"geometry">();
    // An engine geometry through its WKB (a curve in it refused); what that
    // reading does not take (not an engine geometry) through the engine's
    // GeoJSON text.
    PyObject* d = rd::read_engine_geometry(g);
    if (d || PyErr_Occurred()) return d;
    PyObject* to_geojson = rd::shapely_to_geojson();
    if (!to_geojson) return nullptr;
    rd::Ref text(PyObject_CallOneArg(to_geojson, g));
    if (!text) return nullptr;
    return rd::json_loads(text.get());
}

}  // namespace orbisk::geometry
