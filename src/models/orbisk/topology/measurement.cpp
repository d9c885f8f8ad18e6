// Topology.area and Topology.length: the Python layer of measurement.
//
// The arithmetic is in measure_math.hpp and the projection headers.  The
// Python layer reads the caller's lists the way the interpreter would
// (indexing, slicing, printed forms of vertices, real-number conversions,
// in-place deletions, appends and reversals: measure_vertices), looks the
// registry and the projections up through the module's own Projection class
// (measure_planes), measures one polygon or line (measure_calculators), and
// raises the operation's messages.  This file holds the two operations'
// bodies and the argument forms they share.
//
// Most input is exact lists of exact floats or ints.  Reading such a vertex
// runs no Python code, so nothing can change between two reads of it: the
// values converted in the first pass are then reused for the terms and
// segments, and the registry test made once per line.  Any other vertex
// (tuples of other types, objects with their own __repr__ or __float__) makes
// the calculator follow every step literally, with the lookups and
// conversions repeated where the interpreter would repeat them.
#include <utility>
#include <vector>

#include "module/op_refs.hpp"
#include "topology/bindings.hpp"
#include "topology/buildcheck.hpp"
#include "topology/measure_calculators.hpp"
#include "topology/measure_common.hpp"
#include "topology/measure_vertices.hpp"

