// The engine's functions known by their digests, and whether
// shapely.geometry.shape, and shapely.to_wkb, set_srid and is_empty, with
// what they read from their modules, are the engine's own (engine_own.hpp).
#include "geometry/engine_own.hpp"

#include <cstddef>
#include <cstring>

#include "geometry/engine_empty.hpp"
#include "module/errors.hpp"
#include "module/interned.hpp"
#include "module/own_lookups.hpp"
#include "module/ref.hpp"

namespace orbisk::geometry {

namespace {

// --- Digests -------------------------------------------------------------------

// Functions define functions only a few levels deep; deeper code is not
// known (and its digest not worked out).
constexpr int CODE_LEVELS = 8;
// Nor are tuples nested deeper than a function's constants and defaults
// nest them: a caller's replacement may hold one nested as deep as memory
// allows, which no stack would walk.
constexpr int TUPLE_LEVELS = 32;

// 64-bit FNV-1a over the encoding scripts/engine_digests.py describes: each
// value a tag byte, then its contents (sizes and ints as 8 bytes, little
// end first).  Fed from the values themselves, so that working a digest out
// makes next to no objects (it runs at the first call of a process).
struct Digest {
    std::uint64_t h = 0xCBF29CE484222325ull;
    int tuples = 0;  // the tuples being read, one within another

    void bytes(const void* p, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 0x100000001B3ull;
    }
    void tag(char c) { bytes(&c, 1); }
    void word(std::uint64_t v) {
        unsigned char b[8];
        for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
        bytes(b, 8);
    }
    void sized(char c, const void* p, std::size_t n) {
        tag(c);
        word(n);
        bytes(p, n);
    }

    bool value(PyObject* v, const Interned* n, int level);
    bool code(PyObject* code, const Interned* n, int level);
};

// A value of a function's code or defaults; false with the error set for a
// kind the encoding has no tag for (the function is then not known).
bool Digest::value(PyObject* v, const Interned* n, int level) {
    if (v == Py_None) return tag('n'), true;
    if (v == Py_True) return tag('T'), true;
    if (v == Py_False) return tag('F'), true;
    if (PyCode_Check(v)) return code(v, n, level + 1);
    if (PyLong_CheckExact(v)) {
        const long long i = PyLong_AsLongLong(v);
        if (i == -1 && PyErr_Occurred()) return false;
        tag('i');
        word(static_cast<std::uint64_t>(i));
        return true;
    }
    if (PyFloat_CheckExact(v)) {
        const double d = PyFloat_AS_DOUBLE(v);
        std::uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        tag('f');
        word(bits);
        return true;
    }
    if (PyUnicode_CheckExact(v)) {
        Py_ssize_t size = 0;
        const char* s = PyUnicode_AsUTF8AndSize(v, &size);
        if (!s) return false;
        sized('s', s, static_cast<std::size_t>(size));
        return true;
    }
    if (PyBytes_CheckExact(v)) {
        sized('b', PyBytes_AS_STRING(v), static_cast<std::size_t>(PyBytes_GET_SIZE(v)));
        return true;
    }
    if (PyTuple_CheckExact(v)) {
        if (tuples >= TUPLE_LEVELS) {
            PyErr_SetString(PyExc_ValueError, "constants nested too deep to be known");
            return false;
        }
        ++tuples;
        tag('t');
        word(static_cast<std::uint64_t>(PyTuple_GET_SIZE(v)));
        for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(v); ++i)
            if (!value(PyTuple_GET_ITEM(v, i), n, level)) return false;
        --tuples;
        return true;
    }
    PyErr_Format(PyExc_TypeError, "a constant of type %.200s is not known", Py_TYPE(v)->tp_name);
    return false;
}

// A code object: its instructions, names, local, free and cell variable
// names, argument counts and flags, then its constants but a leading help
// text, which decides nothing.
bool Digest::code(PyObject* code, const Interned* n, int level) {
    if (level > CODE_LEVELS) {
        PyErr_SetString(PyExc_ValueError, "code nested too deep to be known");
        return false;
    }
    static constexpr PyObject* Interned::* FIELDS[] = {
        &Interned::co_code,     &Interned::co_names,    &Interned::co_varnames,        &Interned::co_freevars,
        &Interned::co_cellvars, &Interned::co_argcount, &Interned::co_posonlyargcount, &Interned::co_kwonlyargcount,
        &Interned::co_flags};
    tag('c');
    for (PyObject* Interned::* field : FIELDS) {
        Ref v(PyObject_GetAttr(code, n->*field));
        if (!v || !value(v.get(), n, level)) return false;
    }
    Ref consts(PyObject_GetAttr(code, n->co_consts));
    if (!consts) return false;
    if (!PyTuple_CheckExact(consts.get())) {
        PyErr_SetString(PyExc_TypeError, "code constants are not a tuple");
        return false;
    }
    const Py_ssize_t size = PyTuple_GET_SIZE(consts.get());
    const Py_ssize_t from = size > 0 && PyUnicode_CheckExact(PyTuple_GET_ITEM(consts.get(), 0)) ? 1 : 0;
    tag('t');
    word(static_cast<std::uint64_t>(size - from));
    for (Py_ssize_t i = from; i < size; ++i)
        if (!value(PyTuple_GET_ITEM(consts.get(), i), n, level)) return false;
    return true;
}

// The digest of function `fn`: of (its code, its defaults, its keyword
// defaults) as a tuple; false with the error set.
bool digest_of(PyObject* fn, std::uint64_t& out) {
    const Interned* n = interned();
    if (!n) return false;
    PyObject* defaults = PyFunction_GET_DEFAULTS(fn);
    PyObject* kwdefaults = PyFunction_GET_KW_DEFAULTS(fn);
    Digest d;
    d.tag('t');
    d.word(3);
    if (!d.code(PyFunction_GET_CODE(fn), n, 0) || !d.value(defaults ? defaults : Py_None, n, 0) ||
        !d.value(kwdefaults ? kwdefaults : Py_None, n, 0))
        return false;
    out = d.h;
    return true;
}

// A function as last seen: what makes its digest (the code and defaults
// objects, held so that no other object takes their addresses).
struct Seen {
    PyObject* code = nullptr;
    PyObject* defaults = nullptr;
    PyObject* kwdefaults = nullptr;

