// Projection.angle: decimal degrees to degree-minute-second text and back.
//
// The three accepted notations are regular languages with a fixed reading of
// their parts (sign, degrees, minutes, seconds).  They are matched here by
// hand, code point by code point, with the interpreter's own character
// classes: blanks are what str.isspace() accepts, digits after a point (and
// in the marked notation) are any Unicode decimal digits, the other digits
// ASCII only.  Numbers are then read as float() and int() read them, and the
// seconds are printed as repr() prints a float.
//
//   decimal:  ^\s*([+-]?)([0-3]?[0-9]{1,2}((\.\d*)|()))\s*(度|°)?\s*$
//   packed:   ^\s*([\-+]?)([0-3]?[0-9]{1,2})(([0-5][0-9])|(60))((([0-5][0-9])|(60))((\.\d*)|()))(度|°)?\s*$
//   marked:   ^\s*([\-+]?)(([0-3]?\d{1,2})[°度])?((([0-5]?\d)|(60))[′分])?(((([0-5]?\d)|(60))((\.\d*)|()))[″秒])?\s*$
#include <cmath>
#include <string>

#include "module/errors.hpp"
#include "module/float_repr.hpp"
#include "module/interned.hpp"
#include "module/ref.hpp"
#include "projection/bindings.hpp"

namespace orbisk::projection {

namespace {

constexpr Py_UCS4 DEGREE_SIGN = 0x00B0;   // °
constexpr Py_UCS4 DEGREE_HAN = 0x5EA6;    // 度
constexpr Py_UCS4 PRIME = 0x2032;         // ′
constexpr Py_UCS4 MINUTE_HAN = 0x5206;    // 分
constexpr Py_UCS4 DOUBLE_PRIME = 0x2033;  // ″
constexpr Py_UCS4 SECOND_HAN = 0x79D2;    // 秒

struct Text {
    int kind;
    const void* data;
    Py_ssize_t n;

