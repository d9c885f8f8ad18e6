// The steps that find the Julian days of the day's sun events: the horizon
// dip, the cycle number, the approximate and corrected solar transit, and the
// passage of the sun's centre through a given altitude.
//
// Templates over a policy as in sky.hpp; the operation order is the
// interpreter's evaluation order of the formulas.
#pragma once

namespace orbisk::astronomy::sun_events {

// Dip of the horizon in degrees for an observer `height` metres up:
// -2.076 arcminutes per square root of a metre.  A place at or below the
// horizon reference (a negative height) sees no dip: 0.
template <class M>
typename M::N observerAngle(M& m, const typename M::N& height) {
    using N = typename M::N;
    if (height < m.i(0)) return m.f(0.0);
    N s = m.sqrt(height);
    N t = m.f(-2.076) * s;
    return m.div(t, m.i(60));
}

// The cycle number: the solar transit within half a day of day number d,
// rounded half to even (an integer).
template <class M>
typename M::N julianCycle(M& m, const typename M::N& d, const typename M::N& lw) {
    using N = typename M::N;
    N u = d - m.f(0.0009);
    N v = m.div(lw, m.i(2) * m.pi());
    N c = u - v;
    return m.round(c);
}

// Approximate day number at which the sun stands at hour angle Ht west of
// the meridian in cycle n.
template <class M>
typename M::N approxTransit(M& m, const typename M::N& Ht, const typename M::N& lw, const typename M::N& n) {
    using N = typename M::N;
    N u = Ht + lw;
    N v = m.div(u, m.i(2) * m.pi());
    N t = m.f(0.0009) + v;
    return t + n;
}

// Julian day of that moment, corrected by the sun's mean anomaly M_ and twice
// its ecliptic longitude L.
template <class M>
typename M::N solarTransitJ(M& m, const typename M::N& ds, const typename M::N& M_, const typename M::N& L) {
    using N = typename M::N;
    N j = m.j2000();
    N u = j + ds;
    N v = m.f(0.0053) * m.sin(M_);
    N t = u + v;
    N e = m.f(0.0069) * m.sin(m.i(2) * L);
    return t - e;
}

// Julian day at which the sun's centre passes down through altitude h after
// the transit.  Returns false (and leaves `out` alone) when the sun does not
// reach that altitude on that day at that latitude: the cosine of the hour
// angle then lies outside [-1, 1].
template <class M>
bool getSetJ(M& m, const typename M::N& h, const typename M::N& lw, const typename M::N& phi, const typename M::N& dec,
             const typename M::N& n, const typename M::N& M_, const typename M::N& L, typename M::N& out) {
    using N = typename M::N;
    N s1 = m.sin(h);
    N s2 = m.sin(phi);
    N s3 = m.sin(dec);
    N p = s1 - s2 * s3;
    N c1 = m.cos(phi);
    N q = c1 * m.cos(dec);
    N x = m.div(p, q);
    if (x < m.i(-1) || x > m.i(1)) return false;
    N w = m.acos(x);
    N a = approxTransit(m, w, lw, n);
    out = solarTransitJ(m, a, M_, L);
    return true;
}

// getSetJ for every row of one day, with the terms that do not depend on the
// row computed once: the same operations on the same values, so the same
// results bit for bit.  For the double policy, whose functions have no side
// effects.
template <class M>
struct SetRows {
    using N = typename M::N;
    M& m;
    N lw, n, M_, L;
    N s23, q, j, v, e;

    SetRows(M& m_, const N& lw_, const N& phi, const N& dec, const N& n_, const N& Ma, const N& La)
        : m(m_), lw(lw_), n(n_), M_(Ma), L(La) {
        s23 = m.sin(phi) * m.sin(dec);
        q = m.cos(phi) * m.cos(dec);
        j = m.j2000();
        v = m.f(0.0053) * m.sin(M_);
        e = m.f(0.0069) * m.sin(m.i(2) * L);
    }

    bool operator()(const N& h, N& out) {
        N p = m.sin(h) - s23;
        N x = m.div(p, q);
        if (x < m.i(-1) || x > m.i(1)) return false;
        N a = approxTransit(m, m.acos(x), lw, n);
        out = ((j + a) + v) - e;
        return true;
    }
};

}  // namespace orbisk::astronomy::sun_events
