// Geometry.fromKml: one KML geometry element (Point, LineString, Polygon,
// MultiGeometry, and the gx:Track of the KML 2.2 extension), as text or as
// an lxml element, read into a GeoJSON-geometry dictionary without
// normalisation.
//
// Text from the caller is parsed without entity resolution, DTD loading or
// network access, so a document cannot make the reader open files or expand
// entity bombs.  A MultiGeometry nested in a MultiGeometry (as the KML writer
// writes a collection's multi-part members) is read into the same groups as
// the direct members, so nothing written is lost on the way back.
//
// The reader looks for the children it reads by name and passes over the
// rest.  Once an element has been read, it is screened for children whose
// positions the result would not carry, and such an element is refused
// with a ValueError that names them, so nothing the text holds is silently
// lost.  An element that fails to read keeps the error the read gives it.
#include <string_view>
#include <vector>

#include "module/ref.hpp"
#include "geometry/bindings.hpp"
#include "geometry/writers_common.hpp"

namespace orbisk::geometry {

namespace {

const char GX_NAMESPACE[] = "http://www.google.com/kml/ext/2.2";

bool tag_is(PyObject* tag, const char* name) {
    return PyUnicode_Check(tag) && PyUnicode_CompareWithASCIIString(tag, name) == 0;
}

// [float(v) for v in piece.split(sep)] (sep nullptr: runs of white space)
PyObject* vertex(PyObject* piece, const char* sep) {
    Ref s(sep ? PyUnicode_FromString(sep) : nullptr);
    if (sep && !s) return nullptr;
    Ref parts(PyUnicode_Split(piece, s.get(), -1));
    if (!parts) return nullptr;
    Py_ssize_t n = PyList_GET_SIZE(parts.get());
    Ref out(PyList_New(n));
    if (!out) return nullptr;
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject* f = PyFloat_FromString(PyList_GET_ITEM(parts.get(), i));
        if (!f) return nullptr;
        PyList_SET_ITEM(out.get(), i, f);
    }
    return out.release();
}

// The vertices of the element's `coordinates` child, or None without one.
PyObject* coordinates(PyObject* element) {
    const Interned* n = interned();
    Ref c(n ? named_method(element, &Interned::find, n->coordinates) : nullptr);
    if (!c) return nullptr;
    if (c.get() == Py_None) return c.release();
    Ref text(named_attr(c.get(), &Interned::text));
    if (!text) return nullptr;
    Ref stripped(named_method(text.get(), &Interned::strip));
    if (!stripped) return nullptr;
    Ref pieces(named_method(stripped.get(), &Interned::split));
    if (!pieces) return nullptr;
    Ref out(PyList_New(0));
    if (!out) return nullptr;
    bool ok = for_each(pieces.get(), [&](PyObject* piece) {
        Ref v(PyUnicode_Check(piece) ? vertex(piece, ",") : nullptr);
        if (!v) {
            if (!PyErr_Occurred()) PyErr_SetString(PyExc_TypeError, "expected str");
            return false;
        }
        return PyList_Append(out.get(), v.get()) == 0;
    });
    return ok ? out.release() : nullptr;
}

// coordinates(element)[0]
PyObject* first_vertex(PyObject* element) {
    Ref c(coordinates(element));
    if (!c) return nullptr;
    Ref zero(PyLong_FromLong(0));
    return zero ? PyObject_GetItem(c.get(), zero.get()) : nullptr;
}

// The ring list of a Polygon element: the outer ring, then every
// innerBoundaryIs/LinearRing in document order.
PyObject* rings(PyObject* element) {
    const Interned* n = interned();
    Ref outer(n ? named_method(element, &Interned::find, n->kml_outer_ring) : nullptr);
    if (!outer) return nullptr;
    Ref first(coordinates(outer.get()));
    if (!first) return nullptr;
    Ref out(PyList_New(0));
    if (!out || PyList_Append(out.get(), first.get()) < 0) return nullptr;
    Ref inner(named_method(element, &Interned::findall, n->kml_inner_rings));
    if (!inner) return nullptr;
    bool ok = for_each(inner.get(), [&](PyObject* lr) { return append_new(out.get(), coordinates(lr)); });
    return ok ? out.release() : nullptr;
}

PyObject* geometry_dict(PyObject* type, PyObject* Interned::* key, PyObject* new_value) {
    Ref value(new_value);
    if (!value) return nullptr;
    const Interned* names = interned();
    if (!names) return nullptr;
    Ref d(PyDict_New());
    if (!d || PyDict_SetItem(d.get(), names->type, type) < 0 || PyDict_SetItem(d.get(), names->*key, value.get()) < 0)
        return nullptr;
    return d.release();
}

PyObject* geometry_dict(GType type, PyObject* Interned::* key, PyObject* new_value) {
    Ref value(new_value);
    const Interned* names = interned();
    if (!names) return nullptr;
    return geometry_dict(names->geometry_type[type], key, value.release());
}

// The Point, LineString and Polygon members of a MultiGeometry, each group
// in document order, nested MultiGeometry elements included.
struct Members {
    std::vector<PyObject*> points, lines, polygons;  // borrowed from the tree
    std::vector<Ref> keep;                           // owned: keeps them alive
    bool collect(PyObject* element) {
        return for_each(element, [&](PyObject* child) {
            Ref tag(named_attr(child, &Interned::tag));
            if (!tag) return false;
            std::vector<PyObject*>* group = nullptr;
            if (tag_is(tag.get(), "Point"))
                group = &points;
            else if (tag_is(tag.get(), "LineString"))
                group = &lines;
            else if (tag_is(tag.get(), "Polygon"))
                group = &polygons;
            if (group) {
                keep.push_back(Ref::borrow(child));
                group->push_back(child);
                return true;
            }
            if (tag_is(tag.get(), "MultiGeometry")) {
                if (!enter_recursion(" while reading KML")) return false;
                bool ok = collect(child);
                leave_recursion();
                return ok;
            }
            return true;
        });
    }
};

PyObject* list_of(const std::vector<PyObject*>& elements, PyObject* (*read)(PyObject*)) {
    Ref out(PyList_New(0));
    if (!out) return nullptr;
    for (PyObject* e : elements) {
        if (!append_new(out.get(), read(e))) return nullptr;
    }
    return out.release();
}

PyObject* multi_geometry(PyObject* element) {
    Members m;
    if (!m.collect(element)) return nullptr;
    const bool p = !m.points.empty(), l = !m.lines.empty(), g = !m.polygons.empty();
    if (p && !l && !g) return geometry_dict(GT_MULTIPOINT, &Interned::coordinates, list_of(m.points, first_vertex));
    if (l && !p && !g) return geometry_dict(GT_MULTILINESTRING, &Interned::coordinates, list_of(m.lines, coordinates));
    if (g && !p && !l) return geometry_dict(GT_MULTIPOLYGON, &Interned::coordinates, list_of(m.polygons, rings));
    if (!p && !l && !g) Py_RETURN_NONE;
    Ref basket(PyList_New(0));
    if (!basket) return nullptr;
    struct Group {
        const std::vector<PyObject*>* elements;
        GType type;
        PyObject* (*read)(PyObject*);
    };
    for (const Group& grp : {Group{&m.points, GT_POINT, first_vertex}, Group{&m.lines, GT_LINESTRING, coordinates},
                             Group{&m.polygons, GT_POLYGON, rings}}) {
        for (PyObject* e : *grp.elements) {
            if (!append_new(basket.get(), geometry_dict(grp.type, &Interned::coordinates, grp.read(e)))) return nullptr;
        }
    }
    return geometry_dict(GT_COLLECTION, &Interned::geometries, basket.release());
}

PyObject* track(PyObject* element) {
    const Interned* names = interned();
    if (!names) return nullptr;
    Ref ns(PyDict_New());
    Ref uri(PyUnicode_FromString(GX_NAMESPACE));
    if (!ns || !uri || PyDict_SetItem(ns.get(), names->gx, uri.get()) < 0) return nullptr;
    Ref coords(named_method(element, &Interned::findall, names->gx_coord, ns.get()));
    if (!coords) return nullptr;
    Py_ssize_t n = PyObject_Length(coords.get());
    if (n < 0) return nullptr;
    if (n == 0) {
        coords.reset(named_method(element, &Interned::findall, names->coord));
        if (!coords) return nullptr;
    }
    Ref out(PyList_New(0));
    if (!out) return nullptr;
    bool ok = for_each(coords.get(), [&](PyObject* lonlat) {
        Ref text(named_attr(lonlat, &Interned::text));
        if (!text) return false;
        Ref pieces(named_method(text.get(), &Interned::split));
        if (!pieces) return false;
        Ref v(PyList_New(0));
        if (!v) return false;
        if (!for_each(pieces.get(), [&](PyObject* piece) { return append_new(v.get(), PyNumber_Float(piece)); }))
            return false;
        return PyList_Append(out.get(), v.get()) == 0;
    });
    if (!ok) return nullptr;
    return geometry_dict(GT_LINESTRING, &Interned::coordinates, out.release());
}

// --- What the read would leave out ----------------------------------------------
//
// - A MultiGeometry holds geometries: an element there other than Point,
//   LineString, Polygon and a nested MultiGeometry (a LinearRing, a Model,
//   a track, an element of another namespace or spelling) is a geometry
//   the reader would lose, and is refused.  Only the geometry settings
//   extrude, tessellate and altitudeMode (also the extension's), which
//   some writers copy from the single geometries onto a MultiGeometry and
//   which hold a flag or a mode, never a position, stand beside them.
// - A boundary holds its ring: outerBoundaryIs one LinearRing, innerBoundaryIs
//   one or more; any other element there, a second LinearRing in the outer
//   boundary and a second outerBoundaryIs are refused (the reader would take
//   the first ring, where other readers take the last).
// - Point, LineString, LinearRing and Polygon carry settings and extension
//   elements beside their positions, which stand; a second coordinates (the
//   reader reads the first), a coordinates of a Polygon (whose positions are
//   in its rings) and a geometry element inside them are refused.
// Comments, processing instructions and entity references are not elements
// and stand everywhere, but inside a text of positions.  Of a track only the
// positions are screened: its other children (time stamps, angles, its
// model) hold no positions of the line.

constexpr const char* GEOMETRY_ELEMENTS[] = {"Point",
                                             "LineString",
                                             "LinearRing",
                                             "Polygon",
                                             "MultiGeometry",
                                             "Model",
                                             "Track",
                                             "MultiTrack",
                                             "{http://www.google.com/kml/ext/2.2}Track",
                                             "{http://www.google.com/kml/ext/2.2}MultiTrack"};

constexpr const char* MEMBER_SETTINGS[] = {"extrude", "tessellate", "altitudeMode",
                                           "{http://www.google.com/kml/ext/2.2}altitudeMode"};

template <size_t N>
bool tag_in(PyObject* tag, const char* const (&names)[N]) {
    for (const char* name : names)
        if (tag_is(tag, name)) return true;
    return false;
}

// ValueError "Unsupported <tag> in <where>"; false.
bool unsupported(PyObject* tag, const char* where) {
    PyErr_Format(PyExc_ValueError, "Unsupported %.200U in %s", tag, where);
    return false;
}

// ValueError "More than one <what> in <where>"; false.
bool more_than_one(const char* what, const char* where) {
    PyErr_Format(PyExc_ValueError, "More than one %s in %s", what, where);
    return false;
}

// Calls fn(child, tag) for each child element of `element` (not for
// comments, processing instructions and entity references); false with the
// error fn or the walk set.
template <class F>
bool each_child_element(PyObject* element, F&& fn) {
    return for_each(element, [&](PyObject* child) {
        Ref tag(named_attr(child, &Interned::tag));
        if (!tag) return false;
        return !PyUnicode_Check(tag.get()) || fn(child, tag.get());
    });
}

// A text of positions holds nothing but text: the reader reads the text
// before the first comment, processing instruction, entity reference (the
// parser expands none) or element in it, and the rest would be lost.
bool screen_text(PyObject* element, const char* kind) {
    const Py_ssize_t inside = PySequence_Size(element);
    if (inside <= 0) return inside == 0;
    Ref first(PySequence_GetItem(element, 0));
    Ref tag(first ? named_attr(first.get(), &Interned::tag) : nullptr);
    if (!tag) return false;
    if (PyUnicode_Check(tag.get())) return unsupported(tag.get(), kind);
    Ref what(markup_name(first.get()));
    if (what) PyErr_Format(PyExc_ValueError, "Unsupported %U in %s", what.get(), kind);
    return false;
}

// Point, LineString and LinearRing: one coordinates, no geometry inside.
bool screen_simple(PyObject* element, const char* kind) {
    int coordinates = 0;
    return each_child_element(element, [&](PyObject* child, PyObject* tag) {
        if (tag_is(tag, "coordinates")) {
            if (++coordinates > 1) return more_than_one("coordinates", kind);
            return screen_text(child, "coordinates");
        }
        return !tag_in(tag, GEOMETRY_ELEMENTS) || unsupported(tag, kind);
    });
}

// A track's positions, each a text.
bool screen_track(PyObject* element) {
    return each_child_element(element, [&](PyObject* child, PyObject* tag) {
        if (tag_is(tag, "coord")) return screen_text(child, "coord");
        if (tag_is(tag, "{http://www.google.com/kml/ext/2.2}coord")) return screen_text(child, "gx:coord");
        return true;
    });
}

bool screen_boundary(PyObject* boundary, const char* kind, bool outer) {
    int rings = 0;
    return each_child_element(boundary, [&](PyObject* child, PyObject* tag) {
        if (!tag_is(tag, "LinearRing")) return unsupported(tag, kind);
        if (outer && ++rings > 1) return more_than_one("LinearRing", kind);
        return screen_simple(child, "LinearRing");
    });
}

bool screen_polygon(PyObject* element) {
    int outers = 0;
    return each_child_element(element, [&](PyObject* child, PyObject* tag) {
        if (tag_is(tag, "outerBoundaryIs")) {
            if (++outers > 1) return more_than_one("outerBoundaryIs", "Polygon");
            return screen_boundary(child, "outerBoundaryIs", true);
        }
        if (tag_is(tag, "innerBoundaryIs")) return screen_boundary(child, "innerBoundaryIs", false);
        if (tag_is(tag, "coordinates") || tag_in(tag, GEOMETRY_ELEMENTS)) return unsupported(tag, "Polygon");
        return true;
    });
}

bool screen_members(PyObject* element) {
    return each_child_element(element, [&](PyObject* child, PyObject* tag) {
        if (tag_is(tag, "Point")) return screen_simple(child, "Point");
        if (tag_is(tag, "LineString")) return screen_simple(child, "LineString");
        if (tag_is(tag, "Polygon")) return screen_polygon(child);
        if (tag_is(tag, "MultiGeometry")) {
            if (!enter_recursion(" while reading KML")) return false;
            bool ok = screen_members(child);
            leave_recursion();
            return ok;
        }
        return tag_in(tag, MEMBER_SETTINGS) || unsupported(tag, "MultiGeometry");
    });
}

}  // namespace

