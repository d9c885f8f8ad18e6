// Module initialisation: attributes, imports in their fixed order, and the
// classes, each bound in the module as soon as it exists.
#include <Python.h>

#include <string>

#include "module/pybind.hpp"
#include "module/classes.hpp"
#include "module/errors.hpp"
#include "module/interned.hpp"
#include "module/lazygen.hpp"
#include "module/op.hpp"
#include "module/ref.hpp"
#include "module/exit_park.hpp"
#include "module/work_lock.hpp"

namespace orbisk {
namespace {

const char MODULE_DOC[] =
    "\n"
    "    参考椭球体基础软件包。主要包括：\n"
    "    Geometry-几何要素类；\n"
    "    Topology-几何要素拓扑类；\n"
    "    MapGrid-国际标准比例尺图幅分幅网格与编号类；\n"
    "    Projection-几何要素坐标投影变换类；\n"
    "    ProjectionHelper-几何要素坐标投影助手类；\n"
    "    Astronomy-天文寻星计算类\n";

// The module's making, one slot of its multi-phase initialisation.
int exec_module(PyObject* m);

// The module is made for the main interpreter only: its caches, its kept
// objects and its operations' globals are process-wide and hold the main
// interpreter's objects.  Isolated subinterpreters are refused by the
// interpreter itself on the slot below; legacy ones (made with
// check_multi_interp_extensions off, as mod_wsgi and other embedders make
// them) are let through by it, so `exec_module` refuses them itself, before
// anything process-wide is touched.
PyModuleDef_Slot module_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(exec_module)},
    {Py_mod_multiple_interpreters, Py_MOD_MULTIPLE_INTERPRETERS_NOT_SUPPORTED},
    {Py_mod_gil, Py_MOD_GIL_USED},
    {0, nullptr},
};

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT, "models.orbisk", MODULE_DOC, 0, nullptr, module_slots, nullptr, nullptr, nullptr,
};

// `import name` binding the module under its own name.
bool import_plain(PyObject* g, const char* name) {
    Ref m(PyImport_ImportModuleLevel(name, g, nullptr, nullptr, 0));
    return m && PyDict_SetItemString(g, name, m.get()) == 0;
}

// `from pkg import a, b`: the package's attribute, or else the sub-module
// registered under "pkg.name", else the interpreter's import error.
bool import_from(PyObject* g, const char* pkg, std::initializer_list<const char*> names) {
    Ref m;
    {
        Ref fromlist(interned_tuple(names));
        if (!fromlist) return false;
        m.reset(PyImport_ImportModuleLevel(pkg, g, nullptr, fromlist.get(), 0));
    }
    if (!m) return false;
    for (const char* n : names) {
        Ref v;
        if (PyObject_GetOptionalAttrString(m.get(), n, v.put()) < 0) return false;
        if (!v) {
            std::string full = std::string(pkg) + "." + n;
            v = Ref::borrow(PyDict_GetItemString(PyImport_GetModuleDict(), full.c_str()));
        }
        if (!v) {
            Ref file;
            PyObject_GetOptionalAttrString(m.get(), "__file__", file.put());
            Ref name(PyUnicode_FromString(n));
            Ref pkgname(PyUnicode_FromString(pkg));
            Ref msg(file && file.get() != Py_None
                        ? PyUnicode_FromFormat("cannot import name '%s' from '%s' (%S)", n, pkg, file.get())
                        : PyUnicode_FromFormat("cannot import name '%s' from '%s' (unknown location)", n, pkg));
            if (msg) PyErr_SetImportError(msg.get(), pkgname.get(), file ? file.get() : Py_None);
            return false;
        }
        if (PyDict_SetItemString(g, n, v.get()) < 0) return false;
    }
    return true;
}

// GDAL's Python bindings are the one dependency that pip cannot bring with
// the module (they are built against the system's GDAL library), so their
// absence is explained: the interpreter's bare "No module named 'osgeo'"
// becomes an error of the same type and name that says what is missing and
// where the README shows how to install it.  Anything else is passed on as
// it is.
void explain_missing_bindings() {
    if (!PyErr_ExceptionMatches(PyExc_ModuleNotFoundError)) return;
    Ref cause(PyErr_GetRaisedException());
    Ref name;
    if (PyObject_GetOptionalAttrString(cause.get(), "name", name.put()) < 0 && !clear_expected()) return;
    const char* text = name && PyUnicode_Check(name.get()) ? PyUnicode_AsUTF8(name.get()) : nullptr;
    if (!text && !clear_expected()) return;
    if (!text || std::string(text) != "osgeo") {
        PyErr_SetRaisedException(cause.release());
        return;
    }
    Ref message(PyUnicode_FromString(
        "models.orbisk needs GDAL's Python bindings (the package 'osgeo'), which are not installed: install the "
        "bindings of the system GDAL's own version as the README's section \"With pip, into an existing "
        "environment\" shows (python -m pip install --no-build-isolation \"gdal==$(gdal-config --version)\")"));
    Ref error(message ? PyObject_CallOneArg(PyExc_ModuleNotFoundError, message.get()) : nullptr);
    if (!error || PyObject_SetAttrString(error.get(), "name", name.get()) < 0) return;
    PyException_SetCause(error.get(), Py_NewRef(cause.get()));
    PyException_SetContext(error.get(), cause.release());
    PyErr_SetRaisedException(error.release());
}

