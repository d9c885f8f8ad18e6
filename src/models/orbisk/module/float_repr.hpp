// A double printed exactly as the interpreter's repr(float) prints it
// ("1.0", "1e-05", "1e+16", "nan"): the one float printing of the module.
//
// Plain C++, with no Python in it, so it runs without the interpreter lock
// and allocates nothing of the interpreter's.  The digits are the shortest
// that read back as x (std::to_chars), which are the interpreter's own
// shortest-repr digits; the layout is repr's.  The writers' tests hold it to
// repr() over edge values, random bit patterns and generated floats.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace orbisk {

inline void append_float_repr(std::string& out, double x) {
    if (std::isnan(x)) {
        out += "nan";
        return;
    }
    if (std::isinf(x)) {
        out += x < 0 ? "-inf" : "inf";
        return;
    }
    // The shortest round-trip digits, in the form d.ddde±x; then laid out
    // the way the interpreter's repr lays them out: positional notation for
    // decimal exponents from -4 to 15, exponent notation (at least two
    // exponent digits, always signed) outside.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    const char* p = buf;
    const char* end = res.ptr;
    if (*p == '-') {
        out += '-';
        ++p;
    }
    char digits[32];
    int nd = 0;
    while (p < end && *p != 'e') {
        if (*p != '.') digits[nd++] = *p;
        ++p;
    }
    ++p;  // 'e'
    bool neg_exp = *p == '-';
    ++p;  // sign
    int e = 0;
    while (p < end) e = e * 10 + (*p++ - '0');
    if (neg_exp) e = -e;
    const int decpt = e + 1;  // digits are 0.d1d2... times 10**decpt
    if (decpt <= -4 || decpt > 16) {
        out += digits[0];
        if (nd > 1) {
            out += '.';
            out.append(digits + 1, static_cast<std::size_t>(nd - 1));
        }
        out += 'e';
        out += e < 0 ? '-' : '+';
        int ae = std::abs(e);
        if (ae < 10) out += '0';
        char eb[8];
        auto er = std::to_chars(eb, eb + sizeof eb, ae);
        out.append(eb, er.ptr);
    } else if (decpt <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-decpt), '0');
        out.append(digits, static_cast<std::size_t>(nd));
    } else if (decpt >= nd) {
        out.append(digits, static_cast<std::size_t>(nd));
        out.append(static_cast<std::size_t>(decpt - nd), '0');
        out += ".0";
    } else {
        out.append(digits, static_cast<std::size_t>(decpt));
        out += '.';
        out.append(digits + decpt, static_cast<std::size_t>(nd - decpt));
    }
}

// The text of x alone.
inline std::string float_repr(double x) {
    std::string out;
    append_float_repr(out, x);
    return out;
}

}  // namespace orbisk
