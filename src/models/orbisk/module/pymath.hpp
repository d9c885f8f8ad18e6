// The interpreter's floating-point arithmetic, in plain C++.
//
// The fast paths of every subsystem must give the very doubles that the same
// formula gives with CPython floats, and fail where CPython's `math` module,
// its float operators or its built-ins would raise.  The functions below call
// the same C library functions that CPython wraps and reproduce its checks: a
// NaN from a non-NaN argument is a domain error, an infinity from a finite
// argument a range error (only where CPython's wrapper says the function can
// overflow), a division by zero is ZeroDivisionError, an overflowing `**` is
// the OverflowError of errno ERANGE.
//
// No Python here.  A failure is recorded in a MathState: the first one wins,
// as the interpreter would have stopped there, and the computation runs on
// with the library's value (callers test the state where a later step could
// not cope with it).  The Python layer turns the recorded MathError into the
// interpreter's exception with raise_math_error (module/errors.hpp).
//
// The build keeps -ffp-contract=off, so a * b + c is two roundings here as in
// the interpreter; opaque() below does the same for constant exponents.
#pragma once

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace orbisk {

enum class MathError : std::uint8_t {
    None = 0,
    Domain,         // ValueError "math domain error"
    Range,          // OverflowError "math range error"
    ZeroDivision,   // ZeroDivisionError "float division by zero"
    IntOfInfinity,  // OverflowError "cannot convert float infinity to integer"
    IntOfNaN,       // ValueError "cannot convert float NaN to integer"
    PowOverflow,    // OverflowError of errno ERANGE (float ** float)
    ZeroToNegative, // ZeroDivisionError "zero to a negative power"
};

struct MathState {
    MathError error = MathError::None;
    void record(MathError e) {
        if (error == MathError::None) error = e;
    }
    bool ok() const { return error == MathError::None; }
};

// A MathState's failure thrown, by arithmetic that must stop at the failing
// step (the astronomy formulas on doubles).  The operation frame
// (module/exceptions.cpp) raises it as raise_math_error() does.
struct MathFailure {
    MathError error;
};

inline constexpr double PI = 3.141592653589793;  // math.pi
// math.radians and math.degrees multiply by these two precomputed factors.
inline constexpr double DEG_TO_RAD = PI / 180.0;
inline constexpr double RAD_TO_DEG = 180.0 / PI;

inline double radians(double x) { return x * DEG_TO_RAD; }
inline double degrees(double x) { return x * RAD_TO_DEG; }

// Keeps the compiler from treating a constant exponent specially (it would
// turn pow(x, 2.0) into x * x, which differs from the C library's pow in the
// last bit now and then, and CPython calls the library).
inline double opaque(double v) {
    asm("" : "+x"(v));
    return v;
}

// The one-argument wrappers of the math module (math_1 in CPython).
inline double checked1(double x, double r, bool can_overflow, MathState& st) {
    if (std::isnan(r) && !std::isnan(x))
        st.record(MathError::Domain);
    else if (std::isinf(r) && std::isfinite(x))
        st.record(can_overflow ? MathError::Range : MathError::Domain);
    return r;
}

inline double m_sin(double x, MathState& st) { return checked1(x, std::sin(x), false, st); }
inline double m_cos(double x, MathState& st) { return checked1(x, std::cos(x), false, st); }
inline double m_tan(double x, MathState& st) { return checked1(x, std::tan(x), false, st); }
inline double m_asin(double x, MathState& st) { return checked1(x, std::asin(x), false, st); }
inline double m_acos(double x, MathState& st) { return checked1(x, std::acos(x), false, st); }
inline double m_atan(double x, MathState& st) { return checked1(x, std::atan(x), false, st); }
inline double m_sqrt(double x, MathState& st) { return checked1(x, std::sqrt(x), false, st); }
inline double m_exp(double x, MathState& st) { return checked1(x, std::exp(x), true, st); }

// math.log of one argument: zero and negative numbers are domain errors.
inline double m_log(double x, MathState& st) {
    if (std::isfinite(x)) {
        if (x > 0.0) return std::log(x);
        st.record(MathError::Domain);
        return x == 0.0 ? -HUGE_VAL : NAN;
    }
    if (std::isnan(x) || x > 0.0) return x;
    st.record(MathError::Domain);
    return NAN;
}

// math.atan2, with CPython's own handling of infinities and zeros.
inline double m_atan2(double y, double x) {
    if (std::isnan(x) || std::isnan(y)) return NAN;
    if (std::isinf(y)) {
        if (std::isinf(x)) {
            if (std::copysign(1.0, x) == 1.0) return std::copysign(0.25 * PI, y);
            return std::copysign(0.75 * PI, y);
        }
        return std::copysign(0.5 * PI, y);
    }
    if (std::isinf(x) || y == 0.0) {
        if (std::copysign(1.0, x) == 1.0) return std::copysign(0.0, y);
        return std::copysign(PI, y);
    }
    return std::atan2(y, x);
}

// Whether y is an odd integer (CPython's DOUBLE_IS_ODD_INTEGER).
inline bool odd_integer(double y) { return std::fmod(std::fabs(y), 2.0) == 1.0; }

// math.pow: IEEE special values by hand, the library for finite ** finite;
// 0 ** negative is a domain error, overflow a range error, underflow is not
// an error.
inline double m_pow(double x, double y, MathState& st) {
    y = opaque(y);
    if (!std::isfinite(x) || !std::isfinite(y)) {
        if (std::isnan(x)) return y == 0.0 ? 1.0 : x;
        if (std::isnan(y)) return x == 1.0 ? 1.0 : y;
        if (std::isinf(x)) {
            bool odd_y = std::isfinite(y) && odd_integer(y);
            if (y > 0.0) return odd_y ? x : std::fabs(x);
            if (y == 0.0) return 1.0;
            return odd_y ? std::copysign(0.0, x) : 0.0;
        }
        if (std::fabs(x) == 1.0) return 1.0;
        if (y > 0.0 && std::fabs(x) > 1.0) return y;
        if (y < 0.0 && std::fabs(x) < 1.0) return -y;
        return 0.0;
    }
    double r = std::pow(x, y);
    if (!std::isfinite(r)) {
        if (std::isnan(r))
            st.record(MathError::Domain);
        else
            st.record(x == 0.0 ? MathError::Domain : MathError::Range);
    }
    return r;
}

// float ** float (float.__pow__): the special values by hand, then the
// library's pow with the errno test CPython makes after it (an infinite
// result is an overflow, an underflow to zero is not an error).  A negative
// base with a fractional exponent gives a complex number in the interpreter;
// no caller raises anything but sums of squares to a fractional power, and
// the library's NaN is returned for it.  Always inlined: the callers' exponents
// are constants, and the tests on them then cost nothing.
[[gnu::always_inline]] inline double py_pow(double x, double y, MathState& st) {
    if (y == 0.0) return 1.0;
    if (std::isnan(x)) return x;
    if (std::isnan(y)) return x == 1.0 ? 1.0 : y;
    if (std::isinf(y)) {
        const double ax = std::fabs(x);
        if (ax == 1.0) return 1.0;
        if ((y > 0.0) == (ax > 1.0)) return std::fabs(y);
        return 0.0;
    }
    if (std::isinf(x)) {
        if (y > 0.0) return odd_integer(y) ? x : std::fabs(x);
        return odd_integer(y) ? std::copysign(0.0, x) : 0.0;
    }
    if (x == 0.0) {
        if (y < 0.0) {
            st.record(MathError::ZeroToNegative);
            return NAN;
        }
        return odd_integer(y) ? x : 0.0;
    }
    bool negate = false;
    if (x < 0.0) {
        if (y != std::floor(y)) return NAN;
        x = -x;
        negate = odd_integer(y);
    }
    if (x == 1.0) return negate ? -1.0 : 1.0;
    errno = 0;
    double r = std::pow(x, opaque(y));
    if (errno == 0) {
        if (r == HUGE_VAL || r == -HUGE_VAL) errno = ERANGE;
    } else if (errno == ERANGE && r == 0.0) {
        errno = 0;
    }
    if (negate) r = -r;
    if (errno != 0) st.record(MathError::PowOverflow);
    return r;
}

// ((dx ** 2) + (dy ** 2)) ** 0.5, each power with the float operator.
inline double py_hypot(double dx, double dy, MathState& st) {
    const double sx = py_pow(dx, 2.0, st);
    if (!st.ok()) return sx;
    const double sy = py_pow(dy, 2.0, st);
    if (!st.ok()) return sy;
    return py_pow(sx + sy, 0.5, st);
}

// Float true division: dividing by zero raises, whatever the numerator.
inline double m_div(double a, double b, MathState& st) {
    if (b == 0.0) {
        st.record(MathError::ZeroDivision);
        return NAN;
    }
    return a / b;
}

// The checks of int(x) (and of math.floor and round, whose results are
// integers): infinities and NaN cannot be converted.
inline void check_integral(double x, MathState& st) {
    if (std::isinf(x))
        st.record(MathError::IntOfInfinity);
    else if (std::isnan(x))
        st.record(MathError::IntOfNaN);
}

// math.floor; the integral value is returned as a double (exact).
inline double m_floor(double x, MathState& st) {
    check_integral(x, st);
    return std::floor(x);
}

// int(x): truncation toward zero.
inline double m_trunc(double x, MathState& st) {
    check_integral(x, st);
    return std::trunc(x);
}

// round(x) of one argument: the nearest integer, halves to even.
inline double m_round(double x, MathState& st) {
    check_integral(x, st);
    double r = std::round(x);
    if (std::fabs(x - r) == 0.5) r = 2.0 * std::round(x / 2.0);
    return r;
}

// Float % and // with CPython's rounding (the remainder takes the divisor's
// sign; the quotient is snapped to the nearest integral value).
inline double py_mod(double vx, double wx) {
    double mod = std::fmod(vx, wx);
    if (mod) {
        if ((wx < 0) != (mod < 0)) mod += wx;
    } else {
        mod = std::copysign(0.0, wx);
    }
    return mod;
}

inline double py_floordiv(double vx, double wx) {
    double mod = std::fmod(vx, wx);
    double div = (vx - mod) / wx;
    if (mod) {
        if ((wx < 0) != (mod < 0)) div -= 1.0;
    }
    double floordiv;
    if (div) {
        floordiv = std::floor(div);
        if (div - floordiv > 0.5) floordiv += 1.0;
    } else {
        floordiv = std::copysign(0.0, vx / wx);
    }
    return floordiv;
}

// A closed-interval range test that NaN fails, as `lo <= v <= hi` does.
inline bool within(double v, double lo, double hi) { return lo <= v && v <= hi; }

// The built-in sum of a non-empty list of floats, started from the integer 0:
// the first item is added to int 0 (0.0 + x), then Neumaier's compensated
// summation runs, and the compensation is added at the end when it is
// nonzero and finite.
inline double py_sum(const double* v, std::size_t n) {
    if (n == 0) return 0.0;  // callers never pass an empty list
    double f = 0.0 + v[0];
    double c = 0.0;
    for (std::size_t i = 1; i < n; ++i) {
        const double x = v[i];
        const double t = f + x;
        if (std::fabs(f) >= std::fabs(x))
            c += (f - t) + x;
        else
            c += (x - t) + f;
        f = t;
    }
    if (c != 0.0 && std::isfinite(c)) f += c;
    return f;
}

inline double py_sum(const std::vector<double>& v) { return py_sum(v.data(), v.size()); }

// The built-in min and max of a non-empty list of floats: an item replaces
// the current one only on a strict comparison, so a leading NaN stays.
inline double py_min(const std::vector<double>& v) {
    double m = v[0];
    for (std::size_t i = 1; i < v.size(); ++i)
        if (v[i] < m) m = v[i];
    return m;
}

inline double py_max(const std::vector<double>& v) {
    double m = v[0];
    for (std::size_t i = 1; i < v.size(); ++i)
        if (v[i] > m) m = v[i];
    return m;
}

}  // namespace orbisk