bool make_class(PyObject* g, const ClassSpec& spec) {
    py::dict ns;
    ns["__module__"] = "models.orbisk";
    ns["__qualname__"] = spec.name;
    ns["__doc__"] = spec.doc;
    if (spec.prelude) spec.prelude(ns.ptr(), g);
    for (const OpSpec& os : spec.ops) {
        py::object op = py::reinterpret_steal<py::object>(make_op(os, spec.name));
        if (!op) throw ErrorSet();
        py::object wrapper;
        switch (os.kind) {
        case Kind::Class: wrapper = py::reinterpret_steal<py::object>(PyClassMethod_New(op.ptr())); break;
        case Kind::Static: wrapper = py::reinterpret_steal<py::object>(PyStaticMethod_New(op.ptr())); break;
        case Kind::Instance: wrapper = op; break;
        }
        if (!wrapper) throw ErrorSet();
        std::string stored = stored_name(spec.name, os.name);
        ns[py::str(stored)] = wrapper;
        register_op(spec.name, stored, wrapper.ptr(), op.ptr());
    }
    py::tuple bases;
    if (spec.base) {
        PyObject* b = PyDict_GetItemString(g, spec.base);
        if (!b) {
            PyErr_Format(PyExc_NameError, "name '%s' is not defined", spec.base);
            throw ErrorSet();
        }
        bases = py::make_tuple(py::reinterpret_borrow<py::object>(b));
    }
    py::object cls = py::reinterpret_steal<py::object>(PyObject_CallFunctionObjArgs(
        reinterpret_cast<PyObject*>(&PyType_Type), py::str(spec.name).ptr(), bases.ptr(), ns.ptr(), nullptr));
    if (!cls) throw ErrorSet();
    if (PyDict_SetItemString(g, spec.name, cls.ptr()) < 0) return false;
    return !spec.finish || spec.finish(cls.ptr());
}

// The names the first making bound, kept for the life of the process: the
// operations read their globals from them, and a later import of the module
// in the same interpreter (after it was removed from sys.modules) is given
// the same classes rather than a second set beside the caches of the first.
PyObject* made_globals = nullptr;

// Gives a module made again the names of the first making that it does not
// hold already (its own __name__, __spec__, __loader__ and __file__ stay).
// A test and a store rather than setdefault, which in CPython 3.13.0 leaves
// the dictionary corrupt when its resize fails to allocate.
int bind_made(PyObject* g) {
    Py_ssize_t pos = 0;
    PyObject *key, *value;
    while (PyDict_Next(made_globals, &pos, &key, &value)) {
        const int has = PyDict_Contains(g, key);
        if (has < 0 || (!has && PyDict_SetItem(g, key, value) < 0)) return -1;
    }
    return 0;
}

bool make(PyObject* g) {
    if (!register_fork_handler() || !find_runtime_personality()) return false;
    // The import machinery has registered the module in sys.modules while
    // it is made (dataclasses resolves the record's annotations through it)
    // and removes it again if the making fails.
    set_module_globals(g);
    try {
        // 1. Attributes.
        if (PyDict_SetItemString(g, "__version__", py::str(ORBISK_VERSION).ptr()) < 0 ||
            PyDict_SetItemString(g, "__author__", py::str("orbisk developers").ptr()) < 0 ||
            PyDict_SetItemString(g, "__copyright__",
                                 py::str("Copyright (c) 2025-2026 orbisk developers, Beijing").ptr()) < 0)
            throw ErrorSet();
        py::list all;
        for (const char* n : {"Geometry", "Topology", "MapGrid", "Projection", "ProjectionHelper", "Astronomy"})
            all.append(py::str(n));
        if (PyDict_SetItemString(g, "__all__", all.ptr()) < 0) throw ErrorSet();

        // 2. Imports, in order; none is guarded.
        bool ok = import_plain(g, "collections") && import_plain(g, "json") && import_plain(g, "math") &&
                  import_plain(g, "re") && import_plain(g, "sys") && import_from(g, "dataclasses", {"dataclass"}) &&
                  import_from(g, "datetime", {"datetime"}) && import_from(g, "heapq", {"heappop", "heappush"}) &&
                  import_from(g, "typing", {"Iterator", "Any"}) && import_plain(g, "pygml") &&
                  import_plain(g, "pytz") && import_plain(g, "shapely") &&
                  import_from(g, "dateutil", {"tz", "parser"}) && import_from(g, "lxml", {"etree"}) &&
                  import_from(g, "osgeo", {"osr", "ogr"});
        if (!ok) {
            explain_missing_bindings();
            throw ErrorSet();
        }
        // Sub-packages the operations reach as attributes of the packages
        // above; imported explicitly so they are there.
        for (const char* sub : {"shapely.geometry", "shapely.affinity", "pygml.v32"}) {
            if (!Ref(PyImport_ImportModule(sub))) throw ErrorSet();
        }

        // 3. Classes.
        if (!init_op_type() || !init_generator_type()) throw ErrorSet();
        for (const ClassSpec* c : {&GEOMETRY_CLASS, &TOPOLOGY_CLASS, &MAPGRID_CLASS, &PROJECTION_CLASS,
                                   &PROJECTIONHELPER_CLASS, &ASTRONOMY_CLASS})
            if (!make_class(g, *c)) throw ErrorSet();
    } catch (...) {
        translate_exception();
        set_module_globals(nullptr);
        return false;
    }
    made_globals = Py_NewRef(g);
    return true;
}

int exec_module(PyObject* m) {
    if (PyInterpreterState_Get() != PyInterpreterState_Main()) {
        // The interpreter's own words for a module refused in an isolated
        // subinterpreter, so both kinds read alike.
        PyErr_SetString(PyExc_ImportError, "module models.orbisk does not support loading in subinterpreters");
        return -1;
    }
    PyObject* g = PyModule_GetDict(m);
    if (made_globals) return bind_made(g);
    return make(g) ? 0 : -1;
}

}  // namespace
}  // namespace orbisk

extern "C" __attribute__((visibility("default"))) PyObject* PyInit_orbisk(void) {
    return PyModuleDef_Init(&orbisk::module_def);
}
