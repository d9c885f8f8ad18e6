// The non-finite values of a hexadecimal WKB token.  The engine reads them,
// but its GeoJSON writes an infinity or NaN as null and leaves a NaN z out,
// where every other reading of the same geometry keeps the float.  The
// dictionary that our own fromShapely made of the engine geometry mirrors it
// (members in order, vertices in order), so each such value is taken back
// from the engine's coordinates.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "geometry/reader_core.hpp"
#include "module/guard.hpp"
#include "module/kept.hpp"
#include "module/op_refs.hpp"

namespace orbisk::geometry::rd {

namespace {

PyObject* shapely_attr(Kept& f, PyObject* Interned::* name) {
    return f.get([name] { return import_attr("shapely", name); });
}

// Whether the WKB's first header says its coordinates have a z (ISO type
// codes 1001-1007 and 3001-3007, or EWKB's z flag); true when the header
// cannot be read, so that nothing is missed.
template <class C>
bool wkb_has_z(const C* s, Py_ssize_t a, Py_ssize_t e) {
    if (e - a < 10) return true;
    auto hex = [](Py_UCS4 c) -> int {
        if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
        if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
        if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
        return -1;
    };
    unsigned char bytes[5];
    for (int k = 0; k < 5; ++k) {
        int hi = hex(s[a + 2 * k]), lo = hex(s[a + 2 * k + 1]);
        if (hi < 0 || lo < 0) return true;
        bytes[k] = static_cast<unsigned char>(hi * 16 + lo);
    }
    std::uint32_t type = 0;
    for (int k = 0; k < 4; ++k) {
        int at = bytes[0] == 1 ? 4 - k : 1 + k;  // little- or big-endian
        type = (type << 8) | bytes[at];
    }
    const std::uint32_t iso = (type & 0x0FFFFFFFu) / 1000u;
    return (type & 0x80000000u) != 0 || iso == 1 || iso == 3;
}

// Whether the coordinates below `c` hold a null, or (with `z`) a vertex of
// two values.  The engine's GeoJSON nests its coordinates at most four deep.
bool lost_values(PyObject* c, bool z, int depth = 1) {
    const Py_ssize_t n = PyList_GET_SIZE(c);
    if (n == 0) return false;
    if (!PyList_CheckExact(PyList_GET_ITEM(c, 0))) {
        if (z && n == 2) return true;
        for (Py_ssize_t k = 0; k < n; ++k)
            if (PyList_GET_ITEM(c, k) == Py_None) return true;
        return false;
    }
    if (depth >= 4) return false;
    for (Py_ssize_t k = 0; k < n; ++k) {
        PyObject* m = PyList_GET_ITEM(c, k);
        if (PyList_CheckExact(m) && lost_values(m, z, depth + 1)) return true;
    }
    return false;
}

// The same over a geometry dictionary and its members.
int lost_in(PyObject* d, bool z, const Interned* nm) {
    if (!PyDict_CheckExact(d)) return 0;
    PyObject* c = PyDict_GetItemWithError(d, nm->coordinates);
    if (c) return PyList_CheckExact(c) && lost_values(c, z);
    if (PyErr_Occurred()) return -1;
    PyObject* members = PyDict_GetItemWithError(d, nm->geometries);
    if (!members) return PyErr_Occurred() ? -1 : 0;
    if (!PyList_CheckExact(members)) return 0;
    Recursion level(" while reading a geometry");
    if (!level) return -1;
    for (Py_ssize_t k = 0; k < PyList_GET_SIZE(members); ++k) {
        int r = lost_in(PyList_GET_ITEM(members, k), z, nm);
        if (r) return r;
    }
    return 0;
}

// The engine's coordinates of one geometry, x, y and z of each vertex.
struct Rows {
    std::vector<double> xyz;
    std::size_t next = 0;
    bool z = false;  // the geometry has a z
};

bool engine_rows(PyObject* g, Rows& rows) {
    static Kept get_coordinates, has_z;
    PyObject* f = shapely_attr(get_coordinates, &Interned::get_coordinates);
    PyObject* h = f ? shapely_attr(has_z, &Interned::has_z) : nullptr;
    if (!h) return false;
    PyObject* args[] = {g, Py_True};
    const Interned* nm = interned();
    if (!nm) return false;
    Ref a(PyObject_Vectorcall(f, args, 1, nm->include_z_kw));
    if (!a) return false;
    Py_buffer b;
    if (PyObject_GetBuffer(a.get(), &b, PyBUF_C_CONTIGUOUS | PyBUF_FORMAT) < 0) return false;
    const bool plain = b.format && std::strcmp(b.format, "d") == 0 && b.len % (3 * sizeof(double)) == 0;
    if (plain) {
        const double* v = static_cast<const double*>(b.buf);
        try {
            rows.xyz.assign(v, v + b.len / static_cast<Py_ssize_t>(sizeof(double)));
        } catch (const std::bad_alloc&) {
            // The view goes back to the array before the failure is told.
            PyBuffer_Release(&b);
            PyErr_NoMemory();
            return false;
        }
    }
    PyBuffer_Release(&b);
    if (!plain) return true;  // no rows: the dictionary stays as it is
    Ref hz(PyObject_CallOneArg(h, g));
    int t = hz ? PyObject_IsTrue(hz.get()) : -1;
    if (t < 0) return false;
    rows.z = t;
    return true;
}

// Fills the vertices below `c` from `rows`, in order; stops at the end of
// the rows.
bool fill(PyObject* c, Rows& rows, int depth = 1) {
    const Py_ssize_t n = PyList_GET_SIZE(c);
    if (n == 0) return true;
    if (!PyList_CheckExact(PyList_GET_ITEM(c, 0))) {
        if (rows.next + 3 > rows.xyz.size()) return true;
        const double* row = rows.xyz.data() + rows.next;
        rows.next += 3;
        for (Py_ssize_t k = 0; k < n && k < 3; ++k) {
            if (PyList_GET_ITEM(c, k) != Py_None) continue;
            PyObject* v = PyFloat_FromDouble(row[k]);
            if (!v) return false;
            PyList_SetItem(c, k, v);  // steals v, lets None go
        }
        if (rows.z && n == 2 && std::isnan(row[2])) {
            Ref v(PyFloat_FromDouble(row[2]));
            if (!v || PyList_Append(c, v.get()) < 0) return false;
        }
        return true;
    }
    if (depth >= 4) return true;
    for (Py_ssize_t k = 0; k < PyList_GET_SIZE(c); ++k) {
        Ref m = Ref::borrow(PyList_GET_ITEM(c, k));
        if (PyList_CheckExact(m.get()) && !fill(m.get(), rows, depth + 1)) return false;
    }
    return true;
}

// Takes the lost values of dictionary `d` back from engine geometry `g`.
bool restore(PyObject* d, PyObject* g, const Interned* nm) {
    if (!PyDict_CheckExact(d)) return true;
    Ref c;
    if (PyDict_GetItemRef(d, nm->coordinates, c.put()) < 0) return false;
    if (c) {
        if (!PyList_CheckExact(c.get())) return true;
        Rows rows;
        return engine_rows(g, rows) && fill(c.get(), rows);
    }
    Ref members;
    if (PyDict_GetItemRef(d, nm->geometries, members.put()) < 0) return false;
    if (!members || !PyList_CheckExact(members.get())) return true;
    static Kept get_geometry;
    PyObject* part_of = shapely_attr(get_geometry, &Interned::get_geometry);
    if (!part_of) return false;
    Recursion level(" while reading a geometry");
    if (!level) return false;
    for (Py_ssize_t k = 0; k < PyList_GET_SIZE(members.get()); ++k) {
        Ref m = Ref::borrow(PyList_GET_ITEM(members.get(), k));
        Ref index(PyLong_FromSsize_t(k));
        if (!index) return false;
        Ref part(PyObject_CallFunctionObjArgs(part_of, g, index.get(), nullptr));
        if (!part || !restore(m.get(), part.get(), nm)) return false;
    }
    return true;
}

}  // namespace

PyObject* keep_non_finite(PyObject* cls, PyObject* token, PyObject* g, PyObject* d) {
    Ref dict(d);
    if (dict.get() == Py_None) return dict.release();
    // A redefined fromShapely's dictionary is its own.
    const int own = orbisk::ops::fromShapely.is_own(cls);
    if (own <= 0) return own < 0 ? nullptr : dict.release();
    const Interned* nm = interned();
    if (!nm) return nullptr;
    const bool z = with_chars(token, [](const auto* s, Py_ssize_t n) { return wkb_has_z(s, 0, n); });
    const int lost = lost_in(dict.get(), z, nm);
    if (lost < 0 || (lost > 0 && !restore(dict.get(), g, nm))) return nullptr;
    return dict.release();
}

}  // namespace orbisk::geometry::rd
