// Geometry.toGml: GML 3.2 through the pygml package's encoder.
//
// What the encoder cannot write (below) is refused before it runs.  The
// package's encoder writes every position list without `srsDimension`,
// so a reader takes three values a vertex as pairs, and it puts a
// MultiPoint's points in `gml:geometryMembers`, which GML 3.2 does not allow
// there (readers find no points).  The writer mends those two things in the
// element the package returns, names the crs of a collection without members
// on its MultiGeometry (below), and leaves everything else as it came: a
// geometry whose vertices carry two values comes out unchanged.
#include <cstdarg>
#include <cstddef>
#include <unordered_map>
#include <vector>

#include "geometry/bindings.hpp"
#include "geometry/gml_look.hpp"
#include "geometry/gml_names.hpp"
#include "geometry/writers_common.hpp"

namespace orbisk::geometry {

namespace {

// --- What the encoder cannot write ------------------------------------------------
//
// The encoder reads the dictionary as it finds it.  Where a part is missing
// or of another kind it fails with whatever Python raises there: IndexError
// for a Polygon without rings (it writes the first ring as the exterior) and
// for a vertex of fewer than two values under a crs whose axes it swaps,
// KeyError, TypeError or AttributeError for a missing type, coordinates or
// member list, a number where a list belongs, a crs that is no dictionary or
// names no srsName.  Some it writes wrongly: a text where a list belongs
// character by character, a list where a value belongs as its printed form
// ("[1, 2]"), an srsName whose code it reads from a part only (a versioned
// URN read as code 6, its axes in that code's order).  And it reads a
// GeometryCollection's crs as a single geometry's, so a latitude-first one
// fails on the axis swap and any other is dropped, every member being
// written under the default CRS84.
//
// So the writer looks at the copy it hands the encoder first and refuses
// these with a ValueError naming the place, before anything is written.  A
// collection's crs goes, in the copy, to every member without one of its
// own, and leaves the collection: each member is written as it would be
// written alone, under its srsName and in that srsName's axis order, which
// is what a reader finds in a MultiGeometry's members.  A collection without
// members has none to carry it, so the writer puts the srsName in force on
// its MultiGeometry itself, where a reader finds it for the collection.
// What a value prints as (a text, None, nan) stays the caller's: the encoder
// writes str() of it.

// The srsName each collection without members is written under, by the
// collection's dictionary in the copy (which holds that dictionary for as
// long as the element is mended).
using SrsNames = std::unordered_map<PyObject*, Ref>;

// The crs in force for a geometry: its own, else its collection's.  Both
// references are held by the frame that read them, which outlives the walk
// below it.
struct Crs {
    PyObject* crs = nullptr;
    PyObject* srs_name = nullptr;
    bool swapped = false;  // the encoder swaps the first two values of each vertex
};

// The parts of each type's coordinates, outermost first, down to the vertex,
// and the depth that must hold a ring (-1: none), as the encoder walks them.
struct Layout {
    int depth;
    const char* parts[3];
    int rings;
};
constexpr Layout LAYOUTS[GT_COLLECTION] = {
    {0, {}, -1},                            // Point
    {1, {"point"}, -1},                     // MultiPoint
    {1, {"vertex"}, -1},                    // LineString
    {2, {"line", "vertex"}, -1},            // MultiLineString
    {2, {"ring", "vertex"}, 0},             // Polygon
    {3, {"polygon", "ring", "vertex"}, 1},  // MultiPolygon
};

bool is_text(PyObject* o) { return PyUnicode_Check(o) || PyBytes_Check(o) || PyByteArray_Check(o); }

// A list as the encoder walks one: a sequence, but not a text, whose
// characters it would take for the items.
bool list_like(PyObject* o) {
    return PyList_CheckExact(o) || PyTuple_CheckExact(o) || (!is_text(o) && PySequence_Check(o));
}

// The copy of a geometry the encoder is given.  The encoder writes the
// axis-swapped coordinates back into the dictionary it is given (and into
// each member of a collection), so it gets copies of the dictionaries and of
// the member lists; the coordinate lists themselves it only reads.
class EncoderCopy {
public:
    explicit EncoderCopy(const Interned* names) : names_(names) {}

