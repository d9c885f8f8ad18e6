// A mapping read the way the engine's shape() reads it (shape_walk.hpp):
// the type by its lower-cased name, shape's test of empty coordinates, each
// type's constructor (the values taken as float() takes them, the rings
// closed as the engine closes them) and a collection's members, on a stack
// of its own rather than by recursion.
#include "geometry/shape_walk.hpp"

#include <cmath>
#include <cstring>
#include <new>

#include "geometry/wkb_scan.hpp"
#include "module/errors.hpp"
#include "module/geometry_types.hpp"
#include "module/interned.hpp"
#include "module/kept.hpp"
#include "module/ref.hpp"

namespace orbisk::geometry {

namespace {

using geos_bridge::Part;
// WKB's type codes, which Part::kind holds.
using wkb::COLLECTION, wkb::LINESTRING, wkb::MULTILINESTRING, wkb::MULTIPOINT, wkb::MULTIPOLYGON, wkb::POINT,
    wkb::POLYGON, wkb::RING;

// The outcome of a step: taken, not taken (no error set), failed (error set).
enum Step : int { FAILED = -1, NOT_TAKEN = 0, TAKEN = 1 };

// The class of the engine that shape calls for a type, as a bit of
// ShapeParts::classes (1 << the engine's type id).
unsigned class_bit(int kind) {
    static constexpr int TYPE_ID[] = {2, 0, 1, 3, 4, 5, 6, 7};
    return 1u << TYPE_ID[kind];
}

// shape's type: `type.lower()` of an exact, ASCII str, among the seven
// names.  `exact` is set when the text is the type's own name as
// shape_input compares it (the cases of "MultiPolygon" and
// "GeometryCollection" matter).  -1 when not taken.
int kind_of(PyObject* type, bool& exact) {
    // WKB's type code of each of the seven, in GType's order.
    static constexpr int KIND[GEOMETRY_TYPE_COUNT] = {POINT,   MULTIPOINT,   LINESTRING, MULTILINESTRING,
                                                      POLYGON, MULTIPOLYGON, COLLECTION};
    if (!type || !PyUnicode_CheckExact(type) || !PyUnicode_IS_ASCII(type)) return -1;
    const Py_ssize_t n = PyUnicode_GET_LENGTH(type);
    const char* s = reinterpret_cast<const char*>(PyUnicode_1BYTE_DATA(type));
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    for (int k = 0; k < GEOMETRY_TYPE_COUNT; ++k) {
        const char* name = GEOMETRY_TYPE_NAMES[k];
        if (std::strlen(name) != static_cast<std::size_t>(n)) continue;
        Py_ssize_t i = 0;
        while (i < n && lower(s[i]) == lower(name[i])) ++i;
        if (i < n) continue;
        exact = std::memcmp(s, name, static_cast<std::size_t>(n)) == 0;
        return KIND[k];
    }
    return -1;
}

bool is_sequence(PyObject* o) { return PyList_CheckExact(o) || PyTuple_CheckExact(o); }

// numpy's float64 as numpy's own module binds it; null with the error set.
// read_shape looks it up before it reads: the import may run Python code (an
// import hook), which must not run while the reading holds the items of the
// caller's lists.
PyObject* float64_type() {
    static Kept float64;
    return float64.get([] { return import_attr("numpy", &Interned::float64); });
}

// 1 when `type` is numpy's float64, which arrays read as its float base's
// value (numpy keeps that value where a float keeps its own), 0 when not, -1
// with the error set.  Known by what Python code cannot make: a static type
// of that name that derives from float, as numpy's own module binds it.
int numpy_float64(PyTypeObject* type) {
    if ((type->tp_flags & Py_TPFLAGS_HEAPTYPE) || std::strcmp(type->tp_name, "numpy.float64") != 0) return 0;
    PyObject* t = float64_type();
    if (!t) return -1;
    return t == reinterpret_cast<PyObject*>(type) ? 1 : 0;
}

// _is_coordinates_empty(c), for the forms whose test runs no code: None and
// exact lists and tuples (empty, or of empties), numbers, texts.  Nesting
// deeper than any geometry's is not taken.
Step coordinates_empty(PyObject* c, int level, bool& empty) {
    constexpr int LEVELS = 6;
    if (c == Py_None) return empty = true, TAKEN;
    if (is_sequence(c)) {
        const Py_ssize_t n = PySequence_Fast_GET_SIZE(c);
        if (n == 0) return empty = true, TAKEN;
        if (level >= LEVELS) return NOT_TAKEN;
        // all(): up to the first item that is not empty.
        for (Py_ssize_t i = 0; i < n; ++i) {
            const Step s = coordinates_empty(PySequence_Fast_ITEMS(c)[i], level + 1, empty);
            if (s != TAKEN || !empty) return s;
        }
        return empty = true, TAKEN;
    }
    if (PyFloat_CheckExact(c) || PyLong_CheckExact(c) || PyBool_Check(c) || PyUnicode_CheckExact(c))
        return empty = false, TAKEN;
    if (PyFloat_Check(c)) {
        const int numpy = numpy_float64(Py_TYPE(c));
        if (numpy < 0) return FAILED;
        if (numpy) return empty = false, TAKEN;
    }
    return NOT_TAKEN;
}

// float(v) for the values taken: an exact float, int or truth value, or
// numpy's float64.
Step number(PyObject* v, double& out) {
    if (PyFloat_CheckExact(v)) {
        out = PyFloat_AS_DOUBLE(v);
        return TAKEN;
    }
    if (PyFloat_Check(v)) {
        const int numpy = numpy_float64(Py_TYPE(v));
        if (numpy < 0) return FAILED;
        if (!numpy) return NOT_TAKEN;
        out = PyFloat_AS_DOUBLE(v);
        return TAKEN;
    }
    if (PyLong_CheckExact(v)) {
        out = PyLong_AsDouble(v);
        if (out == -1.0 && PyErr_Occurred()) return clear_if(PyExc_OverflowError) ? NOT_TAKEN : FAILED;
        return TAKEN;
    }
    if (PyBool_Check(v)) {
        out = v == Py_True ? 1.0 : 0.0;
        return TAKEN;
    }
    return NOT_TAKEN;
}

class Reader {
public:
    explicit Reader(ShapeParts& out) : out_(out) {}
    Step geometry(PyObject* d, bool canonical);
    // Continues with the members of the collections open: false when done.
    bool open() const { return !open_.empty(); }
    Step next_member();

private:
    Step vertex(PyObject* v, int& size);
    Step vertices(PyObject* seq, int& size, std::uint32_t& count);
    Step point(PyObject* c);
    Step line(PyObject* c);
    Step ring(PyObject* r, bool& z);
    Step polygon(PyObject* c);
    Step empty_polygon();
    Step members(PyObject* c, int kind, bool canonical);

