// JSON number text: the grammar the interpreter's json module reads, and the
// integers whose value is computed here (a float's is the decimal tokens'
// exact path's, decimal_token.hpp).  No Python in this header.
#pragma once

#include <cstddef>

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

}  // namespace orbisk::geometry::jnum
