// A plain decimal token of a position text, or a JSON number, as the
// interpreter's float reads it, without the interpreter.  No Python in this
// header.
//
// float() of a text is correctly rounded, and so is std::from_chars, so on
// the tokens both read in the same way (an optional sign, decimal digits
// with an optional point, an optional exponent) they give the same double.
// Their grammars differ around that core: float takes a leading '+',
// underscores between digits, non-ASCII digits, white space around the
// token and the names inf, infinity and nan in any case, and gives inf or
// 0.0 for a value out of range; from_chars takes hexadecimal-looking
// prefixes as a 0 and stops early ("1e" is 1, "1_0" is 1).  So a token is
// taken here only when it is the plain form whole, a leading '+' skipped,
// its exponent short of 100000 and the conversion lands in range: every
// other token goes to the interpreter, whose result or error then stands.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <system_error>

namespace orbisk::geometry::decimal {

// Tokens of wider characters are copied to bytes for from_chars up to this
// length; a longer one goes to the interpreter.
inline constexpr std::ptrdiff_t WIDE_TOKEN = 128;

// from_chars over s[start:b], whole and in range.
template <class C>
inline bool full_conversion(const C* s, std::ptrdiff_t start, std::ptrdiff_t b, double& out) {
    std::from_chars_result r;
    if constexpr (sizeof(C) == 1) {
        const char* p = reinterpret_cast<const char*>(s);
        r = std::from_chars(p + start, p + b, out);
        return r.ec == std::errc() && r.ptr == p + b;
    } else {
        if (b - start > WIDE_TOKEN) return false;
        char bytes[WIDE_TOKEN];
        for (std::ptrdiff_t i = start; i < b; ++i) bytes[i - start] = static_cast<char>(s[i]);
        const std::ptrdiff_t n = b - start;
        r = std::from_chars(bytes, bytes + n, out);
        return r.ec == std::errc() && r.ptr == bytes + n;
    }
}

// What the exact path below makes of a token s[a:b].
enum class Exact {
    value,      // the plain form, its value set by one exact operation
    convert,    // the plain form, for a correctly rounded conversion of it whole
    far,        // the plain form with an exponent of 100000 or more: the interpreter's
    not_plain,  // any other token
};

// The plain form is [+-]? (digits [. digits?] | . digits) ([eE] [+-]?
// digits)? in ASCII; the JSON reader's numbers are of it too, and take its
// value from here.  In one pass the significand and the power of ten are
// gathered: a significand of at most 19 digits below 2**53 scaled by a
// power of ten a double holds exactly (|power| <= 22) is one multiplication
// or division of exact operands, rounded to the nearest double as a
// correctly rounded conversion rounds (and a significand of no digit but 0
// is a zero of the token's sign).
//
// The power is the exponent less the digits after the point, both counted
// whole: a run of zeros before the first significant digit, or after the
// point, moves it as far as the exponent does, so no bound on one alone may
// be weighed against the other.  An exponent is gathered up to 100000 only,
// and a token whose exponent reaches it is `far`, for the interpreter, whose
// float reads any length: neither the exact operation nor from_chars (whose
// own gathering of an exponent is not relied on that far) is asked.  It is
// inlined where a number is read, as the readers' hot loops want it.
template <class C>
[[gnu::always_inline]] inline Exact exact_value(const C* s, std::ptrdiff_t a, std::ptrdiff_t b, double& out) {
    static constexpr double POW10[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    static constexpr long EXPONENT_CAP = 100000;
    auto digit = [](C c) { return c >= '0' && c <= '9'; };
    std::ptrdiff_t i = a;
    const bool negative = i < b && s[i] == '-';
    if (i < b && (s[i] == '+' || s[i] == '-')) ++i;
    std::uint64_t m = 0;
    int significant = 0;
    // The digits from s[i] on, into the significand; how many there are.
    auto run = [&]() {
        const std::ptrdiff_t from = i;
        for (; i < b && digit(s[i]); ++i) {
            if (m == 0 && s[i] == '0') continue;
            if (++significant <= 19) m = m * 10 + static_cast<std::uint64_t>(s[i] - '0');
        }
        return i - from;
    };
    std::ptrdiff_t digits = run();
    long scale = 0;
    if (i < b && s[i] == '.') {
        ++i;
        scale = -static_cast<long>(run());
        digits -= scale;
    }
    if (digits == 0) return Exact::not_plain;
    long e = 0;
    if (i < b && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        const bool down = i < b && s[i] == '-';
        if (i < b && (s[i] == '+' || s[i] == '-')) ++i;
        if (i == b || !digit(s[i])) return Exact::not_plain;
        for (; i < b && digit(s[i]); ++i)
            if (e < EXPONENT_CAP) e = e * 10 + (s[i] - '0');
        if (down) e = -e;
    }
    if (i != b) return Exact::not_plain;
    if (m == 0) {
        out = negative ? -0.0 : 0.0;
        return Exact::value;
    }
    if (e >= EXPONENT_CAP || e <= -EXPONENT_CAP) return Exact::far;
    scale += e;
    if (significant > 19 || m > (std::uint64_t{1} << 53) || scale < -22 || scale > 22) return Exact::convert;
    const double d = scale < 0 ? static_cast<double>(m) / POW10[-scale] : static_cast<double>(m) * POW10[scale];
    out = negative ? -d : d;
    return Exact::value;
}

// float(s[a:b]) when the token is plain and its value in range: true with
// `out` set, by the exact path or else by from_chars (which does not take
// the '+').  False for any other token (the caller asks the interpreter).
template <class C>
inline bool to_double(const C* s, std::ptrdiff_t a, std::ptrdiff_t b, double& out) {
    switch (exact_value(s, a, b, out)) {
    case Exact::value: return true;
    case Exact::convert: return full_conversion(s, a + (s[a] == '+'), b, out);
    default: return false;
    }
}

}  // namespace orbisk::geometry::decimal
