// MapGrid: the Python side of the map-sheet operations.
//
// The arithmetic lives in sheet.hpp and graticule.hpp.  What the operations'
// files hold (map.cpp; parse.cpp with the corner lookup; grid.cpp) is what
// has to behave as the interpreter behaves: reading code texts
// (codetext.hpp), converting digits, printing floats, integers of any size,
// and looking up the code strings, `map`, `parse` and the corner lookup on
// the class that an operation received, so that a subclass's redefinitions
// are used.  When the class received is plain and all those lookups find our
// own operations and the default strings, a call runs entirely in C++: the
// results are the same, without the intermediate calls and dictionaries.
//
// This header holds what they share: the objects kept for the life of the
// module, the pieces of messages and codes, the result dictionaries and the
// test for the defaults.  The small pieces that every call goes through are
// defined here, inline, so that they cost what they cost within one file;
// the others are in common.cpp.
#pragma once

#include "module/pybind.hpp"

#include <initializer_list>
#include <string>
#include <utility>

#include "module/interned.hpp"
#include "module/kept.hpp"
#include "module/op_refs.hpp"
#include "module/own_lookups.hpp"
#include "mapgrid/sheet.hpp"

namespace orbisk::mapgrid {

// ---------------------------------------------------------------------------
// Objects made once and kept for the life of the module.

// The scale of each level as an int, made at first use and kept.
inline PyObject* level_scale(int level) {
    static Kept scales[LEVEL_COUNT];
    PyObject* s = scales[level].get([level] { return PyLong_FromLongLong(LEVELS[level].scale); });
    if (!s) throw ErrorSet();
    return s;
}

// ---------------------------------------------------------------------------
// Small helpers over the C API.

inline py::object utf8(const std::string& s) {
    return steal(PyUnicode_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size())));
}

// A piece of a message or code: UTF-8 text, or a Python object written as
// "{}" writes it (format(obj, "")).
struct Piece {
    std::string utf;
    PyObject* obj = nullptr;
    Piece(const char* s) : utf(s) {}
    Piece(std::string s) : utf(std::move(s)) {}
    Piece(const py::object& o) : obj(o.ptr()) {}
    Piece(const py::handle& o) : obj(o.ptr()) {}
};

// Defined in common.cpp: the pieces joined as one str; an integer as its
// digits, and zero-padded to `width` digits; a real number as repr writes
// it; the class attribute `name` of the class received; the corner lookup's
// two values; a 1:1,000,000 bound kept on the globe.
py::object join(std::initializer_list<Piece> pieces);
std::string int_text(long long v);
std::string padded(long long v, int width);
py::object float_text(double x);
py::object class_attr(PyObject* cls, PyObject* name);
std::pair<py::object, py::object> two_values(const py::object& result);
py::object clamp_bound(py::object v);

// raise Exception(message) (module/errors.hpp), the range refusal of `value`
// written as join() writes it, and the refusal of a code that reads as none.
using orbisk::refuse;
[[noreturn]] inline void refuse(const py::object& message) { orbisk::refuse(message.ptr()); }
[[noreturn]] void refuse_range(const Piece& value, const std::string& bounds, const char* name);
[[noreturn]] void invalid_code();

// d[key] = value, taking the reference to value (nullptr: its making failed).
inline void set(PyObject* d, PyObject* key, PyObject* value_stolen) {
    py::object value = py::reinterpret_steal<py::object>(value_stolen);
    if (!value || PyDict_SetItem(d, key, value.ptr()) < 0) throw ErrorSet();
}

inline py::object bounds_dict(const Bounds& b) {
    const Interned& n = names();
    py::object d = new_dict();
    set(d.ptr(), n.north, PyFloat_FromDouble(b.north));
    set(d.ptr(), n.south, PyFloat_FromDouble(b.south));
    set(d.ptr(), n.west, PyFloat_FromDouble(b.west));
    set(d.ptr(), n.east, PyFloat_FromDouble(b.east));
    return d;
}

inline py::object bounds_dict(const py::object& north, const py::object& south, const py::object& west,
                              const py::object& east) {
    const Interned& n = names();
    py::object d = new_dict();
    set(d.ptr(), n.north, Py_NewRef(north.ptr()));
    set(d.ptr(), n.south, Py_NewRef(south.ptr()));
    set(d.ptr(), n.west, Py_NewRef(west.ptr()));
    set(d.ptr(), n.east, Py_NewRef(east.ptr()));
    return d;
}

// ---------------------------------------------------------------------------
// Whether a call can run entirely in C++: the class received is a plain class
// on which every lookup the call makes finds our own operation or the default
// code string.  The answer is remembered for the class until it or one of its
// bases changes.

enum Need : unsigned {
    NEED_MAPCODE = 1,
    NEED_MAPWORD = 2,
    NEED_MAPWORD5000 = 4,
    NEED_SCALECODE = 8,
    NEED_CORNER = 16,
    NEED_MAP = 32,
    NEED_PARSE = 64,
};

struct Defaults {
    unsigned need;
    OwnLookups lookups{};
};

// What corner1000000, map and parse each need to find.
extern Defaults corner_defaults;
extern Defaults map_defaults;
extern Defaults parse_defaults;

// Sets up the lookups of `d` (common.cpp).
bool expect_defaults(Defaults& d);

inline bool uses_defaults(PyObject* cls, Defaults& d) {
    PyTypeObject* t = plain_class(cls);
    if (!t || (!d.lookups.ready() && !expect_defaults(d))) return false;
    return d.lookups.hold_for(t);
}

}  // namespace orbisk::mapgrid
