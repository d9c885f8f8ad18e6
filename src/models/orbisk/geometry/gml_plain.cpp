// The element the GML reader reads (gml_plain.hpp): the test of its class
// and document, and the copy of lxml's own class with the DTD's defaults
// written out.
#include "geometry/gml_plain.hpp"

#include "geometry/gml_names.hpp"
#include "geometry/writers_common.hpp"
#include "module/kept.hpp"
#include "module/lxml_bridge.hpp"
#include "module/ref.hpp"

namespace orbisk::geometry::gml {

namespace {

// The attributes the reader and the package read, each through get():
// srsName and srsDimension on geometries and positions, a property's
// xlink:href, and the separators and decimal point of gml:coordinates.
constexpr PyObject* Interned::* READ_ATTRIBUTES[] = {
    &Interned::srs_name, &Interned::srs_dimension, &Interned::href, &Interned::cs, &Interned::ts, &Interned::decimal};

// 1 when the element's document has a DTD, 0 when not, -1 with an error set.
int has_dtd(PyObject* type, PyObject* element) {
    if (lxml_bridge::ready()) {
        const lxml_bridge::Node node = lxml_bridge::node_of(element);
        if (node) return node.dtd();
    } else if (PyErr_Occurred()) {
        return -1;
    }
    Ref tree(own_method(type, &Interned::getroottree, element));
    Ref info(tree ? named_attr(tree.get(), &Interned::docinfo) : nullptr);
    Ref dtd(info ? named_attr(info.get(), &Interned::internal_dtd) : nullptr);
    return dtd ? dtd.get() != Py_None : -1;
}

// Writes on each node of `copy` the attributes the reader reads as lxml's
// get() gives them on the node of the same place in `original` (a DTD's
// default, an entity's text); the two trees hold the same nodes in the same
// order.
bool write_out(PyObject* type, PyObject* original, PyObject* copy) {
    const Interned* names = interned();
    if (!names) return false;
    Ref get(named_attr(type, &Interned::get));
    Ref ours(get ? own_method(type, &Interned::iter, original) : nullptr);
    Ref theirs(ours ? named_method(copy, &Interned::iter) : nullptr);
    if (!theirs) return false;
    for (;;) {
        Ref o(PyIter_Next(ours.get()));
        Ref c(o ? PyIter_Next(theirs.get()) : nullptr);
        if (!c) break;
        for (PyObject* Interned::* name : READ_ATTRIBUTES) {
            PyObject* argv[] = {o.get(), names->*name};
            Ref value(PyObject_Vectorcall(get.get(), argv, 2, nullptr));
            if (!value) return false;
            if (value.get() == Py_None) continue;
            Ref there(named_method(c.get(), &Interned::get, names->*name));
            if (!there) return false;
            const int same = PyObject_RichCompareBool(value.get(), there.get(), Py_EQ);
            if (same < 0) return false;
            if (!same && !Ref(named_method(c.get(), &Interned::set, names->*name, value.get()))) return false;
        }
    }
    return !PyErr_Occurred();
}

}  // namespace

PyObject* plain_element(PyObject* element, bool& copied) {
    copied = false;
    Ref type(module_attr(&Interned::etree, &Interned::element_type));
    if (!type) return nullptr;
    const bool other_class = Py_TYPE(element) != reinterpret_cast<PyTypeObject*>(type.get());
    if (other_class) {
        // A comment, a processing instruction or an entity holds nothing to
        // read, whatever its class.
        Ref tag(named_attr(element, &Interned::tag));
        if (!tag) return nullptr;
        if (!PyUnicode_Check(tag.get())) return Py_NewRef(element);
    }
    const int dtd = has_dtd(type.get(), element);
    if (dtd < 0) return nullptr;
    if (!other_class && !dtd) return Py_NewRef(element);
    // The element and what it holds are copied, and the copy moved into a
    // document of the reader's own parser, whose nodes lxml hands out as its
    // own class.  Its object from the copy, of the caller's class, goes with
    // the last reference to it; the next one is made for that document.
    static Kept holder_text;
    PyObject* text = holder_text.get([] { return PyUnicode_FromString("<copy/>"); });
    Ref holder(text ? safe_fromstring(text) : nullptr);
    Ref node(holder ? own_method(type.get(), &Interned::dunder_copy, element) : nullptr);
    if (!node || !Ref(named_method(holder.get(), &Interned::append, node.get()))) return nullptr;
    node.reset();
    Ref copy(PySequence_GetItem(holder.get(), 0));
    if (!copy) return nullptr;
    // Under a lookup set for all of lxml the reader's own document hands
    // out another class too (lxml.objectify's answers the holder itself for
    // its first child): refused before anything is written on it.
    if (Py_TYPE(copy.get()) != reinterpret_cast<PyTypeObject*>(type.get())) {
        refuse_element_class(copy.get());
        return nullptr;
    }
    if (dtd && !write_out(type.get(), element, copy.get())) return nullptr;
    copied = true;
    return copy.release();
}

}  // namespace orbisk::geometry::gml
