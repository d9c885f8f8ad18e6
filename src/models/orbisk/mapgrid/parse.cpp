// The code readers of MapGrid: the corner lookup of the 1:1,000,000 sheet
// with which a code begins, and MapGrid.parse, the scale and bounds of a new
// or old sheet code.  The texts are read as the interpreter's regular
// expressions read them (codetext.hpp); with the defaults, the bounds are
// worked out in C++, otherwise from the corner as the class's lookup gives
// it, and an old code is read again through the class's parse as its new
// code.
#include "module/pybind.hpp"
#include "mapgrid/bindings.hpp"
#include "mapgrid/common.hpp"

#include <vector>

#include "mapgrid/codetext.hpp"
#include "mapgrid/sheet.hpp"

namespace orbisk::mapgrid {

namespace {

using text::Span;
using text::Text;

// seq.find(character)
long long find_char(const py::object& seq, Py_UCS4 ch) {
    PyObject* s = seq.ptr();
    if (PyUnicode_CheckExact(s)) {
        Py_ssize_t r = PyUnicode_FindChar(s, ch, 0, PyUnicode_GET_LENGTH(s), 1);
        if (r == -2) throw ErrorSet();
        return r;
    }
    py::object c = steal(PyUnicode_FromOrdinal(static_cast<int>(ch)));
    py::object r = steal(named_method(s, &Interned::find, c.ptr()));
    long long v = PyLong_AsLongLong(r.ptr());
    if (v == -1 && PyErr_Occurred()) throw ErrorSet();
    return v;
}

// {"scale": ..., "boundary": ...}
PyObject* scale_result(PyObject* scale, const py::object& boundary) {
    const Interned& n = names();
    py::object d = new_dict();
    set(d.ptr(), n.scale, Py_NewRef(scale));
    set(d.ptr(), n.boundary, Py_NewRef(boundary.ptr()));
    return d.release().ptr();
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
    py::object d = new_dict();
    set(d.ptr(), n.longitude, PyLong_FromLongLong(west));
    set(d.ptr(), n.latitude, PyLong_FromLongLong(corner_south(south, index)));
    return d.release().ptr();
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

py::object substring(const ParseState& s, Span whole) { return steal(PyUnicode_Substring(s.code, whole.b, whole.e)); }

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
        return scale_result(level_scale(level), bounds_dict(sheet_bounds(s.lon1M, s.lat1M, L.n, rc.r, rc.c, L.h, L.w)));
    }
    char letter[2] = {SCALECODE[L.letter], 0};
    py::object written =
        join({s.south ? "S" : "N", s.row_piece, s.col_piece, letter, padded(rc.r, L.digits), padded(rc.c, L.digits)});
    // A redefined parse may call back into this one without end.
    if (Py_EnterRecursiveCall(" while reading an old sheet code")) return nullptr;
    py::object r = py::reinterpret_steal<py::object>(ops::parse.call(s.cls, {written.ptr()}));
    Py_LeaveRecursiveCall();
    if (r && !r.is_none() && !PyDict_CheckExact(r.ptr())) return wrong_type("dict", r.ptr());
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
    if (!(0 < p && p <= limit)) refuse_range(substring(s, t.whole(mark)), "[1～" + int_text(limit) + "]", "code");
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
            refuse_range(py::handle(s.code), "[1～4]", "code");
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
        refuse(join({"[", row_text(), " ", col_text(), "] should be greater than 0 in [code] parameter."}));
    if (row > 2304) refuse_range(row_text(), "[1～2304]", "code");
    if (col > 2304) refuse_range(col_text(), "[1～2304]", "code");
    int level = level_of_letter(first);
    if (level < 0) {
        py::object letter = steal(PyUnicode_FromOrdinal(static_cast<int>(first)));
        refuse(join({"[", letter, "] should be one of [BCDEFGHIJK] in [code] parameter."}));
    }
    long long rowcol = LEVELS[level].n;
    if (row > rowcol) refuse_range(row_text(), "[1～" + int_text(rowcol) + "]", "code");
    if (col > rowcol) refuse_range(col_text(), "[1～" + int_text(rowcol) + "]", "code");
    double dn = static_cast<double>(rowcol);
    return scale_result(level_scale(level), parse_bounds(s, rowcol, row, col, 4.0 / dn, 6.0 / dn));
}

}  // namespace

PyObject* parse(Args& a) {
    PyObject* const code = named<PARSE_PARAMS>(a).obj<"code">();
    ParseState s{a.recv, code, Text(code), false, false, {}, {}, {}, {}};
    text::MillionMatch m;
    if (!text::search_million(s.t, text::Hyphen::Required, true, m) &&
        !text::search_million(s.t, text::Hyphen::None, true, m))
        refuse("Unable to recognize [code] parameter.");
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
        auto values = two_values(steal(ops::corner1000000.call(s.cls, {joined.ptr()})));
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
                                   clamp_bound(s.lat_obj), s.lon_obj, steal(PyNumber_Add(s.lon_obj.ptr(), six.ptr())));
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

}  // namespace orbisk::mapgrid
