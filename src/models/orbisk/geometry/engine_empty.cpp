// shapely.is_empty is a NumPy ufunc behind a Python function: about a
// microsecond for one geometry, as much as a whole predicate of the engine.
// Its geometries also answer through the engine's scalar entry
// (shapely.lib.is_empty_scalar, what a geometry's own is_empty property
// calls), a tenth of that.  The two agree for a geometry of one of the
// engine's own classes, provided the call really reaches the ufunc:
//
//   - the looked-up is_empty is the engine's own function (known by the
//     digest of its code, engine_own.hpp: the one line
//     `return lib.is_empty(geometry, **kwargs)`), and the `lib` it reads is
//     the engine's compiled module, whose is_empty is the engine's ufunc;
//   - the geometry's class is exactly one of the engine's classes, none of
//     which carries anything NumPy would consult before handing the object
//     to the ufunc's loop (an override, an array interface, a buffer or a
//     sequence protocol).  The classes are watched: after any change to one
//     of them (or to a base, which reaches them) the test is made again.
//
// Each of these objects is taken for the engine's own only by what Python
// code cannot make: the module is an extension module built from its own
// definition, the scalar entry and the geometry type are C objects of that
// very shared library (the address of the function, of the type object),
// and the ufunc is a NumPy ufunc (a type Python code can neither subclass
// nor fill with its own loops) of that name and signature.  Whatever stood
// in sys.modules or in the module's namespace before the first call is
// tested the same way, so a replacement made before it is not mistaken for
// the engine's own.
//
// Anything else (a patched function, a foreign object, None) takes the
// plain call, so every answer and every error stays the ufunc's own.
#include "geometry/engine_empty.hpp"

#include <dlfcn.h>

#include <cstring>
#include <utility>
#include <vector>

#include "geometry/engine_own.hpp"
#include "module/errors.hpp"
#include "module/interned.hpp"
#include "module/op.hpp"
#include "module/own_lookups.hpp"
#include "module/ref.hpp"

