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
    if (tag_is(tag.get(), "Point")) return geometry_dict(tag.get(), &Interned::coordinates, first_vertex(el));
    if (tag_is(tag.get(), "LineString")) return geometry_dict(tag.get(), &Interned::coordinates, coordinates(el));
    if (tag_is(tag.get(), "Polygon")) return geometry_dict(tag.get(), &Interned::coordinates, rings(el));
    if (tag_is(tag.get(), "MultiGeometry")) return multi_geometry(el);
    if (tag_is(tag.get(), "Track") || tag_is(tag.get(), "{http://www.google.com/kml/ext/2.2}Track")) return track(el);
    Py_RETURN_NONE;
}

}  // namespace orbisk::geometry
