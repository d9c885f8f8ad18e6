// The arithmetic of area and length measurement, in plain C++.
//
// Every result must be the very double that the same steps give with
// CPython floats: the float power operator, the built-in sum, min and max
// (module/pymath.hpp), and Vincenty's inverse formula evaluated left to
// right.  Failures are recorded, never raised, here; the Python layer
// (measurement.cpp) turns them into the interpreter's exceptions and the
// operation's messages.
#pragma once

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

#include <geodesic.h>

#include "module/pymath.hpp"

namespace orbisk::topology {

// Bounds of a ring or line: strict comparisons, starting from the infinities,
// so a NaN never replaces a bound.
struct Bounds {
    double west = HUGE_VAL, south = HUGE_VAL, east = -HUGE_VAL, north = -HUGE_VAL;
    void add(double x, double y) {
        if (x < west) west = x;
        if (x > east) east = x;
        if (y < south) south = y;
        if (y > north) north = y;
    }
};

// The machine epsilon the zone comparisons use (sys.float_info.epsilon).
inline constexpr double EPSILON = DBL_EPSILON;

// Vincenty's inverse formula on a spheroid of semi-major axis a and
// flattening f, between two points in degrees.  Returns the distance in
// metres, 0.0 when sin(sigma) falls below 1e-15 on a pass (or no pass runs),
// and -1.0 when 19 passes do not converge.  `passes` tells how many ran.
// Every product and quotient is taken left to right as written; the
// functions are the library's, with the math module's domain checks.
struct Vincenty {
    enum class End : std::uint8_t { Converged, Vanished, NoPass, NoConvergence };
    double distance = 0.0;
    End end = End::Converged;
    int passes = 0;
    double cos_sigma = 0.0;  // cos(sigma) of the last pass: negative beyond a quarter turn
};

inline Vincenty vincenty(double a, double f, double longitude1, double latitude1, double longitude2, double latitude2,
                         MathState& st) {
    Vincenty out;
    const double b = a * (1 - f);
    const double rad = PI / 180;
    const double lon1 = longitude1 * rad, lat1 = latitude1 * rad;
    const double lon2 = longitude2 * rad, lat2 = latitude2 * rad;
    const double L = lon2 - lon1;
    const double U1 = m_atan((1 - f) * m_tan(lat1, st), st);
    const double U2 = m_atan((1 - f) * m_tan(lat2, st), st);
    if (!st.ok()) return out;
    const double sinU1 = m_sin(U1, st), cosU1 = m_cos(U1, st);
    const double sinU2 = m_sin(U2, st), cosU2 = m_cos(U2, st);
    double la = L, lp = 2 * PI;
    int iterLimit = 20;
    double sigma = 0.0, sinSigma = 0.0, cosSigma = 0.0, cos2SigmaM = 0.0, cosSqAlpha = 0.0;
    while (std::fabs(la - lp) > 1e-12 && --iterLimit > 0) {
        ++out.passes;
        const double sinla = m_sin(la, st), cosla = m_cos(la, st);
        if (!st.ok()) return out;
        const double p = cosU2 * sinla;
        const double q = cosU1 * sinU2 - sinU1 * cosU2 * cosla;
        sinSigma = m_sqrt(p * p + q * q, st);
        if (!st.ok()) return out;
        if (sinSigma < 1e-15) {
            out.end = Vincenty::End::Vanished;
            out.cos_sigma = sinU1 * sinU2 + cosU1 * cosU2 * cosla;
            return out;
        }
        cosSigma = sinU1 * sinU2 + cosU1 * cosU2 * cosla;
        sigma = m_atan2(sinSigma, cosSigma);
        const double alpha = m_asin(cosU1 * cosU2 * sinla / sinSigma, st);
        const double cosAlpha = m_cos(alpha, st);
        cosSqAlpha = cosAlpha * cosAlpha;
        cos2SigmaM = cosSigma - m_div(2 * sinU1 * sinU2, cosSqAlpha, st);
        const double C = f / 16 * cosSqAlpha * (4 + f * (4 - 3 * cosSqAlpha));
        lp = la;
        const double sinAlpha = m_sin(alpha, st);
        if (!st.ok()) return out;
        la = L + (1 - C) * f * sinAlpha *
                     (sigma + C * sinSigma * (cos2SigmaM + C * cosSigma * (-1 + 2 * cos2SigmaM * cos2SigmaM)));
    }
    if (out.passes == 0) out.end = Vincenty::End::NoPass;
    if (iterLimit == 0) {
        out.end = Vincenty::End::NoConvergence;
        out.distance = -1.0;
        return out;
    }
    const double uSq = m_div(cosSqAlpha * (a * a - b * b), b * b, st);
    if (!st.ok()) return out;
    const double A = 1 + uSq / 16384 * (4096 + uSq * (-768 + uSq * (320 - 175 * uSq)));
    const double B = uSq / 1024 * (256 + uSq * (-128 + uSq * (74 - 47 * uSq)));
    const double deltaSigma =
        B * sinSigma *
        (cos2SigmaM + B / 4 *
                          (cosSigma * (-1 + 2 * cos2SigmaM * cos2SigmaM) -
                           B / 6 * cos2SigmaM * (-3 + 4 * sinSigma * sinSigma) * (-3 + 4 * cos2SigmaM * cos2SigmaM)));
    out.distance = b * A * (sigma - deltaSigma);
    out.cos_sigma = cosSigma;
    return out;
}

// The spheroid of a registry record with PROJ's geodesic (Karney's
// algorithms, accurate to about 15 nanometres on the Earth's spheroids).
struct Spheroid {
    double a, f;
    geod_geodesic g;
    Spheroid(double a_, double f_) : a(a_), f(f_) { geod_init(&g, a, f); }

