// The sun's low-precision position and the passage from sky coordinates to
// horizontal ones.
//
// Every function is a template over a policy `m` (see dmath.hpp): with DMath
// the numbers are doubles, with the Python layer's policy they are the
// interpreter's number objects.  `m.cos_alfa()` and `m.sin_alfa()` are the
// cosine and sine of the obliquity `_alfa`, read from the class at each use.  The order of the operations below is the
// order in which the interpreter evaluates the formulas; it decides the last
// bits of the results, so keep it.  Angles are radians and are never reduced
// to one turn.
#pragma once

namespace orbisk::astronomy::sky {

// The sun's mean anomaly for day number d.  The factor multiplies the sum in
// degrees, not each term.
template <class M>
typename M::N solarMeanAnomaly(M& m, const typename M::N& d) {
    using N = typename M::N;
    N rad = m.rad();
    N p = m.f(0.98560028) * d;
    N s = m.f(357.5291) + p;
    return rad * s;
}

// The sun's ecliptic longitude for mean anomaly M_: mean anomaly, equation of
// centre, longitude of the perihelion and half a turn.
template <class M>
typename M::N eclipticLongitude(M& m, const typename M::N& M_) {
    using N = typename M::N;
    N rad = m.rad();
    N t1 = m.f(1.9148) * m.sin(M_);
    N t2 = m.f(0.02) * m.sin(m.i(2) * M_);
    N t12 = t1 + t2;
    N t3 = m.f(0.0003) * m.sin(m.i(3) * M_);
    N C = rad * (t12 + t3);
    N P = m.rad() * m.f(102.9372);
    return ((M_ + C) + P) + m.pi();
}

// Right ascension from ecliptic longitude l and latitude b.
template <class M>
typename M::N rightAscension(M& m, const typename M::N& l, const typename M::N& b) {
    using N = typename M::N;
    N a1 = m.sin(l);
    N a2 = m.cos_alfa();
    N a = a1 * a2;
    N c1 = m.tan(b);
    N c2 = m.sin_alfa();
    N c = c1 * c2;
    N y = a - c;
    return m.atan2(y, m.cos(l));
}

// Declination from ecliptic longitude l and latitude b.  The sum is the sine
// of an angle; rounding can carry it a last bit past one at the pole of the
// ecliptic, so it is kept inside [-1, 1] before the arc sine.
template <class M>
typename M::N declination(M& m, const typename M::N& l, const typename M::N& b) {
    using N = typename M::N;
    N a1 = m.sin(b);
    N a2 = m.cos_alfa();
    N a = a1 * a2;
    N c1 = m.cos(b);
    N c2 = m.sin_alfa();
    N c = (c1 * c2) * m.sin(l);
    return m.asin(m.clamp_unit(a + c));
}

// Local sidereal angle for day number d and west longitude lw.
template <class M>
typename M::N siderealTime(M& m, const typename M::N& d, const typename M::N& lw) {
    using N = typename M::N;
    N rad = m.rad();
    N p = m.f(360.9856235) * d;
    N s = m.f(280.16) + p;
    N q = rad * s;
    return q - lw;
}

// Azimuth from the south, positive towards the west.
template <class M>
typename M::N azimuth(M& m, const typename M::N& H, const typename M::N& phi, const typename M::N& dec) {
    using N = typename M::N;
    N y = m.sin(H);
    N a1 = m.cos(H);
    N a2 = m.sin(phi);
    N a = a1 * a2;
    N c1 = m.tan(dec);
    N c2 = m.cos(phi);
    N c = c1 * c2;
    return m.atan2(y, a - c);
}

// Altitude above the horizon.  At the zenith and the nadir rounding can carry
// the sine a last bit past one; it is kept inside [-1, 1].
template <class M>
typename M::N altitude(M& m, const typename M::N& H, const typename M::N& phi, const typename M::N& dec) {
    using N = typename M::N;
    N a1 = m.sin(phi);
    N a2 = m.sin(dec);
    N a = a1 * a2;
    N c1 = m.cos(phi);
    N c2 = m.cos(dec);
    N c = (c1 * c2) * m.cos(H);
    return m.asin(m.clamp_unit(a + c));
}

}  // namespace orbisk::astronomy::sky
