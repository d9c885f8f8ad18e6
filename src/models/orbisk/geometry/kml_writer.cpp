// Geometry.toKml: one geometry as a bare KML 2.2 geometry element (Point,
// LineString, Polygon, MultiGeometry) without namespace, built with lxml.
//
// The writer is a dispatcher over seven builders sharing one element factory.
// Their declared argument types are checked as the interpreter checks typed
// arguments ("Expected list, got tuple").
#include <string>

#include "pytext.hpp"
#include "writers.hpp"
#include "writers_common.hpp"

namespace orbisk::geometry {

namespace {

class KmlWriter {
public:
    KmlWriter() = default;
    ~KmlWriter() {
        Py_XDECREF(element_);
        Py_XDECREF(table_);
        Py_XDECREF(empty_);
    }
    bool init();
    PyObject* kml(PyObject* geojson);

private:
    PyObject* element_ = nullptr;  // etree.Element
    PyObject* table_ = nullptr;    // type name -> builder index
    PyObject* empty_ = nullptr;    // ""

    // The element factory: data is an element (one child), a list of
    // elements (the children) or a text (the element's text).
    PyObject* tag(const char* name, PyObject* data, bool is_element);
    PyObject* tag_text(const char* name, const std::string& text);
    PyObject* coordinates_of(PyObject* geojson);  // geojson.get("coordinates", [])

