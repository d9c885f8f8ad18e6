// The shared pieces of MapGrid's Python side that are not on the way of
// every call: the messages and codes as text, the corner lookup's values,
// and what a class must find for a call to run entirely in C++.
#include "mapgrid/common.hpp"
#include "module/errors.hpp"
#include "module/float_repr.hpp"

#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace orbisk::mapgrid {

py::object join(std::initializer_list<Piece> pieces) {
    py::object parts = steal(PyList_New(0));
    for (const Piece& p : pieces) {
        py::object s = p.obj ? steal(PyObject_Format(p.obj, names().empty)) : utf8(p.utf);
        if (PyList_Append(parts.ptr(), s.ptr()) < 0) throw ErrorSet();
    }
    return steal(PyUnicode_Join(names().empty, parts.ptr()));
}

std::string int_text(long long v) {
    std::string s;
    append_int(s, v);
    return s;
}

std::string padded(long long v, int width) {
    std::string s;
    append_padded(s, v, width);
    return s;
}

// A real number printed as the interpreter prints it (repr).
py::object float_text(double x) {
    const std::string s = float_repr(x);
    return steal(PyUnicode_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size())));
}

[[noreturn]] void refuse_range(const Piece& value, const std::string& bounds, const char* name) {
    orbisk::refuse_range(join({value}).ptr(), bounds.c_str(), name);
}

[[noreturn]] void invalid_code() { refuse("Invalid [code] parameter."); }

// The class attribute `name` of the class received.
py::object class_attr(PyObject* cls, PyObject* name) { return steal(PyObject_GetAttr(cls, name)); }

// `a, b = result.values()`: the corner lookup's two values, in order.
std::pair<py::object, py::object> two_values(const py::object& result) {
    py::object values;
    if (PyDict_CheckExact(result.ptr())) {
        values = steal(PyDict_Values(result.ptr()));
    } else {
        values = steal(named_method(result.ptr(), &Interned::values));
    }
    py::object it = steal(PyObject_GetIter(values.ptr()));
    PyObject* got[2] = {nullptr, nullptr};
    int n = 0;
    for (; n < 2; ++n) {
        got[n] = PyIter_Next(it.ptr());
        if (!got[n]) break;
    }
    py::object a = py::reinterpret_steal<py::object>(got[0]), b = py::reinterpret_steal<py::object>(got[1]);
    if (PyErr_Occurred()) throw ErrorSet();
    if (n < 2) {
        PyErr_Format(PyExc_ValueError, "not enough values to unpack (expected 2, got %d)", n);
        throw ErrorSet();
    }
    if (py::object extra = py::reinterpret_steal<py::object>(PyIter_Next(it.ptr()))) {
        PyErr_SetString(PyExc_ValueError, "too many values to unpack (expected 2)");
        throw ErrorSet();
    }
    if (PyErr_Occurred()) throw ErrorSet();
    return {a, b};
}

// A 1:1,000,000 bound kept on the globe: an integer or real latitude beyond
// a pole becomes the pole itself.
py::object clamp_bound(py::object v) {
    PyObject* o = v.ptr();
    if (PyFloat_CheckExact(o)) {
        double d = PyFloat_AS_DOUBLE(o), c = clamp_latitude(d);
        return c == d ? v : steal(PyFloat_FromDouble(c));
    }
    if (PyLong_CheckExact(o)) {
        int overflow = 0;
        long long x = PyLong_AsLongLongAndOverflow(o, &overflow);
        if (overflow || x > 90 || x < -90) return steal(PyLong_FromLong((overflow > 0 || x > 90) ? 90 : -90));
    }
    return v;
}

Defaults corner_defaults{NEED_MAPCODE};
Defaults map_defaults{NEED_MAPCODE | NEED_MAPWORD | NEED_MAPWORD5000 | NEED_SCALECODE | NEED_CORNER | NEED_MAP};
Defaults parse_defaults{NEED_MAPCODE | NEED_MAPWORD | NEED_MAPWORD5000 | NEED_CORNER | NEED_PARSE};

// What the lookups must find, once our operations exist; false (no error
// set) when one of them cannot be had.
bool expect_defaults(Defaults& d) {
    // Our own operations, as OpRef tests for them.
    Expect corner{}, map{}, parse{};
    if (!ops::corner1000000.expect_own(corner) || !ops::map.expect_own(map) || !ops::parse.expect_own(parse)) {
        // Finding our own operations runs no Python code.
        PyErr_Clear();
        return false;
    }
    const Interned& n = names();
    const Expect all[] = {
        Expect::text_of(n.mapcode, MAPCODE),
        Expect::text_of(n.mapword, MAPWORD),
        Expect::text_of(n.mapword5000, MAPWORD5000),
        Expect::text_of(n.scalecode, SCALECODE),
        corner,
        map,
        parse,
    };
    std::vector<Expect> wanted;
    for (unsigned k = 0; k < std::size(all); ++k)
        if (d.need & (1u << k)) wanted.push_back(all[k]);
    d.lookups.expect(wanted);
    return true;
}

}  // namespace orbisk::mapgrid
