// The GML reader's own reading of the common elements (gml_direct.hpp):
// the package's walk of a Point, a LineString, a Polygon and their
// aggregates, and its axis rule, with the positions read in C++.
#include "geometry/gml_direct.hpp"

#include <string_view>

#include "geometry/gml_names.hpp"
#include "geometry/gml_screen.hpp"
#include "geometry/positions.hpp"
#include "geometry/writers_common.hpp"
#include "module/kept.hpp"

namespace orbisk::geometry::gml {

namespace {

// What a step answers: read, or left to the package (no error set), or
// failed (with an error set).
enum class Step { read, left, failed };

struct Reading {
    Gml gml;
    bool swap = false;
};

// The children of `element` in its GML named `local` (element nodes alone).
template <class F>
bool each_child(PyObject* element, Gml gml, std::string_view local, F&& fn) {
    return for_each(element, [&](PyObject* child) {
        Name c;
        if (!name_of(child, c)) return false;
        return !(c.element && c.gml == gml && c.is(local)) || fn(child);
    });
}

// 1 when the element carries the attribute at all (the package then reads
// it, an empty one included), 0 when not, -1.
int has_attribute(PyObject* element, PyObject* Interned::* name) {
    const Interned* names = interned();
    Ref value(names ? named_method(element, &Interned::get, names->*name) : nullptr);
    return value ? value.get() != Py_None : -1;
}

// What a read of values answers: the list, left to the package (no error,
// or a ValueError of float's, which the package raises as it reads), or
// failed.
Step answer(PyObject* read, Ref& out) {
    out.reset(read);
    if (out) return Step::read;
    if (PyErr_Occurred() && !PyErr_ExceptionMatches(PyExc_ValueError)) return Step::failed;
    PyErr_Clear();
    return Step::left;
}

// The positions of `text` grouped by `dim` into `out` (a new list), or
// left to the package: a text that is no str, a count that `dim` does not
// divide, and a value float refuses, whose error the package raises as it
// reads (so it is cleared here).
Step values(PyObject* text, Py_ssize_t dim, const Reading& r, Ref& out) {
    if (!PyUnicode_CheckExact(text)) return Step::left;
    const Py_ssize_t count = count_values(text);
    if (dim == 0) dim = count;
    if (dim < 2 || count % dim != 0) return Step::left;
    return answer(positions::grouped(text, count, dim, r.swap), out);
}

// The single character of a separator attribute (`name`) of a
// gml:coordinates as the package takes it (`fallback` when absent); 0 for
// any other (left to the package), -1.
long separator_of(PyObject* coordinates, PyObject* Interned::* name, Py_UCS4 fallback) {
    const Interned* names = interned();
    Ref value(names ? named_method(coordinates, &Interned::get, names->*name) : nullptr);
    if (!value) return -1;
    if (value.get() == Py_None) return fallback;
    if (!PyUnicode_Check(value.get()) || PyUnicode_GET_LENGTH(value.get()) != 1) return 0;
    return PyUnicode_READ_CHAR(value.get(), 0);
}

// The tuples of a gml:coordinates (as the look gave it the package: tuples
// at `cs`, values at `ts`), or left to the package: a decimal point other
// than '.', a tuple of fewer than two values.
Step tuples(PyObject* coordinates, const Reading& r, Ref& out) {
    const long tuples_at = separator_of(coordinates, &Interned::cs, ',');
    const long values_at = tuples_at > 0 ? separator_of(coordinates, &Interned::ts, ' ') : tuples_at;
    const long point = values_at > 0 ? separator_of(coordinates, &Interned::decimal, '.') : values_at;
    if (point < 0) return Step::failed;
    if (point != '.') return Step::left;
    Ref text(named_attr(coordinates, &Interned::text));
    if (!text) return Step::failed;
    if (!PyUnicode_CheckExact(text.get())) return Step::left;
    return answer(
        positions::separated(text.get(), static_cast<Py_UCS4>(tuples_at), static_cast<Py_UCS4>(values_at), r.swap),
        out);
}

// The position children of an element, counted, the first of each form
// kept: the package reads a posList before pos elements, and both before a
// gml:coordinates.
struct PositionChildren {
    Ref list, first_pos, coordinates;
    Py_ssize_t lists = 0, pos = 0, coordinate_texts = 0;

