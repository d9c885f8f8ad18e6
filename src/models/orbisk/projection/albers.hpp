// Albers equal-area conic on a sphere of radius a with two standard
// parallels.  The cone is set up once per parameter set; forward and inverse
// then take degrees and metres.
//
//   MathState st;
//   Albers al = Albers::setup(a, lon0, lat0, parallel1, parallel2, st);
//   auto [x, y] = al.forward(lon, lat, st);
//   auto [lon, lat] = al.inverse(x, y, st);
//
// ro0 and ro carry the sign of the cone constant n (negative for a cone whose
// apex lies towards the south pole).  Symmetric parallels (n = 0) fail the
// setup with ZeroDivision.
#pragma once

#include "module/pymath.hpp"

namespace orbisk::projection {

struct Albers {
    double a;     // sphere radius, metres
    double lam0;  // central meridian, radians
    double n;     // cone constant
    double c;     // the constant C
    double ro0;   // radius of the origin's parallel on the unit sphere

    struct Pair {
        double first, second;
    };

    static Albers setup(double a, double central_meridian, double origin_latitude, double parallel1, double parallel2,
                        MathState& st) {
        Albers p;
        p.a = a;
        p.lam0 = radians(central_meridian);
        const double rad = PI / 180;
        const double phi1 = parallel1 * rad;
        const double phi2 = parallel2 * rad;
        p.n = 0.5 * (m_sin(phi1, st) + m_sin(phi2, st));
        p.c = m_pow(m_cos(phi1, st), 2.0, st) + 2 * p.n * m_sin(phi1, st);
        p.ro0 = m_div(m_sqrt(p.c - 2 * p.n * m_sin(radians(origin_latitude), st), st), p.n, st);
        return p;
    }

    // The longitude difference is not reduced to +-180 degrees.
    Pair forward(double longitude, double latitude, MathState& st) const {
        const double cita = n * (radians(longitude) - lam0);
        const double ro = m_div(m_sqrt(c - 2 * n * m_sin(radians(latitude), st), st), n, st);
        return {ro * m_sin(cita, st) * a, (ro0 - ro * m_cos(cita, st)) * a};
    }

    // The longitude is not reduced to +-180 degrees; points outside the image
    // of the projection are domain errors of the arcsine.
    Pair inverse(double x, double y, MathState& st) const {
        const double xp = m_div(x, a, st);
        const double yp = m_div(y, a, st);
        const double s = n > 0 ? 1 : -1;
        const double theta = m_atan2(s * xp, s * (ro0 - yp));
        const double lon = degrees(lam0 + m_div(theta, n, st));
        const double rho2 = m_pow(m_sqrt(xp * xp + (ro0 - yp) * (ro0 - yp), st), 2.0, st);
        const double lat = degrees(m_asin(m_div(c - rho2 * n * n, 2 * n, st), st));
        return {lon, lat};
    }
};

}  // namespace orbisk::projection
