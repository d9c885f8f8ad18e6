// The GML namespaces as lxml spells a qualified tag ("{namespace}name"), and
// the tag test, which the GML writer and reader share.
#pragma once

#include <Python.h>

#include "module/interned.hpp"
#include "module/ref.hpp"

// GML 3.2, which the package writes and reads.
#define ORBISK_GML_TAG(name) "{http://www.opengis.net/gml/3.2}" name
// GML 3.1 and 2, which the package also reads.
#define ORBISK_GML_OLD(name) "{http://www.opengis.net/gml}" name

namespace orbisk::geometry {

// 1 when the node is an element whose tag is `tag`, 0 when not (comments and
// processing instructions have no text tag), -1 with an error set.
inline int tag_is(PyObject* node, const char* tag) {
    Ref t(named_attr(node, &Interned::tag));
    if (!t) return -1;
    return PyUnicode_Check(t.get()) && PyUnicode_CompareWithASCIIString(t.get(), tag) == 0;
}

}  // namespace orbisk::geometry
