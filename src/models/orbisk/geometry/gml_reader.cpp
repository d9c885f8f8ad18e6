// Geometry.fromGml: GML through the pygml package, which reads GML 3.2,
// 3.1 and 2.
//
// The reader reads a MultiGeometry member by member, and the empty
// geometries the writer and OGR write, which the package cannot read; it
// hands everything else to the package, mended where the package would
// misread it or fail on it: srsDimension where GML 3.2 puts it, positions
// with no values (the empty parts the writer writes), gml:coordinates.
#include <string_view>
#include <utility>
#include <vector>

#include "geometry/bindings.hpp"
#include "geometry/gml_names.hpp"
#include "geometry/writers_common.hpp"
#include "module/kept.hpp"

namespace orbisk::geometry {

namespace {

// Nested tuples and lists become lists; numbers and texts stay as they are;
// sets and dictionaries are rebuilt of converted members; anything else is None.
PyObject* sequence(PyObject* c) {
    if (PyLong_Check(c) || PyFloat_Check(c) || PyUnicode_Check(c)) return Py_NewRef(c);
    const bool is_set = PySet_Check(c), is_list = PyList_Check(c), is_tuple = PyTuple_Check(c),
               is_dict = PyDict_Check(c);
    if (!is_set && !is_list && !is_tuple && !is_dict) Py_RETURN_NONE;
    if (!enter_recursion(" while converting coordinates")) return nullptr;
    Ref out(is_set ? PySet_New(nullptr) : is_dict ? PyDict_New() : PyList_New(0));
    bool ok = bool(out);
    if (ok && is_dict) {
        // Over a snapshot of the items, as iterating the dictionary would fail
        // if converting changed it.
        Ref items(PyDict_Items(c));
        ok = items && for_each(items.get(), [&](PyObject* kv) {
                 Ref k(sequence(PyTuple_GET_ITEM(kv, 0)));
                 if (!k) return false;
                 Ref v(sequence(PyTuple_GET_ITEM(kv, 1)));
                 return v && PyDict_SetItem(out.get(), k.get(), v.get()) == 0;
             });
    } else if (ok) {
        ok = for_each(c, [&](PyObject* item) {
            Ref v(sequence(item));
            if (!v) return false;
            return (is_set ? PySet_Add(out.get(), v.get()) : PyList_Append(out.get(), v.get())) == 0;
        });
    }
    leave_recursion();
    return ok ? out.release() : nullptr;
}

bool is_element(PyObject* node) {
    Ref t(named_attr(node, &Interned::tag));
    return t && PyUnicode_Check(t.get());
}

// --- The reader ------------------------------------------------------------------

// The package's reading of one element: its geometry mapping, the
// coordinates made lists.
PyObject* package_read(PyObject* element) {
    Ref mapping;
    {
        Ref parse(module_attr(&Interned::pygml, &Interned::parse));
        if (!parse) return nullptr;
        Ref parsed(PyObject_CallOneArg(parse.get(), element));
        if (!parsed) return nullptr;
        mapping.reset(named_attr(parsed.get(), &Interned::geo_interface));
    }
    if (!mapping) return nullptr;
    {
        const Interned* names = interned();
        if (!names) return nullptr;
        PyObject* key = names->coordinates;
        Ref coords(PyObject_GetItem(mapping.get(), key));
        if (!coords) return nullptr;
        Ref converted(sequence(coords.get()));
        if (!converted || PyObject_SetItem(mapping.get(), key, converted.get()) < 0) return nullptr;
    }
    if (!PyDict_CheckExact(mapping.get())) return wrong_type("dict", mapping.get());
    return mapping.release();
}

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
    Ref srs(named_method(element, &Interned::get, names->srs_name));
    if (!srs) return nullptr;
    const int named = PyObject_IsTrue(srs.get());
    if (named < 0) return nullptr;
    if (named) {
        Ref properties(PyDict_New());
        Ref crs(PyDict_New());
        if (!properties || !crs || PyDict_SetItem(properties.get(), names->name, srs.get()) < 0 ||
            PyDict_SetItem(crs.get(), names->type, names->name) < 0 ||
            PyDict_SetItem(crs.get(), names->properties, properties.get()) < 0 ||
            PyDict_SetItem(d.get(), names->crs, crs.get()) < 0)
            return nullptr;
    }
    return d.release();
}

// fn(child) for each child of `parent` that is an element of one of its
// member properties (either tag), in document order.  fn returns 1 to go on,
// 0 to stop, -1 with an error set; so does the walk (1 when it went through).
template <class F>
int each_member(PyObject* parent, const char* one, const char* many, F&& fn) {
    int go = 1;
    const bool ok = for_each(parent, [&](PyObject* property) {
        const int single = tag_is(property, one), array = single == 0 ? tag_is(property, many) : 0;
        if (single < 0 || array < 0) return false;
        if (!single && !array) return true;
        return for_each(property, [&](PyObject* member) {
            if (!is_element(member)) return !PyErr_Occurred();
            go = fn(property, member);
            return go > 0;
        });
    });
    return ok ? 1 : go == 0 ? 0 : -1;
}

// The member elements of the element's member properties, as a list.
PyObject* members_of(PyObject* element, const char* one, const char* many) {
    Ref out(PyList_New(0));
    if (!out) return nullptr;
    const int walked = each_member(element, one, many, [&](PyObject*, PyObject* member) {
        return PyList_Append(out.get(), member) == 0 ? 1 : -1;
    });
    return walked < 0 ? nullptr : out.release();
}

// 1 when the element has an element among its children, 0 when not (only
// text, comments or nothing), -1 with an error set.
int has_child_element(PyObject* element) {
    int found = 0;
    const bool ok = for_each(element, [&](PyObject* child) {
        if (is_element(child)) found = 1;
        return !found && !PyErr_Occurred();
    });
    return found ? 1 : ok ? 0 : -1;
}

// f(chars, length) over the characters of a str, at their width.
template <class F>
decltype(auto) with_chars(PyObject* text, F&& f) {
    const Py_ssize_t n = PyUnicode_GET_LENGTH(text);
    switch (PyUnicode_KIND(text)) {
    case PyUnicode_1BYTE_KIND: return f(PyUnicode_1BYTE_DATA(text), n);
    case PyUnicode_2BYTE_KIND: return f(PyUnicode_2BYTE_DATA(text), n);
    default: return f(PyUnicode_4BYTE_DATA(text), n);
    }
}

// How many values `text.split()` gives (white space as the interpreter
// knows it): what the package reads from a position or a position list.
Py_ssize_t count_values(PyObject* text) {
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
bool is_blank(PyObject* text) {
    return with_chars(text, [](const auto* s, Py_ssize_t n) {
        for (Py_ssize_t i = 0; i < n; ++i)
            if (!Py_UNICODE_ISSPACE(s[i])) return false;
        return true;
    });
}

// 1 when the element has exactly one child of tag `tag` and that child holds
// no value (no text, or only white space): the empty position or position
// list the writer writes for an empty Point or LineString, which the package
// fails to read.
int lone_empty_child(PyObject* element, const char* tag) {
    Py_ssize_t found = 0;
    bool empty = false;
    bool ok = for_each(element, [&](PyObject* child) {
        const int is = tag_is(child, tag);
        if (is <= 0) return is == 0;
        Ref text(named_attr(child, &Interned::text));
        if (!text) return false;
        ++found;
        empty = text.get() == Py_None || (PyUnicode_Check(text.get()) && is_blank(text.get()));
        return true;
    });
    if (!ok) return -1;
    return found == 1 && empty;
}

// --- srsDimension, and what the package cannot read ------------------------------
//
// GML 3.2 puts srsDimension on every geometry element (its SRS reference
// group) and on the position elements (pos, posList, an envelope's
// corners); a position without one takes it from the nearest enclosing
// geometry element that has one: the geometry itself, a member, an
// aggregate, the root, or a LinearRing (GML 3.1.1 gave rings the group
// too).  The property elements between (exterior, curveMember) have none in
// the schema.  OGR, which writes srsDimension on the geometry element
// (SRSDIMENSION_LOC=GEOMETRY), reads it at exactly these places.  The
// package reads it only on a posList: a posList whose dimension comes from
// further up it reads as pairs, silently when the pairs divide the count,
// and a pos it reads whatever its dimension says.
//
// So when srsDimension or gml:coordinates stands anywhere in the element,
// the reader looks at every position before the package reads: a value the
// schema does not allow, or a count that the dimension in force does not
// divide, is a ValueError; a posList is given the srsDimension it inherits.
// gml:coordinates the package splits with its two separators exchanged
// (tuples at `cs`, values at `ts`), so it is given them exchanged.  The
// package also fails on a position or position list with no text, which
// the writer writes for an empty point, line or ring (OGR reads them as
// empty parts); those are given a blank, which the package reads as no
// values.  The reader's own element (parsed from the caller's text) is
// changed in place; a caller's element is copied first, and only when
// something is to be changed.

// Larger than any count of values: a dimension too large to hold.
constexpr Py_ssize_t HUGE_DIMENSION = PY_SSIZE_T_MAX;

// srsDimension as the schema has it (xs:positiveInteger: XML white space
// around it, an optional plus sign, decimal digits, not zero), or 0 when
// `text` is not one.  A value too large to hold is HUGE_DIMENSION.
Py_ssize_t parse_dimension(PyObject* text) {
    const int kind = PyUnicode_KIND(text);
    const void* data = PyUnicode_DATA(text);
    auto at = [&](Py_ssize_t i) { return PyUnicode_READ(kind, data, i); };
    auto xml_space = [](Py_UCS4 c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    Py_ssize_t i = 0, end = PyUnicode_GET_LENGTH(text);
    while (i < end && xml_space(at(i))) ++i;
    while (end > i && xml_space(at(end - 1))) --end;
    if (i < end && at(i) == '+') ++i;
    if (i == end) return 0;
    Py_ssize_t n = 0;
    for (; i < end; ++i) {
        const Py_UCS4 c = at(i);
        if (c < '0' || c > '9') return 0;
        const Py_ssize_t digit = c - '0';
        n = n > (HUGE_DIMENSION - digit) / 10 ? HUGE_DIMENSION : n * 10 + digit;
    }
    return n;
}

// The dimension in force at an element: the default of two values a
// position, or the one an srsDimension declares (`written`, borrowed from
// the frame that read it).
struct Dimension {
    Py_ssize_t n = 2;
    PyObject* written = nullptr;
};

// The element's own srsDimension, when it has one, as the dimension in force
// (`attr` holds it); false with ValueError when it is not a positive integer.
bool own_dimension(PyObject* element, Ref& attr, Dimension& dim) {
    const Interned* names = interned();
    if (!names) return false;
    attr.reset(named_method(element, &Interned::get, names->srs_dimension));
    if (!attr) return false;
    if (!PyUnicode_Check(attr.get())) return true;
    const Py_ssize_t n = parse_dimension(attr.get());
    if (n == 0) {
        PyErr_Format(PyExc_ValueError, "Invalid srsDimension %.60R: it should be a positive integer", attr.get());
        return false;
    }
    dim = {n, attr.get()};
    return true;
}

// ValueError for `count` values that the dimension in force does not divide
// (in a `what`); false.
bool fail_dimension(const char* what, Py_ssize_t count, const Dimension& dim) {
    if (dim.n != HUGE_DIMENSION)
        PyErr_Format(PyExc_ValueError, "Invalid dimensionality of %s: %zd values, srsDimension %zd", what, count,
                     dim.n);
    else
        PyErr_Format(PyExc_ValueError, "Invalid dimensionality of %s: %zd values, srsDimension %.40U", what, count,
                     dim.written);
    return false;
}

// What the look found and whether it changes it.
struct Look {
    bool mend = false;   // change what the package cannot read (the element is the reader's own)
    bool found = false;  // something to change
};

// Records a change; true when there is nothing more to do (the look only
// looks), false when the change is to be made now.
bool only_found(Look& look) {
    look.found = true;
    return !look.mend;
}

bool blank_text(PyObject* element) {
    const Interned* names = interned();
    Ref blank(names ? PyUnicode_FromOrdinal(' ') : nullptr);
    return blank && PyObject_SetAttr(element, names->text, blank.get()) == 0;
}

// A pos or an envelope's corner: one position, of as many values as a
// declared dimension says.
bool look_pos(PyObject* pos, Dimension dim, Look& look) {
    Ref attr;
    if (!own_dimension(pos, attr, dim)) return false;
    Ref text(named_attr(pos, &Interned::text));
    if (!text) return false;
    if (text.get() == Py_None) return only_found(look) || blank_text(pos);
    if (!PyUnicode_Check(text.get())) return true;
    const Py_ssize_t count = count_values(text.get());
    return !dim.written || count == 0 || count == dim.n || fail_dimension("pos", count, dim);
}

// A posList: whole positions of the dimension in force, which the package
// is told on the posList itself.
bool look_pos_list(PyObject* list, Dimension dim, Look& look) {
    const bool inherited = dim.written != nullptr;
    Ref attr;
    if (!own_dimension(list, attr, dim)) return false;
    Ref text(named_attr(list, &Interned::text));
    if (!text) return false;
    const bool empty = text.get() == Py_None;
    if (!empty && PyUnicode_Check(text.get())) {
        const Py_ssize_t count = count_values(text.get());
        if (count % dim.n != 0) return fail_dimension("pos list", count, dim);
    }
    const bool tell = inherited && attr.get() == Py_None && dim.n != 2;
    if (!tell && !empty) return true;
    if (only_found(look)) return true;
    const Interned* names = interned();
    if (!names) return false;
    if (tell && !Ref(named_method(list, &Interned::set, names->srs_dimension, dim.written))) return false;
    return !empty || blank_text(list);
}

// A separator attribute of gml:coordinates (`cs`, `ts`): one character,
// not a digit, as OGR takes it; `fallback` when absent (borrowed).  Nullptr
// with ValueError otherwise.
PyObject* separator(PyObject* coordinates, PyObject* Interned::* name, PyObject* fallback, Ref& attr) {
    const Interned* names = interned();
    if (!names) return nullptr;
    attr.reset(named_method(coordinates, &Interned::get, names->*name));
    if (!attr) return nullptr;
    if (attr.get() == Py_None) return fallback;
    if (!PyUnicode_Check(attr.get())) return fallback;
    if (PyUnicode_GET_LENGTH(attr.get()) != 1 || Py_UNICODE_ISDIGIT(PyUnicode_READ_CHAR(attr.get(), 0))) {
        PyErr_Format(PyExc_ValueError, "Wrong value for %U attribute: %.20R", names->*name, attr.get());
        return nullptr;
    }
    return attr.get();
}

// gml:coordinates: tuples separated by `ts` (a blank unless given), the
// values of a tuple by `cs` (a comma unless given).  Without `cs`, a text
// whose first separator is white space holds tuples separated by commas
// and values by white space, a form found in the wild that OGR reads so.
// The package splits the tuples at its `cs` and the values at its `ts`, at
// one character each, so it is given the two exchanged, and white space
// between values or tuples as single blanks.  In a Point one tuple.
bool look_coordinates(PyObject* element, Dimension dim, bool point, Look& look) {
    const Interned* names = interned();
    if (!names) return false;
    Ref text(named_attr(element, &Interned::text));
    if (!text) return false;
    // No text: the package's own failure stands.
    if (!PyUnicode_Check(text.get())) return true;
    Ref comma(PyUnicode_FromOrdinal(',')), blank(PyUnicode_FromOrdinal(' '));
    if (!comma || !blank) return false;
    Ref cs_attr, ts_attr;
    PyObject* values_at = separator(element, &Interned::cs, comma.get(), cs_attr);
    PyObject* tuples_at = values_at ? separator(element, &Interned::ts, blank.get(), ts_attr) : nullptr;
    if (!tuples_at) return false;
    if (cs_attr.get() == Py_None) {
        // The first separator after the first value.
        const Py_ssize_t n = PyUnicode_GET_LENGTH(text.get());
        Py_ssize_t i = 0;
        while (i < n && Py_UNICODE_ISSPACE(PyUnicode_READ_CHAR(text.get(), i))) ++i;
        while (i < n && PyUnicode_READ_CHAR(text.get(), i) != ',' &&
               !Py_UNICODE_ISSPACE(PyUnicode_READ_CHAR(text.get(), i)))
            ++i;
        if (i < n && PyUnicode_READ_CHAR(text.get(), i) != ',') {
            values_at = blank.get();
            tuples_at = comma.get();
        }
    }
    auto white = [](PyObject* s) { return Py_UNICODE_ISSPACE(PyUnicode_READ_CHAR(s, 0)); };
    Ref normal(Py_NewRef(text.get()));
    if (white(values_at) || white(tuples_at)) {
        if (white(values_at)) values_at = blank.get();
        if (white(tuples_at)) tuples_at = blank.get();
        Ref words(PyUnicode_Split(text.get(), nullptr, -1));
        normal.reset(words ? PyUnicode_Join(blank.get(), words.get()) : nullptr);
        if (!normal) return false;
    }
    // The tuples as the package will split them.
    Ref stripped(named_method(normal.get(), &Interned::strip));
    Ref tuples(stripped ? PyUnicode_Split(stripped.get(), tuples_at, -1) : nullptr);
    if (!tuples) return false;
    if (point && PyList_GET_SIZE(tuples.get()) > 1) {
        PyErr_Format(PyExc_ValueError, "Too many tuples in gml:coordinates of gml:Point: %zd",
                     PyList_GET_SIZE(tuples.get()));
        return false;
    }
    if (dim.written) {
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(tuples.get()); ++i) {
            Ref tuple(named_method(PyList_GET_ITEM(tuples.get(), i), &Interned::strip));
            Ref values(tuple ? PyUnicode_Split(tuple.get(), values_at, -1) : nullptr);
            if (!values) return false;
            if (PyList_GET_SIZE(values.get()) != dim.n)
                return fail_dimension("coordinates", PyList_GET_SIZE(values.get()), dim);
        }
    }
    if (only_found(look)) return true;
    return Ref(named_method(element, &Interned::set, names->cs, tuples_at)) &&
           Ref(named_method(element, &Interned::set, names->ts, values_at)) &&
           PyObject_SetAttr(element, names->text, normal.get()) == 0;
}

// The local name of a GML element's tag ("pos" of "{…/gml/3.2}pos"): 1 with
// `local` set (a view into `tag`), 0 for any other node, -1 with an error
// set.  The package reads GML 3.1 and 2 too (their namespace has no
// version), with the same misreadings, so the look takes both.
int gml_local(PyObject* node, Ref& tag, std::string_view& local) {
    tag.reset(named_attr(node, &Interned::tag));
    if (!tag) return -1;
    if (!PyUnicode_Check(tag.get())) return 0;
    Py_ssize_t n;
    const char* s = PyUnicode_AsUTF8AndSize(tag.get(), &n);
    if (!s) return -1;
    const std::string_view whole(s, static_cast<size_t>(n));
    for (const std::string_view prefix : {std::string_view(ORBISK_GML_TAG("")), std::string_view(ORBISK_GML_OLD(""))}) {
        if (whole.starts_with(prefix)) {
            local = whole.substr(prefix.size());
            return 1;
        }
    }
    return 0;
}

// The package's encoder puts a MultiPoint's points in gml:geometryMembers
// (the writer moves them, as GML 3.2 has it); the package reads only
// pointMember and pointMembers, so such an array becomes pointMembers.
bool look_point_array(PyObject* array, const Ref& tag, std::string_view local, Look& look) {
    if (only_found(look)) return true;
    const Py_ssize_t n = PyUnicode_GET_LENGTH(tag.get()) - static_cast<Py_ssize_t>(local.size());
    Ref ns(PyUnicode_Substring(tag.get(), 0, n));
    Ref points(ns ? PyUnicode_FromFormat("%UpointMembers", ns.get()) : nullptr);
    const Interned* names = points ? interned() : nullptr;
    return names && PyObject_SetAttr(array, names->tag, points.get()) == 0;
}

// Looks at `node` and everything in it, under the dimension in force;
// `parent` is the local name of its parent's GML tag (empty for another).
bool look_at(PyObject* node, Dimension dim, std::string_view parent, Look& look) {
    Ref tag;
    std::string_view local;
    const int gml = gml_local(node, tag, local);
    if (gml < 0) return false;
    if (gml) {
        if (local == "pos" || local == "lowerCorner" || local == "upperCorner") return look_pos(node, dim, look);
        if (local == "posList") return look_pos_list(node, dim, look);
        if (local == "coordinates") return look_coordinates(node, dim, parent == "Point", look);
        if (local == "geometryMembers" && parent == "MultiPoint" && !look_point_array(node, tag, local, look))
            return false;
    }
    // GML names its objects with an upper-case initial and their properties
    // with a lower-case one: srsDimension stands on the objects.
    Ref attr;
    if (gml && !local.empty() && local.front() >= 'A' && local.front() <= 'Z' && !own_dimension(node, attr, dim))
        return false;
    if (!enter_recursion(" while reading GML")) return false;
    const bool ok = for_each(node, [&](PyObject* child) { return look_at(child, dim, local, look); });
    leave_recursion();
    return ok;
}

// 1 when the element holds srsDimension or gml:coordinates anywhere, which
// the package would read without a failure, and wrongly; 0 when not; -1.
int needs_look(PyObject* element) {
    // The element's own evaluator, made afresh: a compiled XPath kept from
    // call to call holds a lock that an evaluation failing on a full memory
    // leaves taken, and the next call would wait on it for ever.
    static Kept any_dimension;
    PyObject* expression =
        any_dimension.get([] { return PyUnicode_FromString("boolean(descendant-or-self::*/@srsDimension)"); });
    if (!expression) return -1;
    Ref any(named_method(element, &Interned::xpath, expression));
    const int found = any ? PyObject_IsTrue(any.get()) : -1;
    if (found != 0) return found;
    Ref tag(PyUnicode_FromString(ORBISK_GML_TAG("coordinates")));
    Ref old(tag ? PyUnicode_FromString(ORBISK_GML_OLD("coordinates")) : nullptr);
    Ref it(old ? named_method(element, &Interned::iter, tag.get(), old.get()) : nullptr);
    if (!it) return -1;
    Ref first(PyIter_Next(it.get()));
    if (first) return 1;
    return PyErr_Occurred() ? -1 : 0;
}

// The dimension in force at an element a caller took out of a larger
// document: the srsDimension of the nearest geometry element around it
// (`attr` holds it), or the default.  False with an error set.
bool enclosing_dimension(PyObject* element, Ref& attr, Dimension& dim) {
    Ref node(named_method(element, &Interned::getparent));
    while (node && node.get() != Py_None) {
        Ref tag;
        std::string_view local;
        const int gml = gml_local(node.get(), tag, local);
        if (gml < 0) return false;
        if (gml && !local.empty() && local.front() >= 'A' && local.front() <= 'Z') {
            if (!own_dimension(node.get(), attr, dim)) return false;
            if (dim.written) return true;
        }
        node.reset(named_method(node.get(), &Interned::getparent));
    }
    return bool(node);
}

// Looks at the element (under `dim`); when the package cannot read it as
// it stands, answers the element to hand it: the element itself changed
// when `own`, else a changed copy.  Nullptr with an error set (a ValueError
// for what no change mends).
PyObject* looked(PyObject* element, bool own, const Dimension& dim, bool& found) {
    Look look;
    look.mend = own;
    if (!look_at(element, dim, {}, look)) return nullptr;
    found = look.found;
    if (!look.found || own) return Py_NewRef(element);
    Ref copy(named_method(element, &Interned::dunder_copy));
    if (!copy) return nullptr;
    Look again;
    again.mend = true;
    return look_at(copy.get(), dim, {}, again) ? copy.release() : nullptr;
}

// --- Reading -----------------------------------------------------------------------

PyObject* read_gml(PyObject* element);

PyObject* read_member(PyObject* element) {
    if (!enter_recursion(" while reading GML")) return nullptr;
    PyObject* r = read_gml(element);
    leave_recursion();
    return r;
}

// ValueError for a member the package would leave out of its reading
// (it takes only the members of one element type, and says so only when
// none is left): the package's own words.
int members_are(PyObject* members, const char* tag, const char* message) {
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(members); ++i) {
        const int is = tag_is(PyList_GET_ITEM(members, i), tag);
        if (is <= 0) {
            if (is == 0) PyErr_SetString(PyExc_ValueError, message);
            return -1;
        }
    }
    return 0;
}

// A MultiSurface whose members include empty polygons (gml:Polygon with no
// rings, as OGR writes POLYGON EMPTY): the package reads a copy without them
// (it needs an exterior ring) and each comes back as a polygon of no rings
// in its place.
PyObject* read_surfaces(PyObject* element, PyObject* members) {
    std::vector<Py_ssize_t> empty;
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(members); ++i) {
        const int rings = has_child_element(PyList_GET_ITEM(members, i));
        if (rings < 0) return nullptr;
        if (!rings) empty.push_back(i);
    }
    if (empty.empty()) return package_read(element);
    const Py_ssize_t n = PyList_GET_SIZE(members);
    if (static_cast<Py_ssize_t>(empty.size()) == n) {
        Ref polygons(PyList_New(0));
        for (Py_ssize_t i = 0; polygons && i < n; ++i)
            if (!append_new(polygons.get(), PyList_New(0))) return nullptr;
        return polygons ? own_mapping(element, GT_MULTIPOLYGON, &Interned::coordinates, polygons.release()) : nullptr;
    }
    Ref copy(named_method(element, &Interned::dunder_copy));
    if (!copy) return nullptr;
    // Collected first: removing while the walk runs would skip members.
    std::vector<std::pair<Ref, Ref>> drop;
    if (each_member(copy.get(), ORBISK_GML_TAG("surfaceMember"), ORBISK_GML_TAG("surfaceMembers"),
                    [&](PyObject* property, PyObject* member) {
                        const int rings = has_child_element(member);
                        if (rings < 0) return -1;
                        if (!rings) drop.emplace_back(Ref(Py_NewRef(property)), Ref(Py_NewRef(member)));
                        return 1;
                    }) < 0)
        return nullptr;
    for (auto& [property, member] : drop)
        if (!Ref(named_method(property.get(), &Interned::remove, member.get()))) return nullptr;
    Ref mapping(package_read(copy.get()));
    if (!mapping) return nullptr;
    Ref polygons(named_item(mapping.get(), &Interned::coordinates));
    if (!polygons) return nullptr;
    if (!PyList_CheckExact(polygons.get())) return wrong_type("list", polygons.get());
    for (const Py_ssize_t i : empty) {
        Ref none(PyList_New(0));
        if (!none || PyList_Insert(polygons.get(), i, none.get()) < 0) return nullptr;
    }
    return mapping.release();
}

