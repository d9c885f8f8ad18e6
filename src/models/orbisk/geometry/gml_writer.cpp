// Geometry.toGml: GML 3.2 through the pygml package's encoder.
//
// The package's encoder writes every position list without `srsDimension`,
// so a reader takes three values a vertex as pairs, and it puts a
// MultiPoint's points in `gml:geometryMembers`, which GML 3.2 does not allow
// there (readers find no points).  The writer mends those two things in the
// element the package returns and leaves everything else as it came: a
// geometry whose vertices carry two values comes out unchanged.
#include <vector>

#include "geometry/bindings.hpp"
#include "geometry/gml_names.hpp"
#include "geometry/writers_common.hpp"

namespace orbisk::geometry {

namespace {

// The encoder writes the axis-swapped coordinates back into the dictionary
// it is given (and into each member of a collection), so it gets copies of
// the dictionaries; the coordinate lists themselves it only reads.
PyObject* copy_for_encoder(PyObject* g) {
    if (!PyDict_Check(g)) return Py_NewRef(g);
    const Interned* names = interned();
    if (!names) return nullptr;
    Ref d(PyDict_Copy(g));
    if (!d) return nullptr;
    Ref members;
    if (PyDict_GetItemRef(d.get(), names->geometries, members.put()) < 0) return nullptr;
    if (!members) return d.release();
    const bool is_list = PyList_CheckExact(members.get()), is_tuple = PyTuple_CheckExact(members.get());
    if (!is_list && !is_tuple) return d.release();
    // Copying a member looks keys up in its dictionary, which can run the
    // caller's __eq__ and change the member list under the loop: walk it as
    // iteration does (length re-read, each item held while it is copied).
    Ref copy(PyList_New(0));
    if (!copy || !enter_recursion(" while copying a geometry")) return nullptr;
    bool ok =
        for_each(members.get(), [&](PyObject* member) { return append_new(copy.get(), copy_for_encoder(member)); });
    leave_recursion();
    if (!ok) return nullptr;
    if (is_tuple) copy.reset(PyList_AsTuple(copy.get()));
    if (!copy || PyDict_SetItem(d.get(), names->geometries, copy.get()) < 0) return nullptr;
    return d.release();
}

// etree.SubElement(parent, tag), for elements of one tag: each new element
// is appended to its parent and takes the prefix the parent already declares
// for the namespace.
class SubElements {
public:
    bool init(const char* tag) {
        make_.reset(module_attr(&Interned::etree, &Interned::sub_element));
        tag_.reset(make_ ? PyUnicode_FromString(tag) : nullptr);
        return bool(tag_);
    }
    PyObject* add(PyObject* parent) { return PyObject_CallFunctionObjArgs(make_.get(), parent, tag_.get(), nullptr); }

private:
    Ref make_, tag_;
};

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
    SubElements positions;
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
// Each point moves into a pointMember of its own, in order.
bool move_points(PyObject* multi) {
    Ref only(only_child(multi, ORBISK_GML_TAG("geometryMembers")));
    if (!only) return false;
    PyObject* array = only.get();
    if (array == Py_None) return true;
    Ref points(PySequence_List(array));
    SubElements members;
    if (!points || !members.init(ORBISK_GML_TAG("pointMember")) || !Ref(named_method(multi, &Interned::remove, array)))
        return false;
    const Interned* names = interned();
    return names && for_each(points.get(), [&](PyObject* point) {
               Ref member(members.add(multi));
               return member && Ref(PyObject_CallMethodOneArg(member.get(), names->append, point));
           });
}

bool mend(PyObject* element, PyObject* g);

bool mend_member(PyObject* element, PyObject* g) {
    if (!enter_recursion(" while writing GML")) return false;
    const bool ok = mend(element, g);
    leave_recursion();
    return ok;
}

// `g` is the dictionary the element was encoded from, or nullptr when the
// element has no part of the geometry paired with it (only its structure is
// mended then).
bool mend(PyObject* element, PyObject* g) {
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
    if (is(ORBISK_GML_TAG("MultiGeometry")))
        return mend_members(element, ORBISK_GML_TAG("geometryMembers"), parts.get(), mend_member);
    return true;
}

}  // namespace

PyObject* to_gml(Args& a) {
    const auto p = named<GEOMETRY_PARAMS>(a);
    Ref copy;
    {
        Ref g(geometry_input(a.recv, p.obj<"geometry">()));
        if (!g) return nullptr;
        copy.reset(copy_for_encoder(g.get()));
    }
    if (!copy) return nullptr;
    Ref encode(module_attr(&Interned::pygml, &Interned::v32));
    if (!encode) return nullptr;
    encode.reset(named_attr(encode.get(), &Interned::encode_v32));
    if (!encode) return nullptr;
    Ref element(PyObject_CallFunction(encode.get(), "Os", copy.get(), "-1"));
    if (!element || !mend(element.get(), copy.get())) return nullptr;
    return element.release();
}

}  // namespace orbisk::geometry