namespace orbisk::topology {

namespace {

using namespace measuring;

// ---------------------------------------------------------------------------
// The argument forms shared by both operations.

// The coordinates of the argument: the list itself, the dictionary's entry,
// or the entry of what loads (looked up on the class received) returns;
// `geometry` holds the dictionary they were read from (none for a list).
PyObject* coordinates_of(PyObject* cls, PyObject* arg, const char* missing, Ref& geometry) {
    if (PyList_CheckExact(arg)) return Py_NewRef(arg);
    if (PyDict_CheckExact(arg)) {
        const int has = PyDict_Contains(arg, names().coordinates);
        if (has < 0) return nullptr;
        if (!has) return fail(missing);
        PyObject* value = nullptr;
        const int rc = PyDict_GetItemRef(arg, names().coordinates, &value);
        if (rc == 0) PyErr_SetObject(PyExc_KeyError, names().coordinates);
        if (value) geometry.reset(Py_NewRef(arg));
        return value;
    }
    Ref read(ops::loads.call(cls, {arg}));
    if (!read) return nullptr;
    // What loads read holds no coordinates (a GeometryCollection): refused
    // as the same dictionary given is.
    if (PyDict_CheckExact(read.get())) return coordinates_of(cls, read.get(), missing, geometry);
    return PyObject_GetItem(read.get(), names().coordinates);
}

// The coordinates measured: the argument's without their empty parts
// (bc::without_empty_parts), what that left out of their lists' first items,
// and the dictionary they were read from, whose type tells which lists are a
// polygon's rings.
struct Measured {
    Ref coords;
    Ref geometry;
    unsigned firsts = 0;
};

// An empty point, line, ring or polygon holds nothing to measure, and a
// geometry of nothing else is refused as empty coordinates are.
bool measured_coordinates(PyObject* cls, PyObject* arg, const char* missing, Measured& m) {
    m.coords.reset(coordinates_of(cls, arg, missing, m.geometry));
    if (!m.coords) return false;
    if (PyList_CheckExact(m.coords.get()) && PyList_GET_SIZE(m.coords.get()) > 0) {
        // A MultiPoint's points are its parts; elsewhere an empty list among
        // vertices is an empty vertex, refused as it is.
        int points = 0;
        if (m.geometry) {
            Ref type;
            if (PyDict_GetItemRef(m.geometry.get(), names().type, type.put()) < 0) return false;
            points = type ? is_geometry_type(type.get(), GT_MULTIPOINT) : 0;
            if (points < 0) return false;
        }
        m.coords.reset(bc::without_empty_parts(m.coords.get(), m.firsts, points == 1));
    }
    if (!m.coords) return false;
    if (!PyList_CheckExact(m.coords.get()) || PyList_GET_SIZE(m.coords.get()) == 0)
        return fail("Invalid [coordinates] parameter."), false;
    return true;
}

// How deep a type's coordinates nest: a point's are its values (1), a
// MultiPolygon's hold its polygons' rings' vertices (4); 0 for no type.
int coordinate_depth(int kind) {
    switch (kind) {
    case GT_POINT: return 1;
    case GT_LINESTRING:
    case GT_MULTIPOINT: return 2;
    case GT_POLYGON:
    case GT_MULTILINESTRING: return 3;
    case GT_MULTIPOLYGON: return 4;
    default: return 0;
    }
}

// Refuses coordinates that lost a polygon's exterior ring and keep a hole
// (bc::exterior_left_out): read as their dictionary's type names, where it
// fits `nested`, the type the measure reads from their nesting (GT_NONE:
// any).  A type that does not fit names no lists of what is measured: area
// measures a Polygon's coordinates nested as a MultiPolygon's as a
// MultiPolygon.  Measured without it, the hole would be measured as the
// polygon.
bool exterior_kept(const Measured& m, int nested) {
    if (m.firsts == 0) return true;
    int kind = nested;
    Ref type;
    if (m.geometry && PyDict_GetItemRef(m.geometry.get(), names().type, type.put()) < 0) return false;
    if (type && type.get() != Py_None) {
        const int named = match_geometry_type(type.get(), GT_MULTIPOLYGON);
        if (named == GT_ERROR) return false;
        if (nested == GT_NONE || coordinate_depth(named) == coordinate_depth(nested)) kind = named;
    }
    const int gone = bc::exterior_left_out(m.firsts, nullptr, kind);
    if (gone > 0)
        fail("Invalid [coordinates] parameter. The exterior ring of a polygon with holes should not be empty.");
    return gone == 0;
}

// obj[0]; an empty list where the nesting is read holds no geometry to
// read it from ([[], 5]), refused as loads refuses it.
PyObject* first_of(PyObject* o) {
    if (PyList_CheckExact(o) && PyList_GET_SIZE(o) == 0) return fail("Invalid [coordinates] parameter.");
    return bc::item(o, 0);
}

struct Totals {
    std::vector<double> first, second, west, south, east, north;
};

bool add_totals(Totals& t, PyObject* result, PyObject* first_key, PyObject* second_key) {
    PyObject* v1 = PyDict_GetItemWithError(result, first_key);
    PyObject* v2 = second_key ? PyDict_GetItemWithError(result, second_key) : nullptr;
    PyObject* bd = PyDict_GetItemWithError(result, names().boundary);
    if (!v1 || (second_key && !v2) || !bd) return false;
    t.first.push_back(PyFloat_AS_DOUBLE(v1));
    if (v2) t.second.push_back(PyFloat_AS_DOUBLE(v2));
    t.west.push_back(PyFloat_AS_DOUBLE(PyDict_GetItemWithError(bd, names().west)));
    t.south.push_back(PyFloat_AS_DOUBLE(PyDict_GetItemWithError(bd, names().south)));
    t.east.push_back(PyFloat_AS_DOUBLE(PyDict_GetItemWithError(bd, names().east)));
    t.north.push_back(PyFloat_AS_DOUBLE(PyDict_GetItemWithError(bd, names().north)));
    return true;
}

PyObject* joined_bounds(const Totals& t) {
    Bounds b;
    b.west = py_min(t.west);
    b.south = py_min(t.south);
    b.east = py_max(t.east);
    b.north = py_max(t.north);
    return bounds_dict(b);
}

bool set_float(PyObject* d, PyObject* key, double v) {
    Ref f(PyFloat_FromDouble(v));
    return f && PyDict_SetItem(d, key, f.get()) == 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// area(coordinates, crs=2000)

PyObject* area(Args& a) {
    const auto p = named<AREA_PARAMS>(a);
    PyObject* crs = p.obj<"crs">();
    Measured m;
    if (!measured_coordinates(a.recv, p.obj<"coordinates">(),
                              "Invalid [coordinates] parameter. [\"coordinates\" key-name not found]", m))
        return nullptr;
    Ref coords(std::move(m.coords));

    // A bare ring becomes a polygon of that one ring (a new list).
    bool bare;
    {
        Ref e0(first_of(coords.get()));
        Ref e00(e0 ? first_of(e0.get()) : nullptr);
        if (!e00) return nullptr;
        bare = !PyList_CheckExact(e00.get());
        if (bare) {
            Ref wrapped(PyList_New(1));
            if (!wrapped) return nullptr;
            PyList_SET_ITEM(wrapped.get(), 0, coords.release());
            coords = std::move(wrapped);
        }
    }
    bool multi;
    {
        Ref e0(first_of(coords.get()));
        Ref e00(e0 ? first_of(e0.get()) : nullptr);
        Ref e000(e00 ? first_of(e00.get()) : nullptr);
        if (!e000) return nullptr;
        multi = PyList_CheckExact(e000.get());
    }
    if (!exterior_kept(m, bare ? GT_NONE : multi ? GT_MULTIPOLYGON : GT_POLYGON)) return nullptr;
    if (!multi) {
        Ref result(polygon_calculator(coords.get(), crs));
        if (!result || PyDict_SetItem(result.get(), names().type, names().geometry_type[GT_POLYGON]) < 0)
            return nullptr;
        return result.release();
    }
    Totals t;
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(coords.get()); ++i) {
        Ref member(Py_NewRef(PyList_GET_ITEM(coords.get(), i)));
        if (!PyList_CheckExact(member.get())) return wrong_type("list", member.get());
        Ref r(polygon_calculator(member.get(), crs));
        if (!r || !add_totals(t, r.get(), names().area, names().perimeter)) return nullptr;
    }
    Ref result(PyDict_New());
    Ref bd(joined_bounds(t));
    if (!result || !bd || PyDict_SetItem(result.get(), names().type, names().geometry_type[GT_MULTIPOLYGON]) < 0 ||
        !set_float(result.get(), names().area, py_sum(t.first)) ||
        !set_float(result.get(), names().perimeter, py_sum(t.second)) ||
        PyDict_SetItem(result.get(), names().boundary, bd.get()) < 0)
        return nullptr;
    return result.release();
}

// ---------------------------------------------------------------------------
// length(coordinates, crs=2000)

PyObject* length(Args& a) {
    const auto p = named<LENGTH_PARAMS>(a);
    PyObject* crs = p.obj<"crs">();
    Measured m;
    if (!measured_coordinates(a.recv, p.obj<"coordinates">(),
                              "Invalid [coordinates] parameter. [\"coordinates\" not found]", m))
        return nullptr;
    // Lines but where the type names polygons: a bare list's first line may be
    // an empty one, passed over.
    if (!exterior_kept(m, GT_NONE)) return nullptr;
    Ref coords(std::move(m.coords));
    PyObject* e0 = PyList_GET_ITEM(coords.get(), 0);
    if (!PyList_CheckExact(e0) || PyList_GET_SIZE(e0) == 0) return fail("Invalid [coordinates] parameter.");
    if (!PyList_CheckExact(PyList_GET_ITEM(e0, 0))) return polyline_calculator(coords.get(), crs);

    Totals t;
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(coords.get()); ++i) {
        Ref member(Py_NewRef(PyList_GET_ITEM(coords.get(), i)));
        if (!PyList_CheckExact(member.get())) return wrong_type("list", member.get());
        Ref r(polyline_calculator(member.get(), crs));
        if (!r || !add_totals(t, r.get(), names().length, nullptr)) return nullptr;
    }
    Ref result(PyDict_New());
    Ref bd(joined_bounds(t));
    if (!result || !bd || !set_float(result.get(), names().length, py_sum(t.first)) ||
        PyDict_SetItem(result.get(), names().boundary, bd.get()) < 0)
        return nullptr;
    return result.release();
}

}  // namespace orbisk::topology
