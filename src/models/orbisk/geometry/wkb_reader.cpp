// WKB read natively (geometry/wkb_scan.hpp): the hexadecimal WKB token of
// loads, and an engine geometry for fromShapely, read from the engine's own
// geometry through module/geos_bridge (laid out as its WKB), or through its
// WKB when the bridge is off or does not read it.  The dictionary is the one
// the engine's GeoJSON gives of the same geometry (type names, nesting,
// member order, empty parts, lists of floats) except that every value stands
// as the WKB holds it: the GeoJSON writes a NaN or an infinity as null and
// leaves a NaN z out, where here each vertex has its own member's dimension
// and its doubles as they are.  An engine geometry that holds a curve
// anywhere is refused (refuse_curve).
#include <bit>
#include <cmath>
#include <new>
#include <vector>

#include "geometry/engine_parts.hpp"
#include "geometry/reader_core.hpp"
#include "geometry/wkb_scan.hpp"
#include "module/geos_bridge.hpp"
#include "module/kept.hpp"

namespace orbisk::geometry::rd {

namespace {

using wkb::Part;

PyObject* vertex(const unsigned char* b, const Part& p, std::size_t i) {
    const Py_ssize_t n = p.z ? 3 : 2;
    Ref v(PyList_New(n));
    if (!v) return nullptr;
    for (Py_ssize_t k = 0; k < n; ++k) {
        PyObject* f = PyFloat_FromDouble(wkb::value(b, p, i, static_cast<int>(k)));
        if (!f) return nullptr;
        PyList_SET_ITEM(v.get(), k, f);
    }
    return v.release();
}

PyObject* vertices(const unsigned char* b, const Part& p) {
    Ref list(PyList_New(static_cast<Py_ssize_t>(p.count)));
    if (!list) return nullptr;
    for (std::uint32_t i = 0; i < p.count; ++i) {
        PyObject* v = vertex(b, p, i);
        if (!v) return nullptr;
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), v);
    }
    return list.release();
}

// A polygon's rings; a polygon without rings is the engine's empty
// polygon, which its GeoJSON writes as one empty ring.
PyObject* rings(const unsigned char* b, const std::vector<Part>& parts, std::size_t& next) {
    const Part& p = parts[next++];
    if (p.count == 0) {
        Ref empty(PyList_New(0));
        return empty ? Py_BuildValue("[O]", empty.get()) : nullptr;
    }
    Ref list(PyList_New(static_cast<Py_ssize_t>(p.count)));
    if (!list) return nullptr;
    for (std::uint32_t k = 0; k < p.count; ++k) {
        PyObject* r = vertices(b, parts[next++]);
        if (!r) return nullptr;
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(k), r);
    }
    return list.release();
}

// The coordinates of the members of a MultiPoint, MultiLineString or
// MultiPolygon; an empty point has none and is left out, as the engine's
// GeoJSON leaves it out.
PyObject* members(const unsigned char* b, const std::vector<Part>& parts, std::size_t& next) {
    const Part& p = parts[next++];
    Ref list(PyList_New(0));
    if (!list) return nullptr;
    for (std::uint32_t k = 0; k < p.count; ++k) {
        Ref m;
        if (p.kind == wkb::MULTIPOLYGON) {
            m.reset(rings(b, parts, next));
        } else {
            const Part& q = parts[next++];
            if (q.kind == wkb::POINT && q.count == 0) continue;
            m.reset(q.kind == wkb::POINT ? vertex(b, q, 0) : vertices(b, q));
        }
        if (!m || PyList_Append(list.get(), m.get()) < 0) return nullptr;
    }
    return list.release();
}

constexpr GType TYPE_OF[] = {GT_NONE,       GT_POINT,           GT_LINESTRING,   GT_POLYGON,
                             GT_MULTIPOINT, GT_MULTILINESTRING, GT_MULTIPOLYGON, GT_COLLECTION};

PyObject* geometry(const unsigned char* b, const std::vector<Part>& parts, std::size_t& next, const Interned* nm) {
    const Part& p = parts[next];
    Ref value;
    PyObject* key = nm->coordinates;
    switch (p.kind) {
    case wkb::POINT:
        ++next;
        value.reset(p.count ? vertex(b, p, 0) : PyList_New(0));
        break;
    case wkb::LINESTRING:
        ++next;
        value.reset(vertices(b, p));
        break;
    case wkb::POLYGON: value.reset(rings(b, parts, next)); break;
    case wkb::COLLECTION: {
        ++next;
        key = nm->geometries;
        value.reset(PyList_New(static_cast<Py_ssize_t>(p.count)));
        if (!value) return nullptr;
        Recursion level(" while reading a geometry");
        if (!level) return nullptr;
        for (std::uint32_t k = 0; k < p.count; ++k) {
            PyObject* m = geometry(b, parts, next, nm);
            if (!m) return nullptr;
            PyList_SET_ITEM(value.get(), static_cast<Py_ssize_t>(k), m);
        }
        break;
    }
    default: value.reset(members(b, parts, next)); break;
    }
    if (!value) return nullptr;
    Ref d(PyDict_New());
    if (!d || PyDict_SetItem(d.get(), nm->type, type_name(nm, TYPE_OF[p.kind])) < 0 ||
        PyDict_SetItem(d.get(), key, value.get()) < 0)
        return nullptr;
    return d.release();
}