    bool gen_linear_ring(PyObject* coords, std::string& out);
    PyObject* geo_point(PyObject* geojson);
    PyObject* geo_line_string(PyObject* geojson);
    PyObject* geo_polygon(PyObject* geojson);
    PyObject* geo_multi(PyObject* geojson, PyObject* (KmlWriter::*single)(PyObject*));
    PyObject* geo_geometry_collection(PyObject* geojson);
    PyObject* ring_element(const char* boundary, PyObject* ring);
};

bool KmlWriter::init() {
    element_ = module_attr("etree", "Element");
    if (!element_) return false;
    empty_ = PyUnicode_FromString("");
    table_ = PyDict_New();
    if (!empty_ || !table_) return false;
    static const char* const NAMES[] = {"Point",   "MultiPoint",   "LineString",        "MultiLineString",
                                        "Polygon", "MultiPolygon", "GeometryCollection"};
    for (long i = 0; i < 7; ++i) {
        PyObject* v = PyLong_FromLong(i);
        if (!v || PyDict_SetItemString(table_, NAMES[i], v) < 0) {
            Py_XDECREF(v);
            return false;
        }
        Py_DECREF(v);
    }
    return true;
}

PyObject* KmlWriter::tag(const char* name, PyObject* data, bool is_element) {
    PyObject* el = PyObject_CallFunction(element_, "s", name);
    if (!el) return nullptr;
    PyObject* r = nullptr;
    if (is_element) {
        r = PyObject_CallMethod(el, "append", "O", data);
    } else if (PyList_CheckExact(data)) {
        bool ok = for_each(data, [&](PyObject* child) {
            PyObject* x = PyObject_CallMethod(el, "append", "O", child);
            Py_XDECREF(x);
            return x != nullptr;
        });
        r = ok ? Py_NewRef(Py_None) : nullptr;
    } else {
        r = PyObject_SetAttrString(el, "text", data) == 0 ? Py_NewRef(Py_None) : nullptr;
    }
    if (!r) {
        Py_DECREF(el);
        return nullptr;
    }
    Py_DECREF(r);
    return el;
}

PyObject* KmlWriter::tag_text(const char* name, const std::string& text) {
    PyObject* s = to_unicode(text);
    if (!s) return nullptr;
    PyObject* el = tag(name, s, false);
    Py_DECREF(s);
    return el;
}

PyObject* KmlWriter::coordinates_of(PyObject* geojson) {
    PyObject* c = nullptr;
    if (PyDict_GetItemStringRef(geojson, "coordinates", &c) < 0) return nullptr;
    return c ? c : PyList_New(0);
}

bool KmlWriter::gen_linear_ring(PyObject* coords, std::string& out) {
    if (!PyList_CheckExact(coords)) {
        expected_type("list", coords);
        return false;
    }
    bool first = true;
    return for_each(coords, [&](PyObject* pos) {
        if (!first) out += ' ';
        first = false;
        bool first_v = true;
        return for_each(pos, [&](PyObject* v) {
            if (!first_v) out += ',';
            first_v = false;
            return append_str(out, v);
        });
    });
}

PyObject* KmlWriter::geo_point(PyObject* geojson) {
    PyObject* c = coordinates_of(geojson);
    if (!c) return nullptr;
    std::string text;
    bool first = true;
    bool ok = for_each(c, [&](PyObject* v) {
        if (!first) text += ',';
        first = false;
        return append_str(text, v);
    });
    Py_DECREF(c);
    if (!ok) return nullptr;
    PyObject* coords = tag_text("coordinates", text);
    if (!coords) return nullptr;
    PyObject* el = tag("Point", coords, true);
    Py_DECREF(coords);
    return el;
}

PyObject* KmlWriter::geo_line_string(PyObject* geojson) {
    PyObject* c = coordinates_of(geojson);
    if (!c) return nullptr;
    std::string text;
    bool ok = gen_linear_ring(c, text);
    Py_DECREF(c);
    if (!ok) return nullptr;
    PyObject* coords = tag_text("coordinates", text);
    if (!coords) return nullptr;
    PyObject* el = tag("LineString", coords, true);
    Py_DECREF(coords);
    return el;
}

// outerBoundaryIs/innerBoundaryIs > LinearRing > coordinates
PyObject* KmlWriter::ring_element(const char* boundary, PyObject* ring) {
    std::string text;
    if (!gen_linear_ring(ring, text)) return nullptr;
    PyObject* coords = tag_text("coordinates", text);
    if (!coords) return nullptr;
    PyObject* lr = tag("LinearRing", coords, true);
    Py_DECREF(coords);
    if (!lr) return nullptr;
    PyObject* b = tag(boundary, lr, true);
    Py_DECREF(lr);
    return b;
}

PyObject* KmlWriter::geo_polygon(PyObject* geojson) {
    PyObject* rings = coordinates_of(geojson);
    if (!rings) return nullptr;
    PyObject* children = nullptr;
    PyObject* holes = nullptr;
    PyObject* el = nullptr;
    PyObject* outer = nullptr;
    {
        PyObject* zero = PyLong_FromLong(0);
        outer = zero ? PyObject_GetItem(rings, zero) : nullptr;
        Py_XDECREF(zero);
        if (!outer) goto done;
    }
    {
        PyObject* one = PyLong_FromLong(1);
        PyObject* sl = one ? PySlice_New(one, Py_None, Py_None) : nullptr;
        Py_XDECREF(one);
        holes = sl ? PyObject_GetItem(rings, sl) : nullptr;
        Py_XDECREF(sl);
    }
    if (!holes) goto done;
    children = PyList_New(0);
    if (!children) goto done;
    {
        PyObject* o = ring_element("outerBoundaryIs", outer);
        if (!o || PyList_Append(children, o) < 0) {
            Py_XDECREF(o);
            goto done;
        }
        Py_DECREF(o);
    }
    if (!for_each(holes, [&](PyObject* hole) {
            PyObject* h = ring_element("innerBoundaryIs", hole);
            if (!h) return false;
            int rc = PyList_Append(children, h);
            Py_DECREF(h);
            return rc == 0;
        }))
        goto done;
    el = tag("Polygon", children, false);
done:
    Py_XDECREF(children);
    Py_XDECREF(holes);
    Py_XDECREF(outer);
    Py_DECREF(rings);
    return el;
}

PyObject* KmlWriter::geo_multi(PyObject* geojson, PyObject* (KmlWriter::*single)(PyObject*)) {
    PyObject* members = coordinates_of(geojson);
    if (!members) return nullptr;
    PyObject* children = PyList_New(0);
    bool ok = children && for_each(members, [&](PyObject* m) {
                  // A temporary dictionary holding only the member's coordinates.
                  PyObject* d = PyDict_New();
                  if (!d || PyDict_SetItemString(d, "coordinates", m) < 0) {
                      Py_XDECREF(d);
                      return false;
                  }
                  PyObject* el = (this->*single)(d);
                  Py_DECREF(d);
                  if (!el) return false;
                  int rc = PyList_Append(children, el);
                  Py_DECREF(el);
                  return rc == 0;
              });
    Py_DECREF(members);
    PyObject* el = ok ? tag("MultiGeometry", children, false) : nullptr;
    Py_XDECREF(children);
    return el;
}

PyObject* KmlWriter::geo_geometry_collection(PyObject* geojson) {
    PyObject* members;
    if (PyDict_GetItemStringRef(geojson, "geometries", &members) < 0) return nullptr;
    if (!members) members = PyList_New(0);
    if (!members) return nullptr;
    PyObject* children = PyList_New(0);
    bool ok = children && for_each(members, [&](PyObject* m) {
                  if (!PyDict_CheckExact(m)) {
                      expected_type("dict", m);
                      return false;
                  }
                  if (!enter_recursion(" while writing KML")) return false;
                  PyObject* el = kml(m);
                  leave_recursion();
                  if (!el) return false;
                  int rc = PyList_Append(children, el);
                  Py_DECREF(el);
                  return rc == 0;
              });
    Py_DECREF(members);
    PyObject* el = ok ? tag("MultiGeometry", children, false) : nullptr;
    Py_XDECREF(children);
    return el;
}

PyObject* KmlWriter::kml(PyObject* geojson) {
    PyObject* the_type;
    if (PyDict_GetItemStringRef(geojson, "type", &the_type) < 0) return nullptr;
    if (!the_type) the_type = Py_NewRef(empty_);
    PyObject* idx = PyDict_GetItemWithError(table_, the_type);
    if (!idx) {
        if (!PyErr_Occurred()) {
            PyObject* empty_spec = PyUnicode_FromString("");
            PyObject* text = empty_spec ? PyObject_Format(the_type, empty_spec) : nullptr;
            Py_XDECREF(empty_spec);
            if (text) {
                PyErr_Format(PyExc_Exception, "[%U] is not a valid type in [geometry] parameter.", text);
                Py_DECREF(text);
            }
        }
        Py_DECREF(the_type);
        return nullptr;
    }
    Py_DECREF(the_type);
    switch (PyLong_AsLong(idx)) {
    case T_POINT: return geo_point(geojson);
    case T_MULTIPOINT: return geo_multi(geojson, &KmlWriter::geo_point);
    case T_LINESTRING: return geo_line_string(geojson);
    case T_MULTILINESTRING: return geo_multi(geojson, &KmlWriter::geo_line_string);
    case T_POLYGON: return geo_polygon(geojson);
    case T_MULTIPOLYGON: return geo_multi(geojson, &KmlWriter::geo_polygon);
    default: return geo_geometry_collection(geojson);
    }
}

}  // namespace

PyObject* to_kml(Args& a) {
    PyObject* g = geometry_input(a.recv, a.v[0]);
    if (!g) return nullptr;
    if (!PyDict_CheckExact(g)) {
        expected_type("dict", g);
        Py_DECREF(g);
        return nullptr;
    }
    KmlWriter w;
    PyObject* r = w.init() ? w.kml(g) : nullptr;
    Py_DECREF(g);
    return r;
}

}  // namespace orbisk::geometry
