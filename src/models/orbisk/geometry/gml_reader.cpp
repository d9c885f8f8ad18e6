// Geometry.fromGml: GML through the pygml package, which reads GML 3.2,
// 3.1 and 2.
//
// The reader looks at the element first (gml_look.hpp, gml_screen.hpp):
// what the package would leave out without a word it refuses, and what the
// package would misread or fail on it mends (srsDimension where GML puts
// it, positions with no values, gml:coordinates, GML 3.1's older names of a
// polygon's boundaries).  It reads a MultiGeometry member by member (and a
// georss:where's GML as a member), and the empty geometries the writer and
// OGR write, which the package cannot read, through a copy that stands in
// for them, so that their srsNames count as full ones'; it hands everything
// else to the package, and puts the axes of an Envelope and of a MultiGeometry's members
// in the order of the nearest latitude-first srsName, which an element
// taken out of a larger document names as its own; GeoRSS's own geometries
// it reads in GeoRSS's axes, whatever srsName stands around them.  A
// position of one value, which the package reads as it stands, it refuses,
// and so it does a position of no value among a line's or a ring's.  The
// common elements it reads itself, into the package's mapping, their values
// in C++ (gml_direct.hpp).
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "geometry/bindings.hpp"
#include "geometry/gml_direct.hpp"
#include "geometry/gml_look.hpp"
#include "geometry/gml_names.hpp"
#include "geometry/gml_plain.hpp"
#include "geometry/gml_screen.hpp"
#include "geometry/positions.hpp"
#include "geometry/writers_common.hpp"
#include "module/kept.hpp"