namespace orbisk::geometry {

namespace {

struct Engine {
    bool tried = false;  // the engine's objects have been looked for
    // The engine's own objects, held for good so that their addresses stay
    // theirs.  Null when they are not found (the scalar route is then never
    // taken).
    PyObject* lib = nullptr;     // shapely.lib, the compiled module
    const void* library = nullptr;  // base address of its shared library
    PyObject* scalar = nullptr;  // its is_empty_scalar
    static constexpr int NCLASSES = 8;
    PyTypeObject* classes[NCLASSES] = {};
    int nclasses = 0;
    // A geometry class passes while it has none of the hooks NumPy consults.
    OwnLookups plain_geometry_class;
};

Engine engine;

// The base address of the shared library that holds `address`, or null.
const void* library_of(const void* address) {
    Dl_info info;
    if (!address || dladdr(address, &info) == 0) return nullptr;
    return info.dli_fbase;
}

// Whether o.__name__ is the text `text`.  The tests below answer false with
// no error set when a look fails, and false with the error set when it was
// interrupted (clear_expected), which the caller passes on.
bool name_is(PyObject* o, const char* text) {
    Ref v(named_attr(o, &Interned::dunder_name));
    const bool same = v && PyUnicode_Check(v.get()) && PyUnicode_CompareWithASCIIString(v.get(), text) == 0;
    clear_expected();
    return same;
}

// The engine's compiled module: an extension module made from its own
// definition, named lib.  The base address of its library, or null.
const void* compiled_engine(PyObject* lib) {
    if (!lib || !Py_IS_TYPE(lib, &PyModule_Type)) return nullptr;
    PyModuleDef* def = PyModule_GetDef(lib);
    if (!def && !clear_expected()) return nullptr;
    if (!def || !def->m_name || (std::strcmp(def->m_name, "lib") != 0 && std::strcmp(def->m_name, "shapely.lib") != 0))
        return nullptr;
    return library_of(def);
}

// A C function of the engine's library, of that name.
bool engine_function(PyObject* f, const char* name) {
    if (!f || !PyCFunction_CheckExact(f)) return false;
    return library_of(reinterpret_cast<const void*>(PyCFunction_GetFunction(f))) == engine.library && name_is(f, name);
}

// A type object of the engine's library (a static type: its object lies in
// the library itself).
bool engine_type(PyObject* t) {
    return t && PyType_Check(t) && !(PyType_GetFlags(reinterpret_cast<PyTypeObject*>(t)) & Py_TPFLAGS_HEAPTYPE) &&
           library_of(t) == engine.library;
}

}  // namespace

bool engine_ufunc(PyObject* u, const char* name, const char* types) {
    if (!u) return false;
    PyTypeObject* t = Py_TYPE(u);
    if ((PyType_GetFlags(t) & Py_TPFLAGS_HEAPTYPE) || std::strcmp(t->tp_name, "numpy.ufunc") != 0) return false;
    if (!name_is(u, name)) return false;
    Ref loops(named_attr(u, &Interned::types));
    // NumPy fills the list without looking whether each text was made: a
    // list from a failed making may hold a null, its error set.
    PyObject* loop = loops && !PyErr_Occurred() && PyList_CheckExact(loops.get()) && PyList_GET_SIZE(loops.get()) == 1
                         ? PyList_GET_ITEM(loops.get(), 0)
                         : nullptr;
    const bool one = loop && PyUnicode_Check(loop) && PyUnicode_CompareWithASCIIString(loop, types) == 0;
    clear_expected();
    return one;
}

namespace {

// Nothing NumPy consults on the way to the loop: the class has no
// __array_ufunc__ or array interface, no buffer and no sequence protocol.
bool no_protocols(PyTypeObject* t) {
    return !(t->tp_as_buffer && t->tp_as_buffer->bf_getbuffer) && !(t->tp_as_sequence && t->tp_as_sequence->sq_item);
}

bool expect_plain_classes() {
    // NumPy's protocol names: this test alone reads them, so they are kept
    // here, beside their only user, apart from the kernel's interned table.
    static const char* const HOOKS[] = {"__array_ufunc__", "__array__", "__array_interface__", "__array_struct__",
                                        "__array_wrap__",  "__len__",   "__getitem__",         "__iter__"};
    std::vector<Expect> none;
    for (const char* h : HOOKS) {
        PyObject* name = PyUnicode_InternFromString(h);  // kept for good
        if (!name) {
            clear_expected();
            return false;
        }
        none.push_back(Expect::nothing(name));
    }
    engine.plain_geometry_class.expect(std::move(none), &no_protocols);
    return true;
}

// Looks for the engine's own objects once.  Any failure leaves the scalar
// route closed, with no error set.  A look that was interrupted (the error
// set) is made again at the next call.
void find_engine() {
    // Each object is held while the others are looked at: the dictionaries
    // are open to any code.  A look-up that fails for an ordinary reason
    // leaves the route closed; one that was interrupted is made again next
    // time.
    const Interned* n = interned();
    if (!n) return;  // asked again next time
    PyObject* modules = PyImport_GetModuleDict();
    Ref lib_ref;
    if (PyDict_GetItemRef(modules, n->shapely_lib, lib_ref.put()) < 0 && !clear_expected()) return;
    PyObject* lib = lib_ref.get();
    engine.library = compiled_engine(lib);
    if (PyErr_Occurred()) return;
    engine.tried = true;
    if (!engine.library) return;
    PyObject* lib_dict = PyModule_GetDict(lib);
    Ref scalar, geometry, registry;
    PyObject* const keys[] = {n->is_empty_scalar, n->geometry_class, n->registry};
    Ref* found[] = {&scalar, &geometry, &registry};
    for (int k = 0; k < 3; ++k) {
        if (PyDict_GetItemRef(lib_dict, keys[k], found[k]->put()) < 0) {
            if (!clear_expected()) engine.tried = false;
            return;
        }
    }
    if (!engine_function(scalar.get(), "is_empty_scalar") || !engine_type(geometry.get())) {
        if (PyErr_Occurred()) engine.tried = false;
        return;
    }
    if (!registry || !PyList_CheckExact(registry.get()) || PyList_GET_SIZE(registry.get()) != Engine::NCLASSES) return;
    // The registry is a list like any other: only the engine's geometry
    // classes in it are taken, each held from here on.
    Ref classes[Engine::NCLASSES];
    for (int i = 0; i < Engine::NCLASSES; ++i) {
        PyObject* t = PyList_GET_ITEM(registry.get(), i);
        if (!PyType_Check(t) ||
            !PyType_IsSubtype(reinterpret_cast<PyTypeObject*>(t), reinterpret_cast<PyTypeObject*>(geometry.get())))
            return;
        classes[i].reset(Py_NewRef(t));
    }
    if (!expect_plain_classes()) {
        if (PyErr_Occurred()) engine.tried = false;
        return;
    }
    for (int i = 0; i < Engine::NCLASSES; ++i)
        engine.classes[engine.nclasses++] = reinterpret_cast<PyTypeObject*>(classes[i].release());
    engine.lib = lib_ref.release();
    engine.scalar = scalar.release();
}

// Whether shapely.is_empty(g) would reach the ufunc's loop with g, as
// lib.is_empty_scalar(g) does.
bool scalar_route(PyObject* fn, PyObject* g) {
    if (!engine.scalar) return false;
    bool known = false;
    for (int i = 0; i < engine.nclasses; ++i)
        if (Py_IS_TYPE(g, engine.classes[i])) known = true;
    if (!known) return false;
    PyObject* lib = nullptr;
    // The function forwards to the compiled module whose scalar entry is
    // asked.
    if (forwarder_is_own(EngineFn::IS_EMPTY, fn, &lib) != 1 || lib != engine.lib) return false;
    return engine.plain_geometry_class.hold_for(Py_TYPE(g));
}

}  // namespace

bool engine_module(PyObject* m) { return compiled_engine(m) != nullptr; }

PyObject* module_getattr(PyObject* m, PyObject* name) {
    if (Py_IS_TYPE(m, &PyModule_Type) && PyUnicode_CheckExact(name) && !find_in_class(&PyModule_Type, name)) {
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
    if (PyErr_Occurred()) return -1;
    const bool scalar = scalar_route(fn.get(), g);
    if (!scalar && PyErr_Occurred()) return -1;
    Ref e(scalar ? PyObject_CallOneArg(engine.scalar, g) : PyObject_CallOneArg(fn.get(), g));
    return e ? PyObject_IsTrue(e.get()) : -1;
}

}  // namespace orbisk::geometry