    // The copy, nullptr with an error set: ValueError for what the encoder
    // cannot write.
    PyObject* make(PyObject* g) { return geometry(g, Crs{}); }
    // The srsNames of the copy's collections without members.
    const SrsNames& srs_names() const { return srs_names_; }

private:
    PyObject* geometry(PyObject* g, const Crs& outer);
    PyObject* members(PyObject* list, PyObject* type, const Crs& crs);
    int crs_swapped(PyObject* type, PyObject* crs, Ref& srs_name);
    int get(PyObject* m, PyObject* key, PyObject* fallback, Ref& out);
    bool part(PyObject* p, PyObject* type, const Layout& layout, int depth, const Crs& crs);
    bool vertex(PyObject* v, PyObject* type, const Layout& layout, int depth, const Crs& crs);
    PyObject* part_name(const Layout& layout, int depth) const;
    PyObject* place() const;
    PyObject* unable(PyObject* type, const char* format, ...) const;

    const Interned* names_;
    MemberPath path_;
    Py_ssize_t at_[3] = {};         // the part indices of the coordinates
    SrsNames srs_names_;
};

// " at member 1 of member 0" for the member path {0, 1}; "" at the top.
PyObject* EncoderCopy::place() const { return path_.empty() ? Py_NewRef(names_->empty) : path_.text(" at"); }

// ValueError "Unable to encode geometry of type <type><place>: <reason>", in
// the package's own words for a type it does not know (no reason then), or
// "Unable to encode geometry<place>: <reason>" where there is no type; nullptr.
PyObject* EncoderCopy::unable(PyObject* type, const char* format, ...) const {
    Ref reason;
    if (format) {
        va_list va;
        va_start(va, format);
        reason.reset(PyUnicode_FromFormatV(format, va));
        va_end(va);
        if (!reason) return nullptr;
    }
    Ref at(place());
    if (!at) return nullptr;
    if (!type) return PyErr_Format(PyExc_ValueError, "Unable to encode geometry%U: %U", at.get(), reason.get());
    if (!reason) return PyErr_Format(PyExc_ValueError, "Unable to encode geometry of type %S%U", type, at.get());
    return PyErr_Format(PyExc_ValueError, "Unable to encode geometry of type %S%U: %U", type, at.get(), reason.get());
}

// "vertex 3 of ring 0 of polygon 1": the part at `depth` of the coordinates,
// "its coordinates" at depth 0.
PyObject* EncoderCopy::part_name(const Layout& layout, int depth) const {
    if (depth == 0) return PyUnicode_FromString("its coordinates");
    Ref text(PyUnicode_FromFormat("%s %zd", layout.parts[depth - 1], at_[depth - 1]));
    for (int k = depth - 2; text && k >= 0; --k)
        text.reset(PyUnicode_FromFormat("%U of %s %zd", text.get(), layout.parts[k], at_[k]));
    return text.release();
}

// m.get(key) or m.get(key, fallback), as the encoder reads a crs and its
// properties: 1 with `out` set (nullptr for a key an exact dict lacks), 0
// when `m` has no get, -1 with an error set.
int EncoderCopy::get(PyObject* m, PyObject* key, PyObject* fallback, Ref& out) {
    if (PyDict_CheckExact(m)) return PyDict_GetItemRef(m, key, out.put()) < 0 ? -1 : 1;
    Ref method;
    if (PyObject_GetOptionalAttr(m, names_->get, method.put()) < 0) return -1;
    if (!method) return 0;
    out.reset(fallback ? PyObject_CallFunctionObjArgs(method.get(), key, fallback, nullptr)
                       : PyObject_CallOneArg(method.get(), key));
    return out ? 1 : -1;
}

// Whether the encoder swaps the axes under `crs`, a geometry's own (true):
// 1, 0, -1 with an error set.  `srs_name` gets the srsName it names.  A
// name the package's pattern of codes does not match it refuses itself; one
// it matches only in part it reads a wrong code from: both are refused by
// the GML reader's own check (gml_look.hpp).
int EncoderCopy::crs_swapped(PyObject* type, PyObject* crs, Ref& srs_name) {
    Ref properties, fallback;
    if (!PyDict_CheckExact(crs) && !(fallback = Ref(PyDict_New()))) return -1;
    int found = get(crs, names_->properties, fallback.get(), properties);
    if (found < 0) return -1;
    if (!found) return unable(type, "its crs is not a dictionary"), -1;
    if (properties) {
        found = get(properties.get(), names_->name, nullptr, srs_name);
        if (found < 0) return -1;
        if (!found) return unable(type, "its crs properties are not a dictionary"), -1;
    }
    if (!srs_name || srs_name.get() == Py_None) return unable(type, "its crs has no name"), -1;
    PyObject* srs = srs_name.get();
    if (!PyUnicode_Check(srs)) return unable(type, "its crs name is not a text"), -1;
    if (!gml::srs_name_read(srs)) {
        // The reader's own words, after the place of a collection's member.
        if (path_.empty() || !PyErr_ExceptionMatches(PyExc_ValueError)) return -1;
        Ref failure(PyErr_GetRaisedException());
        Ref words(PyObject_Str(failure.get()));
        if (words) unable(type, "%U", words.get());
        return -1;
    }
    Ref common(module_attr(&Interned::pygml, &Interned::v3_common));
    Ref swapped(common ? named_method(common.get(), &Interned::is_crs_yx, srs) : nullptr);
    return swapped ? PyObject_IsTrue(swapped.get()) : -1;
}

// A vertex: a list of values (none of them a list: its coordinates would be
// nested one level deeper than its type's), at least two of them where the
// encoder swaps the first two.
bool EncoderCopy::vertex(PyObject* v, PyObject* type, const Layout& layout, int depth, const Crs& crs) {
    auto refuse = [&](const char* one, const char* all) {
        Ref name(part_name(layout, depth));
        return name && unable(type, depth ? one : all, name.get(), crs.srs_name);
    };
    if (!list_like(v)) return refuse("%U is not a list", "%U are not a list");
    Ref fast;
    if (!PyList_CheckExact(v) && !PyTuple_CheckExact(v)) {
        fast.reset(PySequence_Fast(v, "a vertex is not iterable"));
        if (!fast) return false;
        v = fast.get();
    }
    // Only the type tests below run while the items are read: no code of the
    // caller's can change the list under them.
    PyObject** values = PySequence_Fast_ITEMS(v);
    const Py_ssize_t n = PySequence_Fast_GET_SIZE(v);
    for (Py_ssize_t i = 0; i < n; ++i) {
        if (!PyFloat_CheckExact(values[i]) && !PyLong_CheckExact(values[i]) && list_like(values[i]))
            return refuse("%U holds a list among its values", "%U hold a list among their values");
    }
    if (crs.swapped && n < 2)
        return refuse("%U has fewer than two values to swap under srsName %R",
                      "%U have fewer than two values to swap under srsName %R");
    return true;
}

// The part of the coordinates at `depth` (the coordinates themselves at 0).
bool EncoderCopy::part(PyObject* p, PyObject* type, const Layout& layout, int depth, const Crs& crs) {
    if (depth == layout.depth) return vertex(p, type, layout, depth, crs);
    if (!list_like(p)) {
        Ref name(part_name(layout, depth));
        return name && unable(type, depth ? "%U is not a list" : "%U are not a list", name.get());
    }
    at_[depth] = 0;
    const bool ok = for_each(p, [&](PyObject* item) {
        const bool r = part(item, type, layout, depth + 1, crs);
        ++at_[depth];
        return r;
    });
    if (!ok) return false;
    if (depth != layout.rings || at_[depth] > 0) return true;
    if (depth == 0) return unable(type, "it has no rings");
    Ref name(part_name(layout, depth));
    return name && unable(type, "%U has no rings", name.get());
}

// A collection's members copied, each checked as a geometry under `crs`;
// a tuple stays a tuple, any other iterable becomes a list.
PyObject* EncoderCopy::members(PyObject* list, PyObject* type, const Crs& crs) {
    if (is_text(list) || PyDict_Check(list) || (!Py_TYPE(list)->tp_iter && !PySequence_Check(list)))
        return unable(type, "its geometries are not a list");
    Ref copy(PyList_New(0));
    if (!copy) return nullptr;
    const Recursion level(" while copying a geometry");
    if (!level) return nullptr;
    // Copying a member looks keys up in its dictionary, which can run the
    // caller's __eq__ and change the member list under the loop: walk it as
    // iteration does (length re-read, each item held while it is copied).
    if (!path_.enter(0)) return nullptr;
    const bool ok = for_each(list, [&](PyObject* member) {
        const bool r = append_new(copy.get(), geometry(member, crs));
        path_.next();
        return r;
    });
    path_.leave();
    if (!ok) return nullptr;
    return PyTuple_CheckExact(list) ? PyList_AsTuple(copy.get()) : copy.release();
}

PyObject* EncoderCopy::geometry(PyObject* g, const Crs& outer) {
    if (!PyDict_Check(g)) return unable(nullptr, "it is a %s, not a dictionary", Py_TYPE(g)->tp_name);
    Ref d(PyDict_Copy(g));
    if (!d) return nullptr;
    Ref type;
    if (PyDict_GetItemRef(d.get(), names_->type, type.put()) < 0) return nullptr;
    if (!type) return unable(nullptr, "it has no type");
    const int t = match_geometry_type(type.get());
    if (t == GT_ERROR) return nullptr;
    if (t == GT_NONE) return unable(type.get(), nullptr);
    // The copy names its type by the exact text, which the mending after
    // the encoder matches: a text that only compares equal to it (a StrEnum)
    // would leave a collection's members unpaired there.
    if (PyDict_SetItem(d.get(), names_->type, names_->geometry_type[t]) < 0) return nullptr;
    // The encoder takes a crs that is not true (None, {}) for none.
    Ref own, srs_name;
    if (PyDict_GetItemRef(d.get(), names_->crs, own.put()) < 0) return nullptr;
    const int has_own = own ? PyObject_IsTrue(own.get()) : 0;
    if (has_own < 0) return nullptr;
    Crs crs = outer;
    if (has_own) {
        const int swapped = crs_swapped(type.get(), own.get(), srs_name);
        if (swapped < 0) return nullptr;
        crs = {own.get(), srs_name.get(), swapped == 1};
    }
    if (t == GT_COLLECTION) {
        if (has_own && PyDict_DelItem(d.get(), names_->crs) < 0) return nullptr;
        Ref list;
        if (PyDict_GetItemRef(d.get(), names_->geometries, list.put()) < 0) return nullptr;
        if (!list) return unable(type.get(), "it has no geometries");
        Ref copy(members(list.get(), type.get(), crs));
        if (!copy || PyDict_SetItem(d.get(), names_->geometries, copy.get()) < 0) return nullptr;
        if (crs.srs_name && PySequence_Fast_GET_SIZE(copy.get()) == 0)
            srs_names_.emplace(d.get(), Ref::borrow(crs.srs_name));
        return d.release();
    }
    if (!has_own && crs.crs && PyDict_SetItem(d.get(), names_->crs, crs.crs) < 0) return nullptr;
    Ref coordinates;
    if (PyDict_GetItemRef(d.get(), names_->coordinates, coordinates.put()) < 0) return nullptr;
    if (!coordinates) return unable(type.get(), "it has no coordinates");
    if (!part(coordinates.get(), type.get(), LAYOUTS[t], 0, crs)) return nullptr;
    return d.release();
}

// --- The writer's mending ------------------------------------------------------
//
// The element is walked beside the dictionary the encoder was given (its
// copy, holding the coordinates as the encoder wrote them).  Where the two do
// not pair up, or what the encoder wrote cannot be matched value by value with
// the vertices, the element is left as the encoder made it.

// A vertex list, ring list or member list of the dictionary as a new list;
// None where it is not a sequence or a caller's sequence fails to list
// itself, so nothing can be paired with it.  The mending is the writer's
// own addition: a caller's object that fails it leaves the element as the
// encoder made it rather than failing a call the encoder completed.
PyObject* items_of(PyObject* seq) {
    if (seq && (PyList_CheckExact(seq) || PyTuple_CheckExact(seq) || PySequence_Check(seq))) {
        PyObject* items = PySequence_List(seq);
        if (items || !clear_expected()) return items;
    }
    Py_RETURN_NONE;
}

// How many values the encoder wrote for a vertex (it writes each value the
// vertex iterates over): its length, -2 where it has none, -1 with an error set.
Py_ssize_t value_count(PyObject* vertex) {
    if (PyList_CheckExact(vertex)) return PyList_GET_SIZE(vertex);
    if (PyTuple_CheckExact(vertex)) return PyTuple_GET_SIZE(vertex);
    if (!PySequence_Check(vertex)) return -2;
    const Py_ssize_t n = PySequence_Size(vertex);
    if (n >= 0) return n;
    return clear_expected() ? -2 : -1;
}

// The values the encoder wrote into a pos or posList element: its text split
// at white space, when the text is exactly those values joined by single
// blanks.  Otherwise (no text, an empty value, a value printed with white
// space in it) which value belongs to which vertex cannot be told: None.
PyObject* written_values(PyObject* element) {
    Ref text(named_attr(element, &Interned::text));
    if (!text) return nullptr;
    if (!PyUnicode_CheckExact(text.get())) Py_RETURN_NONE;
    Ref values(PyUnicode_Split(text.get(), nullptr, -1));
    if (!values) return nullptr;
    Ref blank(PyUnicode_FromOrdinal(' '));
    Ref joined(blank ? PyUnicode_Join(blank.get(), values.get()) : nullptr);
    if (!joined) return nullptr;
    if (PyUnicode_Compare(joined.get(), text.get()) != 0) Py_RETURN_NONE;
    return values.release();
}

// The element's child when it has exactly one and that child bears `tag`, as
// a new reference; None when not; nullptr with an error set.  Every step of
// the mending looks for the one element the encoder writes at its place.
PyObject* only_child(PyObject* element, const char* tag) {
    Ref kids(PySequence_List(element));
    if (!kids) return nullptr;
    if (PyList_GET_SIZE(kids.get()) != 1) Py_RETURN_NONE;
    PyObject* child = PyList_GET_ITEM(kids.get(), 0);
    const int is = tag_is(child, tag);
    if (is < 0) return nullptr;
    if (is == 0) Py_RETURN_NONE;
    return Py_NewRef(child);
}

bool set_dimension(PyObject* element, Py_ssize_t n) {
    const Interned* names = interned();
    if (!names) return false;
    Ref value(PyUnicode_FromFormat("%zd", n));
    return value && Ref(named_method(element, &Interned::set, names->srs_dimension, value.get()));
}

// A Point's pos: srsDimension when its vertex carries more than two values.
bool mend_point(PyObject* point, PyObject* vertex) {
    if (!vertex) return true;
    const Py_ssize_t n = value_count(vertex);
    if (n == -1) return false;
    if (n <= 2) return true;
    Ref pos_ref(only_child(point, ORBISK_GML_TAG("pos")));
    if (!pos_ref) return false;
    PyObject* pos = pos_ref.get();
    if (pos == Py_None) return true;
    Ref values(written_values(pos));
    if (!values) return false;
    if (values.get() == Py_None || PyList_GET_SIZE(values.get()) != n) return true;
    return set_dimension(pos, n);
}

// A LineString's or LinearRing's posList.  Vertices that all carry the same
// number n > 2 of values get srsDimension n.  Vertices of different widths
// (some of them wider than two) cannot share one srsDimension, so each
// becomes a pos of its own, which both elements may hold instead of a posList,
// and every value keeps its vertex.  A list of pairs stays as it was written.
bool mend_line(PyObject* line, PyObject* vertices) {
    Ref only(only_child(line, ORBISK_GML_TAG("posList")));
    if (!only) return false;
    PyObject* pos_list = only.get();
    if (!vertices || pos_list == Py_None) return true;
    Ref items(items_of(vertices));
    if (!items) return false;
    if (items.get() == Py_None) return true;
    std::vector<Py_ssize_t> counts;
    Py_ssize_t total = 0, widest = 0;
    bool alike = true;
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(items.get()); ++i) {
        const Py_ssize_t n = value_count(PyList_GET_ITEM(items.get(), i));
        if (n == -1) return false;
        if (n == -2) return true;
        alike = alike && (counts.empty() || n == counts.front());
        counts.push_back(n);
        total += n;
        widest = n > widest ? n : widest;
    }
    if (widest <= 2) return true;
    Ref values(written_values(pos_list));
    if (!values) return false;
    if (values.get() == Py_None || PyList_GET_SIZE(values.get()) != total) return true;
    if (alike) return set_dimension(pos_list, widest);
    if (!Ref(named_method(line, &Interned::remove, pos_list))) return false;
    const Interned* names = interned();
    Ref blank(PyUnicode_FromOrdinal(' '));
    gml::SubElements positions;
    if (!names || !blank || !positions.init(ORBISK_GML_TAG("pos"))) return false;
    Py_ssize_t k = 0;
    for (const Py_ssize_t n : counts) {
        Ref pos(positions.add(line));
        Ref own(pos ? PyList_GetSlice(values.get(), k, k + n) : nullptr);
        Ref text(own ? PyUnicode_Join(blank.get(), own.get()) : nullptr);
        if (!text || PyObject_SetAttr(pos.get(), names->text, text.get()) < 0) return false;
        if (n > 2 && !set_dimension(pos.get(), n)) return false;
        k += n;
    }
    return true;
}

// The element's children paired in order with the items of `parts`; a child
// gets nullptr when the two cannot be paired.
template <class F>
bool pair_up(PyObject* kids, PyObject* parts, F&& mend) {
    Ref items(items_of(parts));
    if (!items) return false;
    const bool paired = items.get() != Py_None && PyList_GET_SIZE(items.get()) == PyList_GET_SIZE(kids);
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(kids); ++i) {
        if (!mend(PyList_GET_ITEM(kids, i), paired ? PyList_GET_ITEM(items.get(), i) : nullptr)) return false;
    }
    return true;
}