// The dictionary of WKB bytes `b` (n of them); nullptr and no error when
// the scan does not take them.
PyObject* from_bytes(const unsigned char* b, std::size_t n) {
    std::vector<Part> parts;
    try {
        if (!wkb::scan(b, n, parts)) return nullptr;
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    }
    const Interned* nm = interned();
    if (!nm) return nullptr;
    std::size_t next = 0;
    return geometry(b, parts, next, nm);
}

}  // namespace

bool engine_has_room(std::size_t depth) {
    // The engine's reader takes well under this much of the stack for each
    // level of nesting.
    constexpr std::ptrdiff_t ENGINE_LEVEL = 2048;
    return static_cast<std::ptrdiff_t>(depth) < stack_room() / ENGINE_LEVEL;
}

bool engine_reads_depth(PyObject* token) {
    std::vector<unsigned char> bytes;
    std::size_t depth = 0;
    try {
        const bool hex = with_chars(
            token, [&](const auto* s, Py_ssize_t n) { return wkb::from_hex(s, static_cast<std::size_t>(n), bytes); });
        if (!hex) return true;
        depth = wkb::engine_reading(bytes.data(), bytes.size()).depth;
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
        return false;
    }
    if (engine_has_room(depth)) return true;
    PyErr_SetString(PyExc_RecursionError, "maximum recursion depth exceeded while reading a geometry");
    return false;
}

PyObject* read_wkb_hex(PyObject* token) {
    std::vector<unsigned char> bytes;
    bool hex = false;
    try {
        hex = with_chars(
            token, [&](const auto* s, Py_ssize_t n) { return wkb::from_hex(s, static_cast<std::size_t>(n), bytes); });
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    }
    if (!hex) return nullptr;
    return from_bytes(bytes.data(), bytes.size());
}

namespace {

// The engine's parts of `g` read through its library (module/geos_bridge),
// laid out as the scan lays out WKB: the values are the engine's doubles in
// this machine's byte order.  nullptr and no error when the bridge does not
// read them.
PyObject* from_engine(PyObject* g) {
    if (!geos_bridge::ready()) return nullptr;  // an error set stays set
    std::vector<geos_bridge::Part> read;
    std::vector<double> values;
    const int r = geos_bridge::read_geometry(g, read, values);
    if (r <= 0) return nullptr;
    std::vector<Part> parts;
    try {
        parts.resize(read.size());
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    }
    const auto* b = reinterpret_cast<const unsigned char*>(values.data());
    for (std::size_t k = 0; k < read.size(); ++k) {
        Part& p = parts[k];
        p.kind = static_cast<wkb::Kind>(read[k].kind);
        p.big = std::endian::native == std::endian::big;
        p.z = read[k].z;
        p.stride = p.z ? 3 : 2;
        p.count = read[k].count;
        p.at = read[k].at * sizeof(double);
        // x and y both NaN: WKB's empty point, as the engine's WKB writes it.
        if (p.kind == wkb::POINT && p.count == 1 && std::isnan(wkb::value(b, p, 0, 0)) &&
            std::isnan(wkb::value(b, p, 0, 1)))
            p.count = 0;
    }
    const Interned* nm = interned();
    if (!nm) return nullptr;
    std::size_t next = 0;
    return geometry(b, parts, next, nm);
}

}  // namespace

PyObject* read_engine_geometry(PyObject* g) {
    static Kept geometry_type, to_wkb;
    PyObject* type = geometry_type.get([] { return import_attr("shapely.lib", &Interned::geometry_class); });
    if (!type) return nullptr;
    if (!PyType_Check(type) || !PyObject_TypeCheck(g, reinterpret_cast<PyTypeObject*>(type))) return nullptr;
    PyObject* d = from_engine(g);
    if (d || PyErr_Occurred()) return d;
    PyObject* writer = to_wkb.get([] { return import_attr("shapely", &Interned::to_wkb); });
    if (!writer) return nullptr;
    // The engine's own WKB: every dimension it holds, its native byte order.
    Ref data(PyObject_CallOneArg(writer, g));
    if (!data) return nullptr;
    if (!PyBytes_CheckExact(data.get())) return nullptr;
    const auto* b = reinterpret_cast<const unsigned char*>(PyBytes_AS_STRING(data.get()));
    const auto n = static_cast<std::size_t>(PyBytes_GET_SIZE(data.get()));
    d = from_bytes(b, n);
    if (d || PyErr_Occurred() || !wkb::engine_reading(b, n).curve) return d;
    return refuse_curve();
}

}  // namespace orbisk::geometry::rd
