// MapGrid: the Python side of the map-sheet operations.
//
// The arithmetic lives in sheet.hpp and graticule.hpp.  What stays here is
// what has to behave as the interpreter behaves: reading code texts
// (codetext.hpp), converting digits, printing floats, integers of any size,
// and looking up the code strings, `map`, `parse` and the corner lookup on
// the class that an operation received, so that a subclass's redefinitions
// are used.  When the class received is plain and all those lookups find our
// own operations and the default strings, a call runs entirely in C++: the
// results are the same, without the intermediate calls and dictionaries.
#include "module/pybind.hpp"
#include "mapgrid/bindings.hpp"

#include <pystrtod.h>

#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "module/interned.hpp"
#include "module/kept.hpp"
#include "module/lazygen.hpp"
#include "module/own_lookups.hpp"
#include "mapgrid/codetext.hpp"
#include "mapgrid/graticule.hpp"
#include "mapgrid/sheet.hpp"

namespace orbisk::mapgrid {

namespace {

using text::Span;
using text::Text;

// ---------------------------------------------------------------------------
// Objects made once and kept for the life of the module.

const Interned& names() { return interned_or_throw<py::error_already_set>(); }

// The scale of each level as an int, made at first use and kept.
PyObject* level_scale(int level) {
    static Kept scales[LEVEL_COUNT];
    PyObject* s = scales[level].get([level] { return PyLong_FromLongLong(LEVELS[level].scale); });
    if (!s) throw py::error_already_set();
    return s;
}

OpRef corner_ref{"MapGrid", "_MapGrid__corner1000000"};
OpRef map_ref{"MapGrid", "map"};
OpRef parse_ref{"MapGrid", "parse"};

// ---------------------------------------------------------------------------
// Small helpers over the C API.

py::object steal(PyObject* o) {
    if (!o) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(o);
}

py::object utf8(const std::string& s) {
    return steal(PyUnicode_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size())));
}