// exterior and interior, each holding one LinearRing, paired with the rings.
bool mend_polygon(PyObject* polygon, PyObject* rings) {
    Ref kids(PySequence_List(polygon));
    return kids && pair_up(kids.get(), rings, [](PyObject* boundary, PyObject* ring) {
               Ref linear_ring(only_child(boundary, ORBISK_GML_TAG("LinearRing")));
               if (!linear_ring) return false;
               return linear_ring.get() == Py_None || mend_line(linear_ring.get(), ring);
           });
}

// The members of a multi-part element, which the encoder writes in one
// member array (`array`), paired with the parts of the geometry.
template <class F>
bool mend_members(PyObject* multi, const char* array, PyObject* parts, F&& mend) {
    Ref only(only_child(multi, array));
    if (!only) return false;
    if (only.get() == Py_None) return true;
    Ref members(PySequence_List(only.get()));
    return members && pair_up(members.get(), parts, mend);
}

// GML 3.2 has a MultiPoint hold its points in pointMember properties; the
// encoder puts them in a gml:geometryMembers array, where readers find none.
// Each point moves into a pointMember of its own, in order, and the array
// goes once it is empty: taking an element out of its tree has lxml point
// every node below it to a namespace declared on it anew, in a time that grows
// with the square of their number (some 35 ms for 5,000 points).
bool move_points(PyObject* multi) {
    Ref only(only_child(multi, ORBISK_GML_TAG("geometryMembers")));
    if (!only) return false;
    PyObject* array = only.get();
    if (array == Py_None) return true;
    Ref points(PySequence_List(array));
    gml::SubElements members;
    const Interned* names = interned();
    if (!points || !members.init(ORBISK_GML_TAG("pointMember")) || !names) return false;
    return for_each(points.get(),
                    [&](PyObject* point) {
                        Ref member(members.add(multi));
                        return member && Ref(PyObject_CallMethodOneArg(member.get(), names->append, point));
                    }) &&
           Ref(named_method(multi, &Interned::remove, array));
}

