#include "geometry/writers_common.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace orbisk::geometry {

PyObject* module_attr(const char* name, const char* attr) {
    PyObject* g = module_globals();
    PyObject* m = g ? PyDict_GetItemString(g, name) : nullptr;
    if (!m) {
        PyErr_Format(PyExc_NameError, "name '%s' is not defined", name);
        return nullptr;
    }
    if (!attr) return Py_NewRef(m);
    return PyObject_GetAttrString(m, attr);
}

PyObject* geometry_input(PyObject* cls, PyObject* x) {
    if (PyDict_CheckExact(x)) return Py_NewRef(x);
    static OpRef loads{"Geometry", "loads"};
    return loads.call(cls, {x});
}

PyObject* expected_type(const char* want, PyObject* found) {
    PyErr_Format(PyExc_TypeError, "Expected %s, got %.200s", want, Py_TYPE(found)->tp_name);
    return nullptr;
}

PyObject* begin_quiet() {
    Ref warnings(PyImport_ImportModule("warnings"));
    if (!warnings) return nullptr;
    Ref cm(PyObject_CallMethod(warnings.get(), "catch_warnings", nullptr));
    if (!cm) return nullptr;
    if (!Ref(PyObject_CallMethod(cm.get(), "__enter__", nullptr))) return nullptr;
    for (PyObject* cat : {PyExc_FutureWarning, PyExc_DeprecationWarning}) {
        if (!Ref(PyObject_CallMethod(warnings.get(), "simplefilter", "sO", "ignore", cat))) {
            // The filter's error wins over any from leaving the block.
            Ref exc(PyErr_GetRaisedException());
            end_quiet(cm.release());
            PyErr_SetRaisedException(exc.release());
            return nullptr;
        }
    }
    return cm.release();
}

bool end_quiet(PyObject* cm) {
    Ref manager(cm);
    return bool(Ref(PyObject_CallMethod(manager.get(), "__exit__", "OOO", Py_None, Py_None, Py_None)));
}

PyObject* safe_fromstring(PyObject* text) {
    Ref etree(module_attr("etree"));
    if (!etree) return nullptr;
    // A parser of its own per call: parsers keep per-document state.
    Ref make(PyObject_GetAttrString(etree.get(), "XMLParser"));
    if (!make) return nullptr;
    Ref kw(Py_BuildValue("{sOsOsOsOsO}", "resolve_entities", Py_False, "load_dtd", Py_False, "no_network", Py_True,
                         "dtd_validation", Py_False, "huge_tree", Py_False));
    if (!kw) return nullptr;
    Ref empty(PyTuple_New(0));
    if (!empty) return nullptr;
    Ref parser(PyObject_Call(make.get(), empty.get(), kw.get()));
    if (!parser) return nullptr;
    return PyObject_CallMethod(etree.get(), "fromstring", "OO", text, parser.get());
}

}  // namespace orbisk::geometry