// An ASCII text straight into a compact str.
PyObject* ascii(const char* s, int len) {
    PyObject* o = PyUnicode_New(len, 127);
    if (o) std::copy(s, s + len, reinterpret_cast<char*>(PyUnicode_1BYTE_DATA(o)));
    return o;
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

py::object join(std::initializer_list<Piece> pieces) {
    py::object parts = steal(PyList_New(0));
    for (const Piece& p : pieces) {
        py::object s = p.obj ? steal(PyObject_Format(p.obj, names().empty)) : utf8(p.utf);
        if (PyList_Append(parts.ptr(), s.ptr()) < 0) throw py::error_already_set();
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
    char* s = PyOS_double_to_string(x, 'r', 0, Py_DTSF_ADD_DOT_0, nullptr);
    if (!s) throw py::error_already_set();
    PyObject* o = PyUnicode_FromString(s);
    PyMem_Free(s);
    return steal(o);
}

// raise Exception(message)
[[noreturn]] void fail(const py::object& message) {
    PyErr_SetObject(PyExc_Exception, message.ptr());
    throw py::error_already_set();
}

[[noreturn]] void fail(const char* message) { fail(utf8(message)); }

[[noreturn]] void invalid_code() { fail("Invalid [code] parameter."); }

// The class attribute `name` of the class received.
py::object class_attr(PyObject* cls, PyObject* name) { return steal(PyObject_GetAttr(cls, name)); }

// "{}".format(seq[i]).
py::object item_text(const py::object& seq, long long i) {
    PyObject* s = seq.ptr();
    if (PyUnicode_CheckExact(s) && i >= 0 && i < PyUnicode_GET_LENGTH(s)) return steal(PyUnicode_Substring(s, i, i + 1));
    py::object key = steal(PyLong_FromLongLong(i));
    py::object item = steal(PyObject_GetItem(s, key.ptr()));
    return steal(PyObject_Format(item.ptr(), names().empty));
}

// seq.find(character)
long long find_char(const py::object& seq, Py_UCS4 ch) {
    PyObject* s = seq.ptr();
    if (PyUnicode_CheckExact(s)) {
        Py_ssize_t r = PyUnicode_FindChar(s, ch, 0, PyUnicode_GET_LENGTH(s), 1);
        if (r == -2) throw py::error_already_set();
        return r;
    }
    py::object c = steal(PyUnicode_FromOrdinal(static_cast<int>(ch)));
    py::object r = steal(PyObject_CallMethod(s, "find", "O", c.ptr()));
    long long v = PyLong_AsLongLong(r.ptr());
    if (v == -1 && PyErr_Occurred()) throw py::error_already_set();
    return v;
}

// `a, b = result.values()`: the corner lookup's two values, in order.
std::pair<py::object, py::object> two_values(const py::object& result) {
    py::object values;
    if (PyDict_CheckExact(result.ptr())) {
        values = steal(PyDict_Values(result.ptr()));
    } else {
        values = steal(PyObject_CallMethod(result.ptr(), "values", nullptr));
    }
    py::object it = steal(PyObject_GetIter(values.ptr()));
    PyObject* got[2] = {nullptr, nullptr};
    int n = 0;
    for (; n < 2; ++n) {
        got[n] = PyIter_Next(it.ptr());
        if (!got[n]) break;
    }
    py::object a = py::reinterpret_steal<py::object>(got[0]), b = py::reinterpret_steal<py::object>(got[1]);
    if (PyErr_Occurred()) throw py::error_already_set();
    if (n < 2) {
        PyErr_Format(PyExc_ValueError, "not enough values to unpack (expected 2, got %d)", n);
        throw py::error_already_set();
    }
    if (py::object extra = py::reinterpret_steal<py::object>(PyIter_Next(it.ptr()))) {
        PyErr_SetString(PyExc_ValueError, "too many values to unpack (expected 2)");
        throw py::error_already_set();
    }
    if (PyErr_Occurred()) throw py::error_already_set();
    return {a, b};
}

// A corner value taken into real arithmetic, as int + float or float + float.
double corner_double(const py::object& v) {
    PyObject* o = v.ptr();
    if (PyLong_Check(o) || PyFloat_Check(o)) {
        double d = PyLong_Check(o) ? PyLong_AsDouble(o) : PyFloat_AsDouble(o);
        if (d == -1.0 && PyErr_Occurred()) throw py::error_already_set();
        return d;
    }
    PyErr_Format(PyExc_TypeError, "unsupported operand type(s) for -: 'float' and '%.100s'", Py_TYPE(o)->tp_name);
    throw py::error_already_set();
}

// A floor (a whole double) as an integer, with the interpreter's errors for
// the values int() refuses.  Only corners far off the globe (from a
// redefined corner lookup) come near the limit.
long long whole(double x) {
    if (x != x) {
        PyErr_SetString(PyExc_ValueError, "cannot convert float NaN to integer");
        throw py::error_already_set();
    }
    if (x - x != 0.0) {
        PyErr_SetString(PyExc_OverflowError, "cannot convert float infinity to integer");
        throw py::error_already_set();
    }
    if (x >= 9007199254740992.0 || x <= -9007199254740992.0) {
        PyErr_SetString(PyExc_OverflowError, "sheet row or column out of range");
        throw py::error_already_set();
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

PyObject* new_dict() {
    PyObject* d = PyDict_New();
    if (!d) throw py::error_already_set();
    return d;
}

// d[key] = value, taking the reference to value (nullptr: its making failed).
void set(PyObject* d, PyObject* key, PyObject* value_stolen) {
    py::object value = py::reinterpret_steal<py::object>(value_stolen);
    if (!value || PyDict_SetItem(d, key, value.ptr()) < 0) throw py::error_already_set();
}

py::object bounds_dict(const Bounds& b) {
    const Interned& n = names();
    py::object d = steal(new_dict());
    set(d.ptr(), n.north, PyFloat_FromDouble(b.north));
    set(d.ptr(), n.south, PyFloat_FromDouble(b.south));
    set(d.ptr(), n.west, PyFloat_FromDouble(b.west));
    set(d.ptr(), n.east, PyFloat_FromDouble(b.east));
    return d;
}

py::object bounds_dict(const py::object& north, const py::object& south, const py::object& west,
                       const py::object& east) {
    const Interned& n = names();
    py::object d = steal(new_dict());
    set(d.ptr(), n.north, Py_NewRef(north.ptr()));
    set(d.ptr(), n.south, Py_NewRef(south.ptr()));
    set(d.ptr(), n.west, Py_NewRef(west.ptr()));
    set(d.ptr(), n.east, Py_NewRef(east.ptr()));
    return d;
}

// {"scale": ..., "boundary": ...}
PyObject* scale_result(PyObject* scale, const py::object& boundary) {
    const Interned& n = names();
    py::object d = steal(new_dict());
    set(d.ptr(), n.scale, Py_NewRef(scale));
    set(d.ptr(), n.boundary, Py_NewRef(boundary.ptr()));
    return d.release().ptr();
}

// {"new": ..., "old": ..., "boundary": ...}
PyObject* code_result(const py::object& new_code, const py::object& old_code, const py::object& boundary) {
    const Interned& n = names();
    py::object d = steal(new_dict());
    set(d.ptr(), n.new_, Py_NewRef(new_code.ptr()));
    set(d.ptr(), n.old, Py_NewRef(old_code.ptr()));
    set(d.ptr(), n.boundary, Py_NewRef(boundary.ptr()));
    return d.release().ptr();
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

Defaults corner_defaults{NEED_MAPCODE};
Defaults map_defaults{NEED_MAPCODE | NEED_MAPWORD | NEED_MAPWORD5000 | NEED_SCALECODE | NEED_CORNER | NEED_MAP};
Defaults parse_defaults{NEED_MAPCODE | NEED_MAPWORD | NEED_MAPWORD5000 | NEED_CORNER | NEED_PARSE};

// What the lookups must find, once our operations exist; false (no error
// set) when one of them cannot be had.
bool expect_defaults(Defaults& d) {
    Op* corner = corner_ref.op();
    Op* map = map_ref.op();
    Op* parse = parse_ref.op();
    if (!corner || !map || !parse) {
        PyErr_Clear();
        return false;
    }
    const Interned& n = names();
    const Expect all[] = {
        Expect::text_of(n.mapcode, MAPCODE),
        Expect::text_of(n.mapword, MAPWORD),
        Expect::text_of(n.mapword5000, MAPWORD5000),
        Expect::text_of(n.scalecode, SCALECODE),
        Expect::class_method(n.corner, reinterpret_cast<PyObject*>(corner)),
        Expect::class_method(n.map, reinterpret_cast<PyObject*>(map)),
        Expect::class_method(n.parse, reinterpret_cast<PyObject*>(parse)),
    };
    std::vector<Expect> wanted;
    for (unsigned k = 0; k < std::size(all); ++k)
        if (d.need & (1u << k)) wanted.push_back(all[k]);
    d.lookups.expect(wanted);
    return true;
}

bool uses_defaults(PyObject* cls, Defaults& d) {
    PyTypeObject* t = plain_class(cls);
    if (!t || (!d.lookups.ready() && !expect_defaults(d))) return false;
    return d.lookups.hold_for(t);
}

// ---------------------------------------------------------------------------
// The corner lookup.

// The row letter of a code upper-cased, with the star before it if any.
py::object upper_text(const Text& t, Span s) {
    std::vector<Py_UCS4> buf;
    for (Py_ssize_t i = s.b; i < s.e; ++i) buf.push_back(text::upper_of(t[i]));
    return steal(PyUnicode_FromKindAndData(PyUnicode_4BYTE_KIND, buf.data(), static_cast<Py_ssize_t>(buf.size())));
}

long long column_of(const Text& t, Span col) { return (t[col.b] - '0') * 10 + (t[col.b + 1] - '0'); }

bool southern(const Text& t, const text::MillionMatch& m) {
    return !m.hemi.empty() && text::upper_of(t[m.hemi.b]) == 'S';
}

}  // namespace

PyObject* corner1000000(Args& a) {
    PyObject* cls = a.recv;
    Text t(named<CORNER_PARAMS>(a).obj<"code">());
    text::MillionMatch m;
    if (!text::search_million(t, text::Hyphen::Optional, false, m)) invalid_code();
    bool south = southern(t, m);
    long long west = corner_west(column_of(t, m.col));
    Py_UCS4 row = text::upper_of(t[m.row.b]);
    long long index;
    if (uses_defaults(cls, corner_defaults)) {
        index = (row >= 'A' && row <= 'W') ? static_cast<long long>(row - 'A') : -1;
    } else {
        index = find_char(class_attr(cls, names().mapcode), row);
    }
    // A letter that matched only through case folding (the Kelvin sign, the
    // dotted capital I) is no row letter: refuse it rather than make up a
    // sheet from a missing row.
    if (index == -1) invalid_code();
    const Interned& n = names();
    py::object d = steal(new_dict());
    set(d.ptr(), n.longitude, PyLong_FromLongLong(west));
    set(d.ptr(), n.latitude, PyLong_FromLongLong(corner_south(south, index)));
    return d.release().ptr();
}

// ---------------------------------------------------------------------------
// map

namespace {

[[noreturn]] void fail_scale(PyObject* scale) {
    fail(join({"[", py::handle(scale),
               "] Should be one of [1000000, 500000, 250000, 200000, 100000, 50000, 25000, 10000, 5000, 2000, "
               "1000, 500] in [scale] parameter."}));
}

PyObject* map_defaults_path(double lon, double lat, int level, PyObject* scale) {
    if (level < 0) fail_scale(scale);
    Sheet sh = sheet_of(lon, lat, level);
    py::object old_code = steal(ascii(sh.old_code, sh.old_len));
    py::object new_code = LEVELS[level].letter < 0 && level > 0 ? old_code : steal(ascii(sh.new_code, sh.new_len));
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
    auto [lon_obj, lat_obj] = two_values(steal(corner_ref.call(cls, {new1M.ptr()})));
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
    long long row_fl = whole(row_floor(lat, lat1M, L.n));
    double lon1M = corner_double(lon_obj);
    long long col_fl = whole_column(col_floor(lon, lon1M, L.n));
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
        new_code = join({new1M, item_text(class_attr(cls, n.scalecode), L.letter), padded(rc.r, L.digits),
                         padded(rc.c, L.digits)});
        py::object parent_old;
        if (L.parent == 0) {
            parent_old = old1M;
        } else {
            PyObject* args[3] = {p.obj<"longitude">(), p.obj<"latitude">(), level_scale(L.parent)};
            // A redefined map may call back into this one without end.
            if (Py_EnterRecursiveCall(" while finding the parent sheet")) throw py::error_already_set();
            PyObject* got = map_ref.call(cls, args, 3);
            Py_LeaveRecursiveCall();
            py::object parent = steal(got);
            parent_old = steal(PyObject_GetItem(parent.ptr(), n.old));
        }
        switch (L.mark) {
        case Mark::Quarter: old_code = join({parent_old, "-", item_text(class_attr(cls, n.mapword), q)}); break;
        case Mark::Quarter5000:
            old_code = join({parent_old, "-", item_text(class_attr(cls, n.mapword5000), q)});
            break;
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
    if (!(-180 <= lon && lon <= 180))
        fail(join({"[", float_text(lon), "] should be between [-180 ～ +180] in [longitude] parameter."}));
    if (!(-90 <= lat && lat <= 90))
        fail(join({"[", float_text(lat), "] should be between [-90 ～ +90] in [latitude] parameter."}));
    int overflow = 0;
    long long scale = PyLong_AsLongLongAndOverflow(p.obj<"scale">(), &overflow);
    int level = overflow ? -1 : level_of_scale(scale);
    if (uses_defaults(a.recv, map_defaults)) return map_defaults_path(lon, lat, level, p.obj<"scale">());
    return map_general(p, lon, lat, level);
}

// ---------------------------------------------------------------------------
// parse

namespace {

struct ParseState {
    PyObject* cls;
    PyObject* code;
    Text t;
    bool fast;
    bool south;
    py::object row_piece, col_piece;  // upper-cased row letter, column digits (general path)
    py::object lon_obj, lat_obj;      // the corner as the lookup gave it (general path)
    double lon1M = 0, lat1M = 0;
    long long ilon1M = 0, ilat1M = 0;  // the corner (fast path)
};

py::object substring(const ParseState& s, Span whole) {
    return steal(PyUnicode_Substring(s.code, whole.b, whole.e));
}

// corner + quotient, in the interpreter's arithmetic.
py::object add_real(const py::object& corner, double x) {
    py::object r = steal(PyFloat_FromDouble(x));
    return steal(PyNumber_Add(corner.ptr(), r.ptr()));
}

// Bounds of sheet (r, c) at n sheets per axis.  With our own corner lookup in
// doubles; otherwise from the corner values as the lookup gave them, added in
// the interpreter's arithmetic in the order the four edges are written, so
// that a value that is no number fails only here, after every test of the
// code, and with the interpreter's own error.
py::object parse_bounds(const ParseState& s, long long n, long long r, long long c, double h, double w) {
    if (s.fast) return bounds_dict(sheet_bounds(s.lon1M, s.lat1M, n, r, c, h, w));
    double dn = static_cast<double>(n);
    double dy = (static_cast<double>(n - r) * 4.0) / dn, dx = (static_cast<double>(c - 1) * 6.0) / dn;
    py::object north = clamp_bound(add_real(add_real(s.lat_obj, dy), h));
    py::object south = clamp_bound(add_real(s.lat_obj, dy));
    py::object west = add_real(s.lon_obj, dx);
    py::object east = add_real(add_real(s.lon_obj, dx), w);
    return bounds_dict(north, south, west, east);
}

// The sheet at LEVELS[level] with row and column rc: read through `parse`
// again on the class, as the equivalent new code.
PyObject* second_reading(ParseState& s, int level, RowCol rc) {
    const Level& L = LEVELS[level];
    if (s.fast) {
        // Our own parse would read the written code back to exactly these
        // values: every row and column written here is within 1 to n.
        return scale_result(level_scale(level),
                            bounds_dict(sheet_bounds(s.lon1M, s.lat1M, L.n, rc.r, rc.c, L.h, L.w)));
    }
    char letter[2] = {SCALECODE[L.letter], 0};
    py::object written = join({s.south ? "S" : "N", s.row_piece, s.col_piece, letter, padded(rc.r, L.digits),
                               padded(rc.c, L.digits)});
    // A redefined parse may call back into this one without end.
    if (Py_EnterRecursiveCall(" while reading an old sheet code")) return nullptr;
    py::object r = py::reinterpret_steal<py::object>(parse_ref.call(s.cls, {written.ptr()}));
    Py_LeaveRecursiveCall();
    if (r && !r.is_none() && !PyDict_CheckExact(r.ptr())) {
        PyErr_Format(PyExc_TypeError, "Expected %s, got %.200s", "dict", Py_TYPE(r.ptr())->tp_name);
        return nullptr;
    }
    return r.release().ptr();
}

py::object quarter_string(ParseState& s, PyObject* name) { return class_attr(s.cls, name); }

// Position of a quarter letter: upper-cased in __mapword, lower-cased in
// __mapword5000.
long long quarter_position(ParseState& s, Py_UCS4 mark, bool of5000) {
    if (s.fast) return of5000 ? text::lower_ascii(mark) - 'a' : text::upper_of(mark) - 'A';
    const Interned& n = names();
    return of5000 ? find_char(quarter_string(s, n.mapword5000), text::lower_ascii(mark))
                  : find_char(quarter_string(s, n.mapword), text::upper_of(mark));
}

// A numbered mark with its range: the digits as written in the message.
long long number_in_range(ParseState& s, const Text& t, Span mark, long long limit) {
    long long p = text::digits_value(t, mark);
    if (!(0 < p && p <= limit))
        fail(join({"[", substring(s, t.whole(mark)), "] should be between [1～", int_text(limit),
                   "] in [code] parameter."}));
    return p;
}

// The old code after the 1:1,000,000 part, level by level along the parent
// chain.
__attribute__((noinline, hot)) PyObject* read_old(ParseState& s, const Text& reset) {
    using text::MarkForm;
    text::LevelMatch m;
    const Py_ssize_t at_reset = text::level_mark_start(reset);
    if (text::level_at(reset, at_reset, MarkForm::LettersAD, true, m)) {
        long long p = quarter_position(s, reset[m.mark.b], false);
        return second_reading(s, 1, quarter_in({1, 1}, p));
    }
    if (text::level_at(reset, at_reset, MarkForm::Bracket2, true, m)) {
        long long p = number_in_range(s, reset, m.mark, 16);
        return second_reading(s, 2, number_in({1, 1}, p, 4));
    }
    if (text::level_at(reset, at_reset, MarkForm::Paren2, true, m)) {
        long long p = number_in_range(s, reset, m.mark, 36);
        RowCol rc = number_200000(p);
        return scale_result(level_scale(3), parse_bounds(s, 6, rc.r, rc.c, 0.6666666666666666, 1.0));
    }
    if (!text::level_at(reset, at_reset, MarkForm::Digits3, false, m)) invalid_code();
    RowCol rc100 = number_in({1, 1}, number_in_range(s, reset, m.mark, 144), 12);
    Span rest = text::strip(reset, m.rest);
    if (rest.empty()) return second_reading(s, 4, rc100);
    Text after100 = reset;
    after100.narrow_to_line_piece(rest);
    const Py_ssize_t at_after100 = text::level_mark_start(after100);

    if (text::level_at(after100, at_after100, MarkForm::LettersAD, false, m)) {
        RowCol rc50 = quarter_in(rc100, quarter_position(s, after100[m.mark.b], false));
        rest = text::strip(after100, m.rest);
        if (rest.empty()) return second_reading(s, 5, rc50);
        Text after50 = after100;
        after50.narrow_to_line_piece(rest);
        const Py_ssize_t at_after50 = text::level_mark_start(after50);
        if (!text::level_at(after50, at_after50, MarkForm::Digit14, true, m))
            fail(join({"[", py::handle(s.code), "] should be between [1～4] in [code] parameter."}));
        return second_reading(s, 6, number_in(rc50, text::digits_value(after50, m.mark), 2));
    }

    if (!text::level_at(after100, at_after100, MarkForm::Paren2, false, m)) invalid_code();
    RowCol rc = number_in(rc100, number_in_range(s, after100, m.mark, 64), 8);
    rest = text::strip(after100, m.rest);
    if (rest.empty()) return second_reading(s, 7, rc);
    Text level_text = after100;
    level_text.narrow_to_line_piece(rest);
    Py_ssize_t at_level_text = text::level_mark_start(level_text);

    // 1:5,000 (a letter), then 1:2,000, 1:1,000 and 1:500 (a digit each).
    if (!text::level_at(level_text, at_level_text, MarkForm::LettersAD, false, m)) invalid_code();
    rc = quarter_in(rc, quarter_position(s, level_text[m.mark.b], true));
    rest = text::strip(level_text, m.rest);
    if (rest.empty()) return second_reading(s, 8, rc);
    level_text.narrow_to_line_piece(rest);
    at_level_text = text::level_mark_start(level_text);
    static const struct {
        MarkForm form;
        int k;
    } digits[3] = {{MarkForm::Digit19, 3}, {MarkForm::Digit14, 2}, {MarkForm::Digit14, 2}};
    for (int i = 0; i < 3; ++i) {
        if (!text::level_at(level_text, at_level_text, digits[i].form, false, m)) invalid_code();
        // A single digit: the level's series quotient directly.
        const long long p = text::digits_value(level_text, m.mark);
        rc = digits[i].k == 3 ? number_in_series<3>(rc, p) : number_in_series<2>(rc, p);
        rest = text::strip(level_text, m.rest);
        // Whatever follows the 1:500 digit is not read.
        if (rest.empty() || i == 2) return second_reading(s, 9 + i, rc);
        level_text.narrow_to_line_piece(rest);
        at_level_text = text::level_mark_start(level_text);
    }
    invalid_code();
}

// A new code: the scale letter, the row and the column.
PyObject* read_new(ParseState& s, const Text& reset, const text::NewTail& m) {
    Py_UCS4 first = text::upper_of(reset[m.letter.b]);
    long long row = text::digits_value(reset, m.row), col = text::digits_value(reset, m.col);
    // The messages show the digits as they stand in the code.
    auto row_text = [&] { return substring(s, reset.whole(m.row)); };
    auto col_text = [&] { return substring(s, reset.whole(m.col)); };
    if (!(row * col > 0))
        fail(join({"[", row_text(), " ", col_text(), "] should be greater than 0 in [code] parameter."}));
    if (row > 2304) fail(join({"[", row_text(), "] should be between [1～2304] in [code] parameter."}));
    if (col > 2304) fail(join({"[", col_text(), "] should be between [1～2304] in [code] parameter."}));
    int level = level_of_letter(first);
    if (level < 0) {
        py::object letter = steal(PyUnicode_FromOrdinal(static_cast<int>(first)));
        fail(join({"[", letter, "] should be one of [BCDEFGHIJK] in [code] parameter."}));
    }
    long long rowcol = LEVELS[level].n;
    if (row > rowcol)
        fail(join({"[", row_text(), "] should be between [1～", int_text(rowcol), "] in [code] parameter."}));
    if (col > rowcol)
        fail(join({"[", col_text(), "] should be between [1～", int_text(rowcol), "] in [code] parameter."}));
    double dn = static_cast<double>(rowcol);
    return scale_result(level_scale(level),
                        parse_bounds(s, rowcol, row, col, 4.0 / dn, 6.0 / dn));
}

}  // namespace

PyObject* parse(Args& a) {
    PyObject* const code = named<PARSE_PARAMS>(a).obj<"code">();
    ParseState s{a.recv, code, Text(code), false, false, {}, {}, {}, {}};
    text::MillionMatch m;
    if (!text::search_million(s.t, text::Hyphen::Required, true, m) &&
        !text::search_million(s.t, text::Hyphen::None, true, m))
        fail("Unable to recognize [code] parameter.");
    s.south = southern(s.t, m);
    s.fast = uses_defaults(s.cls, parse_defaults);
    if (s.fast) {
        // Our own corner lookup of the pieces: it takes no star before the
        // row letter, and no letter outside the row letters.
        Py_UCS4 row = text::upper_of(s.t[m.row.b]);
        if (m.row.size() != 1 || !(row >= 'A' && row <= 'W')) invalid_code();
        s.ilon1M = corner_west(column_of(s.t, m.col));
        s.ilat1M = corner_south(s.south, row - 'A');
        s.lon1M = static_cast<double>(s.ilon1M);
        s.lat1M = static_cast<double>(s.ilat1M);
    } else {
        s.row_piece = upper_text(s.t, m.row);
        s.col_piece = substring(s, m.col);
        py::object joined = join({s.south ? "S" : "N", s.row_piece, s.col_piece});
        auto values = two_values(steal(corner_ref.call(s.cls, {joined.ptr()})));
        s.lon_obj = values.first;
        s.lat_obj = values.second;
    }
    Span reset = text::strip(s.t, m.rest);
    if (reset.empty()) {
        py::object boundary;
        if (s.fast) {
            boundary = bounds_dict(steal(PyLong_FromLongLong(clamp_latitude(s.ilat1M + 4))),
                                   steal(PyLong_FromLongLong(clamp_latitude(s.ilat1M))),
                                   steal(PyLong_FromLongLong(s.ilon1M)), steal(PyLong_FromLongLong(s.ilon1M + 6)));
        } else {
            py::object four = steal(PyLong_FromLong(4)), six = steal(PyLong_FromLong(6));
            boundary = bounds_dict(clamp_bound(steal(PyNumber_Add(s.lat_obj.ptr(), four.ptr()))),
                                   clamp_bound(s.lat_obj), s.lon_obj,
                                   steal(PyNumber_Add(s.lon_obj.ptr(), six.ptr())));
        }
        return scale_result(level_scale(0), boundary);
    }
    Text rest = s.t;
    rest.narrow_to_line_piece(reset);
    text::NewTail tail;
    if (text::may_be_new_tail(rest) && (text::search_new_tail(rest, 3, tail) || text::search_new_tail(rest, 4, tail)))
        return read_new(s, rest, tail);
    return read_old(s, rest);
}

// ---------------------------------------------------------------------------
// grid

namespace {

class GridRecords final : public GenState {
public:
    GridRecords(double north, double south, double west, double east, long long zoom, PyObject* summary)
        : g_(north, south, west, east, zoom), north_(north), south_(south), west_(west), east_(east),
          summary_(py::reinterpret_borrow<py::object>(summary)) {}

    int traverse(visitproc visit, void* arg) override {
        Py_VISIT(summary_.ptr());
        return 0;
    }

    PyObject* next() override {
        try {
            return step();
        } catch (...) {
            translate_exception();
            return nullptr;
        }
    }

private:
    PyObject* step() {
        if (!started_) {
            started_ = true;
            check();
            g_.start();
            int truth = PyObject_IsTrue(summary_.ptr());
            if (truth < 0) throw py::error_already_set();
            if (truth) {
                done_ = true;
                return summary();
            }
        }
        if (done_) return nullptr;
        GridLine line;
        if (!g_.next(line)) {
            done_ = true;
            return nullptr;
        }
        return record(line);
    }

    void check() const {
        switch (g_.check()) {
        case ViewFault::None: return;
        case ViewFault::North:
            fail(join({"[", float_text(north_), "] should be between [-90 ～ +90] in [north] parameter."}));
        case ViewFault::South:
            fail(join({"[", float_text(south_), "] should be between [-90 ～ +90] in [south] parameter."}));
        case ViewFault::NorthBelowSouth:
            fail(join({"[north:", float_text(north_), "] should be greater than [south:", float_text(south_),
                       "] in parameters."}));
        case ViewFault::West:
            fail(join({"[", float_text(west_), "] should be between [-180 ～ +180] in [west] parameter."}));
        case ViewFault::East:
            fail(join({"[", float_text(east_), "] should be between [-180 ～ +180] in [east] parameter."}));
        case ViewFault::EastBelowWest:
            fail(join({"[east:", float_text(east_), "] should be greater than [west:", float_text(west_),
                       "] in parameters."}));
        }
    }

    // [a, b], taking both references (nullptr: its making failed).
    static PyObject* pair(PyObject* a, PyObject* b) {
        py::object first = py::reinterpret_steal<py::object>(a), second = py::reinterpret_steal<py::object>(b);
        if (!first || !second) return nullptr;
        PyObject* l = PyList_New(2);
        if (!l) return nullptr;
        PyList_SET_ITEM(l, 0, first.release().ptr());
        PyList_SET_ITEM(l, 1, second.release().ptr());
        return l;
    }

    PyObject* scale_object() const { return level_scale(level_of_scale(g_.scale())); }

    PyObject* record(const GridLine& ln) const {
        const Interned& n = names();
        py::object d = steal(new_dict());
        set(d.ptr(), n.remarks, Py_NewRef(ln.meridian ? n.longitude : n.latitude));
        set(d.ptr(), n.type, Py_NewRef(n.line_string));
        set(d.ptr(), n.coordinates,
            pair(pair(PyFloat_FromDouble(ln.x0), PyFloat_FromDouble(ln.y0)),
                 pair(PyFloat_FromDouble(ln.x1), PyFloat_FromDouble(ln.y1))));
        set(d.ptr(), n.scale, Py_NewRef(scale_object()));
        return d.release().ptr();
    }

    PyObject* summary() const {
        const Interned& n = names();
        py::object d = steal(new_dict());
        set(d.ptr(), n.count,
            pair(PyLong_FromLongLong(g_.meridian_count()), PyLong_FromLongLong(g_.parallel_count())));
        set(d.ptr(), n.step, pair(PyFloat_FromDouble(g_.dlng()), PyFloat_FromDouble(g_.dlat())));
        set(d.ptr(), n.scale, Py_NewRef(scale_object()));
        return d.release().ptr();
    }

    Graticule g_;
    double north_, south_, west_, east_;
    py::object summary_;
    bool started_ = false;
    bool done_ = false;
};

}  // namespace

PyObject* grid(Args& a) {
    const auto p = named<GRID_PARAMS>(a);
    // Any zoom beyond the range of a long long selects as its sign says.
    int overflow = 0;
    long long zoom = PyLong_AsLongLongAndOverflow(p.obj<"zoom">(), &overflow);
    if (overflow) zoom = overflow > 0 ? 16 : 0;
    names();
    auto state = std::make_unique<GridRecords>(p.real<"north">(), p.real<"south">(), p.real<"west">(),
                                               p.real<"east">(), zoom, p.obj<"summary">());
    return make_generator(std::move(state), "grid", "MapGrid.grid");
}

}  // namespace orbisk::mapgrid
