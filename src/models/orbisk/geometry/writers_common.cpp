#include "writers_common.hpp"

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

int match_type(PyObject* t) {
    static const char* const NAMES[] = {"Point",   "MultiPoint",   "LineString",        "MultiLineString",
                                        "Polygon", "MultiPolygon", "GeometryCollection"};
    if (PyUnicode_CheckExact(t)) {
        for (int i = 0; i < 7; ++i)
            if (PyUnicode_CompareWithASCIIString(t, NAMES[i]) == 0) return i;
        return T_NONE;
    }
    // Anything else compares as `==` does.
    for (int i = 0; i < 7; ++i) {
        PyObject* n = PyUnicode_FromString(NAMES[i]);
        if (!n) return -2;
        int eq = PyObject_RichCompareBool(t, n, Py_EQ);
        Py_DECREF(n);
        if (eq < 0) return -2;
        if (eq) return i;
    }
    return T_NONE;
}

PyObject* expected_type(const char* want, PyObject* found) {
    PyErr_Format(PyExc_TypeError, "Expected %s, got %.200s", want, Py_TYPE(found)->tp_name);
    return nullptr;
}

PyObject* raise_exception(const char* msg) {
    PyErr_SetString(PyExc_Exception, msg);
    return nullptr;
}

PyObject* begin_quiet() {
    PyObject* warnings = PyImport_ImportModule("warnings");
    if (!warnings) return nullptr;
    PyObject* cm = PyObject_CallMethod(warnings, "catch_warnings", nullptr);
    if (!cm) {
        Py_DECREF(warnings);
        return nullptr;
    }
    PyObject* entered = PyObject_CallMethod(cm, "__enter__", nullptr);
    if (!entered) {
        Py_DECREF(cm);
        Py_DECREF(warnings);
        return nullptr;
    }
    Py_DECREF(entered);
    for (PyObject* cat : {PyExc_FutureWarning, PyExc_DeprecationWarning}) {
        PyObject* r = PyObject_CallMethod(warnings, "simplefilter", "sO", "ignore", cat);
        if (!r) {
            PyObject *et, *ev, *tb;
            PyErr_Fetch(&et, &ev, &tb);
            end_quiet(cm);
            PyErr_Restore(et, ev, tb);
            Py_DECREF(warnings);
            return nullptr;
        }
        Py_DECREF(r);
    }
    Py_DECREF(warnings);
    return cm;
}

bool end_quiet(PyObject* cm) {
    PyObject* r = PyObject_CallMethod(cm, "__exit__", "OOO", Py_None, Py_None, Py_None);
    Py_DECREF(cm);
    if (!r) return false;
    Py_DECREF(r);
    return true;
}

PyObject* safe_fromstring(PyObject* text) {
    PyObject* etree = module_attr("etree");
    if (!etree) return nullptr;
    PyObject* r = nullptr;
    // A parser of its own per call: parsers keep per-document state.
    PyObject* make = PyObject_GetAttrString(etree, "XMLParser");
    PyObject* kw = make ? Py_BuildValue("{sOsOsOsOsO}", "resolve_entities", Py_False, "load_dtd", Py_False,
                                        "no_network", Py_True, "dtd_validation", Py_False, "huge_tree", Py_False)
                        : nullptr;
    PyObject* empty = kw ? PyTuple_New(0) : nullptr;
    PyObject* parser = empty ? PyObject_Call(make, empty, kw) : nullptr;
    if (parser) r = PyObject_CallMethod(etree, "fromstring", "OO", text, parser);
    Py_XDECREF(parser);
    Py_XDECREF(empty);
    Py_XDECREF(kw);
    Py_XDECREF(make);
    Py_DECREF(etree);
    return r;
}

}  // namespace orbisk::geometry
