// Geometry.fromGml: GML through the pygml package, which reads GML 3.2,
// 3.1 and 2.
//
// The reader screens the element for what the package would leave out
// without a word, and refuses it; it reads a MultiGeometry member by member,
// and the empty geometries the writer and OGR write, which the package
// cannot read; it hands everything else to the package, mended where the
// package would misread it or fail on it: srsDimension where GML 3.2 puts
// it, positions with no values (the empty parts the writer writes),
// gml:coordinates, GML 3.1's older names of a polygon's boundaries, and the
// axis order of an Envelope or of a MultiGeometry's members under a
// latitude-first srsName.
#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "geometry/bindings.hpp"
#include "geometry/gml_names.hpp"
#include "geometry/writers_common.hpp"
#include "module/kept.hpp"
#include "module/lxml_bridge.hpp"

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

// --- Names ---------------------------------------------------------------------------

// Which GML an element is in: the package reads GML 3.2, and GML 3.1 and 2,
// whose namespace has no version, with the same reader.
enum class Gml { none, v32, old };

// An element's name as the reader needs it: its GML local name ("pos" of
// "{…/gml/3.2}pos", a view into `tag`), or none.
struct Ident {
    Gml gml = Gml::none;
    std::string_view local;
    bool element = false;  // not a comment, processing instruction or entity

    bool is(std::string_view name) const { return gml != Gml::none && local == name; }
    // GML names its objects with an upper-case initial and their properties
    // with a lower-case one.
    bool object() const { return gml != Gml::none && !local.empty() && local.front() >= 'A' && local.front() <= 'Z'; }
};

constexpr std::string_view GML32_NS = "http://www.opengis.net/gml/3.2", GML_OLD_NS = "http://www.opengis.net/gml";
constexpr char XLINK_NS[] = "http://www.w3.org/1999/xlink";

Gml gml_of(std::string_view ns) { return ns == GML32_NS ? Gml::v32 : ns == GML_OLD_NS ? Gml::old : Gml::none; }

// An Ident whose views hold into the tag they were read from.
struct Name : Ident {
    Ref tag;
};

// Reads the node's name into `n`; false with an error set.
bool name_of(PyObject* node, Name& n) {
    n.tag.reset(named_attr(node, &Interned::tag));
    if (!n.tag) return false;
    n.gml = Gml::none;
    n.local = {};
    n.element = PyUnicode_Check(n.tag.get());
    if (!n.element) return true;
    Py_ssize_t size;
    const char* s = PyUnicode_AsUTF8AndSize(n.tag.get(), &size);
    if (!s) return false;
    const std::string_view whole(s, static_cast<size_t>(size));
    constexpr std::string_view v32(ORBISK_GML_TAG("")), old(ORBISK_GML_OLD(""));
    if (whole.starts_with(v32)) {
        n.gml = Gml::v32;
        n.local = whole.substr(v32.size());
    } else if (whole.starts_with(old)) {
        n.gml = Gml::old;
        n.local = whole.substr(old.size());
    }
    return true;
}

// The tag of `local` in the namespace of `gml`, as a new str.
PyObject* gml_tag(Gml gml, std::string_view local) {
    const char* ns = gml == Gml::v32 ? ORBISK_GML_TAG("") : ORBISK_GML_OLD("");
    return PyUnicode_FromFormat("%s%.*s", ns, static_cast<int>(local.size()), local.data());
}

// The node's element attribute `attr` when it is set and not empty (a new
// reference), else nullptr with no error: how the package tests srsName.
// -1 with an error set.
int set_attribute(PyObject* node, PyObject* Interned::* attr, Ref& value) {
    const Interned* names = interned();
    if (!names) return -1;
    value.reset(named_method(node, &Interned::get, names->*attr));
    if (!value) return -1;
    const int set = PyObject_IsTrue(value.get());
    if (set <= 0) value.reset();
    return set;
}

// --- The reader's steps --------------------------------------------------------------