    bool matches(PyObject* fn) const {
        return PyFunction_GET_CODE(fn) == code && PyFunction_GET_DEFAULTS(fn) == defaults &&
               PyFunction_GET_KW_DEFAULTS(fn) == kwdefaults;
    }
    void hold(PyObject* fn) {
        Py_XSETREF(code, Py_NewRef(PyFunction_GET_CODE(fn)));
        Py_XSETREF(defaults, Py_XNewRef(PyFunction_GET_DEFAULTS(fn)));
        Py_XSETREF(kwdefaults, Py_XNewRef(PyFunction_GET_KW_DEFAULTS(fn)));
    }
};

struct Known {
    std::uint64_t digest;
    Seen found, refused;
};

Known known[] = {
#define ORBISK_ROW(id, path, digest) {digest, {}, {}},
    ORBISK_ENGINE_DIGESTS(ORBISK_ROW)
#undef ORBISK_ROW
};

// --- What a function reads from its module -------------------------------------

// d[name] as a new reference (nullptr and no error when absent; nullptr and
// the error set when the look failed).
PyObject* item(PyObject* d, PyObject* name) {
    PyObject* v = nullptr;
    return PyDict_GetItemRef(d, name, &v) < 0 ? nullptr : v;
}

// `fn`'s builtins namespace (its __builtins__, an exact dict), new, or
// nullptr (no error set when it is something else).
PyObject* builtins_of(PyObject* fn) {
    Ref b(named_attr(fn, &Interned::dunder_builtins));
    if (!b) {
        clear_expected();
        return nullptr;
    }
    return PyDict_CheckExact(b.get()) ? b.release() : nullptr;
}

// Whether the builtin `name` reads, from namespace `globals` and then
// `builtins`, the interpreter's own: a built-in function of the builtins
// module of that name, or the type `type` when given.
bool builtin_is_own(PyObject* globals, PyObject* builtins, PyObject* name, PyTypeObject* type = nullptr) {
    Ref shadow(item(globals, name));
    if (shadow || PyErr_Occurred()) return false;
    Ref f(item(builtins, name));
    if (!f) return false;
    if (type) return f.get() == reinterpret_cast<PyObject*>(type);
    if (!PyCFunction_CheckExact(f.get())) return false;
    PyObject* self = PyCFunction_GetSelf(f.get());
    if (!self || !PyModule_CheckExact(self)) return false;
    const char* module = PyModule_GetName(self);
    if (!module) {
        clear_expected();
        return false;
    }
    Ref own_name(named_attr(f.get(), &Interned::dunder_name));
    const bool same = own_name && PyUnicode_CheckExact(own_name.get()) &&
                      PyUnicode_Compare(own_name.get(), name) == 0 && std::strcmp(module, "builtins") == 0;
    clear_expected();
    return same;
}

// Whether module `np` is numpy, as far as the functions read it: a module
// whose ndarray is numpy's own array type (a static type of that name).
bool numpy_ndarray(PyObject* np) {
    if (!np || !PyModule_CheckExact(np)) return false;
    Ref t(item(PyModule_GetDict(np), interned()->ndarray));
    if (!t || !PyType_Check(t.get())) return false;
    auto* type = reinterpret_cast<PyTypeObject*>(t.get());
    return !(PyType_GetFlags(type) & Py_TPFLAGS_HEAPTYPE) && std::strcmp(type->tp_name, "numpy.ndarray") == 0;
}

// --- shapely.geometry.shape -----------------------------------------------------

constexpr int CLASSES = 8;

// The name under which shape's module binds the engine's class of type id
// `id` (and, below, the row of the class's constructor among the digests).
PyObject* class_name(const Interned* n, int id) {
    static constexpr GType TYPES[CLASSES] = {GT_POINT,      GT_LINESTRING,      GT_NONE,         GT_POLYGON,
                                             GT_MULTIPOINT, GT_MULTILINESTRING, GT_MULTIPOLYGON, GT_COLLECTION};
    return TYPES[id] == GT_NONE ? n->linear_ring : n->geometry_type[TYPES[id]];
}

constexpr EngineFn CONSTRUCTOR[CLASSES] = {
    EngineFn::NEW_POINT,      EngineFn::NEW_LINESTRING,      EngineFn::NEW_LINEARRING,   EngineFn::NEW_POLYGON,
    EngineFn::NEW_MULTIPOINT, EngineFn::NEW_MULTILINESTRING, EngineFn::NEW_MULTIPOLYGON, EngineFn::NEW_COLLECTION};

// shape as last found to be the engine's own, with what it reads; every
// object held, so that no other takes its address.
struct ShapeSeen {
    PyObject* shape = nullptr;
    PyObject* globals = nullptr;
    PyObject* np = nullptr;
    PyObject* helpers[2] = {};
    // Each class as the namespace binds it, its __new__ as it finds it (a
    // staticmethod) and the function in that.
    PyObject* classes[CLASSES] = {};
    PyObject* constructors[CLASSES] = {};
    PyObject* new_functions[CLASSES] = {};
    // Stands while shape's namespace, numpy's and the builtins are unchanged.
    NamespaceAnswer bindings;
};

ShapeSeen shape_seen;

void hold(PyObject*& slot, PyObject* v) { Py_XSETREF(slot, Py_XNewRef(v)); }

// Whether class `c`, called, runs the engine's constructor `which`: a class
// of the plain metaclass whose __new__ is a staticmethod of that function
// and whose __init__ is object's, which does nothing.  The staticmethod and
// its function are put in `sm` and `fn` (borrowed from the class).
bool constructor_is_own(PyObject* c, EngineFn which, PyObject*& sm, PyObject*& fn) {
    const Interned* n = interned();
    if (!PyType_Check(c) || !Py_IS_TYPE(c, &PyType_Type)) return false;
    auto* t = reinterpret_cast<PyTypeObject*>(c);
    if (find_in_class(t, n->dunder_init) != find_in_class(&PyBaseObject_Type, n->dunder_init)) return false;
    sm = find_in_class(t, n->dunder_new);
    if (!sm || !Py_IS_TYPE(sm, &PyStaticMethod_Type)) return false;
    Ref f(named_attr(sm, &Interned::dunder_func));
    if (!f) {
        clear_expected();
        return false;
    }
    fn = f.get();  // the staticmethod holds it
    return is_engine_function(which, fn);
}

// Works out whether `shape` is the engine's own, with everything it reads,
// and remembers it.  1, 0, or -1 with the error set.
int shape_work_out(PyObject* shape) {
    ShapeSeen& s = shape_seen;
    s.bindings.drop();
    const Interned* n = interned();
    if (!n) return -1;
    if (!is_engine_function(EngineFn::SHAPE, shape)) return PyErr_Occurred() ? -1 : 0;
    PyObject* g = PyFunction_GET_GLOBALS(shape);
    if (!PyDict_CheckExact(g)) return 0;
    // The recursion of a collection's members reads shape from its module.
    Ref again(item(g, n->shape));
    if (again.get() != shape) return PyErr_Occurred() ? -1 : 0;
    Ref builtins(builtins_of(shape));
    if (!builtins) return PyErr_Occurred() ? -1 : 0;
    static constexpr PyObject* Interned::* HELPERS[2] = {&Interned::is_coordinates_empty, &Interned::empty_shape};
    static constexpr EngineFn HELPER_FN[2] = {EngineFn::IS_COORDINATES_EMPTY, EngineFn::EMPTY_SHAPE};
    Ref helpers[2];
    for (int i = 0; i < 2; ++i) {
        helpers[i].reset(item(g, n->*HELPERS[i]));
        if (!helpers[i] || !is_engine_function(HELPER_FN[i], helpers[i].get()) ||
            PyFunction_GET_GLOBALS(helpers[i].get()) != g)
            return PyErr_Occurred() ? -1 : 0;
        Ref b(builtins_of(helpers[i].get()));
        if (b.get() != builtins.get()) return PyErr_Occurred() ? -1 : 0;
    }
    Ref np(item(g, n->np));
    if (!numpy_ndarray(np.get())) return PyErr_Occurred() ? -1 : 0;
    // The builtins shape and _is_coordinates_empty call.
    PyObject* b = builtins.get();
    if (!builtin_is_own(g, b, n->hasattr) || !builtin_is_own(g, b, n->isinstance) || !builtin_is_own(g, b, n->len) ||
        !builtin_is_own(g, b, n->all) || !builtin_is_own(g, b, n->map, &PyMap_Type) ||
        !builtin_is_own(g, b, n->list, &PyList_Type) || !builtin_is_own(g, b, n->tuple, &PyTuple_Type))
        return PyErr_Occurred() ? -1 : 0;
    Ref classes[CLASSES];
    PyObject* sms[CLASSES] = {};
    PyObject* fns[CLASSES] = {};
    for (int id = 0; id < CLASSES; ++id) {
        classes[id].reset(item(g, class_name(n, id)));
        if (!classes[id] || !constructor_is_own(classes[id].get(), CONSTRUCTOR[id], sms[id], fns[id]))
            return PyErr_Occurred() ? -1 : 0;
    }
    hold(s.shape, shape);
    hold(s.globals, g);
    hold(s.np, np.get());
    for (int i = 0; i < 2; ++i) hold(s.helpers[i], helpers[i].get());
    for (int id = 0; id < CLASSES; ++id) {
        hold(s.classes[id], classes[id].get());
        hold(s.constructors[id], sms[id]);
        hold(s.new_functions[id], fns[id]);
    }
    s.bindings.stand_on({g, PyModule_GetDict(np.get()), b});
    return 1;
}

// --- shapely.to_wkb, shapely.set_srid, shapely.is_empty ----------------------------

// A function of the engine's that forwards to a ufunc of the engine's
// compiled module, reading `lib` (and `np`) from its namespace, as last found
// to be the engine's own.
struct Forwarder {
    Forwarder(EngineFn w, const char* u, const char* l, PyObject* Interned::* n, bool reads_numpy)
        : which(w), ufunc(u), loops(l), name(n), numpy(reads_numpy) {}
    EngineFn which;
    const char* ufunc;  // its name in the compiled module
    const char* loops;  // and its one loop
    PyObject* Interned::* name;
    bool numpy;
    PyObject* fn = nullptr;
    PyObject* globals = nullptr;
    PyObject* np = nullptr;
    PyObject* lib = nullptr;
    // Stands while the function's namespace, the compiled module's (and
    // numpy's) are unchanged.
    NamespaceAnswer bindings;
};

Forwarder forwarders[] = {
    {EngineFn::TO_WKB, "to_wkb", "O?ii?i->O", &Interned::to_wkb, true},
    {EngineFn::SET_SRID, "set_srid", "Oi->O", &Interned::set_srid, true},
    {EngineFn::IS_EMPTY, "is_empty", "O->?", &Interned::is_empty, false},
};

int forwarder_work_out(Forwarder& s, PyObject* fn) {
    s.bindings.drop();
    const Interned* n = interned();
    if (!n) return -1;
    if (!is_engine_function(s.which, fn)) return PyErr_Occurred() ? -1 : 0;
    PyObject* g = PyFunction_GET_GLOBALS(fn);
    if (!PyDict_CheckExact(g)) return 0;
    Ref lib(item(g, n->lib));
    if (!lib || !engine_module(lib.get())) return PyErr_Occurred() ? -1 : 0;
    Ref ufunc(item(PyModule_GetDict(lib.get()), n->*s.name));
    if (!engine_ufunc(ufunc.get(), s.ufunc, s.loops)) return PyErr_Occurred() ? -1 : 0;
    Ref np;
    if (s.numpy) {
        np.reset(item(g, n->np));
        if (!numpy_ndarray(np.get())) return PyErr_Occurred() ? -1 : 0;
    }
    hold(s.fn, fn);
    hold(s.globals, g);
    hold(s.np, np.get());
    hold(s.lib, lib.get());
    if (s.numpy)
        s.bindings.stand_on({g, PyModule_GetDict(lib.get()), PyModule_GetDict(np.get())});
    else
        s.bindings.stand_on({g, PyModule_GetDict(lib.get())});
    return 1;
}

}  // namespace

