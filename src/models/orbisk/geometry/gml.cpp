// GML 3.2 through the pygml package: Geometry.toGml and Geometry.fromGml.
#include "geometry/bindings.hpp"
#include "geometry/writers_common.hpp"

namespace orbisk::geometry {

namespace {

// The encoder writes the axis-swapped coordinates back into the dictionary
// it is given (and into each member of a collection), so it gets copies of
// the dictionaries; the coordinate lists themselves it only reads.
PyObject* copy_for_encoder(PyObject* g) {
    if (!PyDict_Check(g)) return Py_NewRef(g);
    const Interned* names = interned();
    if (!names) return nullptr;
    Ref d(PyDict_Copy(g));
    if (!d) return nullptr;
    Ref members;
    if (PyDict_GetItemRef(d.get(), names->geometries, members.put()) < 0) return nullptr;
    if (!members) return d.release();
    const bool is_list = PyList_CheckExact(members.get()), is_tuple = PyTuple_CheckExact(members.get());
    if (!is_list && !is_tuple) return d.release();
    // Copying a member looks keys up in its dictionary, which can run the
    // caller's __eq__ and change the member list under the loop: walk it as
    // iteration does (length re-read, each item held while it is copied).
    Ref copy(PyList_New(0));
    if (!copy || !enter_recursion(" while copying a geometry")) return nullptr;
    bool ok =
        for_each(members.get(), [&](PyObject* member) { return append_new(copy.get(), copy_for_encoder(member)); });
    leave_recursion();
    if (!ok) return nullptr;
    if (is_tuple) copy.reset(PyList_AsTuple(copy.get()));
    if (!copy || PyDict_SetItem(d.get(), names->geometries, copy.get()) < 0) return nullptr;
    return d.release();
}

// Nested tuples and lists become lists; numbers and texts stay as they are;
// sets and dictionaries are rebuilt of converted members; anything else is None.
PyObject* sequence(PyObject* c) {
    if (PyLong_Check(c) || PyFloat_Check(c) || PyUnicode_Check(c)) return Py_NewRef(c);
    const bool is_set = PySet_Check(c), is_list = PyList_Check(c), is_tuple = PyTuple_Check(c),
               is_dict = PyDict_Check(c);
    if (!is_set && !is_list && !is_tuple && !is_dict) Py_RETURN_NONE;
    if (!enter_recursion(" while converting coordinates")) return nullptr;
    Ref out(is_set ? PySet_New(nullptr) : is_dict ? PyDict_New() : PyList_New(0));
    bool ok = bool(out);
    if (ok && is_dict) {
        // Over a snapshot of the items, as iterating the dictionary would fail
        // if converting changed it.
        Ref items(PyDict_Items(c));
        ok = items && for_each(items.get(), [&](PyObject* kv) {
                 Ref k(sequence(PyTuple_GET_ITEM(kv, 0)));
                 if (!k) return false;
                 Ref v(sequence(PyTuple_GET_ITEM(kv, 1)));
                 return v && PyDict_SetItem(out.get(), k.get(), v.get()) == 0;
             });
    } else if (ok) {
        ok = for_each(c, [&](PyObject* item) {
            Ref v(sequence(item));
            if (!v) return false;
            return (is_set ? PySet_Add(out.get(), v.get()) : PyList_Append(out.get(), v.get())) == 0;
        });
    }
    leave_recursion();
    return ok ? out.release() : nullptr;
}

}  // namespace

PyObject* to_gml(Args& a) {
    const auto p = named<GEOMETRY_PARAMS>(a);
    Ref copy;
    {
        Ref g(geometry_input(a.recv, p.obj<"geometry">()));
        if (!g) return nullptr;
        copy.reset(copy_for_encoder(g.get()));
    }
    if (!copy) return nullptr;
    Ref encode(module_attr(&Interned::pygml, &Interned::v32));
    if (!encode) return nullptr;
    encode.reset(named_attr(encode.get(), &Interned::encode_v32));
    if (!encode) return nullptr;
    return PyObject_CallFunction(encode.get(), "Os", copy.get(), "-1");
}

PyObject* from_gml(Args& a) {
    PyObject* x = named<FROM_GML_PARAMS>(a).obj<"geometry">();
    int el;
    {
        Ref iselement(module_attr(&Interned::etree, &Interned::iselement));
        if (!iselement) return nullptr;
        Ref is(PyObject_CallOneArg(iselement.get(), x));
        if (!is) return nullptr;
        el = PyObject_IsTrue(is.get());
    }
    if (el < 0) return nullptr;
    Ref mapping;
    {
        // Text is parsed here, safely, and the package gets the element.
        Ref element(el ? Py_NewRef(x) : safe_fromstring(x));
        if (!element) return nullptr;
        Ref parse(module_attr(&Interned::pygml, &Interned::parse));
        if (!parse) return nullptr;
        Ref parsed(PyObject_CallOneArg(parse.get(), element.get()));
        if (!parsed) return nullptr;
        mapping.reset(named_attr(parsed.get(), &Interned::geo_interface));
    }
    if (!mapping) return nullptr;
    {
        const Interned* names = interned();
        if (!names) return nullptr;
        PyObject* key = names->coordinates;
        Ref coords(PyObject_GetItem(mapping.get(), key));
        if (!coords) return nullptr;
        Ref converted(sequence(coords.get()));
        if (!converted || PyObject_SetItem(mapping.get(), key, converted.get()) < 0) return nullptr;
    }
    if (!PyDict_CheckExact(mapping.get())) return expected_type("dict", mapping.get());
    return mapping.release();
}

}  // namespace orbisk::geometry
