// Geometry.fromKml: one KML geometry element (Point, LineString, Polygon,
// MultiGeometry, and the gx:Track of the KML 2.2 extension), as text or as
// an lxml element, read into a GeoJSON-geometry dictionary without
// normalisation.
//
// Text from the caller is parsed without entity resolution, DTD loading or
// network access, so a document cannot make the reader open files or expand
// entity bombs; the element it gives, like a caller's, must be of lxml's own
// class (under an element class lookup set for all of lxml it is not, and
// the text is refused with a TypeError).  A MultiGeometry nested in a
// MultiGeometry (as the KML writer writes a collection's multi-part members)
// is read into the same groups as the direct members, so nothing written is
// lost on the way back.
//
// The reader looks for the children it reads by name and passes over the
// rest.  Once an element has been read, it is screened for children whose
// positions the result would not carry, and such an element is refused
// with a ValueError that names them, so nothing the text holds is silently
// lost.  An element of a KML namespace (KML 2.2's, or one of the older
// 2.0, 2.1 and pre-OGC 2.2 ones) where the reader reads the bare one (a
// boundary, coordinates, a track's coord, as a document whose namespace was
// taken off in part holds them) is such a child.  An element
// that fails to read keeps the error the read gives it, but for a Polygon
// without an outer ring whose outer boundary holds something else or stands
// in a namespace, and a Point without a position beside such a child, which
// are refused by name as they are where the read succeeds, and for an
// entity reference anywhere in the element, which is refused by name before
// the element is read.
//
// What holds no position where one is needed is refused by name too: a
// Point without a position, a Polygon without its outer ring.  An element
// of no text where positions are read (`<coordinates/>`, as the text of the
// writer's empty line parses back) reads as a blank one.
//
// A position of fewer than two values is no vertex any other operation of
// the module takes (loads refuses it): the read refuses it by the element
// that holds it, once float has converted its values, so a value float
// refuses keeps float's error.  The values are read from the text's own
// characters (positions.hpp), with float's results and errors.
#include <string_view>
#include <vector>

#include "module/lxml_bridge.hpp"
#include "module/ref.hpp"
#include "geometry/bindings.hpp"
#include "geometry/positions.hpp"
#include "geometry/writers_common.hpp"

