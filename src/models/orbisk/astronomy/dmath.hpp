// Double-precision arithmetic with the interpreter's error rules.
//
// The astronomy formulas are written once, as templates over a "policy" that
// supplies the number type, literals, the math functions and the class
// constants.  DMath is the policy of plain doubles: each function gives the
// same value as the interpreter's `math` module (the same glibc calls) and
// fails where the interpreter would fail, by throwing a PyLikeError that the
// Python layer turns into the interpreter's exception and message.  Nothing in
// here touches Python.
#pragma once

#include <cmath>
#include <cstdint>

namespace orbisk::astronomy {

// A failure the interpreter would report, by kind.
struct PyLikeError {
    enum Kind {
        MathDomain,    // ValueError("math domain error")
        MathRange,     // OverflowError("math range error")
        FloatZeroDiv,  // ZeroDivisionError("float division by zero")
        IntOfNaN,      // ValueError("cannot convert float NaN to integer")
        IntOfInf,      // OverflowError("cannot convert float infinity to integer")
    };
    Kind kind;
};

namespace dm {

// The check the interpreter's math module makes after every one-argument
// libm call: a NaN out of a non-NaN, or an infinity out of a finite value, is
// a domain error (none of the functions used here may overflow).
inline double checked1(double x, double r) {
    if (std::isnan(r) && !std::isnan(x)) throw PyLikeError{PyLikeError::MathDomain};
    if (std::isinf(r) && std::isfinite(x)) throw PyLikeError{PyLikeError::MathDomain};
    return r;
}

inline double sin(double x) { return checked1(x, std::sin(x)); }
inline double cos(double x) { return checked1(x, std::cos(x)); }
inline double tan(double x) { return checked1(x, std::tan(x)); }
inline double asin(double x) { return checked1(x, std::asin(x)); }
inline double acos(double x) { return checked1(x, std::acos(x)); }
inline double sqrt(double x) { return checked1(x, std::sqrt(x)); }
inline double atan2(double y, double x) { return std::atan2(y, x); }

// math.pow for finite and special arguments as the interpreter treats them.
inline double pow(double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y)) {
        // The interpreter special-cases these and never raises for them,
        // except for (0, -inf) which is not reached by the formulas here.
        return std::pow(x, y);
    }
    if (x == 0.0 && y < 0.0) throw PyLikeError{PyLikeError::MathDomain};
    double r = std::pow(x, y);
    if (std::isnan(r)) throw PyLikeError{PyLikeError::MathDomain};
    if (std::isinf(r)) throw PyLikeError{PyLikeError::MathRange};
    return r;
}

// True division of reals.
inline double div(double a, double b) {
    if (b == 0.0) throw PyLikeError{PyLikeError::FloatZeroDiv};
    return a / b;
}

// int(x) of a real: truncation toward zero, refused for NaN and infinities.
inline double trunc(double x) {
    if (std::isnan(x)) throw PyLikeError{PyLikeError::IntOfNaN};
    if (std::isinf(x)) throw PyLikeError{PyLikeError::IntOfInf};
    return std::trunc(x);
}

// round(x) of a real: nearest integer, halves to even.
inline double round_half_even(double x) {
    if (std::isnan(x)) throw PyLikeError{PyLikeError::IntOfNaN};
    if (std::isinf(x)) throw PyLikeError{PyLikeError::IntOfInf};
    double r = std::round(x);
    if (std::fabs(x - r) == 0.5) r = 2.0 * std::round(x / 2.0);
    return r;
}

// Keeps a sine or cosine that rounding pushed just past one inside [-1, 1]
// (a NaN stays NaN).
inline double clamp_unit(double x) { return x > 1.0 ? 1.0 : (x < -1.0 ? -1.0 : x); }

}  // namespace dm

// The policy of plain doubles.  `rad`, `alfa` and `j2000` are the values of
// the class constants `_rad`, `_alfa` and `_J20000101`.
struct DMath {
    using N = double;
    static constexpr double rad_ = 0.017453292519943295;
    static constexpr double alfa_ = 0.40909994067971484;
    static constexpr double j2000_ = 2451545.0;

    static double i(long v) { return static_cast<double>(v); }
    static double f(double v) { return v; }
    double rad() const { return rad_; }
    double alfa() const { return alfa_; }
    // The obliquity is a constant of the original class: its cosine and sine
    // are taken once.
    static double cos_alfa() {
        static const double v = std::cos(0.40909994067971484);
        return v;
    }
    static double sin_alfa() {
        static const double v = std::sin(0.40909994067971484);
        return v;
    }
    double j2000() const { return j2000_; }
    static double pi() { return 3.141592653589793; }
    static double sin(double x) { return dm::sin(x); }
    static double cos(double x) { return dm::cos(x); }
    static double tan(double x) { return dm::tan(x); }
    static double asin(double x) { return dm::asin(x); }
    static double acos(double x) { return dm::acos(x); }
    static double sqrt(double x) { return dm::sqrt(x); }
    static double atan2(double y, double x) { return dm::atan2(y, x); }
    static double fabs(double x) { return std::fabs(x); }
    static double div(double a, double b) { return dm::div(a, b); }
    static double clamp_unit(double x) { return dm::clamp_unit(x); }
    static double round(double x) { return dm::round_half_even(x); }
    static double trunc(double x) { return dm::trunc(x); }
    static bool is_nan(double x) { return std::isnan(x); }
};

}  // namespace orbisk::astronomy
