// lxml's tree read past its Python objects: what it relies on and how that
// is checked is said in lxml_bridge.hpp.  Nothing here changes the tree or a
// Python object, or runs Python code beyond the first use's imports.
#include "module/lxml_bridge.hpp"

#include <cstring>

#include "module/errors.hpp"
#include "module/interned.hpp"
#include "module/ref.hpp"

#ifdef ORBISK_LXML_BRIDGE
#include <libxml/tree.h>
#include <libxml/xmlversion.h>

#include "etree.h"  // lxml's public header: struct LxmlElement
#include "lxml-version.h"
#endif

namespace orbisk::lxml_bridge {

#ifdef ORBISK_LXML_BRIDGE

namespace {

struct Bridge {
    PyTypeObject* element = nullptr;  // lxml's _Element, kept for the life of the process
    bool tried = false, ok = false;

    bool init();
};

// 1 when the loaded lxml is the one whose headers the module was built with
// and runs the libxml2 they describe, 0 when not, -1 with an error set.
// The three numbers of etree.LIBXML_VERSION are compared one by one with
// those LIBXML_VERSION packs (major * 10000 + minor * 100 + patch): any
// integer compares, however large, without being packed itself.
int same_versions(PyObject* lxml, PyObject* etree) {
    Ref version(named_attr(lxml, &Interned::dunder_version));
    if (!version) return -1;
    if (!PyUnicode_Check(version.get()) || PyUnicode_CompareWithASCIIString(version.get(), LXML_VERSION_STRING) != 0)
        return 0;
    Ref libxml(named_attr(etree, &Interned::libxml_version));
    if (!libxml) return -1;
    if (!PyTuple_Check(libxml.get()) || PyTuple_GET_SIZE(libxml.get()) < 3) return 0;
    const long built[3] = {LIBXML_VERSION / 10000, LIBXML_VERSION / 100 % 100, LIBXML_VERSION % 100};
    for (Py_ssize_t i = 0; i < 3; ++i) {
        PyObject* part = PyTuple_GET_ITEM(libxml.get(), i);
        if (!PyLong_Check(part)) return 0;
        int overflow = 0;
        const long n = PyLong_AsLongAndOverflow(part, &overflow);
        if (n == -1 && PyErr_Occurred()) return -1;
        if (overflow || n != built[i]) return 0;
    }
    return 1;
}

bool Bridge::init() {
    if (tried) return ok;
    Ref lxml(PyImport_ImportModule("lxml"));
    Ref etree(lxml ? PyImport_ImportModule("lxml.etree") : nullptr);
    int same = etree ? same_versions(lxml.get(), etree.get()) : -1;
    Ref type(same > 0 ? named_attr(etree.get(), &Interned::element_type) : nullptr);
    if (same > 0 && !type) same = -1;
    if (same < 0 && !clear_expected()) return false;  // interrupted or short of memory: tried again next time
    tried = true;
    if (same <= 0 || !PyType_Check(type.get())) return false;
    // Each element object is an LxmlElement: the type's instances are at
    // least that large.
    auto* t = reinterpret_cast<PyTypeObject*>(type.get());
    if (t->tp_basicsize < static_cast<Py_ssize_t>(sizeof(LxmlElement))) return false;
    element = reinterpret_cast<PyTypeObject*>(type.release());
    ok = true;
    return ok;
}

Bridge& bridge = *new Bridge;

const xmlNode* as_node(const void* n) { return static_cast<const xmlNode*>(n); }

std::string_view text(const xmlChar* s) { return s ? std::string_view(reinterpret_cast<const char*>(s)) : ""; }

}  // namespace

bool ready() { return bridge.init(); }

Kind Node::kind() const {
    switch (as_node(node_)->type) {
    case XML_ELEMENT_NODE: return Kind::element;
    case XML_COMMENT_NODE: return Kind::comment;
    case XML_PI_NODE: return Kind::processing_instruction;
    case XML_ENTITY_REF_NODE: return Kind::entity_reference;
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE: return Kind::text;
    default: return Kind::other;
    }
}

std::string_view Node::ns() const {
    const xmlNode* n = as_node(node_);
    return n->ns ? text(n->ns->href) : "";
}

std::string_view Node::name() const { return text(as_node(node_)->name); }

Node Node::first_child() const {
    const xmlNode* n = as_node(node_);
    return Node(n->type == XML_ELEMENT_NODE ? n->children : nullptr);
}

Node Node::next() const { return Node(as_node(node_)->next); }

int Node::attribute(const char* ns, const char* name, std::string_view& value) const {
    const xmlNode* n = as_node(node_);
    if (n->type != XML_ELEMENT_NODE) return 0;
    for (const xmlAttr* a = n->properties; a; a = a->next) {
        if (a->type != XML_ATTRIBUTE_NODE || !a->name || std::strcmp(reinterpret_cast<const char*>(a->name), name))
            continue;
        const bool in_ns = a->ns && a->ns->href;
        if (ns ? !in_ns || std::strcmp(reinterpret_cast<const char*>(a->ns->href), ns) : in_ns) continue;
        const xmlNode* v = a->children;
        if (!v) {
            value = {};
            return 1;
        }
        if (v->type != XML_TEXT_NODE || v->next) return -1;
        value = text(v->content);
        return 1;
    }
    return 0;
}

bool Node::dtd() const {
    const xmlNode* n = as_node(node_);
    return n->doc && n->doc->intSubset;
}

Node node_of(PyObject* o) {
    if (!bridge.ok || !PyObject_TypeCheck(o, bridge.element)) return Node();
    return Node(reinterpret_cast<LxmlElement*>(o)->_c_node);
}

#else  // built without lxml's headers: the callers read through the Python API

bool ready() { return false; }
Kind Node::kind() const { return Kind::other; }
std::string_view Node::ns() const { return {}; }
std::string_view Node::name() const { return {}; }
Node Node::first_child() const { return Node(); }
Node Node::next() const { return Node(); }
int Node::attribute(const char*, const char*, std::string_view&) const { return 0; }
bool Node::dtd() const { return false; }
Node node_of(PyObject*) { return Node(); }

#endif

}  // namespace orbisk::lxml_bridge