    explicit Text(PyObject* s) : kind(PyUnicode_KIND(s)), data(PyUnicode_DATA(s)), n(PyUnicode_GET_LENGTH(s)) {}
    Py_UCS4 at(Py_ssize_t i) const { return PyUnicode_READ(kind, data, i); }
    bool is(Py_ssize_t i, Py_UCS4 c) const { return i < n && at(i) == c; }
    bool is_ascii_digit(Py_ssize_t i, char hi = '9') const { return i < n && at(i) >= '0' && at(i) <= Py_UCS4(hi); }
    bool is_digit(Py_ssize_t i) const { return i < n && Py_UNICODE_ISDECIMAL(at(i)); }
    Py_ssize_t skip_spaces(Py_ssize_t i) const {
        while (i < n && Py_UNICODE_ISSPACE(at(i))) ++i;
        return i;
    }
    Py_ssize_t skip_digits(Py_ssize_t i) const {
        while (is_digit(i)) ++i;
        return i;
    }
    bool is_degree_mark(Py_ssize_t i) const { return is(i, DEGREE_SIGN) || is(i, DEGREE_HAN); }
};

struct Span {
    Py_ssize_t begin = 0, end = 0;
    bool present() const { return end > begin; }
};

// Leading blanks and an optional sign; returns the position after them.
Py_ssize_t read_sign(const Text& s, bool& negative) {
    Py_ssize_t i = s.skip_spaces(0);
    negative = false;
    if (s.is(i, '+') || s.is(i, '-')) {
        negative = s.at(i) == '-';
        ++i;
    }
    return i;
}

// An optional point followed by any decimal digits.
Py_ssize_t read_decimals(const Text& s, Py_ssize_t i) { return s.is(i, '.') ? s.skip_digits(i + 1) : i; }

// Decimal form: sign, one to three ASCII digits (at most 399), decimals,
// then blanks with an optional degree mark.
bool match_decimal(const Text& s, bool& negative, Span& number) {
    const Py_ssize_t i = read_sign(s, negative);
    Py_ssize_t j = i;
    while (s.is_ascii_digit(j)) ++j;
    const Py_ssize_t count = j - i;
    if (count < 1 || count > 3 || (count == 3 && s.at(i) > '3')) return false;
    j = read_decimals(s, j);
    number = {i, j};
    j = s.skip_spaces(j);
    if (s.is_degree_mark(j)) ++j;
    return s.skip_spaces(j) == s.n;
}

// Two ASCII digits 00..59, or 60.
bool two_digit_sexagesimal(const Text& s, Py_ssize_t p) {
    return (s.is_ascii_digit(p, '5') && s.is_ascii_digit(p + 1)) || (s.is(p, '6') && s.is(p + 1, '0'));
}

// Packed form: degrees, two-digit minutes and two-digit seconds run
// together.  The degrees take as many digits as leave two each for minutes
// and seconds: three first, then two, then one.
bool match_packed(const Text& s, bool& negative, Span& deg, Span& min, Span& sec) {
    const Py_ssize_t i = read_sign(s, negative);
    for (Py_ssize_t len = 3; len >= 1; --len) {
        bool digits = true;
        for (Py_ssize_t k = 0; k < len; ++k) digits = digits && s.is_ascii_digit(i + k);
        if (!digits || (len == 3 && !s.is_ascii_digit(i, '3'))) continue;
        Py_ssize_t p = i + len;
        if (!two_digit_sexagesimal(s, p) || !two_digit_sexagesimal(s, p + 2)) continue;
        const Py_ssize_t seconds = p + 2;
        Py_ssize_t q = read_decimals(s, seconds + 2);
        const Py_ssize_t sec_end = q;
        if (s.is_degree_mark(q)) ++q;
        if (s.skip_spaces(q) != s.n) continue;
        deg = {i, i + len};
        min = {p, p + 2};
        sec = {seconds, sec_end};
        return true;
    }
    return false;
}

// A run of one or two digits for minutes or seconds: one digit, or a first
// digit 0..5 (ASCII) and any second digit, or 60.
bool sexagesimal_run(const Text& s, Py_ssize_t p, Py_ssize_t len) {
    if (len == 1) return true;
    if (len != 2) return false;
    return s.is_ascii_digit(p, '5') || (s.is(p, '6') && s.is(p + 1, '0'));
}

// Marked form: optional degrees before ° or 度, minutes before ′ or 分 and
// seconds (with decimals) before ″ or 秒, in that order, without blanks
// between them.  Each part ends at its own mark, so each is either read
// whole or absent.
bool match_marked(const Text& s, bool& negative, Span& deg, Span& min, Span& sec) {
    Py_ssize_t p = read_sign(s, negative);
    deg = min = sec = Span{};
    Py_ssize_t q = s.skip_digits(p);
    Py_ssize_t len = q - p;
    if (s.is_degree_mark(q) && (len == 1 || len == 2 || (len == 3 && s.is_ascii_digit(p, '3')))) {
        deg = {p, q};
        p = q + 1;
    }
    q = s.skip_digits(p);
    len = q - p;
    if ((s.is(q, PRIME) || s.is(q, MINUTE_HAN)) && sexagesimal_run(s, p, len)) {
        min = {p, q};
        p = q + 1;
    }
    q = s.skip_digits(p);
    len = q - p;
    if (sexagesimal_run(s, p, len)) {
        const Py_ssize_t r = read_decimals(s, q);
        if (s.is(r, DOUBLE_PRIME) || s.is(r, SECOND_HAN)) {
            sec = {p, r};
            p = r + 1;
        }
    }
    return s.skip_spaces(p) == s.n;
}

// int() of a run of decimal digits (at most three here).
long digits_value(const Text& s, Span span) {
    long v = 0;
    for (Py_ssize_t i = span.begin; i < span.end; ++i) v = v * 10 + Py_UNICODE_TODECIMAL(s.at(i));
    return v;
}

// float() of digits with an optional point: every decimal digit is read as
// its ASCII counterpart, then the text is read with correct rounding.
bool decimal_value(const Text& s, Span span, double& out) {
    std::string ascii;
    ascii.reserve(static_cast<std::size_t>(span.end - span.begin));
    for (Py_ssize_t i = span.begin; i < span.end; ++i) {
        const Py_UCS4 c = s.at(i);
        ascii.push_back(c == '.' ? '.' : static_cast<char>('0' + Py_UNICODE_TODECIMAL(c)));
    }
    out = PyOS_string_to_double(ascii.c_str(), nullptr, nullptr);
    return !(out == -1.0 && PyErr_Occurred());
}

// round(value, abs(int(digit))), as the interpreter rounds a float.
PyObject* round_to_digit(double value, PyObject* digit) {
    Ref n(PyNumber_Long(digit));
    if (!n) return nullptr;
    Ref ndigits(PyNumber_Absolute(n.get()));
    if (!ndigits) return nullptr;
    Ref v(PyFloat_FromDouble(value));
    if (!v) return nullptr;
    return named_method(v.get(), &Interned::round_method, ndigits.get());
}

// The text an angle is read from: a text as it is (a subclass too, whose
// own __str__ is not consulted), any other value through str().
PyObject* text_form(PyObject* o) { return PyUnicode_Check(o) ? Py_NewRef(o) : PyObject_Str(o); }

// Decimal degrees to "{sign}{d}°{m}′{s}″".
PyObject* to_sexagesimal(PyObject* deg, PyObject* digit) {
    Ref text(text_form(deg));
    if (!text) return nullptr;
    const Text s(text.get());
    bool negative;
    Span number;
    double v;
    const bool matched = match_decimal(s, negative, number);
    const bool read = matched && decimal_value(s, number, v);
    if (!matched) return fail("Invalid [deg] parameter.");
    if (!read) return nullptr;
    if (v > 360) return fail_range(v, "[-360 ～ +360]", "deg");
    double d = std::floor(v);
    const double t = v - d;
    double m = std::floor(t * 60);
    double sec = t * 3600 - m * 60;
    if (digit != Py_None) {
        Ref rounded(round_to_digit(sec, digit));
        if (!rounded) return nullptr;
        sec = PyFloat_AsDouble(rounded.get());
        if (sec == -1.0 && PyErr_Occurred()) return nullptr;
    }
    // Rounded seconds may carry into the minutes, and minutes into degrees.
    if (sec >= 60) {
        sec = sec - 60;
        m = m + 1;
    }
    if (m >= 60) {
        m = m - 60;
        d = d + 1;
    }
    const std::string seconds = float_repr(sec);
    std::string out = negative ? "-" : "";
    out += std::to_string(static_cast<long long>(d));
    out += "\xC2\xB0";  // °
    out += std::to_string(static_cast<long long>(m));
    out += "\xE2\x80\xB2";  // ′
    out += seconds;
    out += "\xE2\x80\xB3";  // ″
    return PyUnicode_FromStringAndSize(out.data(), static_cast<Py_ssize_t>(out.size()));
}

// Degree-minute-second notation (or decimal degrees) to decimal degrees.
PyObject* to_decimal(PyObject* dms, PyObject* digit) {
    Ref text(text_form(dms));
    if (!text) return nullptr;
    const Text s(text.get());
    bool negative;
    Span number, deg, min, sec;
    double result = 0;
    bool ok = true;
    if (match_decimal(s, negative, number)) {
        ok = decimal_value(s, number, result);
        if (negative) result = -result;
    } else {
        const bool packed = match_packed(s, negative, deg, min, sec);
        if (!packed && !match_marked(s, negative, deg, min, sec)) return fail("Invalid [dms] parameter.");
        const long d = deg.present() ? digits_value(s, deg) : 0;
        const long m = min.present() ? digits_value(s, min) : 0;
        double seconds = 0.0;
        if (sec.present()) ok = decimal_value(s, sec, seconds);
        result = (negative ? -1 : 1) * ((d + m / 60.0) + seconds / 3600.0);
    }
    if (!ok) return nullptr;
    if (std::fabs(result) <= 360) {
        if (digit == Py_None) return PyFloat_FromDouble(result);
        return round_to_digit(result, digit);
    }
    Ref shown;
    {
        Ref empty(PyUnicode_FromStringAndSize(nullptr, 0));
        if (empty) shown.reset(PyObject_Format(dms, empty.get()));
    }
    if (!shown) return nullptr;
    return fail_range(shown.get(), "[-360 ～ +360]", "dms");
}

}  // namespace

// angle(deg=None, dms=None, digit=None): deg wins over dms.
PyObject* angle(Args& a) {
    const auto p = named<ANGLE_PARAMS>(a);
    if (!p.is_none<"deg">()) return to_sexagesimal(p.obj<"deg">(), p.obj<"digit">());
    if (!p.is_none<"dms">()) return to_decimal(p.obj<"dms">(), p.obj<"digit">());
    return fail("Invalid parameter.");
}

}  // namespace orbisk::projection
