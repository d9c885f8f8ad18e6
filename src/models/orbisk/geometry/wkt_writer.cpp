// Geometry.toWkt: WKT on one line in the module's own layout ("POINT (1 2)",
// items separated by "," without blanks), written here without the engine.
#include <string>

#include "pytext.hpp"
#include "writers.hpp"
#include "writers_common.hpp"

namespace orbisk::geometry {

namespace {

const char* const KEYWORDS[] = {"POINT", "MULTIPOINT", "LINESTRING", "MULTILINESTRING", "POLYGON", "MULTIPOLYGON"};

// The ordinates of one vertex, each as str() prints it, joined by blanks.
bool position(std::string& out, PyObject* vertex) {
    bool first = true;
    return for_each(vertex, [&](PyObject* v) {
        if (!first) out += ' ';
        first = false;
        return append_str(out, v);
    });
}

// "(" + the items of seq, each written by item(), joined by "," + ")".
template <class F>
bool list_of(std::string& out, PyObject* seq, F&& item) {
    out += '(';
    bool first = true;
    bool ok = for_each(seq, [&](PyObject* v) {
        if (!first) out += ',';
        first = false;
        return item(v);
    });
    out += ')';
    return ok;
}

bool positions(std::string& out, PyObject* seq) {
    return list_of(out, seq, [&](PyObject* v) { return position(out, v); });
}

bool lines(std::string& out, PyObject* seq) {
    return list_of(out, seq, [&](PyObject* v) { return positions(out, v); });
}

bool polygons(std::string& out, PyObject* seq) {
    return list_of(out, seq, [&](PyObject* v) { return lines(out, v); });
}

OpRef to_wkt_ref{"Geometry", "toWkt"};

// Appends the text of one geometry dictionary (already through the input rule).
bool write(PyObject* cls, PyObject* g, std::string& out) {
    PyObject* key = PyUnicode_FromString("type");
    PyObject* t = key ? PyObject_GetItem(g, key) : nullptr;
    Py_XDECREF(key);
    if (!t) return false;
    bool ok = false;
    int truth = PyObject_IsTrue(t);
    if (truth < 0) goto done;
    if (truth) {
        int has = PyMapping_HasKeyStringWithError(g, "coordinates");
        if (has < 0) goto done;
        if (has) {
            PyObject* c = PyMapping_GetItemString(g, "coordinates");
            if (!c) goto done;
            int k = match_type(t);
            if (k == -2) {
                Py_DECREF(c);
                goto done;
            }
            if (k < T_POINT || k > T_MULTIPOLYGON) {
                Py_DECREF(c);
                raise_exception("Invalid geometry type.");
                goto done;
            }
            out += KEYWORDS[k];
            out += ' ';
            switch (k) {
            case T_POINT:
                out += '(';
                ok = position(out, c);
                out += ')';
                break;
            case T_MULTIPOINT:
            case T_LINESTRING: ok = positions(out, c); break;
            case T_MULTILINESTRING:
            case T_POLYGON: ok = lines(out, c); break;
            default: ok = polygons(out, c); break;
            }
            Py_DECREF(c);
            goto done;
        }
        has = PyMapping_HasKeyStringWithError(g, "geometries");
        if (has < 0) goto done;
        if (has) {
            PyObject* members = PyMapping_GetItemString(g, "geometries");
            if (!members) goto done;
            PyObject* gc = PyUnicode_FromString("GeometryCollection");
            int is_gc = gc ? PyObject_RichCompareBool(t, gc, Py_EQ) : -1;
            Py_XDECREF(gc);
            if (is_gc < 0) {
                Py_DECREF(members);
                goto done;
            }
            if (is_gc && PyList_CheckExact(members)) {
                out += "GEOMETRYCOLLECTION (";
                Py_ssize_t i = 0;
                ok = for_each(members, [&](PyObject* m) {
                    if (i) out += ',';
                    if (!enter_recursion(" while writing WKT")) return false;
                    PyObject* s = to_wkt_ref.call(cls, {m});
                    leave_recursion();
                    if (!s) return false;
                    bool good = PyUnicode_Check(s);
                    if (good)
                        good = append_unicode(out, s);
                    else
                        PyErr_Format(PyExc_TypeError, "sequence item %zd: expected str instance, %.80s found", i,
                                     Py_TYPE(s)->tp_name);
                    Py_DECREF(s);
                    ++i;
                    return good;
                });
                out += ')';
                Py_DECREF(members);
                goto done;
            }
            Py_DECREF(members);
        }
    }
    raise_exception("Invalid geometry type.");
done:
    Py_DECREF(t);
    return ok;
}

}  // namespace

PyObject* to_wkt(Args& a) {
    PyObject* g = geometry_input(a.recv, a.v[0]);
    if (!g) return nullptr;
    std::string out;
    out.reserve(256);
    bool ok = write(a.recv, g, out);
    Py_DECREF(g);
    if (!ok) return nullptr;
    return to_unicode(out);
}

}  // namespace orbisk::geometry