    bool read(PyObject* element, Gml gml) {
        return for_each(element, [&](PyObject* child) {
            Name c;
            if (!name_of(child, c)) return false;
            if (!c.element || c.gml != gml) return true;
            if (c.is("posList") && ++lists == 1) list.reset(Py_NewRef(child));
            if (c.is("pos") && ++pos == 1) first_pos.reset(Py_NewRef(child));
            if (c.is("coordinates") && ++coordinate_texts == 1) coordinates.reset(Py_NewRef(child));
            return true;
        });
    }
};

// A posList's srsDimension as the package reads it with int(): 2 when
// absent; plain ASCII digits read here; 0 for anything else (left to the
// package).
Py_ssize_t list_dimension(PyObject* list) {
    const Interned* names = interned();
    Ref value(names ? named_method(list, &Interned::get, names->srs_dimension) : nullptr);
    if (!value) return -1;
    if (value.get() == Py_None) return 2;
    if (!PyUnicode_Check(value.get())) return 0;
    const Py_ssize_t n = PyUnicode_GET_LENGTH(value.get());
    if (n == 0 || n > 6) return 0;
    Py_ssize_t dim = 0;
    for (Py_ssize_t i = 0; i < n; ++i) {
        const Py_UCS4 c = PyUnicode_READ_CHAR(value.get(), i);
        if (c < '0' || c > '9') return 0;
        dim = dim * 10 + (c - '0');
    }
    return dim;
}

// A child that names its own srsName is the package's to read (it weighs
// it against the element's).
Step own_srs(PyObject* child) {
    const int named = has_attribute(child, &Interned::srs_name);
    return named < 0 ? Step::failed : named ? Step::left : Step::read;
}

// The text of a position element, by its `text`.
PyObject* text_of(PyObject* position) { return named_attr(position, &Interned::text); }

// A LineString or a LinearRing: its one posList, else its pos elements,
// else its one gml:coordinates.
Step line(PyObject* element, const Reading& r, Ref& out) {
    PositionChildren c;
    if (!c.read(element, r.gml)) return Step::failed;
    if (c.lists > 1) return Step::left;
    if (c.lists == 1) {
        Step s = own_srs(c.list.get());
        if (s != Step::read) return s;
        const Py_ssize_t dim = list_dimension(c.list.get());
        if (dim < 0) return Step::failed;
        if (dim < 2) return Step::left;
        Ref text(text_of(c.list.get()));
        if (!text) return Step::failed;
        // A posList of no text: the empty line or ring the writer writes,
        // of no positions, as a blank one reads.
        if (text.get() == Py_None) {
            out.reset(PyList_New(0));
            return out ? Step::read : Step::failed;
        }
        return values(text.get(), dim, r, out);
    }
    if (c.pos == 0) return c.coordinate_texts == 1 ? tuples(c.coordinates.get(), r, out) : Step::left;
    out.reset(PyList_New(0));
    if (!out) return Step::failed;
    Step s = Step::read;
    if (!each_child(element, r.gml, "pos", [&](PyObject* pos) {
            s = own_srs(pos);
            Ref text(s == Step::read ? text_of(pos) : nullptr);
            if (s == Step::read && !text) s = Step::failed;
            Ref one;
            if (s == Step::read) s = values(text.get(), 0, r, one);
            if (s == Step::read && PyList_Append(out.get(), PyList_GET_ITEM(one.get(), 0)) < 0) s = Step::failed;
            return s == Step::read;
        }))
        return s == Step::read ? Step::failed : s;
    // No position at all: the package's failure, which names it.
    return PyList_GET_SIZE(out.get()) ? Step::read : Step::left;
}

// A Point: its one pos, else its one gml:coordinates' first tuple.
Step point(PyObject* element, const Reading& r, Ref& out) {
    PositionChildren c;
    if (!c.read(element, r.gml)) return Step::failed;
    if (c.pos == 0) {
        Ref all;
        const Step s = c.coordinate_texts == 1 ? tuples(c.coordinates.get(), r, all) : Step::left;
        if (s == Step::read) out.reset(Py_NewRef(PyList_GET_ITEM(all.get(), 0)));
        return s;
    }
    if (c.pos != 1) return Step::left;
    Step s = own_srs(c.first_pos.get());
    if (s != Step::read) return s;
    Ref text(text_of(c.first_pos.get()));
    if (!text) return Step::failed;
    // A pos of no value: the empty point, as the writer writes it in a
    // MultiPoint, whose axes no srsName can exchange.
    if (text.get() == Py_None || (PyUnicode_Check(text.get()) && is_blank(text.get()))) {
        out.reset(PyList_New(0));
        return out ? Step::read : Step::failed;
    }
    Ref one;
    s = values(text.get(), 0, r, one);
    if (s == Step::read) out.reset(Py_NewRef(PyList_GET_ITEM(one.get(), 0)));
    return s;
}

// The elements `local` inside the children of `element` that are its
// `properties`, in document order, each read by `read` into a list (empty
// when there is none); any other element there leaves the whole to the
// package.
template <class Read>
Step parts(PyObject* element, const Reading& r, std::string_view properties, std::string_view local, Read&& read,
           Ref& out) {
    out.reset(PyList_New(0));
    if (!out) return Step::failed;
    Step s = Step::read;
    const bool walked = for_each(element, [&](PyObject* property) {
        Name p;
        if (!name_of(property, p)) return s = Step::failed, false;
        if (!p.element || p.gml != r.gml || !listed(properties, p.local)) return true;
        return for_each(property, [&](PyObject* member) {
            Name m;
            if (!name_of(member, m)) return s = Step::failed, false;
            if (!m.element) return true;
            if (m.gml != r.gml || !m.is(local)) return s = Step::left, false;
            s = own_srs(member);
            Ref part;
            if (s == Step::read) s = read(member, r, part);
            if (s == Step::read && PyList_Append(out.get(), part.get()) < 0) s = Step::failed;
            return s == Step::read;
        });
    });
    return walked ? Step::read : s == Step::read ? Step::failed : s;
}

Step polygon(PyObject* element, const Reading& r, Ref& out) {
    Ref exterior;
    Step s = parts(element, r, "exterior", "LinearRing", line, exterior);
    if (s != Step::read) return s;
    if (PyList_GET_SIZE(exterior.get()) == 0) {
        // No boundary at all: the empty polygon, of no rings.
        const int rings = has_boundary(element, r.gml);
        if (rings) return rings < 0 ? Step::failed : Step::left;
        out.reset(PyList_New(0));
        return out ? Step::read : Step::failed;
    }
    if (PyList_GET_SIZE(exterior.get()) != 1) return Step::left;
    Ref interiors;
    s = parts(element, r, "interior", "LinearRing", line, interiors);
    if (s != Step::read) return s;
    out.reset(PyList_New(0));
    if (!out || PyList_Append(out.get(), PyList_GET_ITEM(exterior.get(), 0)) < 0) return Step::failed;
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(interiors.get()); ++i)
        if (PyList_Append(out.get(), PyList_GET_ITEM(interiors.get(), i)) < 0) return Step::failed;
    return Step::read;
}

// How a single geometry of the kind `local` is read here, and the type it
// reads as; nullptr for a kind the package alone reads.
using Read = Step (*)(PyObject*, const Reading&, Ref&);

Read reader_of(std::string_view local, GType& type) {
    if (local == "Point") return type = GT_POINT, point;
    if (local == "LineString") return type = GT_LINESTRING, line;
    if (local == "Polygon") return type = GT_POLYGON, polygon;
    return nullptr;
}

// GeoRSS's point, line and polygon: in pairs but for a point, which the
// package swaps whatever its count (the reader refuses a count below two
// before).
Step georss(PyObject* element, std::string_view local, const Reading& r, Ref& out) {
    Ref text(text_of(element));
    if (!text) return Step::failed;
    if (!PyUnicode_CheckExact(text.get())) return Step::left;
    if (local == "point") {
        Ref one;
        const Step s = values(text.get(), 0, r, one);
        if (s == Step::read) out.reset(Py_NewRef(PyList_GET_ITEM(one.get(), 0)));
        return s;
    }
    Ref ring;
    const Step s = values(text.get(), 2, r, local == "polygon" ? ring : out);
    if (s != Step::read || local != "polygon") return s;
    out.reset(PyList_New(1));
    if (!out) return Step::failed;
    PyList_SET_ITEM(out.get(), 0, ring.release());
    return Step::read;
}

// Whether the package's reading of `srs` puts latitude first: its own test.
int latitude_first(PyObject* srs) {
    Ref common(module_attr(&Interned::pygml, &Interned::v3_common));
    Ref yx(common ? named_method(common.get(), &Interned::is_crs_yx, srs) : nullptr);
    return yx ? PyObject_IsTrue(yx.get()) : -1;
}

// 1 when the package's parse, as the reader would call it, is the
// package's own function (its module's), 0 when a caller has put another in
// its place, which the reader then calls as it calls the package's, -1.
int own_parse() {
    static Kept original;
    PyObject* own = original.get([] { return import_attr("pygml.parse", &Interned::parse); });
    Ref used(own ? module_attr(&Interned::pygml, &Interned::parse) : nullptr);
    return used ? used.get() == own : -1;
}

// {"type": type, "coordinates": coordinates}, and the "crs" entry the
// package adds for an element's own srsName (`own`, or nullptr); 1, or -1.
int mapping_of(GType type, PyObject* coordinates, PyObject* own, Ref& mapping) {
    const Interned* names = interned();
    Ref d(names ? PyDict_New() : nullptr);
    if (!d || PyDict_SetItem(d.get(), names->type, names->geometry_type[type]) < 0 ||
        PyDict_SetItem(d.get(), names->coordinates, coordinates) < 0 || (own && !name_crs(d.get(), own)))
        return -1;
    mapping.reset(d.release());
    return 1;
}

// The axes of a reading under the srsName `own` (the element's, or nullptr)
// else `srs` (around it, or nullptr): swapped when that names a
// latitude-first system; false with an error set.
bool axes_of(PyObject* own, PyObject* srs, bool& swap) {
    PyObject* axes = own ? own : srs;
    const int yx = axes ? latitude_first(axes) : 0;
    swap = yx > 0;
    return yx >= 0;
}

// GeoRSS's point, line and polygon, in the axes of `srs`, GeoRSS's own
// (read_gml): an srsName the element carries is named, as the package's
// reading names it, but rules no axes.
int read_georss(PyObject* element, const Name& n, PyObject* srs, Ref& mapping) {
    const GType type = n.local == "point"     ? GT_POINT
                       : n.local == "line"    ? GT_LINESTRING
                       : n.local == "polygon" ? GT_POLYGON
                                              : GT_NONE;
    if (type == GT_NONE) return 0;
    Ref own;
    Reading r{Gml::none};
    if (set_attribute(element, &Interned::srs_name, own) < 0 || !axes_of(nullptr, srs, r.swap)) return -1;
    Ref coordinates;
    const Step s = georss(element, n.local, r, coordinates);
    if (s != Step::read) return s == Step::left ? 0 : -1;
    return mapping_of(type, coordinates.get(), own.get(), mapping);
}

}  // namespace

