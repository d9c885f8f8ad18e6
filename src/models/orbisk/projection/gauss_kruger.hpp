// Gauss-Kruger (transverse Mercator, scale 1 on the central meridian) by the
// classical power series in the longitude difference, on the four national
// reference spheroids.
//
// Every expression is written in the order of the reference formulas, so
// the results are the very doubles those formulas give in CPython.  The
// semi-major axis comes from the registry at each call; the eccentricities
// and the meridian-arc coefficients are this projection's own constants per
// spheroid code and are used exactly as written.
//
//   GaussKruger gk = GaussKruger::of(code, a);         // code 1954/1980/1984/2000
//   GaussKruger::Plane p = gk.forward(lon, lat, lon0);  // prefixed easting, northing
//   GaussKruger::Geo g = gk.inverse(x, y, lon0);        // y without prefix/false easting
#pragma once

#include "pymath.hpp"

namespace orbisk::projection {

// e^2, e'^2 and the meridian-arc coefficients A, B/2, C/4, D/6, E/8, F/10,
// G/12 of a spheroid; the arc from the equator to latitude B (radians) is
// a (1 - e^2) (a1 B - b1 sin 2B + c1 sin 4B - d1 sin 6B + e1 sin 8B - f1 sin 10B + g1 sin 12B).
struct MeridianArc {
    double e12, e22, a1, b1, c1, d1, e1, f1, g1;
};

inline constexpr MeridianArc ARC_1954{0.006693421622965863, 0.006738525414683408, 1.00505177390264,
                                      0.00253118883004163,  2.65613240640923e-06, 3.46857013689054e-09,
                                      4.91369956981997e-12, 7.25789039272222e-15, 1.07308289277072e-17};
inline constexpr MeridianArc ARC_1980{0.006694384999587975, 0.00673950181947295,  1.00505250559297,
                                      0.00253155620900067,  2.65690155540383e-06, 3.47007559905791e-09,
                                      4.91654216666523e-12, 7.26313725279036e-15, 1.07400991193685e-17};
inline constexpr MeridianArc ARC_1984{0.006694379990096569, 0.006739496742231083, 1.00505250178823,
                                      0.00253155429865335,  2.65689755559121e-06, 3.47006776962726e-09,
                                      4.91652738216042e-12, 7.2631099616205e-15,  1.07400508977617e-17};
inline constexpr MeridianArc ARC_2000{0.0066943800229006855, 0.006739496775478855, 1.00505250181315,
                                      0.00253155431116305,   2.65689758178354e-06, 3.47006782089741e-09,
                                      4.91652747897505e-12,  7.26311014033353e-15, 1.07400512135351e-17};

// The constants of one spheroid code, or nullptr for another code.
inline const MeridianArc* meridian_arc(long long code) {
    switch (code) {
    case 1954: return &ARC_1954;
    case 1980: return &ARC_1980;
    case 1984: return &ARC_1984;
    case 2000: return &ARC_2000;
    default: return nullptr;
    }
}

// Zone prefix of a forward easting, from the point's own longitude in
// degrees: 1..31 east (6 is 2, 180 is 31), 1..30 west counted from -180, 0 at
// 0.  An infinite longitude cannot be floored (FloorInfinity); NaN gives 0.
inline double gauss_kruger_prefix_zone(double longitude, MathState& st) {
    if (longitude > 0) return m_floor(longitude / 6, st) + 1;
    if (longitude < 0) return m_floor((longitude + 180) / 6, st) + 1;
    return 0;
}

// The footpoint iteration converges within seven steps for any |x| below
// about 1.6e12 m; beyond that the resolution of doubles can keep the
// correction above the tolerance for ever.  The cap stops it there, far
// above any converging case, and the last estimate is used as usual.
inline constexpr int FOOTPOINT_MAX_STEPS = 100;

struct GaussKruger {
    double a;    // semi-major axis, metres (from the registry)
    MeridianArc k;
    double one_e12;  // 1 - e^2
    double a0;       // a (1 - e^2)
    double delta;    // footpoint tolerance: 1e-5 arc-second in radians

    struct Plane {
        double easting;   // zone * 1e6 + 500000 + offset from the central meridian
        double northing;
    };
    struct Geo {
        double longitude, latitude;
    };

    static GaussKruger of(const MeridianArc& k, double a) {
        GaussKruger g;
        g.a = a;
        g.k = k;
        g.one_e12 = 1 - k.e12;
        g.a0 = a * (1 - k.e12);
        g.delta = 2.777777777777778e-09 * PI / 180;
        return g;
    }