namespace orbisk::geometry {

namespace gml {

namespace {

// Nested tuples and lists become lists; numbers and texts stay as they are;
// sets and dictionaries are rebuilt of converted members; anything else is None.
// `one_value` (nullptr inside a set or a dictionary, which hold no
// positions) is set when a list of one number is made of nested lists and
// tuples: a position of one value, which the package reads as it stands.
PyObject* sequence(PyObject* c, bool* one_value) {
    if (PyLong_Check(c) || PyFloat_Check(c) || PyUnicode_Check(c)) return Py_NewRef(c);
    const bool is_set = PySet_Check(c), is_list = PyList_Check(c), is_tuple = PyTuple_Check(c),
               is_dict = PyDict_Check(c);
    if (!is_set && !is_list && !is_tuple && !is_dict) Py_RETURN_NONE;
    const Recursion level(" while converting coordinates");
    if (!level) return nullptr;
    Ref out(is_set ? PySet_New(nullptr) : is_dict ? PyDict_New() : PyList_New(0));
    bool ok = bool(out);
    if (ok && is_dict) {
        // Over a snapshot of the items, as iterating the dictionary would fail
        // if converting changed it.
        Ref items(PyDict_Items(c));
        ok = items && for_each(items.get(), [&](PyObject* kv) {
                 Ref k(sequence(PyTuple_GET_ITEM(kv, 0), nullptr));
                 if (!k) return false;
                 Ref v(sequence(PyTuple_GET_ITEM(kv, 1), nullptr));
                 return v && PyDict_SetItem(out.get(), k.get(), v.get()) == 0;
             });
    } else if (ok) {
        ok = for_each(c, [&](PyObject* item) {
            Ref v(sequence(item, is_set ? nullptr : one_value));
            if (!v) return false;
            return (is_set ? PySet_Add(out.get(), v.get()) : PyList_Append(out.get(), v.get())) == 0;
        });
    }
    if (!ok) return nullptr;
    if (one_value && !is_set && !is_dict && PyList_GET_SIZE(out.get()) == 1) {
        PyObject* only = PyList_GET_ITEM(out.get(), 0);
        *one_value = *one_value || PyLong_Check(only) || PyFloat_Check(only);
    }
    return out.release();
}

// --- The reader's steps --------------------------------------------------------------

// {"type": type, key: value}, with the "crs" entry the package adds for an
// element's srsName.
PyObject* own_mapping(PyObject* element, GType type, PyObject* Interned::* key, PyObject* new_value) {
    Ref value(new_value);
    const Interned* names = interned();
    if (!value || !names) return nullptr;
    Ref d(PyDict_New());
    if (!d || PyDict_SetItem(d.get(), names->type, names->geometry_type[type]) < 0 ||
        PyDict_SetItem(d.get(), names->*key, value.get()) < 0)
        return nullptr;
    Ref srs;
    const int named = set_attribute(element, &Interned::srs_name, srs);
    if (named < 0 || (named && !name_crs(d.get(), srs.get()))) return nullptr;
    return d.release();
}

// fn(property, member) for each child of `parent` that is an element of one
// of its member properties (`properties`, blank-separated, in `gml`), in
// document order.  fn returns 1 to go on, 0 to stop, -1 with an error set;
// so does the walk (1 when it went through).
template <class F>
int each_member(PyObject* parent, Gml gml, std::string_view properties, F&& fn) {
    int go = 1;
    const bool ok = for_each(parent, [&](PyObject* property) {
        Name p;
        if (!name_of(property, p)) return false;
        if (p.gml != gml || !listed(properties, p.local)) return true;
        return for_each(property, [&](PyObject* member) {
            Name m;
            if (!name_of(member, m)) return false;
            if (!m.element) return true;
            go = fn(property, member);
            return go > 0;
        });
    });
    return ok ? 1 : go == 0 ? 0 : -1;
}

// The member elements of the element's member properties, as a list.
PyObject* members_of(PyObject* element, Gml gml, std::string_view properties) {
    Ref out(PyList_New(0));
    if (!out) return nullptr;
    const int walked = each_member(element, gml, properties, [&](PyObject*, PyObject* member) {
        return PyList_Append(out.get(), member) == 0 ? 1 : -1;
    });
    return walked < 0 ? nullptr : out.release();
}

// 1 when the element has exactly one child `local` (in `gml`) and that
// child holds no value (no text, or only white space): the empty position
// or position list the writer writes for an empty Point or LineString,
// which the package fails to read.  `found_child`, when given, holds it.
int lone_empty_child(PyObject* element, Gml gml, std::string_view local, Ref* found_child = nullptr) {
    Py_ssize_t found = 0;
    bool empty = false;
    bool ok = for_each(element, [&](PyObject* child) {
        Name c;
        if (!name_of(child, c)) return false;
        if (c.gml != gml || !c.is(local)) return true;
        Ref text(named_attr(child, &Interned::text));
        if (!text) return false;
        ++found;
        empty = text.get() == Py_None || (PyUnicode_Check(text.get()) && is_blank(text.get()));
        if (found_child) found_child->reset(Py_NewRef(child));
        return true;
    });
    if (!ok) return -1;
    return found == 1 && empty;
}

// --- Reading -----------------------------------------------------------------------
//
// One axis order per srsName.  The package puts the coordinates of a
// geometry longitude first when its srsName (or one on its positions or
// members) names a latitude-first system, and names that system in a "crs"
// entry.  It does not read an Envelope's own srsName, and a member of a
// MultiGeometry it reads without the aggregate's.  The reader applies the
// package's rule to both, with the nearest srsName: the element's own, else
// the one of the aggregate (or of the document) around it.  GeoRSS defines
// its own geometries (point, line, polygon, box) in WGS 84, latitude first,
// and the package reads them so: the srsName in force at them is GeoRSS's,
// whatever stands around them, and their axes are exchanged once, by the
// package or by the reader's own reading, never again after it.

PyObject* read_gml(PyObject* element, PyObject* srs);

PyObject* read_member(PyObject* element, PyObject* srs) {
    const Recursion level(" while reading GML");
    return level ? read_gml(element, srs) : nullptr;
}

// True when the package reads an element of this namespace; else false
// with the ValueError the package's GML readers raise for another (the
// package itself fails with an UnboundLocalError on an element in no GML
// namespace, and on GML 3.3's SimpleMultiPoint with a ValueError about
// unpacking).
bool package_reads(const Name& n) {
    if (n.gml != Gml::none || !n.element || n.ns == GEORSS_NS) return true;
    if (n.ns == GML33_CE_NS) {
        if (n.local != "SimpleMultiPoint") return true;
        PyErr_SetString(PyExc_ValueError, "XML nodes of type SimpleMultiPoint are not supported.");
        return false;
    }
    if (n.ns.empty())
        PyErr_SetString(PyExc_ValueError, "Namespace None is not supported");
    else
        PyErr_Format(PyExc_ValueError, "Namespace %.200s is not supported", std::string(n.ns).c_str());
    return false;
}

// ValueError for a position of one value (or of no value, `none`) that
// the package read in the element; nullptr.
PyObject* position_fault_in(PyObject* element, bool none) {
    Name n;
    if (name_of(element, n)) invalid_position(n, none);
    return nullptr;
}

// Whether converted coordinates (lists) hold a vertex of no values at
// `depth`, the depth of the vertices of their type (1 for a LineString, 2
// for a Polygon or a MultiLineString, 3 for a MultiPolygon).
bool empty_vertex(PyObject* coordinates, int depth) {
    if (!PyList_Check(coordinates)) return false;
    if (depth == 0) return PyList_GET_SIZE(coordinates) == 0;
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(coordinates); ++i)
        if (empty_vertex(PyList_GET_ITEM(coordinates, i), depth - 1)) return true;
    return false;
}

// The depth of the vertices in the coordinates of the type `type` names, or
// -1 for a Point and a MultiPoint: a Point of no value is the empty Point,
// which the writer writes as a member of a MultiPoint too.  GT_ERROR with
// the error set.
int vertex_depth(PyObject* type) {
    if (!type || !PyUnicode_CheckExact(type)) return -1;
    switch (match_geometry_type(type)) {
    case GT_LINESTRING: return 1;
    case GT_POLYGON:
    case GT_MULTILINESTRING: return 2;
    case GT_MULTIPOLYGON: return 3;
    case GT_ERROR: return GT_ERROR;
    default: return -1;
    }
}

// The package's reading of one element: its geometry mapping, the
// coordinates made lists.  When the package found no srsName in the
// element, the coordinates follow `srs` (the element's own srsName, else
// the one in force around it), and the element's own is named.  GeoRSS's
// own geometries the package reads in GeoRSS's axes, the ones in force
// there (read_gml), naming none.
PyObject* package_read(PyObject* element, PyObject* srs) {
    Name n;
    if (!name_of(element, n) || !package_reads(n)) return nullptr;
    Ref mapping;
    {
        Ref parse(module_attr(&Interned::pygml, &Interned::parse));
        if (!parse) return nullptr;
        Ref parsed(PyObject_CallOneArg(parse.get(), element));
        if (!parsed) return nullptr;
        mapping.reset(named_attr(parsed.get(), &Interned::geo_interface));
    }
    if (!mapping) return nullptr;
    const Interned* names = interned();
    if (!names) return nullptr;
    Ref own;
    if (set_attribute(element, &Interned::srs_name, own) < 0) return nullptr;
    if (own || srs) {
        const int named = PyMapping_HasKeyWithError(mapping.get(), names->crs);
        if (named < 0) return nullptr;
        if (!named && !georss_simple(n)) {
            Ref swap(module_attr(&Interned::pygml, &Interned::v3_common));
            if (swap) swap.reset(named_attr(swap.get(), &Interned::maybe_swap_coordinates));
            if (!swap || !Ref(PyObject_CallFunctionObjArgs(swap.get(), mapping.get(), own ? own.get() : srs, nullptr)))
                return nullptr;
        }
        if (!named && own && !name_crs(mapping.get(), own.get())) return nullptr;
    }
    {
        PyObject* key = names->coordinates;
        Ref coords(PyObject_GetItem(mapping.get(), key));
        if (!coords) return nullptr;
        bool one_value = false;
        Ref converted(sequence(coords.get(), &one_value));
        if (!converted || PyObject_SetItem(mapping.get(), key, converted.get()) < 0) return nullptr;
        // Refused by the look at every position, which names the element
        // that holds it; this names the geometry where the look cannot.
        if (one_value) return position_fault_in(element, false);
        // A position of no value among others: refused as one of one value is.
        PyObject* found = nullptr;
        if (PyMapping_GetOptionalItem(mapping.get(), names->type, &found) < 0) return nullptr;
        const Ref type(found);
        const int depth = vertex_depth(type.get());
        if (depth == GT_ERROR) return nullptr;
        if (depth > 0 && empty_vertex(converted.get(), depth)) return position_fault_in(element, true);
    }
    if (!PyDict_CheckExact(mapping.get())) return wrong_type("dict", mapping.get());
    return mapping.release();
}

// One element's reading: the reader's own of the common elements
// (gml_direct.hpp), else the package's.
PyObject* element_read(PyObject* element, PyObject* srs) {
    Ref mapping;
    const int direct = read_directly(element, srs, mapping);
    if (direct) return direct > 0 ? mapping.release() : nullptr;
    return package_read(element, srs);
}

// --- The empty geometries ------------------------------------------------------------
//
// The writer and OGR write empty geometries that the package cannot read: a
// Point whose one gml:pos holds no value (whose axes it fails to exchange),
// a LineString whose one gml:posList holds none (a text of None it fails to
// split), a Polygon without boundaries (it needs an exterior ring); alone,
// or as members of a MultiPoint, MultiCurve or MultiSurface.  Each is read
// as a full one is: its srsName, or its positions', names its crs and, in
// an aggregate, is the whole aggregate's, whose every member it puts in its
// axes (and another member's other one is the package's conflict).  The
// reader's own reading reads them as they stand (gml_direct.hpp); where it
// leaves an element to the package (an srsName on a member or a position
// among others), the package reads a copy in which each empty geometry
// holds a stand-in it reads, and each comes back empty in its place.

// 1 when `geometry` (named `n`) is an empty Point, LineString or Polygon, 0
// when it is not, -1.  With `stand_in` (in a copy) it is given the part read
// in its place: the position 0 0, a posList of an empty text, an exterior
// ring of such a posList.
int empty_geometry(PyObject* geometry, const Name& n, bool stand_in) {
    const Interned* names = interned();
    if (!names) return -1;
    Ref part;
    int empty = 0;
    const bool point = n.is("Point");
    if (point || n.is("LineString")) {
        empty = lone_empty_child(geometry, n.gml, point ? "pos" : "posList", &part);
    } else if (n.is("Polygon")) {
        const int rings = has_boundary(geometry, n.gml);
        empty = rings < 0 ? -1 : !rings;
        if (empty > 0 && stand_in) {
            part.reset(Py_NewRef(geometry));
            for (const std::string_view local : {"exterior", "LinearRing", "posList"}) {
                SubElements make;
                if (!make.init(n.gml, local)) return -1;
                part.reset(make.add(part.get()));
                if (!part) return -1;
            }
        }
    }
    if (empty <= 0 || !stand_in) return empty;
    Ref text(PyUnicode_FromString(point ? "0 0" : ""));
    return text && PyObject_SetAttr(part.get(), names->text, text.get()) == 0 ? 1 : -1;
}

// The empty geometries of `element` (named `n`): itself, or the members of
// the aggregate it is (`aggregate`, or nullptr), as empty_geometry() finds
// them; their places among the members (0 for the element itself) are
// appended to `at`, or with `stand_in` each is given its stand-in.  False
// with an error set.
bool empty_geometries(PyObject* element, const Name& n, const Aggregate* aggregate, bool stand_in,
                      std::vector<Py_ssize_t>& at) {
    if (!aggregate) {
        const int empty = empty_geometry(element, n, stand_in);
        if (empty > 0 && !stand_in) at.push_back(0);
        return empty >= 0;
    }
    Py_ssize_t i = 0;
    return each_member(element, n.gml, aggregate->properties, [&](PyObject*, PyObject* member) {
               Name m;
               if (!name_of(member, m)) return -1;
               const int empty = m.is(aggregate->member) ? empty_geometry(member, m, stand_in) : 0;
               if (empty > 0 && !stand_in) at.push_back(i);
               ++i;
               return empty < 0 ? -1 : 1;
           }) > 0;
}

// A single geometry or an aggregate of them (`aggregate`), read as it
// stands, or by the package through a copy that stands in for its empty
// geometries, which come back empty in their places.
PyObject* read_geometry(PyObject* element, const Name& n, const Aggregate* aggregate, PyObject* srs) {
    Ref mapping;
    const int direct = read_directly(element, srs, mapping);
    if (direct) return direct > 0 ? mapping.release() : nullptr;
    std::vector<Py_ssize_t> empty;
    if (!empty_geometries(element, n, aggregate, false, empty)) return nullptr;
    if (empty.empty()) return package_read(element, srs);
    Ref copy(named_method(element, &Interned::dunder_copy));
    if (!copy || !empty_geometries(copy.get(), n, aggregate, true, empty)) return nullptr;
    mapping.reset(package_read(copy.get(), srs));
    const Interned* names = mapping ? interned() : nullptr;
    if (!names) return nullptr;
    if (!aggregate) {
        Ref none(PyList_New(0));
        return none && PyDict_SetItem(mapping.get(), names->coordinates, none.get()) == 0 ? mapping.release() : nullptr;
    }
    Ref parts(named_item(mapping.get(), &Interned::coordinates));
    if (!parts) return nullptr;
    if (!PyList_CheckExact(parts.get())) return wrong_type("list", parts.get());
    for (const Py_ssize_t i : empty) {
        if (i >= PyList_GET_SIZE(parts.get())) break;
        Ref none(PyList_New(0));
        if (!none || PyList_SetItem(parts.get(), i, none.release()) < 0) return nullptr;
    }
    return mapping.release();
}

// The one GML geometry of a georss:where (1, `child` set); 0 when it holds
// anything else, which the package refuses in its own words; -1.
int where_geometry(PyObject* where, Ref& child) {
    const Py_ssize_t count = PySequence_Size(where);
    if (count != 1) return count < 0 ? -1 : 0;
    child.reset(PySequence_GetItem(where, 0));
    Name c;
    if (!child || !name_of(child.get(), c)) return -1;
    return c.element && (c.gml != Gml::none || c.ns == GML33_CE_NS);
}

// The package closes the ring of GML 3.3's compact polygons by repeating
// its first position at the end, whether or not it is written closed.  GML
// 3.3 leaves the closing edge of an open ring implied, so that repetition
// closes it; a ring written closed already (its last position equal to its
// first, a lone position being its own last) would get it twice, so the
// package's is taken off and the ring stays as written, as OGR reads it.
bool closed_once(PyObject* mapping) {
    Ref rings(named_item(mapping, &Interned::coordinates));
    if (!rings) return false;
    if (!PyList_CheckExact(rings.get()) || PyList_GET_SIZE(rings.get()) != 1) return true;
    Ref ring(Py_NewRef(PyList_GET_ITEM(rings.get(), 0)));
    if (!PyList_CheckExact(ring.get()) || PyList_GET_SIZE(ring.get()) < 2) return true;
    const Py_ssize_t n = PyList_GET_SIZE(ring.get());
    Ref first(Py_NewRef(PyList_GET_ITEM(ring.get(), 0)));
    Ref last(Py_NewRef(PyList_GET_ITEM(ring.get(), n - 2)));
    const int closed = PyObject_RichCompareBool(last.get(), first.get(), Py_EQ);
    if (closed <= 0) return closed == 0;
    const Py_ssize_t now = PyList_GET_SIZE(ring.get());
    return now == 0 || PyList_SetSlice(ring.get(), now - 1, now, nullptr) == 0;
}

// GeoRSS's point, line, polygon and box hold their positions in their text,
// which the package reads without counting them.  It swaps a point's first
// two values: one value, or none, would be its IndexError.  It fails on an
// element of no text with an AttributeError: a line or a polygon of no text
// reads as a blank one, of no positions; a point of no value is refused.  A
// box is two corners of two values (the package's unpacking error names
// nothing).  A value that is no number keeps float's error, which names it.
// 1 with `read` set, 0 when the package is to read the element, -1.
int georss_text(PyObject* element, const Name& n, Ref& read) {
    const bool line = n.local == "line", polygon = n.local == "polygon", point = n.local == "point";
    if (!line && !polygon && !point && n.local != "box") return 0;
    Ref text(named_attr(element, &Interned::text));
    if (!text) return -1;
    if (text.get() == Py_None && (line || polygon)) {
        // No positions: a line of none, a polygon of one ring of none.
        Ref none(PyList_New(0));
        if (polygon && none) {
            Ref rings(PyList_New(1));
            if (rings) PyList_SET_ITEM(rings.get(), 0, none.release());
            none = std::move(rings);
        }
        read.reset(none
                       ? own_mapping(element, line ? GT_LINESTRING : GT_POLYGON, &Interned::coordinates, none.release())
                       : nullptr);
        return read ? 1 : -1;
    }
    const Py_ssize_t count = text.get() == Py_None ? 0 : PyUnicode_Check(text.get()) ? count_values(text.get()) : -1;
    if (point && (count == 0 || count == 1)) {
        if (count == 0 || positions::numbers(text.get())) invalid_position(n, count == 0);
        return -1;
    }
    if (!point && !line && !polygon && count >= 0 && count != 4) {
        if (count == 0 || positions::numbers(text.get()))
            PyErr_Format(PyExc_ValueError, "Invalid georss:box: %zd values, not two corners of two", count);
        return -1;
    }
    return 0;
}

// A MultiGeometry is read member by member into a GeometryCollection, and a
// georss:where's GML as a member; an aggregate without members into its type
// with no coordinates; GML's other geometries, the empty ones as the writer
// and OGR write them among them, by read_geometry(); anything else by the
// package.  `srs` is the srsName in force around the element (borrowed), or
// nullptr.
PyObject* read_gml(PyObject* element, PyObject* srs) {
    Name n;
    if (!name_of(element, n)) return nullptr;
    if (n.gml == Gml::none) {
        // GeoRSS is WGS 84, latitude first: its own geometries by definition,
        // whatever srsName stands on them or around them, and the GML of a
        // georss:where unless an srsName says otherwise.  That GML is read
        // as a member is.
        if (n.ns == GEORSS_NS && (georss_simple(n) || (!srs && n.local == "where"))) {
            srs = georss_srs();
            if (!srs) return nullptr;
        }
        if (n.ns == GEORSS_NS && n.local == "where") {
            Ref child;
            const int one = where_geometry(element, child);
            if (one) return one > 0 ? read_member(child.get(), srs) : nullptr;
        }
        if (n.ns == GEORSS_NS) {
            Ref read;
            const int georss = georss_text(element, n, read);
            if (georss) return georss > 0 ? read.release() : nullptr;
        }
        // GML 3.3's compact polygons with no positions, which the package
        // fails to close (an IndexError): a polygon of one empty ring, as
        // OGR's geometry holds it.
        if (n.ns == GML33_CE_NS &&
            (n.local == "SimplePolygon" || n.local == "SimpleRectangle" || n.local == "SimpleTriangle")) {
            const int empty = lone_empty_child(element, Gml::v32, "posList");
            if (empty < 0) return nullptr;
            if (empty) {
                Ref ring(PyList_New(0));
                Ref rings(ring ? PyList_New(0) : nullptr);
                if (!rings || PyList_Append(rings.get(), ring.get()) < 0) return nullptr;
                return own_mapping(element, GT_POLYGON, &Interned::coordinates, rings.release());
            }
            Ref polygon(element_read(element, srs));
            return polygon && closed_once(polygon.get()) ? polygon.release() : nullptr;
        }
        return element_read(element, srs);
    }
    const Aggregate* aggregate = aggregate_of(n);
    if (aggregate && aggregate->type == GT_COLLECTION) {
        Ref own;
        if (set_attribute(element, &Interned::srs_name, own) < 0) return nullptr;
        PyObject* members_srs = own ? own.get() : srs;
        Ref members(members_of(element, n.gml, aggregate->properties));
        Ref geometries(members ? PyList_New(0) : nullptr);
        if (!geometries || !for_each(members.get(), [&](PyObject* member) {
                return append_new(geometries.get(), read_member(member, members_srs));
            }))
            return nullptr;
        return own_mapping(element, GT_COLLECTION, &Interned::geometries, geometries.release());
    }
    if (aggregate) {
        // Only whether there is a member: the first answers it.
        int any = 0;
        if (each_member(element, n.gml, aggregate->properties, [&](PyObject*, PyObject*) { return any = 1, 0; }) < 0)
            return nullptr;
        if (!any) return own_mapping(element, aggregate->type, &Interned::coordinates, PyList_New(0));
    }
    return read_geometry(element, n, aggregate, srs);
}

// The reading (stolen) of an element a caller took out of a larger
// document, read under the srsName in force around it (`srs`, or nullptr):
// unless it names one of its own (its own srsName, or its positions'), it
// names that one, as it would name its own.
PyObject* named_around(PyObject* new_mapping, PyObject* srs) {
    Ref mapping(new_mapping);
    if (!mapping || !srs) return mapping.release();
    const Interned* names = interned();
    if (!names) return nullptr;
    const int named = PyDict_Contains(mapping.get(), names->crs);
    if (named < 0 || (!named && !name_crs(mapping.get(), srs))) return nullptr;
    return mapping.release();
}

// The element read, after a look at it: what the package would read
// wrongly or leave out without a failure is mended or refused first.  The
// package then reads it, and only when that fails does the reader look at
// every position for what the package cannot read (a position with no
// values, a count that pairs do not divide), so that the common element
// costs no look at its values.  `own` when the element is the reader's own
// (parsed from the caller's text).
PyObject* read_looked(PyObject* element, bool own) {
    // What stands around a caller's element is read in its own document;
    // an element of another class than lxml's own, or under a DTD, is then
    // read in a copy of it (gml_plain.hpp), which is the reader's own.
    Ref attr, srs;
    Dimension dim;
    bool implied = false;
    if (!own && !enclosing(element, attr, dim, srs, implied)) return nullptr;
    // GeoRSS's srsName, in force without being written, is not named.
    PyObject* named = implied ? nullptr : srs.get();
    bool copied = false;
    Ref plain(plain_element(element, copied));
    if (!plain) return nullptr;
    element = plain.get();
    own = own || copied;
    std::vector<Ref> srs_names;
    const int clean = dim.written ? 0 : quick_look(element, srs_names);
    if (clean < 0) return nullptr;
    bool found = false;
    Ref target;
    if (clean) {
        if (srs && !srs_name_read(srs.get())) return nullptr;
        for (const Ref& name : srs_names)
            if (!srs_name_read(name.get())) return nullptr;
        target.reset(Py_NewRef(element));
    } else {
        if (!srs_names_read(element, srs.get())) return nullptr;
        target.reset(looked(element, own, false, dim, found));
        if (!target) return nullptr;
    }
    Ref read(read_gml(target.get(), srs.get()));
    if (read) return named_around(read.release(), named);
    // An interrupt, an exit or MemoryError goes to the caller at once.
    if (!PyErr_ExceptionMatches(PyExc_Exception) || PyErr_ExceptionMatches(PyExc_MemoryError)) return nullptr;
    Ref failure(PyErr_GetRaisedException());
    const bool ours = own || target.get() != element;
    Ref again(looked(target.get(), ours, true, dim, found));
    if (!again) {
        // The look's own refusal (a count, a value) says more than the package's.
        restore_after_cleanup(failure.release(), false);
        return nullptr;
    }
    if (!found) {
        PyErr_SetRaisedException(failure.release());
        return nullptr;
    }
    return named_around(read_gml(again.get(), srs.get()), named);
}

}  // namespace

}  // namespace gml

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
    // Text is parsed here, safely, and the package gets the element.
    Ref element(el ? Py_NewRef(x) : safe_fromstring(x));
    if (!element) return nullptr;
    return gml::read_looked(element.get(), !el);
}

}  // namespace orbisk::geometry