// 1 when one of the element's member properties holds an element, 0 when
// none does, -1 with an error set.
int has_member(PyObject* element, const char* one, const char* many) {
    int found = 0;
    const int walked = each_member(element, one, many, [&](PyObject*, PyObject*) {
        found = 1;
        return 0;
    });
    return walked < 0 ? -1 : found;
}

// A MultiGeometry is read member by member into a GeometryCollection; an
// empty geometry (as the writer and OGR write them) into its type with no
// coordinates; a MultiSurface with empty polygons as read_surfaces reads it;
// anything else by the package.
PyObject* read_gml(PyObject* element) {
    Ref t(named_attr(element, &Interned::tag));
    if (!t) return nullptr;
    if (!PyUnicode_Check(t.get())) return package_read(element);
    auto is = [&](const char* tag) { return PyUnicode_CompareWithASCIIString(t.get(), tag) == 0; };
    if (is(ORBISK_GML_TAG("MultiGeometry"))) {
        Ref members(members_of(element, ORBISK_GML_TAG("geometryMember"), ORBISK_GML_TAG("geometryMembers")));
        Ref geometries(members ? PyList_New(0) : nullptr);
        if (!geometries || !for_each(members.get(), [&](PyObject* member) {
                return append_new(geometries.get(), read_member(member));
            }))
            return nullptr;
        return own_mapping(element, GT_COLLECTION, &Interned::geometries, geometries.release());
    }
    GType type = GT_NONE;
    int empty = 0;
    if (is(ORBISK_GML_TAG("Point"))) {
        type = GT_POINT;
        empty = lone_empty_child(element, ORBISK_GML_TAG("pos"));
    } else if (is(ORBISK_GML_TAG("LineString"))) {
        type = GT_LINESTRING;
        empty = lone_empty_child(element, ORBISK_GML_TAG("posList"));
    } else if (is(ORBISK_GML_TAG("Polygon"))) {
        type = GT_POLYGON;
        const int rings = has_child_element(element);
        empty = rings < 0 ? -1 : !rings;
    } else if (is(ORBISK_GML_TAG("MultiPoint"))) {
        type = GT_MULTIPOINT;
        int any = has_member(element, ORBISK_GML_TAG("pointMember"), ORBISK_GML_TAG("pointMembers"));
        // The package's encoder's array (read after a look: see look_point_array).
        if (any == 0) any = has_member(element, ORBISK_GML_TAG("geometryMembers"), ORBISK_GML_TAG("geometryMembers"));
        empty = any < 0 ? -1 : !any;
    } else if (is(ORBISK_GML_TAG("MultiCurve"))) {
        type = GT_MULTILINESTRING;
        Ref members(members_of(element, ORBISK_GML_TAG("curveMember"), ORBISK_GML_TAG("curveMembers")));
        if (!members || members_are(members.get(), ORBISK_GML_TAG("LineString"),
                                    "Only gml:LineString elements are supported for gml:MultiCurves") < 0)
            return nullptr;
        empty = PyList_GET_SIZE(members.get()) == 0;
    } else if (is(ORBISK_GML_TAG("MultiSurface"))) {
        Ref members(members_of(element, ORBISK_GML_TAG("surfaceMember"), ORBISK_GML_TAG("surfaceMembers")));
        if (!members || members_are(members.get(), ORBISK_GML_TAG("Polygon"),
                                    "Only gml:Polygon elements are supported for gml:MultiSurfaces") < 0)
            return nullptr;
        if (PyList_GET_SIZE(members.get()) == 0)
            return own_mapping(element, GT_MULTIPOLYGON, &Interned::coordinates, PyList_New(0));
        return read_surfaces(element, members.get());
    }
    if (empty < 0) return nullptr;
    if (empty) return own_mapping(element, type, &Interned::coordinates, PyList_New(0));
    return package_read(element);
}

