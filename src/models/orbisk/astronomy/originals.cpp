// The originals: the objects the class and the module held when they were
// made, captured at the first call, and the tests that tell whether a class
// and the module globals still hold them (which decides between the double
// formulas and the interpreter's own numbers).
#include "astronomy/originals.hpp"

#include "module/kept.hpp"
#include "module/op_refs.hpp"

namespace orbisk::astronomy {

namespace layer {

const char* const STORED[N_CONSTANTS] = {
#define ORBISK_TEXT(id, text) text,
    ORBISK_ASTRONOMY_CONSTANTS(ORBISK_TEXT)
#undef ORBISK_TEXT
};

// The operations called, by Name from N_CONSTANTS on.
OpRef* const CALLED[N_COUNT - N_CONSTANTS] = {
#define ORBISK_REF(id) &ops::id,
    ORBISK_ASTRONOMY_CALLED(ORBISK_REF)
#undef ORBISK_REF
};

Originals g;

const char* const KEY_TEXT[K_COUNT] = {
#define ORBISK_TEXT(id, text) text,
    ORBISK_ASTRONOMY_KEYS(ORBISK_TEXT)
#undef ORBISK_TEXT
};
PyObject* keys[K_COUNT] = {};

// The sun-event table's own altitude texts and their values.
PyObject* angle_texts[6] = {};
double angle_values[6] = {};

// Keeps `fresh` (a new reference) in `slot` for the life of the process,
// letting go of what an earlier capture, stopped by a failure, left there;
// throws when `fresh` is nullptr (its making failed).
void keep(PyObject*& slot, PyObject* fresh) {
    if (!fresh) throw ErrorSet();
    PyObject* old = slot;
    slot = fresh;
    Py_XDECREF(old);
}

PyObject* intern(const char* s) {
    PyObject* o = PyUnicode_InternFromString(s);
    if (!o) throw ErrorSet();
    return o;
}

PyObject* import(const char* name) {
    PyObject* m = PyImport_ImportModule(name);
    if (!m) throw ErrorSet();
    return m;
}

// What counts as ours under a constant's name: a value of the original's
// exact type and value (which computes exactly as the original does).
void expect_originals() {
    g.own[N_rad].expect({Expect::real_of(g.names[N_rad], DMath::rad_)});
    g.own[N_alfa].expect({Expect::real_of(g.names[N_alfa], DMath::alfa_)});
    g.own[N_J20000101].expect({Expect::integer_of(g.names[N_J20000101], 2451545)});
}

// Captures the originals the first time an astronomy operation runs: the
// operations the frame made for the class (found through their OpRefs), and
// the modules and classes its globals were bound to at import.  What the
// class holds now is not taken on trust: a caller may have rebound a
// constant or an operation before this first call.
void capture_originals() {
    for (int k = 0; k < N_CONSTANTS; ++k) keep(g.names[k], intern(STORED[k]));
    for (OpRef* op : CALLED)
        if (!op->op()) throw ErrorSet();
    expect_originals();
    PyObject* gl = module_globals();
    PyObject* cls = gl ? PyDict_GetItem(gl, names().astronomy) : nullptr;
    py::object class_dict =
        cls && PyType_Check(cls) ? steal(PyType_GetDict(reinterpret_cast<PyTypeObject*>(cls))) : py::object();
    PyObject* dict = class_dict.ptr();
    keep(g.math_mod, import("math"));
    keep(g.datetime_cls, Py_NewRef(reinterpret_cast<PyObject*>(g.datetime_api->DateTimeType)));
    keep(g.pytz_mod, import("pytz"));
    keep(g.pytz_timezone, PyObject_GetAttr(g.pytz_mod, names().timezone));
    keep(g.utc, PyObject_CallFunction(g.pytz_timezone, "s", "UTC"));
    keep(g.tz_mod, import("dateutil.tz"));
    keep(g.tzlocal_cls, PyObject_GetAttr(steal(import("dateutil.tz.tz")).ptr(), names().tzlocal));
    keep(g.time_mod, import("time"));
    keep(g.round_fn, PyObject_GetAttr(steal(import("builtins")).ptr(), names().round));
    for (int k = 0; k < K_COUNT; ++k) keep(keys[k], intern(KEY_TEXT[k]));
    // The altitude texts of the sun-event table, converted once (a text's
    // conversion never changes, whichever table holds it).
    PyObject* table = dict ? PyDict_GetItem(dict, names().sunshine) : nullptr;
    if (table && PyList_CheckExact(table) && PyList_GET_SIZE(table) == 6) {
        for (int k = 0; k < 6; ++k) {
            PyObject* row = PyList_GET_ITEM(table, k);
            if (!PyList_CheckExact(row) || PyList_GET_SIZE(row) < 1) continue;
            PyObject* t = PyList_GET_ITEM(row, 0);
            if (!PyUnicode_CheckExact(t)) continue;
            angle_values[k] = PyFloat_AS_DOUBLE(steal(PyFloat_FromString(t)).ptr());
            keep(angle_texts[k], Py_NewRef(t));
        }
    }
    g.ready = true;
}

PyObject* global_borrowed(PyObject* key) {
    PyObject* gl = module_globals();
    return gl ? PyDict_GetItemWithError(gl, key) : nullptr;
}

// Unpacks an iterable into exactly n objects with the interpreter's messages.
void unpack(PyObject* seq, Py_ssize_t n, py::object* out) {
    if (PyTuple_CheckExact(seq) || PyList_CheckExact(seq)) {
        Py_ssize_t size = PySequence_Fast_GET_SIZE(seq);
        if (size != n) {
            if (size > n)
                PyErr_Format(PyExc_ValueError, "too many values to unpack (expected %zd)", n);
            else
                PyErr_Format(PyExc_ValueError, "need more than %zd value%.1s to unpack", size, size == 1 ? "" : "s");
            throw ErrorSet();
        }
        PyObject** items = PySequence_Fast_ITEMS(seq);
        for (Py_ssize_t k = 0; k < n; ++k) out[k] = py::reinterpret_borrow<py::object>(items[k]);
        return;
    }
    py::object it = steal(PyObject_GetIter(seq));
    for (Py_ssize_t k = 0; k < n; ++k) {
        PyObject* item = PyIter_Next(it.ptr());
        if (!item) {
            if (PyErr_Occurred()) throw ErrorSet();
            PyErr_Format(PyExc_ValueError, "need more than %zd value%.1s to unpack", k, k == 1 ? "" : "s");
            throw ErrorSet();
        }
        out[k] = py::reinterpret_steal<py::object>(item);
    }
    if (py::reinterpret_steal<py::object>(PyIter_Next(it.ptr()))) {
        PyErr_Format(PyExc_ValueError, "too many values to unpack (expected %zd)", n);
        throw ErrorSet();
    }
    if (PyErr_Occurred()) throw ErrorSet();
}

}  // namespace layer

using namespace layer;

const char* stored_text(Name n) {
    assert(n < N_CONSTANTS);
    return layer::STORED[n];
}

// Looked up while the module is made, not at the first call: the first
// call may be made short of memory, and PyDateTime_IMPORT reports that
// (through PyCapsule_Import) as an ImportError.
void take_datetime_api() {
    g.datetime_api =
        static_cast<PyDateTime_CAPI*>(import_capsule("datetime", "datetime_CAPI", PyDateTime_CAPSULE_NAME));
    if (!g.datetime_api) throw ErrorSet();
}

PyObject* attr_name(Name n) {
    assert(n < N_CONSTANTS);
    ensure_originals();
    return g.names[n];
}

// Whether plain class t finds our own under `n`.
static bool holds(PyTypeObject* t, int n) {
    if (n < N_CONSTANTS) return g.own[n].hold_for(t);
    const int own = CALLED[n - N_CONSTANTS]->is_own(reinterpret_cast<PyObject*>(t));
    if (own < 0) throw ErrorSet();
    return own != 0;
}

bool is_original(PyObject* cls, Name n) {
    ensure_originals();
    PyTypeObject* t = plain_class(cls);
    return t && holds(t, n);
}

bool all_original(PyObject* cls, unsigned mask) {
    ensure_originals();
    PyTypeObject* t = plain_class(cls);
    if (!t) return false;
    for (int k = 0; k < N_COUNT; ++k)
        if ((mask & (1u << k)) && !holds(t, k)) return false;
    return true;
}

// A global as it stands, borrowed; nullptr when there is none.  The look-up
// compares with the keys of the module's namespace, which can run Python:
// what that raises is thrown.
static PyObject* global_or_throw(PyObject* key) {
    PyObject* o = global_borrowed(key);
    if (!o && PyErr_Occurred()) throw ErrorSet();
    return o;
}

bool math_original() {
    ensure_originals();
    return global_or_throw(names().math) == g.math_mod;
}

bool datetime_original() {
    ensure_originals();
    if (global_or_throw(names().datetime) != g.datetime_cls) return false;
    PyObject* pytz = global_or_throw(names().pytz);
    if (pytz != g.pytz_mod) return false;
    py::object fn = py::reinterpret_steal<py::object>(PyObject_GetAttr(pytz, names().timezone));
    if (!fn) {
        if (!clear_expected()) throw ErrorSet();
        return false;
    }
    return fn.ptr() == g.pytz_timezone;
}

py::object class_attr(PyObject* cls, Name n) { return steal(PyObject_GetAttr(cls, attr_name(n))); }

py::object global(PyObject* Interned::* name) {
    ensure_originals();
    return steal(module_global(names().*name));
}

py::object utc_zone() {
    py::object pytz = global(&Interned::pytz);
    py::object fn = steal(PyObject_GetAttr(pytz.ptr(), names().timezone));
    return steal(PyObject_CallFunction(fn.ptr(), "s", "UTC"));
}

bool as_double(PyObject* o, double& out) {
    if (PyFloat_CheckExact(o)) {
        out = PyFloat_AS_DOUBLE(o);
        return true;
    }
    if (PyLong_CheckExact(o)) {
        int ovf = 0;
        long long v = PyLong_AsLongLongAndOverflow(o, &ovf);
        if (ovf || (v == -1 && PyErr_Occurred())) {
            PyErr_Clear();
            return false;
        }
        if (v > (1LL << 53) || v < -(1LL << 53)) return false;
        out = static_cast<double>(v);
        return true;
    }
    return false;
}

}  // namespace orbisk::astronomy