bool is_engine_function(EngineFn which, PyObject* fn) {
    if (!fn || !PyFunction_Check(fn) || PyFunction_GET_CLOSURE(fn)) return false;
    Known& k = known[static_cast<int>(which)];
    if (k.found.code && k.found.matches(fn)) return true;
    if (k.refused.code && k.refused.matches(fn)) return false;
    std::uint64_t d = 0;
    if (!digest_of(fn, d)) {
        clear_expected();  // the digest could not be had: not known
        return false;
    }
    (d == k.digest ? k.found : k.refused).hold(fn);
    return d == k.digest;
}

int shape_is_own(PyObject* shape, unsigned classes) {
    ShapeSeen& s = shape_seen;
    if (shape != s.shape || !s.bindings.stands()) {
        const int r = shape_work_out(shape);
        if (r <= 0) return r;
    } else if (!is_engine_function(EngineFn::SHAPE, shape) ||
               !is_engine_function(EngineFn::IS_COORDINATES_EMPTY, s.helpers[0]) ||
               !is_engine_function(EngineFn::EMPTY_SHAPE, s.helpers[1])) {
        // A function's code or defaults were replaced in place.
        return PyErr_Occurred() ? -1 : 0;
    }
    // The classes change apart from the namespace: each one called is asked
    // again, by pointers, down to the function its staticmethod holds now.
    const Interned* n = interned();
    for (int id = 0; id < CLASSES; ++id) {
        if (!(classes & (1u << id))) continue;
        PyObject* c = s.classes[id];
        if (!Py_IS_TYPE(c, &PyType_Type)) return 0;
        auto* t = reinterpret_cast<PyTypeObject*>(c);
        if (find_in_class(t, n->dunder_new) != s.constructors[id] ||
            find_in_class(t, n->dunder_init) != find_in_class(&PyBaseObject_Type, n->dunder_init))
            return 0;
        Ref fn(named_attr(s.constructors[id], &Interned::dunder_func));
        if (!fn) return -1;
        if (fn.get() != s.new_functions[id] || !is_engine_function(CONSTRUCTOR[id], fn.get()))
            return PyErr_Occurred() ? -1 : 0;
    }
    return 1;
}

int forwarder_is_own(EngineFn which, PyObject* fn, PyObject** lib) {
    Forwarder* s = nullptr;
    for (Forwarder& f : forwarders)
        if (f.which == which) s = &f;
    if (!s) return 0;
    int own = 1;
    if (fn != s->fn || !s->bindings.stands())
        own = forwarder_work_out(*s, fn);
    else if (!is_engine_function(which, fn))
        own = PyErr_Occurred() ? -1 : 0;
    if (own == 1 && lib) *lib = s->lib;
    return own;
}

}  // namespace orbisk::geometry