// srsName on a MultiGeometry, ahead of its gml:id, as the encoder writes the
// two on every other geometry.
bool write_srs_name(PyObject* multi, PyObject* srs_name) {
    const Interned* names = interned();
    if (!names) return false;
    Ref attrib(named_attr(multi, &Interned::attrib));
    Ref id_key(attrib ? PyUnicode_FromString(ORBISK_GML_TAG("id")) : nullptr);
    Ref id(id_key ? named_method(attrib.get(), &Interned::pop, id_key.get(), Py_None) : nullptr);
    if (!id || !Ref(named_method(multi, &Interned::set, names->srs_name, srs_name))) return false;
    return id.get() == Py_None || Ref(named_method(multi, &Interned::set, id_key.get(), id.get()));
}

bool mend(PyObject* element, PyObject* g, const SrsNames& srs_names);

bool mend_member(PyObject* element, PyObject* g, const SrsNames& srs_names) {
    const Recursion level(" while writing GML");
    return level && mend(element, g, srs_names);
}

// `g` is the dictionary the element was encoded from, or nullptr when the
// element has no part of the geometry paired with it (only its structure is
// mended then).
bool mend(PyObject* element, PyObject* g, const SrsNames& srs_names) {
    const Interned* names = interned();
    if (!names) return false;
    Ref parts;
    if (g && PyDict_CheckExact(g)) {
        Ref type;
        if (PyDict_GetItemRef(g, names->type, type.put()) < 0) return false;
        const bool collection = type && PyUnicode_CheckExact(type.get()) &&
                                PyUnicode_Compare(type.get(), names->geometry_type[GT_COLLECTION]) == 0;
        if (PyDict_GetItemRef(g, collection ? names->geometries : names->coordinates, parts.put()) < 0) return false;
    }
    Ref t(named_attr(element, &Interned::tag));
    if (!t) return false;
    if (!PyUnicode_Check(t.get())) return true;
    auto is = [&](const char* tag) { return PyUnicode_CompareWithASCIIString(t.get(), tag) == 0; };
    if (is(ORBISK_GML_TAG("Point"))) return mend_point(element, parts.get());
    if (is(ORBISK_GML_TAG("LineString"))) return mend_line(element, parts.get());
    if (is(ORBISK_GML_TAG("Polygon"))) return mend_polygon(element, parts.get());
    if (is(ORBISK_GML_TAG("MultiPoint")))
        return mend_members(element, ORBISK_GML_TAG("geometryMembers"), parts.get(), mend_point) &&
               move_points(element);
    if (is(ORBISK_GML_TAG("MultiCurve")))
        return mend_members(element, ORBISK_GML_TAG("curveMembers"), parts.get(), mend_line);
    if (is(ORBISK_GML_TAG("MultiSurface")))
        return mend_members(element, ORBISK_GML_TAG("surfaceMembers"), parts.get(), mend_polygon);
    if (is(ORBISK_GML_TAG("MultiGeometry"))) {
        if (!mend_members(element, ORBISK_GML_TAG("geometryMembers"), parts.get(),
                          [&](PyObject* member, PyObject* m) { return mend_member(member, m, srs_names); }))
            return false;
        const auto named = g ? srs_names.find(g) : srs_names.end();
        return named == srs_names.end() || write_srs_name(element, named->second.get());
    }
    return true;
}

}  // namespace

PyObject* to_gml(Args& a) {
    const auto p = named<GEOMETRY_PARAMS>(a);
    const Interned* names = interned();
    if (!names) return nullptr;
    EncoderCopy copier(names);
    Ref copy;
    {
        Ref g(geometry_input(a.recv, p.obj<"geometry">()));
        if (!g) return nullptr;
        copy.reset(copier.make(g.get()));
    }
    if (!copy) return nullptr;
    Ref encode(module_attr(&Interned::pygml, &Interned::v32));
    if (!encode) return nullptr;
    encode.reset(named_attr(encode.get(), &Interned::encode_v32));
    if (!encode) return nullptr;
    Ref element(PyObject_CallFunction(encode.get(), "Os", copy.get(), "-1"));
    if (!element || !mend(element.get(), copy.get(), copier.srs_names())) return nullptr;
    return element.release();
}

}  // namespace orbisk::geometry
