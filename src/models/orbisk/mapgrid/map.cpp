// MapGrid.map: the new and old codes and the bounds of the sheet of a
// position at a scale.  With the defaults, the sheet is worked out in C++
// (sheet.hpp) and its codes written directly; otherwise every code string,
// the corner lookup and the parent sheet's map are read through the class
// received, in the interpreter's arithmetic where their values may be any.
#include "module/pybind.hpp"
#include "mapgrid/bindings.hpp"
#include "mapgrid/common.hpp"

#include <string>

#include "mapgrid/sheet.hpp"

namespace orbisk::mapgrid {

namespace {

// "{}".format(seq[i]).
py::object item_text(const py::object& seq, long long i) {
    PyObject* s = seq.ptr();
    if (PyUnicode_CheckExact(s) && i >= 0 && i < PyUnicode_GET_LENGTH(s))
        return steal(PyUnicode_Substring(s, i, i + 1));
    py::object key = steal(PyLong_FromLongLong(i));
    py::object item = steal(PyObject_GetItem(s, key.ptr()));
    return steal(PyObject_Format(item.ptr(), names().empty));
}

// A corner value taken into real arithmetic, as int + float or float + float.
double corner_double(const py::object& v) {
    PyObject* o = v.ptr();
    if (PyLong_Check(o) || PyFloat_Check(o)) {
        double d = PyLong_Check(o) ? PyLong_AsDouble(o) : PyFloat_AsDouble(o);
        if (d == -1.0 && PyErr_Occurred()) throw ErrorSet();
        return d;
    }
    PyErr_Format(PyExc_TypeError, "unsupported operand type(s) for -: 'float' and '%.100s'", Py_TYPE(o)->tp_name);
    throw ErrorSet();
}

// A floor (a whole double) as an integer, with the interpreter's errors for
// the values int() refuses.  Only corners far off the globe (from a
// redefined corner lookup) come near the limit.
long long whole(double x) {
    if (x != x) {
        PyErr_SetString(PyExc_ValueError, "cannot convert float NaN to integer");
        throw ErrorSet();
    }
    if (x - x != 0.0) {
        PyErr_SetString(PyExc_OverflowError, "cannot convert float infinity to integer");
        throw ErrorSet();
    }
    if (x >= 9007199254740992.0 || x <= -9007199254740992.0) {
        PyErr_SetString(PyExc_OverflowError, "sheet row or column out of range");
        throw ErrorSet();
    }
    return static_cast<long long>(x);
}

// The same for the floor of a column, which is limited to 1 to n afterwards:
// a floor beyond the range of exact integers is as good as any other value
// beyond n or below 1.
long long whole_column(double x) {
    if (x == x && x - x == 0.0 && (x >= 9007199254740992.0 || x <= -9007199254740992.0))
        return x > 0 ? 9007199254740992LL : -9007199254740992LL;
    return whole(x);
}

// {"new": ..., "old": ..., "boundary": ...}
PyObject* code_result(const py::object& new_code, const py::object& old_code, const py::object& boundary) {
    const Interned& n = names();
    py::object d = new_dict();
    set(d.ptr(), n.new_, Py_NewRef(new_code.ptr()));
    set(d.ptr(), n.old, Py_NewRef(old_code.ptr()));
    set(d.ptr(), n.boundary, Py_NewRef(boundary.ptr()));
    return d.release().ptr();
}

// ---------------------------------------------------------------------------
// map

[[noreturn]] void fail_scale(PyObject* scale) {
    refuse(join({"[", py::handle(scale),
                 "] Should be one of [1000000, 500000, 250000, 200000, 100000, 50000, 25000, 10000, 5000, 2000, "
                 "1000, 500] in [scale] parameter."}));
}

PyObject* map_defaults_path(double lon, double lat, int level, PyObject* scale) {
    if (level < 0) fail_scale(scale);
    Sheet sh = sheet_of(lon, lat, level);
    py::object old_code = ascii_text(sh.old_code, sh.old_len);
    py::object new_code = LEVELS[level].letter < 0 && level > 0 ? old_code : ascii_text(sh.new_code, sh.new_len);
    py::object boundary;
    if (sh.integer_bounds) {
        boundary = bounds_dict(steal(PyLong_FromLongLong(sh.inorth)), steal(PyLong_FromLongLong(sh.isouth)),
                               steal(PyLong_FromLongLong(sh.iwest)), steal(PyLong_FromLongLong(sh.ieast)));
    } else {
        boundary = bounds_dict(sh.b);
    }
    return code_result(new_code, old_code, boundary);
}

// Every lookup made on the class, every inner call made through it.
PyObject* map_general(Named<MAP_PARAMS> p, double lon, double lat, int level) {
    PyObject* cls = p.recv();
    PyObject* scale = p.obj<"scale">();
    const Interned& n = names();
    Million m = million_of(lon, lat);
    py::object row_code = item_text(class_attr(cls, n.mapcode), m.row_index);
    const char* sign = m.south ? "S" : "";
    std::string col2 = padded(m.column, 2);
    py::object new1M = join({sign, row_code, col2});
    py::object old1M = join({sign, row_code, "-", col2});
    auto [lon_obj, lat_obj] = two_values(steal(ops::corner1000000.call(cls, {new1M.ptr()})));
    if (level < 0) fail_scale(scale);
    if (level == 0) {
        py::object four = steal(PyLong_FromLong(4)), six = steal(PyLong_FromLong(6));
        py::object north = clamp_bound(steal(PyNumber_Add(lat_obj.ptr(), four.ptr())));
        py::object south = clamp_bound(lat_obj);
        py::object east = steal(PyNumber_Add(lon_obj.ptr(), six.ptr()));
        return code_result(new1M, old1M, bounds_dict(north, south, lon_obj, east));
    }
    const Level& L = LEVELS[level];
    // The row is worked out before the column, each with its own corner value,
    // so a bad value fails where the interpreter would meet it first.
    double lat1M = corner_double(lat_obj);
    long long row_fl = whole_corner(lat1M) ? row_floor(lat, static_cast<long long>(lat1M), L.n)
                                           : whole(offset_floor(lat - lat1M, L.n, 4));
    double lon1M = corner_double(lon_obj);
    long long col_fl = whole_corner(lon1M) ? col_floor(lon, static_cast<long long>(lon1M), L.n)
                                           : whole_column(offset_floor(lon - lon1M, L.n, 6));
    RowCol rc = row_col(lat, lat1M, L.n, row_fl, col_fl);
    // Within the 1:1,000,000 sheet the number is (r - 1) * n + c as it
    // stands; only the nested levels count within a parent by remainders.  The
    // two agree for every sheet of the grid, and differ only where a redefined
    // corner lookup puts the position outside the sheet it names.
    long long q = L.parent == 0 ? (rc.r - 1) * L.k + rc.c - 1 : ordinal_in_parent(rc.r, rc.c, L.k);
    py::object new_code, old_code;
    if (L.letter < 0) {
        // 1:200,000: no new code; the column is the 1:1,000,000 sheet's.
        new_code = old_code = join({sign, row_code, "-", col2, "-(", padded(q + 1, 2), ")"});
    } else {
        new_code = join(
            {new1M, item_text(class_attr(cls, n.scalecode), L.letter), padded(rc.r, L.digits), padded(rc.c, L.digits)});
        py::object parent_old;
        if (L.parent == 0) {
            parent_old = old1M;
        } else {
            PyObject* args[3] = {p.obj<"longitude">(), p.obj<"latitude">(), level_scale(L.parent)};
            // A redefined map may call back into this one without end.
            if (Py_EnterRecursiveCall(" while finding the parent sheet")) throw ErrorSet();
            PyObject* got = ops::map.call(cls, args, 3);
            Py_LeaveRecursiveCall();
            py::object parent = steal(got);
            parent_old = steal(PyObject_GetItem(parent.ptr(), n.old));
        }
        switch (L.mark) {
        case Mark::Quarter: old_code = join({parent_old, "-", item_text(class_attr(cls, n.mapword), q)}); break;
        case Mark::Quarter5000: old_code = join({parent_old, "-", item_text(class_attr(cls, n.mapword5000), q)}); break;
        case Mark::Bracket: old_code = join({parent_old, "-[", int_text(q + 1), "]"}); break;
        case Mark::Paren: old_code = join({parent_old, "-(", int_text(q + 1), ")"}); break;
        default: old_code = join({parent_old, "-", int_text(q + 1)}); break;
        }
    }
    return code_result(new_code, old_code, bounds_dict(sheet_bounds(lon1M, lat1M, L.n, rc.r, rc.c, L.h, L.w)));
}

}  // namespace

PyObject* map(Args& a) {
    const auto p = named<MAP_PARAMS>(a);
    double lon = p.real<"longitude">(), lat = p.real<"latitude">();
    if (!(-180 <= lon && lon <= 180)) refuse_range(float_text(lon), "[-180 ～ +180]", "longitude");
    if (!(-90 <= lat && lat <= 90)) refuse_range(float_text(lat), "[-90 ～ +90]", "latitude");
    int overflow = 0;
    long long scale = PyLong_AsLongLongAndOverflow(p.obj<"scale">(), &overflow);
    int level = overflow ? -1 : level_of_scale(scale);
    if (uses_defaults(a.recv, map_defaults)) return map_defaults_path(lon, lat, level, p.obj<"scale">());
    return map_general(p, lon, lat, level);
}

}  // namespace orbisk::mapgrid