PyObject* from_kml(Args& a) {
    PyObject* x = named<FROM_KML_PARAMS>(a).obj<"geometry">();
    Ref element;
    if (PyUnicode_CheckExact(x)) {
        element.reset(safe_fromstring(x));
        if (!element) return nullptr;
    } else {
        Ref cls(module_attr(&Interned::etree, &Interned::element_type));
        if (!cls) return nullptr;
        if (reinterpret_cast<PyObject*>(Py_TYPE(x)) != cls.get())
            return fail("The [geometry] parameter type not supported.");
        element.reset(Py_NewRef(x));
    }
    Ref tag(named_attr(element.get(), &Interned::tag));
    if (!tag) return nullptr;
    PyObject* el = element.get();
    PyObject* t = tag.get();
    Ref result;
    bool screened = true;
    if (tag_is(t, "Point")) {
        result.reset(geometry_dict(t, &Interned::coordinates, first_vertex(el)));
        screened = result && screen_simple(el, "Point");
    } else if (tag_is(t, "LineString")) {
        result.reset(geometry_dict(t, &Interned::coordinates, coordinates(el)));
        screened = result && screen_simple(el, "LineString");
    } else if (tag_is(t, "Polygon")) {
        result.reset(geometry_dict(t, &Interned::coordinates, rings(el)));
        screened = result && screen_polygon(el);
    } else if (tag_is(t, "MultiGeometry")) {
        result.reset(multi_geometry(el));
        screened = result && screen_members(el);
    } else if (tag_is(t, "Track") || tag_is(t, "{http://www.google.com/kml/ext/2.2}Track")) {
        result.reset(track(el));
        screened = result && screen_track(el);
    } else {
        result.reset(Py_NewRef(Py_None));
    }
    return result && screened ? result.release() : nullptr;
}

}  // namespace orbisk::geometry