    // Offset from the central meridian (Y) and northing (X) of a point in
    // degrees about central meridian lon0 in degrees; no failure is possible
    // for finite inputs.
    Plane offset(double longitude, double latitude, double lon0) const {
        const double B = latitude * PI / 180;
        const double l = (longitude - lon0) * PI / 180;
        const double l2 = l * l;
        const double t = std::tan(B);
        const double t2 = t * t;
        const double t4 = t2 * t2;
        const double c = std::cos(B);
        const double c2 = c * c;
        const double eta2 = k.e22 * c2;
        const double sB = std::sin(B);
        const double W = std::sqrt(1 - k.e12 * std::pow(sB, opaque(2.0)));
        const double arc = k.a1 * B - k.b1 * std::sin(2 * B) + k.c1 * std::sin(4 * B) - k.d1 * std::sin(6 * B) +
                           k.e1 * std::sin(8 * B) - k.f1 * std::sin(10 * B) + k.g1 * std::sin(12 * B);
        const double X =
            a * (one_e12 * arc +
                 t * c2 * l2 *
                     (0.5 + c2 * l2 * ((5 - t2 + 9 * eta2 + 4 * eta2 * eta2) / 24 + (61 - 58 * t2 + t4) * c2 * l2 / 720)) /
                     W);
        const double Y =
            a * (l * c * (1 + c2 * l2 * ((1 - t2 + eta2) / 6 + (5 - 18 * t2 + t4 + 14 * eta2 - 58 * eta2 * t2) * c2 * l2 / 120))) /
            W;
        return {Y, X};
    }

    // Forward projection with the zone-prefixed easting; the zone comes from
    // the longitude itself (see gauss_kruger_prefix_zone), already computed.
    Plane forward(double longitude, double latitude, double lon0, double zone) const {
        Plane p = offset(longitude, latitude, lon0);
        return {zone * 1000000.0 + 500000.0 + p.easting, p.northing};
    }

    // Footpoint latitude (radians) of northing x by Newton's iteration on the
    // meridian arc.  A NaN northing has no footpoint: NaN.
    double footpoint(double x, MathState& st) const {
        double B0 = m_div(x, a * (1 - k.e12), st) * k.a1;
        if (std::isnan(B0)) return B0;
        double Bf = 0.0;
        const double b2 = 2 * k.b1, c4 = 4 * k.c1, d6 = 6 * k.d1, e8 = 8 * k.e1, f10 = 10 * k.f1, g12 = 12 * k.g1;
        for (int step = 0; std::fabs(Bf - B0) > delta && step < FOOTPOINT_MAX_STEPS; ++step) {
            Bf = B0;
            const double s2 = m_sin(2 * Bf, st), s4 = m_sin(4 * Bf, st), s6 = m_sin(6 * Bf, st),
                         s8 = m_sin(8 * Bf, st), s10 = m_sin(10 * Bf, st), s12 = m_sin(12 * Bf, st);
            const double F = a0 * (k.a1 * Bf - k.b1 * s2 + k.c1 * s4 - k.d1 * s6 + k.e1 * s8 - k.f1 * s10 + k.g1 * s12);
            const double cs2 = m_cos(2 * Bf, st), cs4 = m_cos(4 * Bf, st), cs6 = m_cos(6 * Bf, st),
                         cs8 = m_cos(8 * Bf, st), cs10 = m_cos(10 * Bf, st), cs12 = m_cos(12 * Bf, st);
            const double Fp = a0 * (k.a1 - b2 * cs2 + c4 * cs4 - d6 * cs6 + e8 * cs8 - f10 * cs10 + g12 * cs12);
            if (!st.ok()) return NAN;
            B0 = Bf + m_div(x - F, Fp, st);
        }
        return Bf;
    }

    // Inverse projection of northing x and signed offset y from central
    // meridian lon0 (prefix and false easting already removed).
    Geo inverse(double x, double y, double lon0, MathState& st) const {
        const double Bf = footpoint(x, st);
        if (!st.ok()) return {NAN, NAN};
        const double sBf = m_sin(Bf, st);
        const double W = m_sqrt(1 - k.e12 * sBf * sBf, st);
        const double N = m_div(a, W, st);
        const double t = m_tan(Bf, st);
        const double t2 = t * t;
        const double t4 = t2 * t2;
        const double cBf = m_cos(Bf, st);
        const double eta2 = k.e22 * cBf * cBf;
        const double yn = m_div(y, N, st);
        const double yn2 = yn * yn;
        const double lon =
            lon0 + m_div(yn * (1 - (1 + 2 * t2 + eta2) * yn2 / 6 +
                               (5 + 28 * t2 + 24 * t4 + 6 * eta2 + 8 * eta2 * t2) * yn2 * yn2 / 120),
                         cBf, st) *
                       180 / PI;
        const double rho2 = m_div(2 * a0, m_pow(W, 3.0, st), st);  // twice the meridian radius of curvature
        const double lat =
            (Bf - m_div(t, rho2, st) * y * yn *
                      (1 - (5 + 3 * t2 + eta2 - 9 * eta2 * t2) * yn2 / 12 + (61 + 90 * t2 + 45 * t4) * yn2 * yn2 / 360)) *
            180 / PI;
        if (!st.ok()) return {NAN, NAN};
        return {lon, lat};
    }
};

}  // namespace orbisk::projection