    double inverse(double lon1, double lat1, double lon2, double lat2) const {
        double s12 = NAN;
        geod_inverse(&g, lat1, lon1, lat2, lon2, &s12, nullptr, nullptr);
        return s12;
    }

    // The area (signed: positive counter-clockwise) and the perimeter of the
    // polygon of geodesic edges through the points, closed from the last
    // point to the first.  `keep_going` is asked once per point; false from
    // it ends the work unfinished, and the result is false.
    template <class KeepGoing>
    bool polygon(const std::vector<double>& lon, const std::vector<double>& lat, double& area, double& perimeter,
                 KeepGoing&& keep_going) const {
        geod_polygon p;
        geod_polygon_init(&p, 0);
        for (std::size_t k = 0; k < lon.size(); ++k) {
            if (!keep_going()) return false;
            geod_polygon_addpoint(&g, &p, lat[k], lon[k]);
        }
        geod_polygon_compute(&g, &p, 0, 1, &area, &perimeter);
        return true;
    }
};

// Whether the measures of a ring in a spherical Albers plane are surely
// those of its geodesic polygon within 1%, without computing the polygon.
//
// The plane is the cone of constant n and C on the sphere of the spheroid's
// semi-major axis a; the ring's latitudes, as the cone takes them (absolute
// values), lie within [lo, hi] degrees, and no edge spans more than 2 degrees
// of longitude or latitude.  The map from the spheroid to the plane scales
// lengths along the parallels by K = k a / N and along the meridians by
// H = a / (k M) (k the cone's own scale sqrt(C - 2 n sin phi) / cos phi, N and
// M the spheroid's radii of curvature), lengths in any other direction by a
// factor between the two, and areas by K H = a^2 / (M N), which falls from
// 1 / (1 - e^2) at the equator to 1 - e^2 at the poles.  Over a band that
// holds the plane's straight edges and the geodesic edges alike (edges of 2
// degrees leave the vertices' band by less than 0.03 / cos(hi) degrees),
// each plane edge is thus the geodesic between its ends times a factor
// between the least and the greatest of K and H, and so is the perimeter.
// The plane area A is the integral of K H over the region enclosed, and the
// geodesic polygon's G that of 1, both counted with the ring's winding
// number, whose absolute integral is at most `enclosed` / min K H
// (`enclosed`: the triangles of a fan over the edges taken without sign, in
// the plane's units, as `area`).  With K H = m +- h over the band, A - m G
// is thus at most b = h enclosed / min K H, and A - G at most |m - 1| G + b.
// Where the straight and the geodesic edges part, they bound regions below
// 1e-5 of the area for edges of 2 degrees.  Both bounds are asked to hold
// within 0.9%, leaving the rest of the 1% to those regions, to the sampling
// of K and H (at most 0.02% of their values up to 70 degrees), and to
// rounding.
inline bool cone_surely_holds(double n, double C, double f, double lo, double hi, double area, double enclosed) {
    constexpr double TOLERANCE = 0.009;
    constexpr int STEPS = 256;
    if (!(lo >= 0 && hi <= 70 && lo <= hi && n > 0 && area > 0)) return false;
    const double rad = PI / 180;
    const double margin = 0.06 / std::cos(hi * rad);
    const double south = std::max(0.0, lo - margin), north = hi + margin;
    const double e2 = f * (2 - f);
    const auto area_scale = [&](double phi) {
        const double s = std::sin(phi * rad), w = 1 - e2 * s * s;
        return w * w / (1 - e2);
    };
    const double most = area_scale(south), least = area_scale(north);
    const double m = (most + least) / 2, h = (most - least) / 2;
    const double off = std::fabs(m - 1), b = h * enclosed / least;
    // G is at least (A - b) / m, and m at most 1 + off.
    if (!(b < area && off + b * (1 + off) / (area - b) <= TOLERANCE)) return false;
    for (int k = 0; k <= STEPS; ++k) {
        const double phi = (south + (north - south) * k / STEPS) * rad;
        const double s = std::sin(phi), c = std::cos(phi);
        const double q = C - 2 * n * s;
        if (!(q > 0)) return false;
        const double cone = std::sqrt(q) / c;
        const double w = 1 - e2 * s * s;
        const double K = cone * std::sqrt(w), H = w * std::sqrt(w) / ((1 - e2) * cone);
        if (!(std::fabs(K - 1) <= TOLERANCE && std::fabs(H - 1) <= TOLERANCE)) return false;
    }
    return true;
}

// The Spheroid of a semi-major axis and flattening, kept from the last call
// (the series coefficients cost about as much as a geodesic).  Callers hold
// the interpreter's lock.
inline const Spheroid& spheroid_of(double a, double f) {
    static Spheroid last(6378137.0, 1 / 298.257222101);
    if (std::bit_cast<std::uint64_t>(last.a) != std::bit_cast<std::uint64_t>(a) ||
        std::bit_cast<std::uint64_t>(last.f) != std::bit_cast<std::uint64_t>(f))
        last = Spheroid(a, f);
    return last;
}

// The geodesic distance.  Vincenty's formula gives the true distance
// wherever it converges away from the antipode, and its result is kept
// there.  Near the antipode it may give 0.0, not converge, or converge on a
// path that is not the shortest (two points on the equator nearly opposite
// each other are joined by a geodesic over the poles' side, not along the
// equator): there, and wherever the formula's result is not the geodesic's
// within 1e-10, Karney's solution is taken.  A longitude difference of a
// whole turn, which leaves the formula no pass to run, is taken as the same
// meridian; NaN gives NaN.
inline double geodesic_distance(const Spheroid& sp, double longitude1, double latitude1, double longitude2,
                                double latitude2, MathState& st) {
    const Vincenty v = vincenty(sp.a, sp.f, longitude1, latitude1, longitude2, latitude2, st);
    if (!st.ok()) return NAN;
    switch (v.end) {
    case Vincenty::End::Converged: {
        // the formula goes astray only beyond a quarter turn
        if (!(v.cos_sigma < 0)) return v.distance;
        const double s = sp.inverse(longitude1, latitude1, longitude2, latitude2);
        return std::fabs(v.distance - s) <= 1e-10 * s ? v.distance : s;
    }
    case Vincenty::End::Vanished:
        if (v.cos_sigma > 0) return 0.0;
        break;
    case Vincenty::End::NoPass: {
        if (std::isnan(longitude1) || std::isnan(longitude2) || std::isnan(latitude1) || std::isnan(latitude2))
            return NAN;
        const double lon2 = longitude1 + std::remainder(longitude2 - longitude1, 360.0);
        if (lon2 == longitude2) break;
        return geodesic_distance(sp, longitude1, latitude1, lon2, latitude2, st);
    }
    case Vincenty::End::NoConvergence: break;
    }
    return sp.inverse(longitude1, latitude1, longitude2, latitude2);
}

}  // namespace orbisk::topology
