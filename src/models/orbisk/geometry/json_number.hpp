// JSON number text: the grammar the interpreter's json module reads, and the
// cases where its value can be computed here with exactly the interpreter's
// result.  No Python in this header.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orbisk::geometry::jnum {

// Scans the JSON number that begins at s[i] (RFC 8259 grammar, which is also
// exactly what json.loads accepts as a number):
//   -? (0 | [1-9][0-9]*) (\.[0-9]+)? ([eE][-+]?[0-9]+)?
// Returns the index just after it, or -1 when no number begins at i.
// `is_float` tells whether it has a fraction or an exponent (json.loads then
// makes a float, else an int).
template <class C>
inline std::ptrdiff_t scan(const C* s, std::ptrdiff_t i, std::ptrdiff_t n, bool& is_float) {
    is_float = false;
    if (i < n && s[i] == '-') ++i;
    if (i >= n) return -1;
    if (s[i] == '0') {
        ++i;
    } else if (s[i] >= '1' && s[i] <= '9') {
        ++i;
        while (i < n && s[i] >= '0' && s[i] <= '9') ++i;
    } else {
        return -1;
    }
    if (i + 1 < n && s[i] == '.' && s[i + 1] >= '0' && s[i + 1] <= '9') {
        is_float = true;
        i += 2;
        while (i < n && s[i] >= '0' && s[i] <= '9') ++i;
    }
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        std::ptrdiff_t j = i + 1;
        if (j < n && (s[j] == '+' || s[j] == '-')) ++j;
        if (j < n && s[j] >= '0' && s[j] <= '9') {
            while (j < n && s[j] >= '0' && s[j] <= '9') ++j;
            is_float = true;
            i = j;
        }
        // Without exponent digits the number ends before the 'e' (the
        // interpreter backtracks the same way; what follows is then an error).
    }
    return i;
}

// Integer text of at most 18 digits (validated by scan) as a 64-bit value.
template <class C>
inline bool small_int(const C* s, std::ptrdiff_t a, std::ptrdiff_t b, long long& out) {
    bool neg = s[a] == '-';
    std::ptrdiff_t i = a + neg;
    if (b - i > 18) return false;
    long long v = 0;
    for (; i < b; ++i) v = v * 10 + (s[i] - '0');
    out = neg ? -v : v;
    return true;
}

// The double that float(text) gives for a validated JSON float text, when it
// can be computed with one correctly rounded IEEE operation: a decimal
// significand below 2**53 scaled by an exactly representable power of ten
// (|exponent| <= 22).  Both operands are then exact, so the single
// multiplication or division rounds to the nearest double, which is what the
// interpreter's correctly rounded conversion returns.  Returns false when the
// text is outside that range (the caller then uses the interpreter's own
// conversion).
template <class C>
inline bool fast_double(const C* s, std::ptrdiff_t a, std::ptrdiff_t b, double& out) {
    static const double POW10[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                     1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    bool neg = s[a] == '-';
    std::ptrdiff_t i = a + neg;
    std::uint64_t m = 0;
    int sig = 0;          // significant digits taken into m
    long frac = 0;        // digits after the point
    for (; i < b && s[i] >= '0' && s[i] <= '9'; ++i) {
        if (m == 0 && s[i] == '0') continue;
        if (++sig > 19) return false;
        m = m * 10 + static_cast<std::uint64_t>(s[i] - '0');
    }
    if (i < b && s[i] == '.') {
        for (++i; i < b && s[i] >= '0' && s[i] <= '9'; ++i) {
            ++frac;
            if (m == 0 && s[i] == '0') continue;
            if (++sig > 19) return false;
            m = m * 10 + static_cast<std::uint64_t>(s[i] - '0');
        }
    }
    long e = 0;
    if (i < b && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool eneg = false;
        if (s[i] == '+' || s[i] == '-') eneg = s[i++] == '-';
        for (; i < b; ++i) {
            if (e < 100000) e = e * 10 + (s[i] - '0');
        }
        if (eneg) e = -e;
    }
    if (m == 0) {
        out = neg ? -0.0 : 0.0;
        return true;
    }
    e -= frac;
    if (m > (std::uint64_t{1} << 53) || e < -22 || e > 22) return false;
    double d = static_cast<double>(m);
    d = e < 0 ? d / POW10[-e] : d * POW10[e];
    out = neg ? -d : d;
    return true;
}

}  // namespace orbisk::geometry::jnum
