// Geometry.dumps: a geometry as text in a format chosen by name.
#include "pytext.hpp"
#include "writers.hpp"
#include "writers_common.hpp"

namespace orbisk::geometry {

namespace {

// etree.tostring(element) decoded as UTF-8.
PyObject* xml_text(PyObject* element) {
    if (!element) return nullptr;
    PyObject* tostring = module_attr("etree", "tostring");
    PyObject* b = tostring ? PyObject_CallOneArg(tostring, element) : nullptr;
    Py_XDECREF(tostring);
    Py_DECREF(element);
    if (!b) return nullptr;
    PyObject* r = PyObject_CallMethod(b, "decode", "s", "utf-8");
    Py_DECREF(b);
    return r;
}

OpRef to_gml_ref{"Geometry", "toGml"};
OpRef to_kml_ref{"Geometry", "toKml"};
OpRef to_wkt_ref{"Geometry", "toWkt"};
OpRef to_wkb_ref{"Geometry", "toWkb"};

}  // namespace

PyObject* dumps(Args& a) {
    PyObject* geometry = a.v[0];
    PyObject* format = a.v[1];
    PyObject* lower = PyObject_CallMethod(format, "lower", nullptr);
    if (!lower) return nullptr;
    auto is = [lower](const char* name) { return PyUnicode_CompareWithASCIIString(lower, name) == 0; };
    PyObject* r = nullptr;
    if (is("gml")) {
        r = xml_text(to_gml_ref.call(a.recv, {geometry}));
    } else if (is("kml")) {
        r = xml_text(to_kml_ref.call(a.recv, {geometry}));
    } else if (is("wkt")) {
        r = to_wkt_ref.call(a.recv, {geometry});
    } else if (is("wkb")) {
        r = to_wkb_ref.call(a.recv, {geometry});
    } else if (is("json") || is("geojson")) {
        PyObject* g = geometry_input(a.recv, geometry);
        if (g) {
            r = json_dumps(g);
            Py_DECREF(g);
        }
    } else {
        PyErr_Format(PyExc_Exception, "[%U] is not a valid type in [format] parameter.", format);
    }
    Py_DECREF(lower);
    return r;
}

}  // namespace orbisk::geometry
