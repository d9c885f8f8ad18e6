// The writers' shared steps that are not templates (writers_common.hpp): a
// module global's attribute, the geometry argument read through cls.loads,
// the warning filters held quiet around GDAL's bindings, the name of a
// markup node in a message, lxml's parser for untrusted text, and the
// refusal of an element of another class than lxml's own.
#include "module/op_refs.hpp"
#include "geometry/writers_common.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <string_view>

namespace orbisk::geometry {

PyObject* module_attr(PyObject* Interned::* name, PyObject* Interned::* attr) {
    const Interned* names = interned();
    if (!names) return nullptr;
    PyObject* g = module_globals();
    // Held while its attribute is read: the read may run code that rebinds
    // the module's global.
    Ref m;
    if (g && PyDict_GetItemRef(g, names->*name, m.put()) < 0) return nullptr;
    if (!m) {
        PyErr_Format(PyExc_NameError, "name '%U' is not defined", names->*name);
        return nullptr;
    }
    if (!attr) return m.release();
    return PyObject_GetAttr(m.get(), names->*attr);
}

PyObject* geometry_input(PyObject* cls, PyObject* x) {
    if (PyDict_CheckExact(x)) return Py_NewRef(x);
    return ops::loads.call(cls, {x});
}

bool entity_reference(PyObject* node) { return std::string_view(Py_TYPE(node)->tp_name).ends_with("_Entity"); }

PyObject* markup_name(PyObject* node) {
    const std::string_view type(Py_TYPE(node)->tp_name);
    if (entity_reference(node)) {
        Ref text(named_attr(node, &Interned::text));
        return text ? PyUnicode_FromFormat("entity reference %.100S", text.get()) : nullptr;
    }
    return PyUnicode_FromString(type.ends_with("_Comment")                 ? "comment"
                                : type.ends_with("_ProcessingInstruction") ? "processing instruction"
                                                                           : Py_TYPE(node)->tp_name);
}

PyObject* safe_fromstring(PyObject* text) {
    Ref etree(module_attr(&Interned::etree));
    if (!etree) return nullptr;
    // A parser of its own per call: parsers keep per-document state.
    Ref make(named_attr(etree.get(), &Interned::xml_parser));
    if (!make) return nullptr;
    Ref kw(Py_BuildValue("{sOsOsOsOsO}", "resolve_entities", Py_False, "load_dtd", Py_False, "no_network", Py_True,
                         "dtd_validation", Py_False, "huge_tree", Py_False));
    if (!kw) return nullptr;
    Ref empty(PyTuple_New(0));
    if (!empty) return nullptr;
    Ref parser(PyObject_Call(make.get(), empty.get(), kw.get()));
    if (!parser) return nullptr;
    return named_method(etree.get(), &Interned::fromstring, text, parser.get());
}

void refuse_element_class(PyObject* element) {
    PyErr_Format(PyExc_TypeError,
                 "Unsupported element class %.200s: no element of lxml's own class can be had under the element "
                 "class lookup in force",
                 Py_TYPE(element)->tp_name);
}

bool MemberPath::enter(Py_ssize_t i) {
    try {
        path_.push_back(i);
        return true;
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
        return false;
    }
}

PyObject* MemberPath::text(const char* first) const {
    Ref text(PyUnicode_FromString(first));
    for (std::size_t i = path_.size(); text && i-- > 0;)
        text.reset(PyUnicode_FromFormat("%U%s member %zd", text.get(), i + 1 == path_.size() ? "" : " of", path_[i]));
    return text.release();
}

}  // namespace orbisk::geometry
