// Double-precision arithmetic with the interpreter's error rules.
//
// The astronomy formulas are written once, as templates over a "policy" that
// supplies the number type, literals, the math functions and the class
// constants.  DMath is the policy of plain doubles: each function is the
// kernel's (module/pymath.hpp), which gives the same value as the
// interpreter's `math` module and records where the interpreter would fail.
// The other policy computes with the interpreter's own numbers, whose
// failures are exceptions; so that a formula stops at the same step with
// either policy, DMath throws the recorded failure as a MathFailure
// (module/pymath.hpp), which the operation frame raises.  Nothing in here
// touches Python.
#pragma once

#include <cmath>

#include "module/pymath.hpp"

namespace orbisk::astronomy {

// The value of a step of the kernel's arithmetic (a function that records
// its failure in a MathState), or its failure thrown.  Always inlined: the
// compiler then sees the sine and the cosine of one angle side by side and
// takes both with one sincos call.
template <auto Step, class... Args>
[[gnu::always_inline]] inline double checked(Args... args) {
    MathState st;
    const double r = Step(args..., st);
    if (!st.ok()) throw MathFailure{st.error};
    return r;
}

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
    [[gnu::always_inline]] static double sin(double x) { return checked<m_sin>(x); }
    [[gnu::always_inline]] static double cos(double x) { return checked<m_cos>(x); }
    [[gnu::always_inline]] static double tan(double x) { return checked<m_tan>(x); }
    [[gnu::always_inline]] static double asin(double x) { return checked<m_asin>(x); }
    [[gnu::always_inline]] static double acos(double x) { return checked<m_acos>(x); }
    [[gnu::always_inline]] static double sqrt(double x) { return checked<m_sqrt>(x); }
    static double atan2(double y, double x) { return m_atan2(y, x); }
    static double fabs(double x) { return std::fabs(x); }
    // math.pow
    [[gnu::always_inline]] static double pow(double x, double y) { return checked<m_pow>(x, y); }
    [[gnu::always_inline]] static double div(double a, double b) { return checked<m_div>(a, b); }
    // Keeps a sine or cosine that rounding pushed just past one inside
    // [-1, 1] (a NaN stays NaN).
    static double clamp_unit(double x) { return x > 1.0 ? 1.0 : (x < -1.0 ? -1.0 : x); }
    // round(x), an integer: halves to even
    [[gnu::always_inline]] static double round(double x) { return checked<m_round>(x); }
    // int(x) of a real
    [[gnu::always_inline]] static double trunc(double x) { return checked<m_trunc>(x); }
    static bool is_nan(double x) { return std::isnan(x); }
};

}  // namespace orbisk::astronomy
