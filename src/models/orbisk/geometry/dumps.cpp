// Geometry.dumps: a geometry as text in a format chosen by name.
#include <cstring>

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
    const char* f = PyUnicode_AsUTF8(lower);
    if (!f) {
        // A lone surrogate cannot be any of the names.
        PyErr_Clear();
        f = "";
    }
    PyObject* r = nullptr;
    if (std::strcmp(f, "gml") == 0) {
        r = xml_text(to_gml_ref.call(a.recv, {geometry}));
    } else if (std::strcmp(f, "kml") == 0) {
        r = xml_text(to_kml_ref.call(a.recv, {geometry}));
    } else if (std::strcmp(f, "wkt") == 0) {
        r = to_wkt_ref.call(a.recv, {geometry});
    } else if (std::strcmp(f, "wkb") == 0) {
        r = to_wkb_ref.call(a.recv, {geometry});
    } else if (std::strcmp(f, "json") == 0 || std::strcmp(f, "geojson") == 0) {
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
