// The moon's place from a short lunar series, atmospheric refraction, the
// parallactic angle, the illumination and phase name, and one step of the
// rise and set search.
//
// Templates over a policy as in sky.hpp.  Where a formula calls one of the
// class's private operations (right ascension, declination) the policy
// supplies it: `m.rightAscension(l, b)`, `m.declination(l, b)`.
#pragma once

#include <cmath>

namespace orbisk::astronomy::moon_steps {

template <class N>
struct Equatorial {
    N ra, dec, dist;
};

// Right ascension, declination and distance in kilometres for day number d:
// three mean arguments linear in d, one periodic term each for longitude,
// latitude and distance.
template <class M>
Equatorial<typename M::N> moonCoords(M& m, const typename M::N& d) {
    using N = typename M::N;
    N L = m.rad() * (m.f(218.316) + m.f(13.176396) * d);
    N Ma = m.rad() * (m.f(134.963) + m.f(13.064993) * d);
    N F = m.rad() * (m.f(93.272) + m.f(13.22935) * d);
    N k1 = m.rad() * m.f(6.289);
    N l = L + k1 * m.sin(Ma);
    N k2 = m.rad() * m.f(5.128);
    N b = k2 * m.sin(F);
    N ra = m.rightAscension(l, b);
    N dec = m.declination(l, b);
    N dist = m.i(385001) - m.i(20905) * m.cos(Ma);
    return {ra, dec, dist};
}

// Refraction to add to altitude h (radians).  Below the horizon the
// correction of altitude 0 applies.
template <class M>
typename M::N astroRefraction(M& m, const typename M::N& h_in) {
    using N = typename M::N;
    N h = h_in;
    if (h < m.i(0)) h = m.i(0);
    N s = h + m.f(0.08901179);
    N q = m.div(m.f(0.00312536), s);
    N t = m.tan(h + q);
    return m.div(m.f(0.0002967), t);
}

// Parallactic angle for hour angle H, latitude phi and declination dec.
template <class M>
typename M::N parallacticAngle(M& m, const typename M::N& H, const typename M::N& phi, const typename M::N& dec) {
    using N = typename M::N;
    N y = m.sin(H);
    N a1 = m.tan(phi);
    N a2 = m.cos(dec);
    N a = a1 * a2;
    N c1 = m.sin(dec);
    N c2 = m.cos(H);
    N c = c1 * c2;
    return m.atan2(y, a - c);
}

template <class N>
struct Illumination {
    N fraction;  // lit fraction of the disc, 0 to 1
    N phase;     // 0 and 1 new moon, 0.5 full moon
    N angle;     // position angle of the bright limb, radians
};

// Illumination from the moon's (mra, mdec, mdist) and the sun's (sdec, sra)
// equatorial places; the sun's distance is 149598000 km.  The cosine of the
// elongation is kept inside [-1, 1]: rounding can push it past when sun and
// moon stand in the same or the opposite direction.
template <class M>
Illumination<typename M::N> illumination(M& m, const typename M::N& mra, const typename M::N& mdec,
                                         const typename M::N& mdist, const typename M::N& sdec,
                                         const typename M::N& sra) {
    using N = typename M::N;
    N sdist = m.i(149598000);
    N e1 = m.sin(sdec) * m.sin(mdec);
    N e2 = (m.cos(sdec) * m.cos(mdec)) * m.cos(sra - mra);
    N phi = m.acos(m.clamp_unit(e1 + e2));
    N iy = sdist * m.sin(phi);
    N ix = mdist - sdist * m.cos(phi);
    N inc = m.atan2(iy, ix);
    N ay = m.cos(sdec) * m.sin(sra - mra);
    N ax1 = m.sin(sdec) * m.cos(mdec);
    N ax2 = (m.cos(sdec) * m.sin(mdec)) * m.cos(sra - mra);
    N angle = m.atan2(ay, ax1 - ax2);
    N fraction = m.div(m.i(1) + m.cos(inc), m.i(2));
    N s = angle < m.i(0) ? m.i(-1) : m.i(1);
    N phase = m.f(0.5) + m.div((m.f(0.5) * inc) * s, m.pi());
    return {fraction, phase, angle};
}

// Name of phase number p (0 to 360).  The waning windows mirror the waxing
// ones about the full moon, so the last quarter (270) is "下弦月" as the first
// quarter (90) is "上弦月".
inline const char* phase_name(long p) {
    if (p < 12) return "朔日";
    if (p < 84) return "上峨嵋月";
    if (p < 96) return "上弦月";
    if (p < 168) return "凸月";
    if (p < 192) return "满月";
    if (p < 264) return "残月";
    if (p < 276) return "下弦月";
    if (p < 348) return "下峨嵋月";
    return "晦日";
}

// One step of the rise and set search: the parabola through (-1, h0),
// (0, h1), (1, h2) (altitudes less the horizon offset) and its zeros within
// -1 <= x <= 1.  `roots` is how many lie there (0, 1 or 2), x1 the counted
// one when there is one, x1 < x2 when there are two; `ye` the vertex value.
template <class N>
struct Parabola {
    int roots = 0;
    bool degenerate = false;  // the three points lie on a straight line
    N x1, x2, ye;
};

template <class M>
Parabola<typename M::N> parabola(M& m, const typename M::N& h0, const typename M::N& h1, const typename M::N& h2) {
    using N = typename M::N;
    Parabola<N> r;
    N a = m.div(h0 + h2, m.i(2)) - h1;
    N b = m.div(h2 - h0, m.i(2));
    N two_a = m.i(2) * a;
    if (two_a == m.i(0)) {
        // No vertex to find; the step is left out of the search.
        r.degenerate = true;
        r.x1 = r.x2 = r.ye = m.f(0.0);
        return r;
    }
    N xe = m.div(-b, two_a);
    r.ye = (a * xe + b) * xe + h1;
    N d = (b * b) - ((m.i(4) * a) * h1);
    r.x1 = r.x2 = m.f(0.0);
    if (d >= m.i(0)) {
        N dx = m.div(m.sqrt(d), m.fabs(a) * m.i(2));
        r.x1 = xe - dx;
        r.x2 = xe + dx;
        if (m.fabs(r.x1) <= m.i(1)) ++r.roots;
        if (m.fabs(r.x2) <= m.i(1)) ++r.roots;
        if (r.x1 < m.i(-1)) r.x1 = r.x2;
    }
    return r;
}

}  // namespace orbisk::astronomy::moon_steps