// The "crs" entry the package adds for an srsName: {"type": "name",
// "properties": {"name": srs}}.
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
// of its member properties (`one` or `many`, in `gml`), in document order.
// fn returns 1 to go on, 0 to stop, -1 with an error set; so does the walk
// (1 when it went through).
template <class F>
int each_member(PyObject* parent, Gml gml, std::string_view one, std::string_view many, F&& fn) {
    int go = 1;
    const bool ok = for_each(parent, [&](PyObject* property) {
        Name p;
        if (!name_of(property, p)) return false;
        if (p.gml != gml || (!p.is(one) && !p.is(many))) return true;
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
PyObject* members_of(PyObject* element, Gml gml, std::string_view one, std::string_view many) {
    Ref out(PyList_New(0));
    if (!out) return nullptr;
    const int walked = each_member(element, gml, one, many, [&](PyObject*, PyObject* member) {
        return PyList_Append(out.get(), member) == 0 ? 1 : -1;
    });
    return walked < 0 ? nullptr : out.release();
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

// 1 when the element has exactly one child `local` (in `gml`) and that
// child holds no value (no text, or only white space): the empty position
// or position list the writer writes for an empty Point or LineString,
// which the package fails to read.
int lone_empty_child(PyObject* element, Gml gml, std::string_view local) {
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
// So before the package reads, the reader looks at every position that a
// declared dimension governs: a value the schema does not allow, or a count
// that the dimension in force does not divide, is a ValueError; a posList
// is given the srsDimension it inherits.  gml:coordinates the package
// splits with its two separators exchanged (tuples at `cs`, values at
// `ts`), so it is given them exchanged.  The package also fails on a
// position or position list with no text, which the writer writes for an
// empty point, line or ring (OGR reads them as empty parts); when it fails,
// the reader looks at every position, and those are given a blank, which
// the package reads as no values.  The reader's own element (parsed from
// the caller's text) is changed in place; a caller's element is copied
// first, and only when something is to be changed.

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
    bool mend = false;        // change what the package cannot read (the element is the reader's own)
    bool found = false;       // something to change
    bool dimensions = false;  // srsDimension stands somewhere: read it on every geometry and position
    bool strict = false;      // look at the values of every position, not only under a declared dimension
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
// A corner of an Envelope (`corner`) has two values: the package makes a
// polygon of the two corners and fails on more or fewer.
bool look_pos(PyObject* pos, Dimension dim, bool corner, Look& look) {
    Ref attr;
    if (look.dimensions && !own_dimension(pos, attr, dim)) return false;
    if (!dim.written && !look.strict) return true;
    Ref text(named_attr(pos, &Interned::text));
    if (!text) return false;
    if (text.get() == Py_None) return only_found(look) || blank_text(pos);
    if (!PyUnicode_Check(text.get())) return true;
    const Py_ssize_t count = count_values(text.get());
    if (corner && count != 2 && (!dim.written || count == dim.n)) {
        PyErr_Format(PyExc_ValueError, "Unsupported gml:Envelope of %zd dimensions (read there: 2)", count);
        return false;
    }
    return !dim.written || count == 0 || count == dim.n || fail_dimension("pos", count, dim);
}

// A posList: whole positions of the dimension in force, which the package
// is told on the posList itself.
bool look_pos_list(PyObject* list, Dimension dim, Look& look) {
    const bool inherited = dim.written != nullptr;
    Ref attr;
    if (look.dimensions && !own_dimension(list, attr, dim)) return false;
    if (!dim.written && !look.strict) return true;
    Ref text(named_attr(list, &Interned::text));
    if (!text) return false;
    const bool empty = text.get() == Py_None;
    if (!empty && PyUnicode_Check(text.get())) {
        const Py_ssize_t count = count_values(text.get());
        if (count % dim.n != 0) return fail_dimension("pos list", count, dim);
    }
    const bool tell = inherited && attr && attr.get() == Py_None && dim.n != 2;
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

bool rename(PyObject* node, const Name& n, std::string_view to, Look& look);

// The tuples of a gml:coordinates text as the package splits them (the
// text stripped, split at `tuples_at`, each tuple stripped and split at
// `values_at`): how many there are, and how many values the first holds;
// `uneven` when another holds a different number, `empty_value` when a value
// is empty (two separators in a row, or one at an end).
struct Tuples {
    Py_ssize_t count = 0, width = 0;
    bool uneven = false, empty_value = false;
};

Tuples tuples_of(PyObject* text, Py_UCS4 tuples_at, Py_UCS4 values_at) {
    return with_chars(text, [&](const auto* s, Py_ssize_t n) {
        Tuples t;
        Py_ssize_t begin = 0, end = n;
        while (begin < end && Py_UNICODE_ISSPACE(s[begin])) ++begin;
        while (end > begin && Py_UNICODE_ISSPACE(s[end - 1])) --end;
        for (Py_ssize_t i = begin; i <= end;) {
            Py_ssize_t j = i;
            while (j < end && s[j] != tuples_at) ++j;
            Py_ssize_t a = i, b = j;
            while (a < b && Py_UNICODE_ISSPACE(s[a])) ++a;
            while (b > a && Py_UNICODE_ISSPACE(s[b - 1])) --b;
            Py_ssize_t values = 1, length = 0;
            for (Py_ssize_t k = a; k < b; ++k) {
                if (s[k] == values_at) {
                    t.empty_value = t.empty_value || length == 0;
                    ++values, length = 0;
                } else {
                    ++length;
                }
            }
            t.empty_value = t.empty_value || length == 0;
            if (t.count++ == 0) t.width = values;
            t.uneven = t.uneven || values != t.width;
            i = j + 1;
        }
        return t;
    });
}

// An empty gml:coordinates (no text, or only white space), which OGR reads
// as an empty point or line and the package cannot read: it becomes the
// empty pos or posList the package reads as no values.
bool empty_coordinates(PyObject* element, const Name& n, std::string_view parent, Look& look) {
    const std::string_view to = parent == "Point" ? "pos" : "posList";
    return only_found(look) || (rename(element, n, to, look) && blank_text(element));
}

// gml:coordinates: tuples separated by `ts` (a blank unless given), the
// values of a tuple by `cs` (a comma unless given), the decimal point
// `decimal` (a point unless given).  Without `cs`, a text whose first
// separator is white space holds tuples separated by commas and values by
// white space, a form found in the wild that OGR reads so.  The package
// splits the tuples at its `cs` and the values at its `ts`, at one
// character each, so it is given the two exchanged, and white space between
// values or tuples as single blanks.  A tuple with an empty value, or
// tuples of different lengths (a stray separator), are refused, where the
// package would read values into the wrong vertices.  A Point holds one
// tuple, an Envelope two of two values.
bool look_coordinates(PyObject* element, const Name& n, Dimension dim, std::string_view parent, Look& look) {
    const Interned* names = interned();
    if (!names) return false;
    Ref text(named_attr(element, &Interned::text));
    if (!text) return false;
    if (parent != "Envelope" && (text.get() == Py_None || (PyUnicode_Check(text.get()) && is_blank(text.get()))))
        return empty_coordinates(element, n, parent, look);
    // No text: the package's own failure stands.
    if (!PyUnicode_Check(text.get())) return true;
    Ref comma(PyUnicode_FromOrdinal(',')), blank(PyUnicode_FromOrdinal(' '));
    if (!comma || !blank) return false;
    Ref cs_attr, ts_attr, decimal_attr;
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
    // The decimal point can be neither separator, nor a digit, nor white space.
    PyObject* point = separator(element, &Interned::decimal, comma.get(), decimal_attr);
    if (!point) return false;
    if (decimal_attr.get() != Py_None && PyUnicode_Check(decimal_attr.get()) &&
        (white(point) || PyUnicode_Compare(point, values_at) == 0 || PyUnicode_Compare(point, tuples_at) == 0)) {
        PyErr_Format(PyExc_ValueError, "Wrong value for decimal attribute: %.20R", decimal_attr.get());
        return false;
    }
    Ref normal(Py_NewRef(text.get()));
    if (white(values_at) || white(tuples_at)) {
        if (white(values_at)) values_at = blank.get();
        if (white(tuples_at)) tuples_at = blank.get();
        Ref words(PyUnicode_Split(text.get(), nullptr, -1));
        normal.reset(words ? PyUnicode_Join(blank.get(), words.get()) : nullptr);
        if (!normal) return false;
    }
    // The tuples as the package will split them.
    const Tuples t = tuples_of(normal.get(), PyUnicode_READ_CHAR(tuples_at, 0), PyUnicode_READ_CHAR(values_at, 0));
    if (parent == "Point" && t.count > 1) {
        PyErr_Format(PyExc_ValueError, "Too many tuples in gml:coordinates of gml:Point: %zd", t.count);
        return false;
    }
    if (t.empty_value || t.uneven) {
        PyErr_Format(PyExc_ValueError, "Invalid gml:coordinates: %s",
                     t.empty_value ? "a tuple with an empty value" : "tuples of different lengths");
        return false;
    }
    if (dim.written && t.width != dim.n) return fail_dimension("coordinates", t.width, dim);
    if (parent == "Envelope" && (t.count != 2 || t.width != 2)) {
        PyErr_Format(PyExc_ValueError,
                     "Invalid gml:coordinates of gml:Envelope: %zd tuples of %zd values, not two of two", t.count,
                     t.width);
        return false;
    }
    if (only_found(look)) return true;
    return Ref(named_method(element, &Interned::set, names->cs, tuples_at)) &&
           Ref(named_method(element, &Interned::set, names->ts, values_at)) &&
           PyObject_SetAttr(element, names->text, normal.get()) == 0;
}

// --- What the package leaves out -----------------------------------------------------
//
// The package reads each kind of element from the children it looks for
// and skips every other without a word: a hole in a gml:interior that holds
// a gml:Ring, a gml:pointProperty among the positions of a line, a member of
// an unexpected kind in a MultiCurve, a gml:coordinates beside a gml:pos.
// The reader screens each element of a kind the package reads against the
// children the package reads there, and refuses any other with a ValueError
// that names it, so that nothing the document holds is silently lost.
// Besides them, a GML object may carry its name and description
// (gml:name and its kind), which hold no geometry.

// How the position children of an element combine: the package reads the
// first form present and skips the others.
enum class Positions { none, point, line, envelope, text };

struct Rule {
    std::string_view kind;      // the element's local name
    std::string_view children;  // what the package reads there, blank-separated; "*" any element
    Positions positions = Positions::none;
};

constexpr std::string_view OBJECT_PROPERTIES = "metaDataProperty description descriptionReference identifier name";

constexpr Rule RULES[] = {
    {"Point", "pos coordinates", Positions::point},
    {"LineString", "posList pos coordinates", Positions::line},
    {"LinearRing", "posList pos coordinates", Positions::line},
    {"Polygon", "exterior interior"},
    {"exterior", "LinearRing"},
    {"interior", "LinearRing"},
    // GML 3.1's older names of exterior and interior, which the reader
    // renames for the package (GML 3.2 has them no more).
    {"outerBoundaryIs", "LinearRing"},
    {"innerBoundaryIs", "LinearRing"},
    {"MultiPoint", "pointMember pointMembers"},
    {"pointMember", "Point"},
    {"pointMembers", "Point"},
    {"MultiCurve", "curveMember curveMembers"},
    {"curveMember", "LineString"},
    {"curveMembers", "LineString"},
    {"MultiLineString", "lineStringMember"},
    {"lineStringMember", "LineString"},
    {"MultiSurface", "surfaceMember surfaceMembers"},
    {"surfaceMember", "Polygon"},
    {"surfaceMembers", "Polygon"},
    {"MultiPolygon", "polygonMember"},
    {"polygonMember", "Polygon"},
    {"MultiGeometry", "geometryMember geometryMembers"},
    {"geometryMember", "*"},
    {"geometryMembers", "*"},
    {"Envelope", "lowerCorner upperCorner pos coordinates", Positions::envelope},
    {"pos", "", Positions::text},
    {"posList", "", Positions::text},
    {"coordinates", "", Positions::text},
    {"lowerCorner", "", Positions::text},
    {"upperCorner", "", Positions::text},
};

const Rule* rule_of(const Ident& n) {
    if (n.gml == Gml::none) return nullptr;
    for (const Rule& r : RULES)
        if (r.kind == n.local) return &r;
    return nullptr;
}

bool listed(std::string_view list, std::string_view word) {
    while (!list.empty()) {
        const size_t end = std::min(list.find(' '), list.size());
        if (list.substr(0, end) == word) return true;
        list.remove_prefix(std::min(end + 1, list.size()));
    }
    return false;
}

// The element where the walk stands, as its children see it.
struct Parent {
    const Ident* name = nullptr;
    const Rule* rule = nullptr;  // nullptr: a kind the package does not read, not screened
};

// The rule the children of `child` are screened by, in its parent's
// context: the package's encoder puts a MultiPoint's points in
// gml:geometryMembers, which the reader reads as pointMembers.
const Rule* rule_in(const Ident& child, const Parent& parent) {
    if (child.is("geometryMembers") && parent.name && parent.name->is("MultiPoint")) {
        static constexpr Rule points{"geometryMembers", "Point"};
        return &points;
    }
    return rule_of(child);
}

// How a node is shown in a message: gml:local for GML, the tag otherwise;
// a comment, a processing instruction or an entity reference (which the
// parser leaves unexpanded) by its kind.
PyObject* shown(const Name& n, PyObject* node, Gml around = Gml::none) {
    // A GML element of the other version than the one around it, by its tag.
    if (n.gml != Gml::none && (around == Gml::none || n.gml == around))
        return PyUnicode_FromFormat("gml:%.*s", static_cast<int>(n.local.size()), n.local.data());
    if (n.element) return Py_NewRef(n.tag.get());
    const std::string_view type(Py_TYPE(node)->tp_name);
    if (type.ends_with("_Entity")) {
        Ref text(named_attr(node, &Interned::text));
        return text ? PyUnicode_FromFormat("entity reference %.100S", text.get()) : nullptr;
    }
    return PyUnicode_FromString(type.ends_with("_Comment")                 ? "comment"
                                : type.ends_with("_ProcessingInstruction") ? "processing instruction"
                                                                           : Py_TYPE(node)->tp_name);
}

// ValueError "Unsupported <child> in <parent> (read there: ...)"; false.
bool unsupported(PyObject* child, const Name& c, const Parent& parent) {
    Ref what(shown(c, child, parent.name->gml));
    if (!what) return false;
    std::string read;
    for (std::string_view list = parent.rule->children; !list.empty();) {
        const size_t end = std::min(list.find(' '), list.size());
        read += (read.empty() ? "gml:" : ", gml:") + std::string(list.substr(0, end));
        list.remove_prefix(std::min(end + 1, list.size()));
    }
    if (read.empty()) read = "text";
    const std::string_view where = parent.name->local;
    PyErr_Format(PyExc_ValueError, "Unsupported %U in gml:%.*s (read there: %s)", what.get(),
                 static_cast<int>(where.size()), where.data(), read.c_str());
    return false;
}

// 1 when the package reads `child` of `parent`, 0 when it leaves it out.
bool read_there(const Ident& c, const Parent& parent) {
    const Rule& r = *parent.rule;
    if (r.positions == Positions::text) return false;
    if (!c.element) return true;
    if (r.children == "*") return true;
    // The package looks for the children in its parent's own GML.
    if (c.gml != parent.name->gml) return false;
    if (listed(r.children, c.local)) return true;
    if (parent.name->is("Polygon") && c.gml == Gml::old && (c.is("outerBoundaryIs") || c.is("innerBoundaryIs")))
        return true;
    if (parent.name->is("MultiPoint") && c.is("geometryMembers")) return true;
    return parent.name->object() && listed(OBJECT_PROPERTIES, c.local);
}

// The positions of one element, counted as the walk meets them.
struct PositionCount {
    Py_ssize_t pos = 0, pos_list = 0, coordinates = 0, lower = 0, upper = 0;

    void add(const Ident& c) {
        if (c.is("pos")) ++pos;
        if (c.is("posList")) ++pos_list;
        if (c.is("coordinates")) ++coordinates;
        if (c.is("lowerCorner")) ++lower;
        if (c.is("upperCorner")) ++upper;
    }
};

// A form of position the package skips because another stands beside it,
// a second one of which it reads the first only, or an Envelope of other
// than two gml:pos (which the package fails to unpack).
struct PositionFault {
    const char* skipped = nullptr;
    const char* beside = nullptr;
    bool second = false;
    Py_ssize_t corners = 0;  // the count of gml:pos of an Envelope that is not two

    explicit operator bool() const { return skipped || corners; }
};

PositionFault position_fault(const PositionCount& n, Positions kind) {
    PositionFault f;
    switch (kind) {
    case Positions::point:
        if (n.pos && n.coordinates) f.skipped = "coordinates", f.beside = "pos";
        break;
    case Positions::line:
        if (n.pos_list && n.pos)
            f.skipped = "pos", f.beside = "posList";
        else if (n.pos_list && n.coordinates)
            f.skipped = "coordinates", f.beside = "posList";
        else if (n.pos && n.coordinates)
            f.skipped = "coordinates", f.beside = "pos";
        break;
    case Positions::envelope:
        if ((n.lower || n.upper) && (n.pos || n.coordinates))
            f.skipped = n.pos ? "pos" : "coordinates", f.beside = n.lower ? "lowerCorner" : "upperCorner";
        else if (n.pos && n.coordinates)
            f.skipped = "coordinates", f.beside = "pos";
        else if (n.lower > 1)
            f.skipped = "lowerCorner", f.second = true;
        else if (n.upper > 1)
            f.skipped = "upperCorner", f.second = true;
        else if (n.coordinates > 1)
            f.skipped = "coordinates", f.second = true;
        else if (!n.lower && !n.upper && n.pos && n.pos != 2)
            f.corners = n.pos;
        break;
    default: break;
    }
    return f;
}

// ValueError for the fault of the positions of `parent`; true when there is
// none.
bool positions_read(const PositionCount& n, const Parent& parent) {
    const PositionFault f = position_fault(n, parent.rule->positions);
    if (!f) return true;
    const std::string_view where = parent.name->local;
    const int size = static_cast<int>(where.size());
    if (f.corners)
        PyErr_Format(PyExc_ValueError, "Invalid gml:%.*s: %zd gml:pos, not two corners", size, where.data(), f.corners);
    else if (f.second)
        PyErr_Format(PyExc_ValueError, "Unsupported second gml:%s in gml:%.*s", f.skipped, size, where.data());
    else
        PyErr_Format(PyExc_ValueError, "Unsupported gml:%s beside gml:%s in gml:%.*s", f.skipped, f.beside, size,
                     where.data());
    return false;
}

// The package's encoder puts a MultiPoint's points in gml:geometryMembers
// (the writer moves them, as GML 3.2 has it); the package reads only
// pointMember and pointMembers, so such an array becomes pointMembers.
// GML 3.1's outerBoundaryIs and innerBoundaryIs, which the package does not
// know, become the exterior and interior that replaced them.
bool rename(PyObject* node, const Name& n, std::string_view to, Look& look) {
    if (only_found(look)) return true;
    Ref tag(gml_tag(n.gml, to));
    const Interned* names = tag ? interned() : nullptr;
    return names && PyObject_SetAttr(node, names->tag, tag.get()) == 0;
}

// One element on the walk's way down: its name, the rule its children are
// screened by, how many of its child nodes are yet to come, the positions
// among them, and the dimension in force in it.
struct Frame {
    Name name;
    const Rule* rule = nullptr;
    Py_ssize_t remaining = 0;
    PositionCount positions;
    Dimension dim;
    Ref dim_attr;        // holds dim.written when the element declares it
    bool inert = false;  // inside a name or description: neither screened nor looked at
};

// A GML property that holds a geometry: a member or a boundary.
bool property_kind(const Ident& n) {
    const Rule* r = rule_of(n);
    return r && !n.object() && r->positions != Positions::text;
}

// A member or a boundary given by reference (xlink:href, with no geometry
// in it): neither the package nor OGR follows the reference, and the part
// it names would be left out.  False with ValueError.
bool by_reference(PyObject* property, const Name& n) {
    if (!property_kind(n)) return true;
    Ref href;
    const int set = set_attribute(property, &Interned::href, href);
    if (set <= 0) return set == 0;
    PyErr_Format(PyExc_ValueError, "Unsupported gml:%.*s by reference (xlink:href %.200R is not followed)",
                 static_cast<int>(n.local.size()), n.local.data(), href.get());
    return false;
}

// The frame ends: its positions are checked.
bool close(const Frame& f) {
    if (!f.rule || f.inert) return true;
    return positions_read(f.positions, Parent{&f.name, f.rule});
}

// Screens and looks at `node` (named `n`) within `parent` (nullptr at the
// top), under the dimension in force there.
bool look_at(PyObject* node, const Name& n, Frame* parent, const Dimension& dim, Look& look) {
    const Name none;
    const Name& above = parent ? parent->name : none;
    if (n.is("pos") || n.is("lowerCorner") || n.is("upperCorner"))
        return look_pos(node, dim, above.is("Envelope"), look);
    if (n.is("posList")) return look_pos_list(node, dim, look);
    // gml:coordinates are mended on the first look, which always finds them;
    // the strict look after a failure meets them mended and leaves them be.
    if (n.is("coordinates"))
        return look.strict || look_coordinates(node, n, dim, above.gml == Gml::none ? "" : above.local, look);
    if (n.is("geometryMembers") && above.is("MultiPoint")) return rename(node, n, "pointMembers", look);
    if (n.gml == Gml::old && above.is("Polygon") && (n.is("outerBoundaryIs") || n.is("innerBoundaryIs")))
        return rename(node, n, n.is("outerBoundaryIs") ? "exterior" : "interior", look);
    return true;
}

// Walks the element and everything in it in document order, screening each
// node against its parent's rule and looking at it.  The walk is flat (one
// iterator over the whole tree, each node's count of child nodes telling
// where its children end), which costs a fraction of an iterator per
// element; a deep tree costs only the frames on the way down.
bool walk(PyObject* element, const Name& top, const Dimension& dim, Look& look) {
    Ref nodes(named_method(element, &Interned::iter));
    if (!nodes) return false;
    std::vector<Frame> frames;
    bool first = true;
    while (Ref node{PyIter_Next(nodes.get())}) {
        Name n;
        if (first) {
            n.tag.reset(Py_NewRef(top.tag.get()));
            n.gml = top.gml, n.local = top.local, n.element = top.element;
        } else if (!name_of(node.get(), n)) {
            return false;
        }
        while (!frames.empty() && frames.back().remaining == 0) {
            if (!close(frames.back())) return false;
            frames.pop_back();
        }
        Frame* parent = frames.empty() ? nullptr : &frames.back();
        if (!first && !parent) break;  // the tree grew under the walk
        first = false;
        bool inert = parent && parent->inert;
        if (parent) {
            --parent->remaining;
            if (!inert && parent->rule) {
                const Parent here{&parent->name, parent->rule};
                if (!read_there(n, here)) return unsupported(node.get(), n, here);
                parent->positions.add(n);
            }
            // What a name or a description holds is not geometry.
            inert = inert || (parent->name.object() && n.gml == parent->name.gml && listed(OBJECT_PROPERTIES, n.local));
        }
        const Dimension& in_force = parent ? parent->dim : dim;
        if (!inert && n.gml != Gml::none && !look_at(node.get(), n, parent, in_force, look)) return false;
        if (!n.element) continue;
        const Py_ssize_t children = PySequence_Size(node.get());
        if (children < 0) return false;
        if (children == 0) {
            if (!inert && !by_reference(node.get(), n)) return false;
            continue;
        }
        Frame f;
        f.rule = inert ? nullptr : rule_in(n, parent ? Parent{&parent->name, parent->rule} : Parent{});
        f.remaining = children;
        f.dim = in_force;
        f.inert = inert;
        if (!inert && look.dimensions && n.object() && !own_dimension(node.get(), f.dim_attr, f.dim)) return false;
        f.name = std::move(n);
        frames.push_back(std::move(f));
    }
    if (PyErr_Occurred()) return false;
    for (auto f = frames.rbegin(); f != frames.rend(); ++f)
        if (!close(*f)) return false;
    return true;
}

// The srsDimension and srsName in force at an element a caller took out of
// a larger document: those of the nearest geometry elements around it
// (`attr` and `srs` hold them), or none.  False with an error set.
bool enclosing(PyObject* element, Ref& attr, Dimension& dim, Ref& srs) {
    Ref node(named_method(element, &Interned::getparent));
    while (node && node.get() != Py_None) {
        Name n;
        if (!name_of(node.get(), n)) return false;
        if (n.object()) {
            if (!dim.written && !own_dimension(node.get(), attr, dim)) return false;
            if (!srs && set_attribute(node.get(), &Interned::srs_name, srs) < 0) return false;
            if (dim.written && srs) return true;
        }
        node.reset(named_method(node.get(), &Interned::getparent));
    }
    return bool(node);
}

// The element's own evaluators, made afresh: a compiled XPath kept from call
// to call holds a lock that an evaluation failing on a full memory leaves
// taken, and the next call would wait on it for ever.
PyObject* evaluate(PyObject* element, Kept& expression, const char* text) {
    PyObject* e = expression.get([text] { return PyUnicode_FromString(text); });
    return e ? named_method(element, &Interned::xpath, e) : nullptr;
}

// 1 when srsDimension stands anywhere in the element, 0 when not, -1.
int any_dimension(PyObject* element) {
    static Kept expression;
    Ref any(evaluate(element, expression, "boolean(descendant-or-self::*/@srsDimension)"));
    return any ? PyObject_IsTrue(any.get()) : -1;
}

// The package takes the code of an srsName from its beginning (its pattern
// of known prefixes and digits) and leaves the rest unread, so it reads
// "urn:ogc:def:crs:EPSG:6.6:4326", a versioned URN, as code 6, and its
// axes in the wrong order.  An srsName the pattern matches only in part is
// refused, and so is one it does not match at all, which the package
// refuses without naming it.
bool srs_name_read(PyObject* srs) {
    Ref pattern(module_attr(&Interned::pygml, &Interned::axisorder));
    if (pattern) pattern.reset(named_attr(pattern.get(), &Interned::re_crs_code));
    Ref match(pattern ? named_method(pattern.get(), &Interned::match, srs) : nullptr);
    if (!match) return false;
    if (match.get() == Py_None) {
        PyErr_Format(PyExc_ValueError, "Failed to retrieve CRS code from srsName %.200R", srs);
        return false;
    }
    Ref end(named_method(match.get(), &Interned::end));
    const Py_ssize_t at = end ? PyLong_AsSsize_t(end.get()) : -1;
    if (at == -1 && PyErr_Occurred()) return false;
    if (!PyUnicode_Check(srs) || at >= PyUnicode_GET_LENGTH(srs)) return true;
    Ref code(named_method(match.get(), &Interned::group, Ref(PyLong_FromLong(2)).get()));
    if (!code) return false;
    PyErr_Format(PyExc_ValueError, "Unsupported srsName %.200R: the GML package reads its code as %.40S", srs,
                 code.get());
    return false;
}

// Every srsName in the element, and the one in force around it, as the
// package would read them.
bool srs_names_read(PyObject* element, PyObject* enclosing_srs) {
    if (enclosing_srs && !srs_name_read(enclosing_srs)) return false;
    static Kept expression;
    Ref all(evaluate(element, expression, "descendant-or-self::*/@srsName"));
    return all && for_each(all.get(), [](PyObject* srs) { return srs_name_read(srs); });
}

// --- The look's answer read from lxml's tree ---------------------------------------
//
// Most documents hold nothing for the look to refuse or change, and the
// look's walk through lxml's Python objects costs an object a node.  Where
// the bridge reads lxml's tree (module/lxml_bridge.hpp), one pass over it
// tells whether the look could find anything: it screens each node by the
// same rules, and answers "maybe" wherever the look would refuse, rename,
// mend or read values (srsDimension, gml:coordinates, the encoder's array,
// GML 3.1's boundary names, a property by reference).  Only then does the
// look walk the element; otherwise the package reads it as it stands.

using lxml_bridge::Kind;
using XmlNode = lxml_bridge::Node;

struct Quick {
    Ident id;
    const Rule* rule = nullptr;
    PositionCount positions;
    bool inert = false;
    XmlNode child;  // the next child node to read
};

// 1 when the node leaves the element clean (a frame is pushed for its
// children), 0 when the look may find something in it, -1 with an error.
int quick_node(XmlNode node, std::vector<Quick>& frames, std::vector<Ref>& srs_names) {
    const Kind kind = node.kind();
    if (kind == Kind::other) return 0;
    Ident n;
    n.element = kind == Kind::element;
    if (n.element) {
        n.gml = gml_of(node.ns());
        if (n.gml != Gml::none) n.local = node.name();
    }
    Quick* parent = frames.empty() ? nullptr : &frames.back();
    bool inert = parent && parent->inert;
    if (parent) {
        if (!inert && parent->rule) {
            const Parent here{&parent->id, parent->rule};
            if (!read_there(n, here)) return 0;
            parent->positions.add(n);
        }
        inert = inert || (parent->id.object() && n.gml == parent->id.gml && listed(OBJECT_PROPERTIES, n.local));
    }
    if (!n.element) return 1;
    std::string_view value;
    if (node.attribute(nullptr, "srsDimension", value) != 0) return 0;
    const int named = node.attribute(nullptr, "srsName", value);
    if (named < 0) return 0;
    if (named) {
        Ref srs(PyUnicode_DecodeUTF8(value.data(), static_cast<Py_ssize_t>(value.size()), nullptr));
        if (!srs) return -1;
        srs_names.push_back(std::move(srs));
    }
    if (!inert && n.gml != Gml::none) {
        const Ident none;
        const Ident& above = parent ? parent->id : none;
        if (n.is("coordinates") || (n.is("geometryMembers") && above.is("MultiPoint")) ||
            (n.gml == Gml::old && above.is("Polygon") && (n.is("outerBoundaryIs") || n.is("innerBoundaryIs"))))
            return 0;
    }
    XmlNode first = node.first_child();
    while (first && first.kind() == Kind::text) first = first.next();
    if (!first) return inert || !property_kind(n) || node.attribute(XLINK_NS, "href", value) == 0 ? 1 : 0;
    Quick f;
    f.id = n;
    f.rule = inert ? nullptr : rule_in(n, parent ? Parent{&parent->id, parent->rule} : Parent{});
    f.inert = inert;
    f.child = first;
    frames.push_back(f);
    return 1;
}

// 1 when the look would find nothing in the element, 0 when it may (or the
// bridge cannot tell), -1 with an error set.  The element's srsNames are put
// in `srs_names`, in document order.
int quick_look(PyObject* element, std::vector<Ref>& srs_names) {
    if (!lxml_bridge::ready()) return PyErr_Occurred() ? -1 : 0;
    const XmlNode top = lxml_bridge::node_of(element);
    if (!top) return 0;
    std::vector<Quick> frames;
    int clean = quick_node(top, frames, srs_names);
    while (clean > 0 && !frames.empty()) {
        Quick& f = frames.back();
        while (f.child && f.child.kind() == Kind::text) f.child = f.child.next();
        if (!f.child) {
            if (!f.inert && f.rule && position_fault(f.positions, f.rule->positions)) return 0;
            frames.pop_back();
            continue;
        }
        const XmlNode node = f.child;
        f.child = node.next();
        clean = quick_node(node, frames, srs_names);
    }
    return clean;
}

// Looks at the element (under `dim`); when the package cannot read it as
// it stands, answers the element to hand it: the element itself changed
// when `own`, else a changed copy.  Nullptr with an error set (a ValueError
// for what no change mends).  `strict` looks at every position's values,
// which is what the package fails on when it fails.
PyObject* looked(PyObject* element, bool own, bool strict, const Dimension& dim, bool& found) {
    Name n;
    if (!name_of(element, n)) return nullptr;
    Look look;
    look.mend = own;
    look.strict = strict;
    const int dimensions = dim.written ? 1 : any_dimension(element);
    if (dimensions < 0) return nullptr;
    look.dimensions = dimensions;
    if (!walk(element, n, dim, look)) return nullptr;
    found = look.found;
    if (!look.found || own) return Py_NewRef(element);
    Ref copy(named_method(element, &Interned::dunder_copy));
    if (!copy) return nullptr;
    Look again = look;
    again.mend = true;
    return walk(copy.get(), n, dim, again) ? copy.release() : nullptr;
}

// --- Reading -----------------------------------------------------------------------
//
// One axis order per srsName.  The package puts the coordinates of a
// geometry longitude first when its srsName (or one on its positions or
// members) names a latitude-first system, and names that system in a "crs"
// entry.  It does not read an Envelope's own srsName, and a member of a
// MultiGeometry it reads without the aggregate's.  The reader applies the
// package's rule to both, with the nearest srsName: the element's own, else
// the one of the aggregate (or of the document) around it.

PyObject* read_gml(PyObject* element, PyObject* srs);

PyObject* read_member(PyObject* element, PyObject* srs) {
    if (!enter_recursion(" while reading GML")) return nullptr;
    PyObject* r = read_gml(element, srs);
    leave_recursion();
    return r;
}

// True when the package reads an element of this namespace; else false
// with the ValueError the package's GML readers raise for another (the
// package itself fails with an UnboundLocalError on an element in no GML
// namespace, and on GML 3.3's SimpleMultiPoint with a ValueError about
// unpacking).
bool package_reads(PyObject* element) {
    Name n;
    if (!name_of(element, n)) return false;
    if (n.gml != Gml::none || !n.element) return true;
    Py_ssize_t size;
    const char* s = PyUnicode_AsUTF8AndSize(n.tag.get(), &size);
    if (!s) return false;
    const std::string_view tag(s, static_cast<size_t>(size));
    constexpr std::string_view compact("{http://www.opengis.net/gml/3.3/ce}"), georss("{http://www.georss.org/georss}");
    if (tag.starts_with(compact)) {
        if (tag.substr(compact.size()) != "SimpleMultiPoint") return true;
        PyErr_SetString(PyExc_ValueError, "XML nodes of type SimpleMultiPoint are not supported.");
        return false;
    }
    if (tag.starts_with(georss)) return true;
    const size_t close = tag.starts_with('{') ? tag.find('}') : std::string_view::npos;
    if (close == std::string_view::npos)
        PyErr_SetString(PyExc_ValueError, "Namespace None is not supported");
    else
        PyErr_Format(PyExc_ValueError, "Namespace %.200s is not supported",
                     std::string(tag.substr(1, close - 1)).c_str());
    return false;
}

// The package's reading of one element: its geometry mapping, the
// coordinates made lists.  When the package found no srsName in the
// element, the coordinates follow `srs` (the element's own srsName, else
// the one in force around it), and the element's own is named.
PyObject* package_read(PyObject* element, PyObject* srs) {
    if (!package_reads(element)) return nullptr;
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
        if (!named) {
            Ref swap(module_attr(&Interned::pygml, &Interned::v3_common));
            if (swap) swap.reset(named_attr(swap.get(), &Interned::maybe_swap_coordinates));
            if (!swap || !Ref(PyObject_CallFunctionObjArgs(swap.get(), mapping.get(), own ? own.get() : srs, nullptr)))
                return nullptr;
            if (own && !name_crs(mapping.get(), own.get())) return nullptr;
        }
    }
    {
        PyObject* key = names->coordinates;
        Ref coords(PyObject_GetItem(mapping.get(), key));
        if (!coords) return nullptr;
        Ref converted(sequence(coords.get()));
        if (!converted || PyObject_SetItem(mapping.get(), key, converted.get()) < 0) return nullptr;
    }
    if (!PyDict_CheckExact(mapping.get())) return wrong_type("dict", mapping.get());
    return mapping.release();
}

// 1 when a Polygon has a boundary (exterior or interior, as the look has
// named them), 0 when it has none (OGR writes POLYGON EMPTY so), -1.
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

// A MultiSurface (or GML 3.1's MultiPolygon) whose members include empty
// polygons: the package reads a copy without them (it needs an exterior
// ring) and each comes back as a polygon of no rings in its place.
PyObject* read_surfaces(PyObject* element, Gml gml, std::string_view one, std::string_view many, PyObject* members,
                        PyObject* srs) {
    std::vector<Py_ssize_t> empty;
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(members); ++i) {
        const int rings = has_boundary(PyList_GET_ITEM(members, i), gml);
        if (rings < 0) return nullptr;
        if (!rings) empty.push_back(i);
    }
    if (empty.empty()) return package_read(element, srs);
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
    if (each_member(copy.get(), gml, one, many, [&](PyObject* property, PyObject* member) {
            const int rings = has_boundary(member, gml);
            if (rings < 0) return -1;
            if (!rings) drop.emplace_back(Ref(Py_NewRef(property)), Ref(Py_NewRef(member)));
            return 1;
        }) < 0)
        return nullptr;
    for (auto& [property, member] : drop)
        if (!Ref(named_method(property.get(), &Interned::remove, member.get()))) return nullptr;
    Ref mapping(package_read(copy.get(), srs));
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

// The multi-part kinds, their member properties and the type they read as.
struct Multi {
    std::string_view kind, one, many;
    GType type;
    bool old_only;  // GML 3.2 has it no more (the package refuses it there)
};

constexpr Multi MULTIS[] = {
    {"MultiPoint", "pointMember", "pointMembers", GT_MULTIPOINT, false},
    {"MultiCurve", "curveMember", "curveMembers", GT_MULTILINESTRING, false},
    {"MultiLineString", "lineStringMember", "lineStringMember", GT_MULTILINESTRING, true},
    {"MultiSurface", "surfaceMember", "surfaceMembers", GT_MULTIPOLYGON, false},
    {"MultiPolygon", "polygonMember", "polygonMember", GT_MULTIPOLYGON, true},
};

// A MultiGeometry is read member by member into a GeometryCollection; an
// empty geometry (as the writer and OGR write them) into its type with no
// coordinates; surfaces with empty polygons as read_surfaces reads them;
// anything else by the package.  `srs` is the srsName in force around the
// element (borrowed), or nullptr.
PyObject* read_gml(PyObject* element, PyObject* srs) {
    Name n;
    if (!name_of(element, n)) return nullptr;
    if (n.gml == Gml::none) {
        // GeoRSS writes its GML in WGS 84, latitude first, unless an
        // srsName says otherwise; the package swaps GeoRSS's own positions
        // but reads a georss:where's GML as written.
        static Kept wgs84;
        auto tag_is_ = [&](const char* tag) {
            return PyUnicode_Check(n.tag.get()) && PyUnicode_CompareWithASCIIString(n.tag.get(), tag) == 0;
        };
        if (!srs && tag_is_("{http://www.georss.org/georss}where")) {
            srs = wgs84.get([] { return PyUnicode_FromString("EPSG:4326"); });
            if (!srs) return nullptr;
        }
        // GML 3.3's compact polygons with no positions, which the package
        // fails to close (an IndexError): a polygon of one empty ring, as
        // OGR's geometry holds it.
        if (tag_is_("{http://www.opengis.net/gml/3.3/ce}SimplePolygon") ||
            tag_is_("{http://www.opengis.net/gml/3.3/ce}SimpleRectangle") ||
            tag_is_("{http://www.opengis.net/gml/3.3/ce}SimpleTriangle")) {
            const int empty = lone_empty_child(element, Gml::v32, "posList");
            if (empty < 0) return nullptr;
            if (empty) {
                Ref ring(PyList_New(0));
                Ref rings(ring ? PyList_New(0) : nullptr);
                if (!rings || PyList_Append(rings.get(), ring.get()) < 0) return nullptr;
                return own_mapping(element, GT_POLYGON, &Interned::coordinates, rings.release());
            }
        }
        return package_read(element, srs);
    }
    if (n.is("MultiGeometry")) {
        Ref own;
        if (set_attribute(element, &Interned::srs_name, own) < 0) return nullptr;
        PyObject* members_srs = own ? own.get() : srs;
        Ref members(members_of(element, n.gml, "geometryMember", "geometryMembers"));
        Ref geometries(members ? PyList_New(0) : nullptr);
        if (!geometries || !for_each(members.get(), [&](PyObject* member) {
                return append_new(geometries.get(), read_member(member, members_srs));
            }))
            return nullptr;
        return own_mapping(element, GT_COLLECTION, &Interned::geometries, geometries.release());
    }
    GType type = GT_NONE;
    int empty = 0;
    if (n.is("Point")) {
        type = GT_POINT;
        empty = lone_empty_child(element, n.gml, "pos");
    } else if (n.is("LineString")) {
        type = GT_LINESTRING;
        empty = lone_empty_child(element, n.gml, "posList");
    } else if (n.is("Polygon")) {
        type = GT_POLYGON;
        const int rings = has_boundary(element, n.gml);
        empty = rings < 0 ? -1 : !rings;
    }
    for (const Multi& m : MULTIS) {
        if (!n.is(m.kind) || (m.old_only && n.gml != Gml::old)) continue;
        if (m.type == GT_MULTIPOLYGON) {
            Ref members(members_of(element, n.gml, m.one, m.many));
            if (!members) return nullptr;
            if (PyList_GET_SIZE(members.get()) == 0)
                return own_mapping(element, m.type, &Interned::coordinates, PyList_New(0));
            return read_surfaces(element, n.gml, m.one, m.many, members.get(), srs);
        }
        // Only whether there is a member: the first answers it.
        int any = 0;
        if (each_member(element, n.gml, m.one, m.many, [&](PyObject*, PyObject*) { return any = 1, 0; }) < 0)
            return nullptr;
        if (!any) return own_mapping(element, m.type, &Interned::coordinates, PyList_New(0));
        break;
    }
    if (empty < 0) return nullptr;
    if (empty) return own_mapping(element, type, &Interned::coordinates, PyList_New(0));
    return package_read(element, srs);
}

// The element read, after a look at it: what the package would read
// wrongly or leave out without a failure is mended or refused first.  The
// package then reads it, and only when that fails does the reader look at
// every position for what the package cannot read (a position with no
// values, a count that pairs do not divide), so that the common element
// costs no look at its values.  `own` when the element is the reader's own
// (parsed from the caller's text).
PyObject* read_looked(PyObject* element, bool own) {
    Ref attr, srs;
    Dimension dim;
    if (!own && !enclosing(element, attr, dim, srs)) return nullptr;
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
    if (read) return read.release();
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
    return read_gml(again.get(), srs.get());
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