namespace orbisk::geometry {

namespace {

constexpr char GX_NAMESPACE[] = "http://www.google.com/kml/ext/2.2";

bool tag_is(PyObject* tag, const char* name) {
    return PyUnicode_Check(tag) && PyUnicode_CompareWithASCIIString(tag, name) == 0;
}

// The text of a `coordinates` or a track's coord, an element of no text
// (`<coordinates/>`, as the text of the writer's empty line is parsed back)
// read as an empty one: a new str, or nullptr with an error set.
PyObject* positions_text(PyObject* element) {
    Ref text(named_attr(element, &Interned::text));
    if (!text) return nullptr;
    if (text.get() == Py_None) return PyUnicode_New(0, 0);
    return PyUnicode_CheckExact(text.get()) ? text.release() : wrong_type("str", text.get());
}

// The vertices of the element's `coordinates` child, or None without one.
PyObject* coordinates(PyObject* element) {
    const Interned* n = interned();
    Ref c(n ? named_method(element, &Interned::find, n->coordinates) : nullptr);
    if (!c) return nullptr;
    if (c.get() == Py_None) return c.release();
    Ref text(positions_text(c.get()));
    return text ? positions::comma_positions(text.get()) : nullptr;
}

bool screen_point(PyObject* point);

// coordinates(element)[0]; a Point without a position is refused by name
// (after what its screen refuses).
PyObject* first_vertex(PyObject* element) {
    Ref c(coordinates(element));
    if (!c) return nullptr;
    if (c.get() != Py_None && PyList_GET_SIZE(c.get()) > 0) return Py_NewRef(PyList_GET_ITEM(c.get(), 0));
    if (!screen_point(element)) return nullptr;
    PyErr_SetString(PyExc_ValueError,
                    c.get() == Py_None ? "Invalid Point: no coordinates" : "Invalid Point: no position in coordinates");
    return nullptr;
}

bool screen_outer_boundaries(PyObject* polygon);

// The ring list of a Polygon element: the outer ring, then every
// innerBoundaryIs/LinearRing in document order.  Without an outer ring the
// Polygon is refused, but an outer boundary that holds something else than
// its ring (the bare coordinates, a LinearRing of another namespace) is
// refused by name first, as it is in an inner boundary.
PyObject* rings(PyObject* element) {
    const Interned* n = interned();
    Ref outer(n ? named_method(element, &Interned::find, n->kml_outer_ring) : nullptr);
    if (!outer) return nullptr;
    if (outer.get() == Py_None) {
        if (screen_outer_boundaries(element))
            PyErr_SetString(PyExc_ValueError, "Invalid Polygon: no LinearRing in outerBoundaryIs");
        return nullptr;
    }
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
                // Left on std::bad_alloc from the vectors too.
                const Recursion level(" while reading KML");
                if (!level) return false;
                return collect(child);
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
    const char* kind = "gx:coord";
    if (n == 0) {
        coords.reset(named_method(element, &Interned::findall, names->coord));
        if (!coords) return nullptr;
        kind = "coord";
    }
    Ref out(PyList_New(0));
    if (!out) return nullptr;
    bool ok = for_each(coords.get(), [&](PyObject* lonlat) {
        Ref text(positions_text(lonlat));
        return text && append_new(out.get(), positions::one_position(text.get(), kind));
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
//   in its rings) and a geometry element inside them are refused, and so
//   are these, a Polygon's boundary and a track's coord in a KML
//   namespace (the reader reads or refuses those in none).
// - An entity reference the parser left unexpanded stands for text or
//   elements the reader cannot see (a member, a ring, the coordinates): one
//   anywhere in the element is refused, before the element is read, as
//   the read would otherwise pass over it or fail on what it hides.
// - A track holds its positions in coord or in the extension's gx:coord
//   elements, one kind: the reader reads the extension's where there are
//   any, and a plain coord beside them (a document whose namespace was
//   taken off in part) is refused, as its position would be lost.
// Comments and processing instructions are not elements and stand
// everywhere, but inside a text of positions.  Of a track only the
// positions are screened: its other children (time stamps, angles, its
// model) hold no positions of the line.
//
// The screen is written once over two walks of the tree.  Reading lxml's
// Python objects makes an object for every node, which would cost a
// MultiGeometry of many members as much again as its read; where the bridge
// reads lxml's tree (module/lxml_bridge.hpp), a walk over libxml2's nodes
// tells first whether the element is clean, and only an element it cannot
// pass is walked again through the Python API, which names what it refuses.

// The kinds of element the reader reads.
enum class Kind { point, line_string, polygon, multi_geometry, track, gx_track };

constexpr std::string_view GX_NS = GX_NAMESPACE;
// KML's namespaces: KML 2.2's, and those of the versions before it (2.0,
// 2.1, and Google's 2.2 before OGC took it over), which documents still in
// use are written in and other readers (OGR's) read as KML alike.
constexpr std::string_view KML_NAMESPACES[] = {"http://www.opengis.net/kml/2.2", "http://earth.google.com/kml/2.2",
                                               "http://earth.google.com/kml/2.1", "http://earth.google.com/kml/2.0"};

constexpr TagName GEOMETRY_ELEMENTS[] = {
    {"", "Point"}, {"", "LineString"}, {"", "LinearRing"}, {"", "Polygon"},  {"", "MultiGeometry"},
    {"", "Model"}, {"", "Track"},      {"", "MultiTrack"}, {GX_NS, "Track"}, {GX_NS, "MultiTrack"}};

constexpr TagName MEMBER_SETTINGS[] = {
    {"", "extrude"}, {"", "tessellate"}, {"", "altitudeMode"}, {GX_NS, "altitudeMode"}};

// An element met by a walk: its name, and on the Python API's walk lxml's
// tag, which names it in a refusal.
struct Tag : TagName {
    PyObject* text = nullptr;  // borrowed for the call it is passed to

    bool is(std::string_view name) const { return ns.empty() && local == name; }
    // The same name in a KML namespace (where a document's namespace was
    // taken off in part): an element the reader, which reads the bare one,
    // would pass over.  Another namespace's element of the name stands, as
    // any extension's does.
    bool twin(std::string_view name) const {
        if (local != name) return false;
        for (std::string_view kml : KML_NAMESPACES)
            if (ns == kml) return true;
        return false;
    }
    bool is(const TagName& name) const { return ns == name.ns && local == name.local; }
    template <size_t N>
    bool in(const TagName (&names)[N]) const {
        for (const TagName& n : names)
            if (is(n)) return true;
        return false;
    }
    // One of `names`, or the twin of one.
    template <size_t N>
    bool in_or_twin(const TagName (&names)[N]) const {
        for (const TagName& n : names)
            if (is(n) || twin(n.local)) return true;
        return false;
    }
};

// The walk through lxml's Python API: each refusal sets its ValueError.
struct ApiWalk {
    using Node = PyObject*;

    // Calls fn(child, tag) for each child element (not for comments,
    // processing instructions and entity references); false with the error
    // fn or the walk set.
    template <class F>
    bool each_element(PyObject* element, F&& fn) {
        return for_each(element, [&](PyObject* child) {
            Ref text(named_attr(child, &Interned::tag));
            if (!text) return false;
            if (!PyUnicode_Check(text.get())) return true;
            Tag tag;
            tag.text = text.get();
            return split_tag(text.get(), tag) && fn(child, tag);
        });
    }

    // A text of positions holds nothing but text: the reader reads the text
    // before the first comment, processing instruction or element in it, and
    // the rest would be lost.
    bool text_only(PyObject* element, const char* kind) {
        const Py_ssize_t inside = PySequence_Size(element);
        if (inside <= 0) return inside == 0;
        Ref first(PySequence_GetItem(element, 0));
        Ref tag(first ? named_attr(first.get(), &Interned::tag) : nullptr);
        if (!tag) return false;
        Ref what(PyUnicode_Check(tag.get()) ? Py_NewRef(tag.get()) : markup_name(first.get()));
        if (what) PyErr_Format(PyExc_ValueError, "Unsupported %.200U in %s", what.get(), kind);
        return false;
    }

    // ValueError "Unsupported <tag> in <where>"; false.
    bool unsupported(const Tag& tag, const char* where) {
        PyErr_Format(PyExc_ValueError, "Unsupported %.200U in %s", tag.text, where);
        return false;
    }

    // ValueError "More than one <what> in <where>"; false.
    bool more_than_one(const char* what, const char* where) {
        PyErr_Format(PyExc_ValueError, "More than one %s in %s", what, where);
        return false;
    }

    // ValueError "Unsupported <what> beside <read> in <where>"; false.
    bool beside(const char* what, const char* read, const char* where) {
        PyErr_Format(PyExc_ValueError, "Unsupported %s beside %s in %s", what, read, where);
        return false;
    }

    // What an element the screen passes over holds is not read; an entity
    // reference in it was refused before the read (refuse_entities).
    bool passed(PyObject*) { return true; }

    bool enter() { return enter_recursion(" while reading KML"); }
    void leave() { leave_recursion(); }
};

// The walk over libxml2's nodes: false, with no error, for an element it
// cannot pass, whatever the reason; it runs no Python code.
struct NodeWalk {
    using Node = lxml_bridge::Node;
    using NodeKind = lxml_bridge::Kind;

    // Deeper nesting is left to the Python API's walks, which guard the
    // stack by the interpreter's recursion limit or walk flat.
    static constexpr int MAX_DEPTH = 256;
    int depth = 0;

    template <class F>
    bool each_element(Node element, F&& fn) {
        for (Node child = element.first_child(); child; child = child.next()) {
            switch (child.kind()) {
            case NodeKind::element: {
                Tag tag;
                tag.ns = child.ns();
                tag.local = child.name();
                if (!fn(child, tag)) return false;
                break;
            }
            case NodeKind::text:
            case NodeKind::comment:
            case NodeKind::processing_instruction: break;
            default: return false;  // an entity reference, or a node lxml does not show
            }
        }
        return true;
    }

    bool text_only(Node element, const char*) {
        for (Node child = element.first_child(); child; child = child.next())
            if (child.kind() != NodeKind::text) return false;
        return true;
    }

    bool unsupported(const Tag&, const char*) { return false; }
    bool more_than_one(const char*, const char*) { return false; }
    bool beside(const char*, const char*, const char*) { return false; }

    // An element the screen passes over holds nothing the reader reads, but
    // an entity reference anywhere in it is refused as everywhere else.
    bool passed(Node element) {
        if (!enter()) return false;
        const bool ok = each_element(element, [&](Node child, const Tag&) { return passed(child); });
        leave();
        return ok;
    }

    bool enter() { return ++depth <= MAX_DEPTH; }
    void leave() { --depth; }
};

template <class Walk>
struct Screen : Walk {
    using Node = typename Walk::Node;

    // Point, LineString and LinearRing: one coordinates, no geometry inside.
    bool simple(Node element, const char* kind) {
        int coordinates = 0;
        return this->each_element(element, [&](Node child, const Tag& tag) {
            if (tag.is("coordinates")) {
                if (++coordinates > 1) return this->more_than_one("coordinates", kind);
                return this->text_only(child, "coordinates");
            }
            return tag.in_or_twin(GEOMETRY_ELEMENTS) || tag.twin("coordinates") ? this->unsupported(tag, kind)
                                                                                : this->passed(child);
        });
    }

    // A track's positions, each a text, all of one kind.
    bool track(Node element, const char* kind) {
        bool plain = false, extension = false;
        return this->each_element(element, [&](Node child, const Tag& tag) {
            if (tag.is("coord")) {
                plain = true;
                return this->text_only(child, "coord");
            }
            if (tag.is(TagName{GX_NS, "coord"})) {
                extension = true;
                return this->text_only(child, "gx:coord");
            }
            return tag.twin("coord") ? this->unsupported(tag, kind) : this->passed(child);
        }) && (!plain || !extension || this->beside("coord", "gx:coord", kind));
    }

    bool boundary(Node element, const char* kind, bool outer) {
        int rings = 0;
        return this->each_element(element, [&](Node child, const Tag& tag) {
            if (!tag.is("LinearRing")) return this->unsupported(tag, kind);
            if (outer && ++rings > 1) return this->more_than_one("LinearRing", kind);
            return simple(child, "LinearRing");
        });
    }

    // What the outer boundaries hold, alone.
    bool outer_boundaries(Node element) {
        return this->each_element(element, [&](Node child, const Tag& tag) {
            if (tag.twin("outerBoundaryIs")) return this->unsupported(tag, "Polygon");
            return !tag.is("outerBoundaryIs") || boundary(child, "outerBoundaryIs", true);
        });
    }

    bool polygon(Node element) {
        int outers = 0;
        return this->each_element(element, [&](Node child, const Tag& tag) {
            if (tag.is("outerBoundaryIs")) {
                if (++outers > 1) return this->more_than_one("outerBoundaryIs", "Polygon");
                return boundary(child, "outerBoundaryIs", true);
            }
            if (tag.is("innerBoundaryIs")) return boundary(child, "innerBoundaryIs", false);
            if (tag.is("coordinates") || tag.in_or_twin(GEOMETRY_ELEMENTS) || tag.twin("outerBoundaryIs") ||
                tag.twin("innerBoundaryIs") || tag.twin("coordinates"))
                return this->unsupported(tag, "Polygon");
            return this->passed(child);
        });
    }

    bool members(Node element) {
        return this->each_element(element, [&](Node child, const Tag& tag) {
            if (tag.is("Point")) return simple(child, "Point");
            if (tag.is("LineString")) return simple(child, "LineString");
            if (tag.is("Polygon")) return polygon(child);
            if (tag.is("MultiGeometry")) {
                if (!this->enter()) return false;
                bool ok = members(child);
                this->leave();
                return ok;
            }
            return tag.in(MEMBER_SETTINGS) ? this->passed(child) : this->unsupported(tag, "MultiGeometry");
        });
    }

    bool element(Node element, Kind kind) {
        switch (kind) {
        case Kind::point: return simple(element, "Point");
        case Kind::line_string: return simple(element, "LineString");
        case Kind::polygon: return polygon(element);
        case Kind::multi_geometry: return members(element);
        case Kind::track: return track(element, "Track");
        case Kind::gx_track: return track(element, "gx:Track");
        }
        return true;
    }
};

// Whether the walk over libxml2's nodes passes an element of a kind the
// reader reads, entity references included: 1 when it holds nothing to
// refuse, 0 when that walk cannot tell (or the bridge is off), -1 with an
// error set.  It does not depend on the read, so it runs before it.
int passes_node_walk(PyObject* element, Kind kind) {
    if (!lxml_bridge::ready()) return PyErr_Occurred() ? -1 : 0;
    const lxml_bridge::Node node = lxml_bridge::node_of(element);
    return node && Screen<NodeWalk>{}.element(node, kind) ? 1 : 0;
}

// The first entity reference anywhere in the element, refused with a
// ValueError that names it and the element it stands in ("Unsupported
// entity reference &p; in MultiGeometry"; an element of the KML extension
// by its gx prefix, as positions are named); true when there is none.
// lxml walks the tree for them and makes an object for them alone.
bool refuse_entities(PyObject* element) {
    Ref entity(module_attr(&Interned::etree, &Interned::entity));
    Ref found(entity ? named_method(element, &Interned::iter, entity.get()) : nullptr);
    if (!found) return false;
    Ref first(PyIter_Next(found.get()));
    if (!first) return !PyErr_Occurred();
    Ref what(markup_name(first.get()));
    Ref parent(what ? named_method(first.get(), &Interned::getparent) : nullptr);
    Ref tag(parent ? named_attr(parent.get(), &Interned::tag) : nullptr);
    if (!tag) return false;
    TagName name;
    if (!split_tag(tag.get(), name)) return false;
    if (name.ns == GX_NS)  // the local name ends the tag's text, so it ends with its NUL
        PyErr_Format(PyExc_ValueError, "Unsupported %U in gx:%.200s", what.get(), name.local.data());
    else
        PyErr_Format(PyExc_ValueError, "Unsupported %U in %.200U", what.get(), tag.get());
    return false;
}

// The element read by its kind.
PyObject* read(PyObject* element, PyObject* tag, Kind kind) {
    switch (kind) {
    case Kind::point: return geometry_dict(tag, &Interned::coordinates, first_vertex(element));
    case Kind::line_string: return geometry_dict(tag, &Interned::coordinates, coordinates(element));
    case Kind::polygon: return geometry_dict(tag, &Interned::coordinates, rings(element));
    case Kind::multi_geometry: return multi_geometry(element);
    case Kind::track:
    case Kind::gx_track: return track(element);
    }
    return nullptr;
}

bool screen_outer_boundaries(PyObject* polygon) { return Screen<ApiWalk>{}.outer_boundaries(polygon); }

bool screen_point(PyObject* point) { return Screen<ApiWalk>{}.simple(point, "Point"); }

}  // namespace

PyObject* from_kml(Args& a) {
    PyObject* x = named<FROM_KML_PARAMS>(a).obj<"geometry">();
    Ref cls(module_attr(&Interned::etree, &Interned::element_type));
    if (!cls) return nullptr;
    Ref element;
    if (PyUnicode_CheckExact(x)) {
        element.reset(safe_fromstring(x));
        if (!element) return nullptr;
        // The reader's parser sets no element class lookup, but one set for
        // all of lxml hands out even its elements in another class, whose
        // find, findall and iteration are not lxml's own (objectify's walk
        // the element's same-named siblings): read, they would give another
        // geometry than the text holds.
        if (reinterpret_cast<PyObject*>(Py_TYPE(element.get())) != cls.get()) {
            refuse_element_class(element.get());
            return nullptr;
        }
    } else {
        if (reinterpret_cast<PyObject*>(Py_TYPE(x)) != cls.get())
            return fail("The [geometry] parameter type not supported.");
        element.reset(Py_NewRef(x));
    }
    Ref tag(named_attr(element.get(), &Interned::tag));
    if (!tag) return nullptr;
    PyObject* el = element.get();
    PyObject* t = tag.get();
    Kind kind;
    if (tag_is(t, "Point"))
        kind = Kind::point;
    else if (tag_is(t, "LineString"))
        kind = Kind::line_string;
    else if (tag_is(t, "Polygon"))
        kind = Kind::polygon;
    else if (tag_is(t, "MultiGeometry"))
        kind = Kind::multi_geometry;
    else if (tag_is(t, "Track"))
        kind = Kind::track;
    else if (tag_is(t, "{http://www.google.com/kml/ext/2.2}Track"))
        kind = Kind::gx_track;
    else
        return Py_NewRef(Py_None);
    // An element the nodes' walk passes is clean: read, it needs no screen.
    // Else its entity references are refused before the read, and what else
    // it holds is screened through the Python API once it has been read.
    const int clean = passes_node_walk(el, kind);
    if (clean < 0 || (!clean && !refuse_entities(el))) return nullptr;
    Ref result(read(el, t, kind));
    return result && (clean || Screen<ApiWalk>{}.element(el, kind)) ? result.release() : nullptr;
}

}  // namespace orbisk::geometry
