// GML 3.2 through the pygml package: Geometry.toGml and Geometry.fromGml.
#include "writers.hpp"
#include "writers_common.hpp"

namespace orbisk::geometry {

namespace {

// The encoder writes the axis-swapped coordinates back into the dictionary
// it is given (and into each member of a collection), so it gets copies of
// the dictionaries; the coordinate lists themselves it only reads.
PyObject* copy_for_encoder(PyObject* g) {
    if (!PyDict_Check(g)) return Py_NewRef(g);
    PyObject* d = PyDict_Copy(g);
    if (!d) return nullptr;
    PyObject* members;
    if (PyDict_GetItemStringRef(d, "geometries", &members) < 0) {
        Py_DECREF(d);
        return nullptr;
    }
    if (!members) return d;
    const bool is_list = PyList_CheckExact(members), is_tuple = PyTuple_CheckExact(members);
    if (!is_list && !is_tuple) {
        Py_DECREF(members);
        return d;
    }
    // Copying a member looks keys up in its dictionary, which can run the
    // caller's __eq__ and change the member list under the loop: walk it as
    // iteration does (length re-read, each item held while it is copied).
    PyObject* copy = PyList_New(0);
    bool ok = copy != nullptr && enter_recursion(" while copying a geometry");
    if (ok) {
        ok = for_each(members, [&](PyObject* member) {
            PyObject* m = copy_for_encoder(member);
            if (!m) return false;
            int rc = PyList_Append(copy, m);
            Py_DECREF(m);
            return rc == 0;
        });
        leave_recursion();
    }
    if (ok && is_tuple) Py_SETREF(copy, PyList_AsTuple(copy));
    ok = ok && copy != nullptr;
    Py_DECREF(members);
    if (!ok || PyDict_SetItemString(d, "geometries", copy) < 0) {
        Py_XDECREF(copy);
        Py_DECREF(d);
        return nullptr;
    }
    Py_DECREF(copy);
    return d;
}

// Nested tuples and lists become lists; numbers and texts stay as they are;
// sets and dictionaries are rebuilt of converted members; anything else is None.
PyObject* sequence(PyObject* c) {
    if (PyLong_Check(c) || PyFloat_Check(c) || PyUnicode_Check(c)) return Py_NewRef(c);
    const bool is_set = PySet_Check(c), is_list = PyList_Check(c), is_tuple = PyTuple_Check(c),
               is_dict = PyDict_Check(c);
    if (!is_set && !is_list && !is_tuple && !is_dict) Py_RETURN_NONE;
    if (!enter_recursion(" while converting coordinates")) return nullptr;
    PyObject* out = is_set ? PySet_New(nullptr) : is_dict ? PyDict_New() : PyList_New(0);
    bool ok = out != nullptr;
    if (ok && is_dict) {
        // Over a snapshot of the items, as iterating the dictionary would fail
        // if converting changed it.
        PyObject* items = PyDict_Items(c);
        ok = items && for_each(items, [&](PyObject* kv) {
                 PyObject* k = sequence(PyTuple_GET_ITEM(kv, 0));
                 PyObject* v = k ? sequence(PyTuple_GET_ITEM(kv, 1)) : nullptr;
                 bool good = v && PyDict_SetItem(out, k, v) == 0;
                 Py_XDECREF(k);
                 Py_XDECREF(v);
                 return good;
             });
        Py_XDECREF(items);
    } else if (ok) {
        ok = for_each(c, [&](PyObject* item) {
            PyObject* v = sequence(item);
            if (!v) return false;
            int rc = is_set ? PySet_Add(out, v) : PyList_Append(out, v);
            Py_DECREF(v);
            return rc == 0;
        });
    }
    leave_recursion();
    if (!ok) Py_CLEAR(out);
    return out;
}

}  // namespace

PyObject* to_gml(Args& a) {
    PyObject* g = geometry_input(a.recv, a.v[0]);
    if (!g) return nullptr;
    PyObject* copy = copy_for_encoder(g);
    Py_DECREF(g);
    if (!copy) return nullptr;
    PyObject* encode = module_attr("pygml", "v32");
    if (encode) Py_SETREF(encode, PyObject_GetAttrString(encode, "encode_v32"));
    PyObject* r = encode ? PyObject_CallFunction(encode, "Os", copy, "-1") : nullptr;
    Py_XDECREF(encode);
    Py_DECREF(copy);
    return r;
}

PyObject* from_gml(Args& a) {
    PyObject* x = a.v[0];
    PyObject* iselement = module_attr("etree", "iselement");
    if (!iselement) return nullptr;
    PyObject* is = PyObject_CallOneArg(iselement, x);
    Py_DECREF(iselement);
    int el = is ? PyObject_IsTrue(is) : -1;
    Py_XDECREF(is);
    if (el < 0) return nullptr;
    // Text is parsed here, safely, and the package gets the element.
    PyObject* element = el ? Py_NewRef(x) : safe_fromstring(x);
    if (!element) return nullptr;
    PyObject* parse = module_attr("pygml", "parse");
    PyObject* parsed = parse ? PyObject_CallOneArg(parse, element) : nullptr;
    Py_XDECREF(parse);
    Py_DECREF(element);
    if (!parsed) return nullptr;
    PyObject* mapping = PyObject_GetAttrString(parsed, "__geo_interface__");
    Py_DECREF(parsed);
    if (!mapping) return nullptr;
    PyObject* key = PyUnicode_FromString("coordinates");
    PyObject* coords = key ? PyObject_GetItem(mapping, key) : nullptr;
    PyObject* converted = coords ? sequence(coords) : nullptr;
    bool ok = converted && PyObject_SetItem(mapping, key, converted) == 0;
    Py_XDECREF(converted);
    Py_XDECREF(coords);
    Py_XDECREF(key);
    if (!ok) {
        Py_DECREF(mapping);
        return nullptr;
    }
    if (!PyDict_CheckExact(mapping)) {
        expected_type("dict", mapping);
        Py_DECREF(mapping);
        return nullptr;
    }
    return mapping;
}

}  // namespace orbisk::geometry
