// Geometry.getXY (the vertices, or the end points of lines and rings, as
// hashable tuples) and Geometry.swapXY (x and y exchanged in place).
#include <unordered_set>
#include <vector>

#include "writers.hpp"
#include "writers_common.hpp"

namespace orbisk::geometry {

namespace {

OpRef get_xy_ref{"Geometry", "getXY"};
OpRef swap_xy_ref{"Geometry", "swapXY"};

// The dictionary's `type`; a missing key raises the interpreter's KeyError.
PyObject* type_of(PyObject* g) {
    PyObject* key = PyUnicode_FromString("type");
    if (!key) return nullptr;
    PyObject* t = PyObject_GetItem(g, key);
    Py_DECREF(key);
    return t;
}

int equals(PyObject* t, const char* name) {
    if (PyUnicode_CheckExact(t)) return PyUnicode_CompareWithASCIIString(t, name) == 0;
    PyObject* n = PyUnicode_FromString(name);
    if (!n) return -1;
    int eq = PyObject_RichCompareBool(t, n, Py_EQ);
    Py_DECREF(n);
    return eq;
}

// ---------------------------------------------------------------------------
// getXY

struct XY {
    PyObject* out;        // the result list
    PyObject* endpoint;   // its truth value is read when first needed
    int ends = -1;

    bool add(PyObject* vertex) {
        PyObject* t = PySequence_Tuple(vertex);
        if (!t) return false;
        int rc = PyList_Append(out, t);
        Py_DECREF(t);
        return rc == 0;
    }
    bool add_at(PyObject* line, long index) {
        PyObject* i = PyLong_FromLong(index);
        PyObject* v = i ? PyObject_GetItem(line, i) : nullptr;
        Py_XDECREF(i);
        if (!v) return false;
        bool ok = add(v);
        Py_DECREF(v);
        return ok;
    }
    bool line(PyObject* l) {
        if (ends < 0 && (ends = PyObject_IsTrue(endpoint)) < 0) return false;
        if (ends) return add_at(l, 0) && add_at(l, -1);
        return for_each(l, [&](PyObject* v) { return add(v); });
    }
    bool lines(PyObject* ls) {
        return for_each(ls, [&](PyObject* l) { return line(l); });
    }
};

}  // namespace

PyObject* get_xy(Args& a) {
    PyObject* out = PyList_New(0);
    if (!out) return nullptr;
    PyObject* g = geometry_input(a.recv, a.v[0]);
    if (!g) {
        Py_DECREF(out);
        return nullptr;
    }
    XY xy{out, a.v[1]};
    bool ok = false;
    PyObject* t = type_of(g);
    int truth = t ? PyObject_IsTrue(t) : -1;
    if (truth == 0) {
        ok = true;
    } else if (truth > 0) {
        int has = PyMapping_HasKeyStringWithError(g, "coordinates");
        if (has > 0) {
            PyObject* c = PyMapping_GetItemString(g, "coordinates");
            int k = c ? match_type(t) : -2;
            switch (k) {
            case -2: break;
            case T_POINT: ok = xy.add(c); break;
            case T_MULTIPOINT: ok = for_each(c, [&](PyObject* v) { return xy.add(v); }); break;
            case T_LINESTRING: ok = xy.line(c); break;
            case T_MULTILINESTRING:
            case T_POLYGON: ok = xy.lines(c); break;
            case T_MULTIPOLYGON: ok = for_each(c, [&](PyObject* p) { return xy.lines(p); }); break;
            default: raise_exception("Invalid geometry type."); break;
            }
            Py_XDECREF(c);
        } else if (has == 0) {
            has = PyMapping_HasKeyStringWithError(g, "geometries");
            if (has == 0) ok = true;
            if (has > 0) {
                PyObject* members = PyMapping_GetItemString(g, "geometries");
                int gc = members ? equals(t, "GeometryCollection") : -1;
                if (gc == 0 || (gc > 0 && !PyList_CheckExact(members))) {
                    ok = true;
                } else if (gc > 0) {
                    ok = for_each(members, [&](PyObject* m) {
                        if (!enter_recursion(" while listing vertices")) return false;
                        PyObject* part = get_xy_ref.call(a.recv, {m, a.v[1]});
                        leave_recursion();
                        if (!part) return false;
                        bool good = for_each(part, [&](PyObject* v) { return PyList_Append(out, v) == 0; });
                        Py_DECREF(part);
                        return good;
                    });
                }
                Py_XDECREF(members);
            }
        }
    }
    Py_XDECREF(t);
    Py_DECREF(g);
    if (!ok) {
        Py_DECREF(out);
        return nullptr;
    }
    return out;
}

// ---------------------------------------------------------------------------
// swapXY

namespace {

// Exchanges x and y of each vertex object once, however many positions of
// the geometry hold it (a ring closed with its own first vertex object).
struct Swapper {
    std::unordered_set<PyObject*> seen;
    std::vector<PyObject*> alive;  // keeps the seen objects (and their addresses) alive

