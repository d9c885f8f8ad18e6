// lxml's tree, read past its Python objects.
//
// Reading a document through lxml's Python API makes an object for every
// node and a text for every tag; reading libxml2's nodes costs a few
// nanoseconds each.  lxml publishes what that takes for extension modules:
// its element object is the struct LxmlElement of its public header
// (lxml/etree.h), whose `_c_node` is the libxml2 node it stands for, and it
// ships the headers of the libxml2 it is built with (lxml.get_include()).
// What this relies on, and how it is checked on first use (lxml_bridge.cpp):
// the lxml loaded is the version whose headers the module was built with
// (lxml.__version__ against LXML_VERSION_STRING), and the libxml2 it runs is
// the one those headers describe (the three numbers of
// lxml.etree.LIBXML_VERSION against those of LIBXML_VERSION); an object is
// read as a node only when its type is lxml's `_Element` or a subclass.
// When a check fails, or the module was built without lxml's headers,
// ready() is false and the caller reads the tree through the Python API
// instead.
//
// The nodes are read-only views, valid while the caller holds the element
// and runs no Python code (nothing else can change the tree meanwhile).
#pragma once

#include <Python.h>

#include <string_view>

namespace orbisk::lxml_bridge {

// Whether nodes can be read.  False with no error set when they cannot (the
// slow path); false with the error set when the look was interrupted or
// short of memory (it is tried again next time).
bool ready();

// The kinds of node lxml shows as children (an element, a comment, a
// processing instruction, an entity reference), the text between them, and
// anything else (which lxml does not show).
enum class Kind { element, comment, processing_instruction, entity_reference, text, other };

class Node {
public:
    Node() = default;
    explicit operator bool() const { return node_ != nullptr; }

    Kind kind() const;
    // An element's namespace ("" for none) and local name.
    std::string_view ns() const;
    std::string_view name() const;
    // An element's first child node of any kind, and a node's next sibling;
    // an empty Node at the end.  An entity reference has no children here,
    // as in lxml.
    Node first_child() const;
    Node next() const;
    // An element's attribute `name` in namespace `ns` (nullptr: in none),
    // as written on it: 1 with `value` set (UTF-8, a view into the tree)
    // when it holds one plain text, 0 when it is absent, -1 when it holds
    // anything else (an entity reference).  A default that a document's DTD
    // gives an absent attribute, which lxml's get() reads, is not seen here.
    int attribute(const char* ns, const char* name, std::string_view& value) const;
    // Whether the node's document has a DTD (an internal subset), whose
    // default attributes and entities lxml's get() reads.
    bool dtd() const;

private:
    explicit Node(const void* node) : node_(node) {}
    friend Node node_of(PyObject* element);
    const void* node_ = nullptr;
};

// The node of an lxml element, only after ready(); an empty Node when `o`
// is not one.
Node node_of(PyObject* o);

}  // namespace orbisk::lxml_bridge
