// shapely.is_empty is a NumPy ufunc behind a Python function: about a
// microsecond for one geometry, as much as a whole predicate of the engine.
// Its geometries also answer through the engine's scalar entry
// (shapely.lib.is_empty_scalar, what a geometry's own is_empty property
// calls), a tenth of that.  The two agree for a geometry of one of the
// engine's own classes, provided the call really reaches the ufunc:
//
//   - the looked-up is_empty is the engine's own function, its code still the
//     one-line `return lib.is_empty(geometry, **kwargs)` it was found with,
//     and the `lib` it reads is still the engine's module, whose is_empty is
//     still the ufunc;
//   - the geometry's class is exactly one of the engine's classes, none of
//     which carries anything NumPy would consult before handing the object
//     to the ufunc's loop (an override, an array interface, a buffer or a
//     sequence protocol).  The classes are watched: after any change to one
//     of them (or to a base, which reaches them) the test is made again.
//
// Anything else (a patched function, a foreign object, None) takes the
// plain call, so every answer and every error stays the ufunc's own.
#include "geometry/engine_empty.hpp"

#include "module/interned.hpp"
#include "module/op.hpp"
#include "module/ref.hpp"

namespace orbisk::geometry {

namespace {

struct Engine {
    bool tried = false;     // the engine's objects have been looked for
    // The engine's own objects, held for good so that their addresses stay
    // theirs.  Null when the engine does not have them (the scalar route is
    // then never taken).
    PyObject* function = nullptr;  // shapely.predicates.is_empty
    PyObject* code = nullptr;      // its code object
    PyObject* globals = nullptr;   // its globals
    PyObject* lib = nullptr;       // shapely.lib
    PyObject* ufunc = nullptr;     // shapely.lib.is_empty
    PyObject* scalar = nullptr;    // shapely.lib.is_empty_scalar
    static constexpr int NCLASSES = 8;
    PyTypeObject* classes[NCLASSES] = {};
    int nclasses = 0;
    bool classes_ok = false;  // the classes passed the test since their last change
    int watcher = -2;         // -2: not registered yet; -1: none available
    // The function's globals and the lib module's dictionary are watched
    // too: while neither has changed, `lib` and `lib.is_empty` still read
    // what they were last seen to read.
    bool bindings_ok = false;
    int dict_watcher = -2;
};

Engine engine;

int classes_changed(PyTypeObject* type) {
    for (int i = 0; i < engine.nclasses; ++i)
        if (engine.classes[i] == type) engine.classes_ok = false;
    return 0;
}

int bindings_changed(PyDict_WatchEvent, PyObject* dict, PyObject*, PyObject*) {
    if (dict == engine.globals || (engine.lib && dict == PyModule_GetDict(engine.lib))) engine.bindings_ok = false;
    return 0;
}

// The function's code: one positional parameter and **kwargs, reading only
// the names lib and is_empty, no closure and no defaults.
bool is_one_line_forwarder(PyObject* fn) {
    if (!PyFunction_Check(fn)) return false;
    PyCodeObject* co = reinterpret_cast<PyCodeObject*>(PyFunction_GET_CODE(fn));
    if (co->co_argcount != 1 || co->co_kwonlyargcount != 0 || co->co_posonlyargcount != 0) return false;
    if ((co->co_flags & (CO_VARARGS | CO_VARKEYWORDS)) != CO_VARKEYWORDS) return false;
    if (PyFunction_GET_CLOSURE(fn) || PyFunction_GET_DEFAULTS(fn) || PyFunction_GET_KW_DEFAULTS(fn)) return false;
    Ref names(PyObject_GetAttrString(reinterpret_cast<PyObject*>(co), "co_names"));
    if (!names || !PyTuple_CheckExact(names.get()) || PyTuple_GET_SIZE(names.get()) != 2) return false;
    return PyUnicode_CompareWithASCIIString(PyTuple_GET_ITEM(names.get(), 0), "lib") == 0 &&
           PyUnicode_CompareWithASCIIString(PyTuple_GET_ITEM(names.get(), 1), "is_empty") == 0;
}

// Looks for the engine's own objects once.  Any failure leaves the scalar
// route closed, with no error set.
void find_engine() {
    engine.tried = true;
    PyObject* modules = PyImport_GetModuleDict();
    PyObject* predicates = PyDict_GetItemString(modules, "shapely.predicates");
    PyObject* lib = PyDict_GetItemString(modules, "shapely.lib");
    if (!predicates || !lib) return;
    Ref fn(PyObject_GetAttrString(predicates, "is_empty"));
    Ref ufunc(PyObject_GetAttrString(lib, "is_empty"));
    Ref scalar(PyObject_GetAttrString(lib, "is_empty_scalar"));
    Ref registry(PyObject_GetAttrString(lib, "registry"));
    PyErr_Clear();
    if (!fn || !ufunc || !scalar || !registry || !is_one_line_forwarder(fn.get())) return;
    PyObject* globals = PyFunction_GET_GLOBALS(fn.get());
    if (PyDict_GetItemWithError(globals, interned()->lib) != lib) {
        PyErr_Clear();
        return;
    }
    if (!PyList_CheckExact(registry.get()) || PyList_GET_SIZE(registry.get()) != Engine::NCLASSES) return;
    for (int i = 0; i < Engine::NCLASSES; ++i) {
        PyObject* t = PyList_GET_ITEM(registry.get(), i);
        if (!PyType_Check(t)) return;
    }
    if (engine.watcher == -2) engine.watcher = PyType_AddWatcher(&classes_changed);
    if (engine.watcher < 0) {
        PyErr_Clear();
        return;
    }
    for (int i = 0; i < Engine::NCLASSES; ++i) {
        PyObject* t = PyList_GET_ITEM(registry.get(), i);
        if (PyType_Watch(engine.watcher, t) < 0) {
            PyErr_Clear();
            return;
        }
        engine.classes[engine.nclasses++] = reinterpret_cast<PyTypeObject*>(Py_NewRef(t));
    }
    if (engine.dict_watcher == -2) engine.dict_watcher = PyDict_AddWatcher(&bindings_changed);
    PyObject* lib_dict = PyModule_GetDict(lib);
    if (engine.dict_watcher < 0 || PyDict_Watch(engine.dict_watcher, globals) < 0 ||
        PyDict_Watch(engine.dict_watcher, lib_dict) < 0) {
        PyErr_Clear();
        return;
    }
    engine.function = fn.release();
    engine.code = Py_NewRef(PyFunction_GET_CODE(engine.function));
    engine.globals = Py_NewRef(globals);
    engine.lib = Py_NewRef(lib);
    engine.ufunc = ufunc.release();
    engine.scalar = scalar.release();
}

// Nothing NumPy consults on the way to the loop: the class has no
// __array_ufunc__ or array interface, no buffer and no sequence protocol.
// A change to the class is announced only while it has a version tag, which
// the lookups below give it; without one the class does not pass.
bool class_is_plain(PyTypeObject* t) {
    static const char* const HOOKS[] = {"__array_ufunc__", "__array__", "__array_interface__", "__array_struct__",
                                        "__array_wrap__",  "__len__",   "__getitem__",         "__iter__"};
    for (const char* h : HOOKS) {
        Ref name(PyUnicode_InternFromString(h));
        if (!name) {
            PyErr_Clear();
            return false;
        }
        if (_PyType_Lookup(t, name.get())) return false;
    }
    if (t->tp_as_buffer && t->tp_as_buffer->bf_getbuffer) return false;
    if (t->tp_as_sequence && t->tp_as_sequence->sq_item) return false;
    return t->tp_version_tag != 0;
}

bool classes_plain() {
    if (engine.classes_ok) return true;
    for (int i = 0; i < engine.nclasses; ++i)
        if (!class_is_plain(engine.classes[i])) return false;
    engine.classes_ok = true;
    return true;
}

// `lib` in the function's globals is the engine's module (a module object
// exactly, read through its dictionary), and its is_empty the ufunc.
bool bindings_plain() {
    if (engine.bindings_ok) return true;
    PyObject* lib = PyDict_GetItemWithError(engine.globals, interned()->lib);
    if (lib != engine.lib || !Py_IS_TYPE(lib, &PyModule_Type)) {
        PyErr_Clear();
        return false;
    }
    Ref ufunc(module_getattr(lib, interned()->is_empty));
    if (ufunc.get() != engine.ufunc) {
        PyErr_Clear();
        return false;
    }
    engine.bindings_ok = true;
    return true;
}

// Whether shapely.is_empty(g) would reach the ufunc's loop with g, as
// lib.is_empty_scalar(g) does.
bool scalar_route(PyObject* fn, PyObject* g) {
    if (fn != engine.function || !fn) return false;
    if (PyFunction_GET_CODE(fn) != engine.code) return false;
    bool known = false;
    for (int i = 0; i < engine.nclasses; ++i)
        if (Py_IS_TYPE(g, engine.classes[i])) known = true;
    if (!known) return false;
    return bindings_plain() && classes_plain();
}

}  // namespace

PyObject* module_getattr(PyObject* m, PyObject* name) {
    if (Py_IS_TYPE(m, &PyModule_Type) && PyUnicode_CheckExact(name) && !_PyType_Lookup(&PyModule_Type, name)) {
        PyObject* found = nullptr;
        if (PyDict_GetItemRef(PyModule_GetDict(m), name, &found) != 0) return found;  // found, or an error set
    }
    return PyObject_GetAttr(m, name);
}

int engine_is_empty(PyObject* g) {
    const Interned* names = interned();
    if (!names) return -1;
    Ref shapely(module_global(names->shapely));
    if (!shapely) return -1;
    Ref fn(module_getattr(shapely.get(), names->is_empty));
    if (!fn) return -1;
    if (!engine.tried) find_engine();
    Ref e(scalar_route(fn.get(), g) ? PyObject_CallOneArg(engine.scalar, g) : PyObject_CallOneArg(fn.get(), g));
    return e ? PyObject_IsTrue(e.get()) : -1;
}

}  // namespace orbisk::geometry