    std::size_t add(int kind, bool z, std::uint32_t count, std::size_t at = 0) {
        out_.parts.push_back(Part{kind, z, count, at});
        return out_.parts.size() - 1;
    }

    ShapeParts& out_;
    // The collections whose members are still to read: the member list
    // (held), the next index, and whether the names above it are shape_input's.
    struct Open {
        Ref members;
        Py_ssize_t next;
        Py_ssize_t count;
        bool canonical;
    };
    std::vector<Open> open_;
};

Step Reader::vertex(PyObject* v, int& size) {
    if (!is_sequence(v)) return NOT_TAKEN;
    const Py_ssize_t n = PySequence_Fast_GET_SIZE(v);
    if (n != 2 && n != 3) return NOT_TAKEN;
    PyObject** items = PySequence_Fast_ITEMS(v);
    double value[3];
    for (Py_ssize_t k = 0; k < n; ++k) {
        const Step s = number(items[k], value[k]);
        if (s != TAKEN) return s;
    }
    out_.values.insert(out_.values.end(), value, value + n);
    size = static_cast<int>(n);
    return TAKEN;
}

// The vertices of a line or ring, all of one size; a NaN x or y among them
// is told in ShapeParts::nan_xy.
Step Reader::vertices(PyObject* seq, int& size, std::uint32_t& count) {
    const Py_ssize_t n = PySequence_Fast_GET_SIZE(seq);
    if (n > static_cast<Py_ssize_t>(UINT32_MAX / 4)) return NOT_TAKEN;
    out_.values.reserve(out_.values.size() + 3 * static_cast<std::size_t>(n) + 3);
    size = 0;
    for (Py_ssize_t i = 0; i < n; ++i) {
        int s = 0;
        const Step r = vertex(PySequence_Fast_ITEMS(seq)[i], s);
        if (r != TAKEN) return r;
        if (size != 0 && s != size) return NOT_TAKEN;  // numpy's ragged array
        const double* xy = out_.values.data() + out_.values.size() - s;
        if (std::isnan(xy[0]) || std::isnan(xy[1])) out_.nan_xy = true;
        size = s;
    }
    count = static_cast<std::uint32_t>(n);
    return TAKEN;
}

Step Reader::point(PyObject* c) {
    const std::size_t at = out_.values.size();
    int size = 0;
    const Step s = vertex(c, size);
    if (s != TAKEN) return s;
    add(POINT, size == 3, 1, at);
    return TAKEN;
}

Step Reader::line(PyObject* c) {
    if (!is_sequence(c)) return NOT_TAKEN;
    const std::size_t at = out_.values.size();
    int size = 0;
    std::uint32_t count = 0;
    const Step s = vertices(c, size, count);
    if (s != TAKEN) return s;
    // The engine's line has no vertex or at least two; no vertex is shape's
    // empty line, or a MultiLineString's empty member, refused.
    if (count < 2) return NOT_TAKEN;
    add(LINESTRING, size == 3, count, at);
    return TAKEN;
}

Step Reader::ring(PyObject* r, bool& z) {
    if (!is_sequence(r)) return NOT_TAKEN;
    const std::size_t at = out_.values.size();
    int size = 0;
    std::uint32_t count = 0;
    const Step s = vertices(r, size, count);
    if (s != TAKEN) return s;
    if (count == 0) {
        add(RING, false, 0, at);
        z = false;
        return TAKEN;
    }
    // Fewer than three vertices, or a NaN x or y where the closing vertex
    // must equal the first: the engine refuses the ring.
    const double* first = out_.values.data() + at;
    if (count < 3 || std::isnan(first[0]) || std::isnan(first[1])) return NOT_TAKEN;
    const double* last = first + static_cast<std::size_t>(size) * (count - 1);
    bool equal = true, alike = true;
    for (int k = 0; k < size; ++k) {
        equal = equal && first[k] == last[k];
        alike = alike && (first[k] == last[k] || (std::isnan(first[k]) && std::isnan(last[k])));
    }
    const std::size_t part = add(RING, size == 3, count, at);
    if (count == 3 || !equal) {
        // The closing vertex, a copy of the first.  `first` may move as the
        // values grow: copied by index.
        for (int k = 0; k < size; ++k) out_.values.push_back(out_.values[at + static_cast<std::size_t>(k)]);
        ++out_.parts[part].count;
        if (count > 3 && alike) out_.reclosed.push_back(part);
    }
    z = size == 3;
    return TAKEN;
}

// A polygon of rings `c` (not empty): the shell, then the holes.
Step Reader::polygon(PyObject* c) {
    if (!is_sequence(c)) return NOT_TAKEN;
    const Py_ssize_t n = PySequence_Fast_GET_SIZE(c);
    PyObject* shell = n > 0 ? PySequence_Fast_ITEMS(c)[0] : nullptr;
    if (!shell || !is_sequence(shell)) return NOT_TAKEN;
    if (PySequence_Fast_GET_SIZE(shell) == 0) {
        // An empty shell: the empty polygon, but beside holes (refused, or
        // an empty polygon the engine lays out otherwise).
        return n == 1 ? empty_polygon() : NOT_TAKEN;
    }
    const std::size_t part = add(POLYGON, false, static_cast<std::uint32_t>(n));
    bool any_z = false;
    for (Py_ssize_t k = 0; k < n; ++k) {
        bool z = false;
        const Step s = ring(PySequence_Fast_ITEMS(c)[k], z);
        if (s != TAKEN) return s;
        any_z = any_z || z;
    }
    out_.parts[part].z = any_z;
    return TAKEN;
}

Step Reader::empty_polygon() {
    add(POLYGON, false, 0);
    return TAKEN;
}

// The members of a MultiPoint, MultiLineString or MultiPolygon.
Step Reader::members(PyObject* c, int kind, bool canonical) {
    if (!is_sequence(c)) return NOT_TAKEN;
    const Py_ssize_t n = PySequence_Fast_GET_SIZE(c);
    const std::size_t part = add(kind, false, static_cast<std::uint32_t>(n));
    bool any_z = false;
    for (Py_ssize_t k = 0; k < n; ++k) {
        PyObject* m = PySequence_Fast_ITEMS(c)[k];
        const std::size_t member = out_.parts.size();
        Step s = NOT_TAKEN;
        if (kind == MULTIPOINT) {
            s = point(m);
        } else if (kind == MULTILINESTRING) {
            s = line(m);
        } else if (is_sequence(m) && PySequence_Fast_GET_SIZE(m) == 0) {
            // shape reads c[0] of each polygon: shape_input hands it [[]],
            // the empty polygon, for [] in a list of a MultiPolygon so
            // named; anywhere else it is shape's IndexError.
            s = canonical && PyList_CheckExact(c) && PyList_CheckExact(m) ? empty_polygon() : NOT_TAKEN;
        } else {
            s = polygon(m);
        }
        if (s != TAKEN) return s;
        any_z = any_z || out_.parts[member].z;
    }
    out_.parts[part].z = any_z;
    return TAKEN;
}

Step Reader::geometry(PyObject* d, bool canonical) {
    if (!PyDict_CheckExact(d)) return NOT_TAKEN;
    const Interned* n = interned();
    if (!n) return FAILED;
    Ref type, coordinates;
    if (PyDict_GetItemRef(d, n->type, type.put()) < 0) return FAILED;
    bool exact = false;
    const int kind = kind_of(type.get(), exact);
    if (kind < 0) return NOT_TAKEN;
    canonical = canonical && exact;
    if (PyDict_GetItemRef(d, n->coordinates, coordinates.put()) < 0) return FAILED;
    out_.classes |= class_bit(kind);
    if (kind == COLLECTION) {
        // shape tests a collection's coordinates too, and has no empty
        // collection to make of them.
        if (coordinates) return NOT_TAKEN;
        Ref members;
        if (PyDict_GetItemRef(d, n->geometries, members.put()) < 0) return FAILED;
        Py_ssize_t count = 0;
        if (members) {
            if (!is_sequence(members.get())) return NOT_TAKEN;
            count = PySequence_Fast_GET_SIZE(members.get());
        }
        add(COLLECTION, false, static_cast<std::uint32_t>(count));
        if (count > 0) {
            // shape reads each level in a call of its own: deeper than the
            // interpreter's recursion limit (a collection that holds itself,
            // say) it never goes.
            if (open_.size() >= static_cast<std::size_t>(Py_GetRecursionLimit())) return NOT_TAKEN;
            const bool canonical_members = canonical && PyList_CheckExact(members.get());
            open_.push_back({std::move(members), 0, count, canonical_members});
            if (open_.size() > out_.depth) out_.depth = open_.size();
        }
        return TAKEN;
    }
    if (!coordinates) return NOT_TAKEN;  // shape's KeyError
    bool empty = false;
    const Step e = coordinates_empty(coordinates.get(), 0, empty);
    if (e != TAKEN) return e;
    if (empty) {
        // shape's empty geometry of the type: no vertex, no ring, no member.
        add(kind, false, 0);
        return TAKEN;
    }
    switch (kind) {
    case POINT: return point(coordinates.get());
    case LINESTRING: return line(coordinates.get());
    case POLYGON: return polygon(coordinates.get());
    default: return members(coordinates.get(), kind, canonical);
    }
}

Step Reader::next_member() {
    Open& o = open_.back();
    if (o.next == o.count) {
        open_.pop_back();
        return TAKEN;
    }
    PyObject* list = o.members.get();
    // The dictionaries' look-ups may run a caller's code: the list is read
    // by index within its present size.
    if (o.next >= PySequence_Fast_GET_SIZE(list)) return NOT_TAKEN;
    Ref member = Ref::borrow(PySequence_Fast_ITEMS(list)[o.next++]);
    return geometry(member.get(), o.canonical);
}

}  // namespace

int read_shape(PyObject* mapping, ShapeParts& out) {
    try {
        out.parts.clear();
        out.values.clear();
        out.reclosed.clear();
        out.depth = 0;
        out.classes = 0;
        out.nan_xy = false;
        if (!float64_type()) return FAILED;
        Reader reader(out);
        Step s = reader.geometry(mapping, true);
        while (s == TAKEN && reader.open()) s = reader.next_member();
        return s;
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
        return FAILED;
    }
}

}  // namespace orbisk::geometry