int has_boundary(PyObject* polygon, Gml gml) {
    int found = 0;
    const bool ok = for_each(polygon, [&](PyObject* child) {
        Name c;
        if (!name_of(child, c)) return false;
        found = c.gml == gml && (c.is("exterior") || c.is("interior"));
        return !found;
    });
    return found ? 1 : ok ? 0 : -1;
}

bool name_crs(PyObject* mapping, PyObject* srs) {
    const Interned* names = interned();
    if (!names) return false;
    Ref properties(PyDict_New());
    Ref crs(properties ? PyDict_New() : nullptr);
    return crs && PyDict_SetItem(properties.get(), names->name, srs) == 0 &&
           PyDict_SetItem(crs.get(), names->type, names->name) == 0 &&
           PyDict_SetItem(crs.get(), names->properties, properties.get()) == 0 &&
           PyObject_SetItem(mapping, names->crs, crs.get()) == 0;
}

int read_directly(PyObject* element, PyObject* srs, Ref& mapping) {
    const int own_package = own_parse();
    if (own_package <= 0) return own_package;
    Name n;
    if (!name_of(element, n)) return -1;
    if (!n.element) return 0;
    if (n.gml == Gml::none) return n.ns == GEORSS_NS ? read_georss(element, n, srs, mapping) : 0;
    // A single geometry, or an aggregate of them (GML's table of them,
    // gml_names.hpp); a MultiGeometry is read member by member before.
    const Aggregate* aggregate = aggregate_of(n);
    GType type = GT_NONE, member = GT_NONE;
    const Read read = aggregate ? reader_of(aggregate->member, member) : reader_of(n.local, type);
    if (!read) return 0;
    if (aggregate) type = aggregate->type;
    Ref own;
    if (set_attribute(element, &Interned::srs_name, own) < 0) return -1;
    // An empty srsName the package reads as none, but weighs against its
    // parts' own: theirs are left to it (own_srs) either way.
    Reading r{n.gml};
    if (!axes_of(own.get(), srs, r.swap)) return -1;
    Ref coordinates;
    const Step s = aggregate ? parts(element, r, aggregate->properties, aggregate->member, read, coordinates)
                             : read(element, r, coordinates);
    if (s != Step::read) return s == Step::left ? 0 : -1;
    // An aggregate of no member the package fails to unpack.
    if (aggregate && PyList_GET_SIZE(coordinates.get()) == 0) return 0;
    return mapping_of(type, coordinates.get(), own.get(), mapping);
}

}  // namespace orbisk::geometry::gml
