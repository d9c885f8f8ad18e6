// The element the GML reader reads: of lxml's own class, in a document
// without a DTD.
#pragma once

#include <Python.h>

namespace orbisk::geometry::gml {

// lxml hands out each node as an object of the class that the document's
// parser (or a lookup set for all of lxml) names: lxml.objectify's, whose
// len() and iteration cover an element's same-named siblings, or any class
// of a custom lookup, which may read children, text and attributes
// otherwise.  A document's DTD gives its elements default attributes that
// lxml's get() reads and that XPath and a copy of the element do not see.
// The reader and the package read through all three, so an element of
// lxml's own class (_Element) in a document without a DTD is read as it
// stands, and any other through a copy of it and what it holds, of lxml's
// own class, on which every attribute the reader or the package reads that
// the DTD gives is written out.  What the elements around it say is read
// in the caller's document (enclosing() in gml_look.hpp), so that reading
// each element of a large document costs no more than the element.  The
// caller's element is never changed.

// The element to read in place of `element` (a new reference; `copied` when
// it is such a copy), or nullptr with an error set: a
// TypeError when no element of lxml's own class can be had, as under a
// lookup set for all of lxml that names another class.
PyObject* plain_element(PyObject* element, bool& copied);

}  // namespace orbisk::geometry::gml
