// The interpreter's floating-point arithmetic, in plain C++.
//
// Every projection must give the very doubles that the same formula gives in
// CPython, and fail where CPython's `math` module or float arithmetic would
// raise.  The functions below call the same C library functions that CPython
// wraps and reproduce its checks: a NaN from a non-NaN argument is a domain
// error, an infinity from a finite argument a range error (only where
// CPython's wrapper says the function can overflow), a division by zero
// is ZeroDivisionError.  No Python here: failures are recorded in a MathState
// (the first one wins, as the interpreter would have stopped there) and turned
// into exceptions by the Python layer.
#pragma once

#include <cmath>
#include <cstdint>

namespace orbisk::projection {

enum class MathError : std::uint8_t {
    None = 0,
    Domain,         // ValueError "math domain error"
    Range,          // OverflowError "math range error"
    ZeroDivision,   // ZeroDivisionError "float division by zero"
    FloorInfinity,  // OverflowError "cannot convert float infinity to integer"
    FloorNaN,       // ValueError "cannot convert float NaN to integer"
};

struct MathState {
    MathError error = MathError::None;
    void fail(MathError e) {
        if (error == MathError::None) error = e;
    }
    bool ok() const { return error == MathError::None; }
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
        st.fail(MathError::Domain);
    else if (std::isinf(r) && std::isfinite(x))
        st.fail(can_overflow ? MathError::Range : MathError::Domain);
    return r;
}

inline double m_sin(double x, MathState& st) { return checked1(x, std::sin(x), false, st); }
inline double m_cos(double x, MathState& st) { return checked1(x, std::cos(x), false, st); }
inline double m_tan(double x, MathState& st) { return checked1(x, std::tan(x), false, st); }
inline double m_asin(double x, MathState& st) { return checked1(x, std::asin(x), false, st); }
inline double m_atan(double x, MathState& st) { return checked1(x, std::atan(x), false, st); }
inline double m_sqrt(double x, MathState& st) { return checked1(x, std::sqrt(x), false, st); }
inline double m_exp(double x, MathState& st) { return checked1(x, std::exp(x), true, st); }

// math.log of one argument: zero and negative numbers are domain errors.
inline double m_log(double x, MathState& st) {
    if (std::isfinite(x)) {
        if (x > 0.0) return std::log(x);
        st.fail(MathError::Domain);
        return x == 0.0 ? -HUGE_VAL : NAN;
    }
    if (std::isnan(x) || x > 0.0) return x;
    st.fail(MathError::Domain);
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

// math.pow: IEEE special values by hand, the library for finite ** finite;
// 0 ** negative is a domain error, overflow a range error, underflow is not
// an error.
inline double m_pow(double x, double y, MathState& st) {
    y = opaque(y);
    if (!std::isfinite(x) || !std::isfinite(y)) {
        if (std::isnan(x)) return y == 0.0 ? 1.0 : x;
        if (std::isnan(y)) return x == 1.0 ? 1.0 : y;
        if (std::isinf(x)) {
            bool odd_y = std::isfinite(y) && std::fmod(std::fabs(y), 2.0) == 1.0;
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
            st.fail(MathError::Domain);
        else
            st.fail(x == 0.0 ? MathError::Domain : MathError::Range);
    }
    return r;
}

// Float true division: dividing by zero raises, whatever the numerator.
inline double m_div(double a, double b, MathState& st) {
    if (b == 0.0) {
        st.fail(MathError::ZeroDivision);
        return NAN;
    }
    return a / b;
}

// math.floor, whose result is an integer: infinities and NaN cannot be
// converted.  The integral value is returned as a double (exact).
inline double m_floor(double x, MathState& st) {
    if (std::isinf(x))
        st.fail(MathError::FloorInfinity);
    else if (std::isnan(x))
        st.fail(MathError::FloorNaN);
    return std::floor(x);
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

}  // namespace orbisk::projection
