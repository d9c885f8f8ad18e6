// Geometry.toOgr and Geometry.fromOgr: GDAL/OGR geometries to and from
// GeoJSON-geometry dictionaries, through GeoJSON text.
//
// GDAL 3.7 and later warn (FutureWarning) from inside their bindings when the
// process never chose between UseExceptions and DontUseExceptions.  Choosing
// for the caller would change GDAL's behaviour process-wide, so the calls
// into OGR run with those warnings silenced for their duration only.
#include "pytext.hpp"
#include "writers.hpp"
#include "writers_common.hpp"

namespace orbisk::geometry {

PyObject* to_ogr(Args& a) {
    PyObject* g = geometry_input(a.recv, a.v[0]);
    if (!g) return nullptr;
    PyObject* text = json_dumps(g);
    Py_DECREF(g);
    if (!text) return nullptr;
    PyObject* create = module_attr("ogr", "CreateGeometryFromJson");
    if (!create) {
        Py_DECREF(text);
        return nullptr;
    }
    PyObject* r = quietly([&]() -> PyObject* {
        PyObject* result = PyObject_CallOneArg(create, text);
        if (!result || result == Py_None) return result;
        PyObject* e = PyObject_CallMethod(result, "IsEmpty", nullptr);
        int empty = e ? PyObject_IsTrue(e) : -1;
        Py_XDECREF(e);
        if (empty < 0) {
            Py_DECREF(result);
            return nullptr;
        }
        if (empty) {
            Py_DECREF(result);
            Py_RETURN_NONE;
        }
        return result;
    });
    Py_DECREF(create);
    Py_DECREF(text);
    return r;
}

PyObject* from_ogr(Args& a) {
    PyObject* geometry = a.v[0];
    PyObject* text = quietly([&]() { return PyObject_CallMethod(geometry, "ExportToJson", nullptr); });
    if (!text) return nullptr;
    PyObject* loads = module_attr("json", "loads");
    PyObject* r = loads ? PyObject_CallOneArg(loads, text) : nullptr;
    Py_XDECREF(loads);
    Py_DECREF(text);
    // The declared result (exactly a dict, or None) is checked on return.
    return r;
}

}  // namespace orbisk::geometry