// The element read, after a look at it where the package would misread it
// without a failure (srsDimension, gml:coordinates).  Otherwise the package
// reads it as it stands, and only when that fails does the reader look
// for what the package cannot read (an empty position list, a count that
// pairs do not divide), so that the common element costs no look.  `own`
// when the element is the reader's own (parsed from the caller's text).
PyObject* read_looked(PyObject* element, bool own) {
    Ref attr;
    Dimension dim;
    if (!own && !enclosing_dimension(element, attr, dim)) return nullptr;
    const int first = dim.written ? 1 : needs_look(element);
    if (first < 0) return nullptr;
    bool found = false;
    if (first) {
        Ref target(looked(element, own, dim, found));
        return target ? read_gml(target.get()) : nullptr;
    }
    Ref read(read_gml(element));
    if (read) return read.release();
    // An interrupt, an exit or MemoryError goes to the caller at once.
    if (!PyErr_ExceptionMatches(PyExc_Exception) || PyErr_ExceptionMatches(PyExc_MemoryError)) return nullptr;
    Ref failure(PyErr_GetRaisedException());
    Ref target(looked(element, own, dim, found));
    if (!target) {
        // The look's own refusal (a count, a value) says more than the package's.
        restore_after_cleanup(failure.release(), false);
        return nullptr;
    }
    if (!found) {
        PyErr_SetRaisedException(failure.release());
        return nullptr;
    }
    return read_gml(target.get());
}

}  // namespace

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
    return read_looked(element.get(), !el);
}

}  // namespace orbisk::geometry
