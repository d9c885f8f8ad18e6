// The GML namespaces as lxml spells a qualified tag ("{namespace}name"), the
// tag test and the making of child elements, which the GML writer and
// reader share, the names by which the reader knows the elements (read as
// the element's class reads them, or as lxml's own element class does) and
// the texts of their positions, and GML's aggregates.
#pragma once

#include <Python.h>

#include <string_view>

#include "geometry/str_chars.hpp"
#include "geometry/writers_common.hpp"
#include "module/geometry_types.hpp"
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

namespace gml {

// Which GML an element is in: the package reads GML 3.2, and GML 3.1 and 2,
// whose namespace has no version, with the same reader.
enum class Gml { none, v32, old };

// An element's name as the reader needs it: its namespace, which GML that
// is, and its local name ("pos" of "{…/gml/3.2}pos").
struct Ident {
    Gml gml = Gml::none;
    std::string_view ns;     // the element's namespace ("" for none)
    std::string_view local;  // its local name
    bool element = false;    // not a comment, processing instruction or entity

    bool is(std::string_view name) const { return gml != Gml::none && local == name; }
    // GML names its objects with an upper-case initial and their properties
    // with a lower-case one.
    bool object() const { return gml != Gml::none && !local.empty() && local.front() >= 'A' && local.front() <= 'Z'; }
};

inline constexpr std::string_view GML32_NS = "http://www.opengis.net/gml/3.2",
                                  GML_OLD_NS = "http://www.opengis.net/gml";
// GML 3.3's compact encodings and GeoRSS, which the package also reads.
inline constexpr std::string_view GML33_CE_NS = "http://www.opengis.net/gml/3.3/ce",
                                  GEORSS_NS = "http://www.georss.org/georss";
inline constexpr char XLINK_NS[] = "http://www.w3.org/1999/xlink";

// An element that may carry srsName and srsDimension (GML's SRS reference
// group): a GML object, or one of GML 3.3's compact encodings
// (SimplePolygon, SimpleRectangle, SimpleTriangle), which are objects in a
// namespace of their own.
inline bool geometry_element(const Ident& n) {
    const bool compact = n.ns == GML33_CE_NS && !n.local.empty() && n.local.front() >= 'A' && n.local.front() <= 'Z';
    return n.object() || compact;
}

inline Gml gml_of(std::string_view ns) { return ns == GML32_NS ? Gml::v32 : ns == GML_OLD_NS ? Gml::old : Gml::none; }

// GeoRSS's own geometries (point, line, polygon, box), whose positions
// stand in their text, in WGS 84 and latitude first by GeoRSS's definition,
// whatever srsName stands on them or around them; its georss:where holds GML
// instead.
inline bool georss_simple(const Ident& n) {
    return n.element && n.ns == GEORSS_NS &&
           (n.local == "point" || n.local == "line" || n.local == "polygon" || n.local == "box");
}

// GML's aggregates as the package reads them: each kind, the properties
// that hold its members (blank-separated: the one-member property, then
// GML 3.2's array of many, where it has one), the kind of geometry each
// property holds ("*" for any), the type the kind reads as, and whether only
// GML 3.1 and 2 have it (the package refuses it in GML 3.2).  The screen
// makes its rules for the aggregates and their properties from this table
// and the reader walks their members by it, so the two know the same kinds.
struct Aggregate {
    std::string_view kind, properties, member;
    GType type;
    bool old_only;
};

inline constexpr Aggregate AGGREGATES[] = {
    {"MultiPoint", "pointMember pointMembers", "Point", GT_MULTIPOINT, false},
    {"MultiCurve", "curveMember curveMembers", "LineString", GT_MULTILINESTRING, false},
    {"MultiLineString", "lineStringMember", "LineString", GT_MULTILINESTRING, true},
    {"MultiSurface", "surfaceMember surfaceMembers", "Polygon", GT_MULTIPOLYGON, false},
    {"MultiPolygon", "polygonMember", "Polygon", GT_MULTIPOLYGON, true},
    {"MultiGeometry", "geometryMember geometryMembers", "*", GT_COLLECTION, false},
};

// The aggregate an element is, in the GML it is in; nullptr for none.
inline const Aggregate* aggregate_of(const Ident& n) {
    for (const Aggregate& a : AGGREGATES)
        if (n.is(a.kind) && (!a.old_only || n.gml == Gml::old)) return &a;
    return nullptr;
}

// An Ident whose views hold into the tag they were read from.
struct Name : Ident {
    Ref tag;
};

// lxml's own element class, etree._Element, called on a node of any class
// (type.name(node, *args)): what the node's class makes of the method, as
// a custom lookup's class may read its parent or attributes otherwise, is
// not used.
template <class... A>
PyObject* own_method(PyObject* type, PyObject* Interned::* name, PyObject* node, A*... args) {
    Ref method(named_attr(type, name));
    if (!method) return nullptr;
    PyObject* argv[] = {node, static_cast<PyObject*>(args)...};
    return PyObject_Vectorcall(method.get(), argv, 1 + sizeof...(A), nullptr);
}

// The property `name` of an element of any class as lxml's own element
// class reads it (its descriptor's reading).
inline PyObject* own_property(PyObject* type, PyObject* Interned::* name, PyObject* element) {
    Ref property(named_attr(type, name));
    if (!property) return nullptr;
    const descrgetfunc get = Py_TYPE(property.get())->tp_descr_get;
    if (!get) return PyErr_Format(PyExc_TypeError, "lxml's element property %R is no descriptor", property.get());
    return get(property.get(), element, type);
}

// Reads the node's name into `n` (lxml's tag "{namespace}local", or a bare
// local name); false with an error set.  With `own` (lxml's own element
// class) an element's tag is read as that class reads it.
inline bool name_of(PyObject* node, Name& n, PyObject* own = nullptr) {
    n.tag.reset(own ? own_property(own, &Interned::tag, node) : named_attr(node, &Interned::tag));
    if (!n.tag) return false;
    n.gml = Gml::none;
    n.ns = n.local = {};
    n.element = PyUnicode_Check(n.tag.get());
    if (!n.element) return true;
    TagName parts;
    if (!split_tag(n.tag.get(), parts)) return false;
    n.ns = parts.ns;
    n.local = parts.local;
    n.gml = gml_of(n.ns);
    return true;
}

// The tag of `local` in the namespace of `gml`, as a new str.
inline PyObject* gml_tag(Gml gml, std::string_view local) {
    const char* ns = gml == Gml::v32 ? ORBISK_GML_TAG("") : ORBISK_GML_OLD("");
    return PyUnicode_FromFormat("%s%.*s", ns, static_cast<int>(local.size()), local.data());
}

// etree.SubElement(parent, tag), for elements of one tag: each new element
// is appended to its parent and takes the prefix the parent already declares
// for the namespace.  The writer makes the elements of its mending so, and
// the reader the parts it stands in for.
class SubElements {
public:
    bool init(const char* tag) { return init(PyUnicode_FromString(tag)); }
    bool init(Gml gml, std::string_view local) { return init(gml_tag(gml, local)); }
    PyObject* add(PyObject* parent) { return PyObject_CallFunctionObjArgs(make_.get(), parent, tag_.get(), nullptr); }

private:
    bool init(PyObject* new_tag) {
        tag_.reset(new_tag);
        make_.reset(tag_ ? module_attr(&Interned::etree, &Interned::sub_element) : nullptr);
        return bool(make_);
    }
    Ref make_, tag_;
};

// The node's element attribute `attr` when it is set and not empty (a new
// reference), else nullptr with no error: how the package tests srsName.
// -1 with an error set.  With `own` (lxml's own element class) it is read
// by that class's get().
inline int set_attribute(PyObject* node, PyObject* Interned::* attr, Ref& value, PyObject* own = nullptr) {
    const Interned* names = interned();
    if (!names) return -1;
    value.reset(own ? own_method(own, &Interned::get, node, names->*attr)
                    : named_method(node, &Interned::get, names->*attr));
    if (!value) return -1;
    const int set = PyObject_IsTrue(value.get());
    if (set <= 0) value.reset();
    return set;
}

// How many values `text.split()` gives (white space as the interpreter
// knows it): what the package reads from a position or a position list.
inline Py_ssize_t count_values(PyObject* text) {
    return with_chars(text, [](const auto* s, Py_ssize_t n) {
        Py_ssize_t count = 0;
        bool in_value = false;
        for (Py_ssize_t i = 0; i < n; ++i) {
            const bool space = Py_UNICODE_ISSPACE(s[i]);
            count += !space && !in_value;
            in_value = !space;
        }
        return count;
    });
}

// True when `text` holds no value: nothing but white space.
inline bool is_blank(PyObject* text) {
    return with_chars(text, [](const auto* s, Py_ssize_t n) {
        for (Py_ssize_t i = 0; i < n; ++i)
            if (!Py_UNICODE_ISSPACE(s[i])) return false;
        return true;
    });
}

}  // namespace gml

}  // namespace orbisk::geometry