    ~Swapper() {
        for (PyObject* o : alive) Py_DECREF(o);
    }

    bool vertex(PyObject* v) {
        if (!seen.insert(v).second) return true;
        alive.push_back(Py_NewRef(v));
        if (PyList_CheckExact(v) && PyList_GET_SIZE(v) >= 2) {
            PyObject* x = PyList_GET_ITEM(v, 0);
            PyList_SET_ITEM(v, 0, PyList_GET_ITEM(v, 1));
            PyList_SET_ITEM(v, 1, x);
            return true;
        }
        PyObject* i0 = PyLong_FromLong(0);
        PyObject* i1 = PyLong_FromLong(1);
        PyObject* y = i0 && i1 ? PyObject_GetItem(v, i1) : nullptr;
        PyObject* x = y ? PyObject_GetItem(v, i0) : nullptr;
        bool ok = x && PyObject_SetItem(v, i0, y) == 0 && PyObject_SetItem(v, i1, x) == 0;
        Py_XDECREF(x);
        Py_XDECREF(y);
        Py_XDECREF(i1);
        Py_XDECREF(i0);
        return ok;
    }
    bool line(PyObject* l) {
        return for_each(l, [&](PyObject* v) { return vertex(v); });
    }
    bool lines(PyObject* ls) {
        return for_each(ls, [&](PyObject* l) { return line(l); });
    }
};

}  // namespace

PyObject* swap_xy(Args& a) {
    PyObject* g = geometry_input(a.recv, a.v[0]);
    if (!g) return nullptr;
    bool ok = false;
    PyObject* t = type_of(g);
    int truth = t ? PyObject_IsTrue(t) : -1;
    if (truth == 0) {
        raise_exception("Invalid geometry type.");
    } else if (truth > 0) {
        int has = PyMapping_HasKeyStringWithError(g, "coordinates");
        if (has > 0) {
            PyObject* c = PyMapping_GetItemString(g, "coordinates");
            int k = c ? match_type(t) : -2;
            Swapper s;
            switch (k) {
            case -2: break;
            case T_POINT: ok = s.vertex(c); break;
            case T_MULTIPOINT:
            case T_LINESTRING: ok = s.line(c); break;
            case T_MULTILINESTRING:
            case T_POLYGON: ok = s.lines(c); break;
            case T_MULTIPOLYGON: ok = for_each(c, [&](PyObject* p) { return s.lines(p); }); break;
            default: raise_exception("Invalid geometry type."); break;
            }
            Py_XDECREF(c);
        } else if (has == 0) {
            has = PyMapping_HasKeyStringWithError(g, "geometries");
            if (has == 0) raise_exception("Invalid geometry type.");
            if (has > 0) {
                PyObject* members = PyMapping_GetItemString(g, "geometries");
                int gc = members ? equals(t, "GeometryCollection") : -1;
                if (gc > 0 && PyList_CheckExact(members)) {
                    ok = for_each(members, [&](PyObject* m) {
                        if (!enter_recursion(" while swapping axes")) return false;
                        PyObject* r = swap_xy_ref.call(a.recv, {m});
                        leave_recursion();
                        Py_XDECREF(r);
                        return r != nullptr;
                    });
                } else if (gc >= 0) {
                    raise_exception("Invalid geometry type.");
                }
                Py_XDECREF(members);
            }
        }
    }
    Py_XDECREF(t);
    if (!ok) {
        Py_DECREF(g);
        return nullptr;
    }
    return g;
}

}  // namespace orbisk::geometry
