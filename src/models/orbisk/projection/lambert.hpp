// Lambert conformal conic with two standard parallels on a reference
// spheroid (semi-major axis a, flattening f), no false origin: the point at
// the central meridian and origin latitude maps to (0, 0).
//
//   MathState st;
//   Lambert lc = Lambert::setup(a, f, lon0, lat0, parallel1, parallel2, st);
//   auto [x, y] = lc.forward(lon, lat, st);
//   auto [lon, lat] = lc.inverse(x, y, st);
//
// Degenerate cones are not tested for beforehand; they fail in the setup as
// CPython's arithmetic would (equal parallels and parallels symmetric about
// the equator: ZeroDivision; a parallel at the north pole: Domain or
// ZeroDivision).
#pragma once

#include "module/pymath.hpp"

namespace orbisk::projection {

namespace lcc {

// m of a latitude: cos phi / sqrt(1 - es sin^2 phi).
inline double calc_m(double phi, double es, MathState& st) {
    return m_div(m_cos(phi, st), m_sqrt(1 - es * m_pow(m_sin(phi, st), 2.0, st), st), st);
}

// t of a latitude: tan(pi/4 - phi/2) / ((1 - e sin phi) / (1 + e sin phi))^(e/2).
inline double calc_t(double phi, double e, MathState& st) {
    const double esinphi = e * m_sin(phi, st);
    return m_div(m_tan(PI / 4 - phi / 2, st), m_pow(m_div(1 - esinphi, 1 + esinphi, st), e / 2, st), st);
}

// Radius of the parallel whose t is given: (a F) t^n.
inline double calc_r(double a, double F, double t, double n, MathState& st) { return a * F * m_pow(t, n, st); }

// One step of the latitude iteration.
inline double calc_phi(double t_i, double e, double phi, MathState& st) {
    const double esinphi = e * m_sin(phi, st);
    return PI / 2 - 2 * m_atan(t_i * m_pow(m_div(1 - esinphi, 1 + esinphi, st), e / 2, st), st);
}

// The latitude whose t is t_i: at most ten refinements after the first
// estimate, stopping when two estimates agree to 1e-9 radians; the last
// estimate is returned either way (a NaN difference stops at once).
inline double solve_phi(double t_i, double e, double init, MathState& st) {
    int i = 0;
    double phi = init;
    double newphi = calc_phi(t_i, e, phi, st);
    while (std::fabs(newphi - phi) > 1e-9 && i < 10) {
        i += 1;
        phi = newphi;
        newphi = calc_phi(t_i, e, phi, st);
    }
    return newphi;
}

}  // namespace lcc

struct Lambert {
    double a;     // semi-major axis, metres
    double e;     // first eccentricity
    double lam0;  // central meridian, radians
    double n;     // cone constant
    double F;     // cone scale
    double rF;    // radius of the origin parallel (northing of the apex)

    struct Pair {
        double first, second;
    };

    static Lambert setup(double a, double f, double central_meridian, double origin_latitude, double parallel1,
                         double parallel2, MathState& st) {
        Lambert p;
        p.a = a;
        p.lam0 = radians(central_meridian);
        const double es = 2 * f - f * f;
        p.e = m_sqrt(es, st);
        const double phi1 = radians(parallel1);
        const double phi2 = radians(parallel2);
        const double phi0 = radians(origin_latitude);
        const double m1 = lcc::calc_m(phi1, es, st);
        const double m2 = lcc::calc_m(phi2, es, st);
        const double tF = lcc::calc_t(phi0, p.e, st);
        const double t1 = lcc::calc_t(phi1, p.e, st);
        const double t2 = lcc::calc_t(phi2, p.e, st);
        const double ln_m = m_log(m_div(m1, m2, st), st);
        const double ln_t = m_log(m_div(t1, t2, st), st);
        p.n = m_div(ln_m, ln_t, st);
        p.F = m_div(m1, p.n * m_pow(t1, p.n, st), st);
        p.rF = lcc::calc_r(a, p.F, tF, p.n, st);
        return p;
    }

    // The longitude difference is used as it is, not brought into +-180.
    Pair forward(double longitude, double latitude, MathState& st) const {
        const double t = lcc::calc_t(radians(latitude), e, st);
        const double r = lcc::calc_r(a, F, t, n, st);
        const double theta = n * (radians(longitude) - lam0);
        return {r * m_sin(theta, st), rF - r * m_cos(theta, st)};
    }

    // A point on the horizontal line through the apex (y = rF) is a
    // ZeroDivision; NaN coordinates give NaN results.
    Pair inverse(double x, double y, MathState& st) const {
        const double theta = m_atan(m_div(x, rF - y, st), st);
        double r = m_sqrt(x * x + (rF - y) * (rF - y), st);
        if (!(n > 0)) r = -r;
        const double t = m_pow(m_div(r, a * F, st), m_div(1.0, n, st), st);
        const double lon = degrees(m_div(theta, n, st) + lam0);
        const double lat = degrees(lcc::solve_phi(t, e, 0.0, st));
        return {lon, lat};
    }
};

}  // namespace orbisk::projection
