// Look angles of a geostationary satellite: a closed construction in the
// observer's meridian plane and in the equatorial plane.
//
// Points: O the Earth's centre; E the ground point on the meridian ellipse
// (semi-axes A and B), taken at geocentric latitude phi; P the observer, E
// raised by the elevation along the ellipse normal; G where that normal meets
// the equatorial plane; T where the meridian's tangent at E meets it; S the
// satellite on its orbit of radius R in the equatorial plane.
//
// The construction is written for places north of the equator.  A place south
// of it is the mirror image of its northern twin in the equatorial plane, so
// it gets the twin's elevation angle and range and the azimuth mirrored about
// the east-west line.  On the equator itself the satellite lies in the plane
// of the observer's east and up directions, so it is due east or due west.
// The side (east or west) comes from the shorter arc between the two
// meridians, also across the 180 degree meridian.  A satellite more than a
// quarter turn away (below the horizon) lies behind the plane through G
// square to GT, so its horizontal direction points back past T.
//
// Within a thousandth of a degree of the equator (but not on it) the
// construction loses its precision: G and T run off towards the infinite and
// the cosines near a right angle cancel.  There the same geometry is taken as
// vectors: the observer's up, east and north directions and the line of sight.
#pragma once

#include <cmath>

namespace orbisk::astronomy::satellite {

inline constexpr double A = 6378137.0;
inline constexpr double B = 6356752.314245179;
inline constexpr double HEIGHT = 35766922.0;
inline constexpr double R = A + HEIGHT;  // 42145059.0

template <class N>
struct LookAngles {
    N azimuth;   // radians clockwise from true north
    N slope;     // elevation angle, radians
    N distance;  // metres
};

// The azimuth of the mirror image in the equatorial plane: north and south
// exchanged, east and west kept.
template <class M>
typename M::N mirror(M& m, const typename M::N& azimuth) {
    using N = typename M::N;
    N z = m.pi() - azimuth;
    if (z < m.i(0)) z = z + m.i(2) * m.pi();
    return z;
}

// The geometry as vectors in the observer's meridian frame (x towards the
// meridian in the equatorial plane, y east, z north), for 0 < phi.
template <class M>
LookAngles<typename M::N> vectorLookAngles(M& m, const typename M::N& lonRad, const typename M::N& phi,
                                           const typename M::N& satRad, const typename M::N& elevation) {
    using N = typename M::N;
    const N a = m.f(A), b = m.f(B), Rn = m.f(R);
    N cphi = m.cos(phi), sphi = m.sin(phi);
    N r = m.div(m.i(1), m.sqrt(m.pow(m.div(cphi, a), m.i(2)) + m.pow(m.div(sphi, b), m.i(2))));
    N ex = r * cphi, ez = r * sphi;
    N nx = m.div(ex, a * a), nz = m.div(ez, b * b);
    N k = m.sqrt(nx * nx + nz * nz);
    nx = m.div(nx, k);
    nz = m.div(nz, k);
    N px = ex + elevation * nx, pz = ez + elevation * nz;
    N d = satRad - lonRad;  // the satellite's longitude east of the observer's
    N vx = Rn * m.cos(d) - px, vy = Rn * m.sin(d), vz = -pz;
    N north = nx * vz - nz * vx;
    N up = vx * nx + vz * nz;
    N dist = m.sqrt((vx * vx + vy * vy) + vz * vz);
    N azimuth = m.atan2(vy, north);
    if (azimuth < m.i(0)) azimuth = azimuth + m.i(2) * m.pi();
    // The elevation angle from its tangent keeps its precision next to the
    // zenith, where the arc sine of up / dist would not.
    N slope = m.atan2(up, m.sqrt(vy * vy + north * north));
    return {azimuth, slope, dist};
}

// lonRad, latRad and satRad are the three angles in radians (`_rad` times the
// degrees, as the caller formed them); lonDeg and satDeg the longitudes in
// degrees, which pick the side of the shorter arc.
template <class M>
LookAngles<typename M::N> lookAngles(M& m, const typename M::N& lonRad, const typename M::N& latRad,
                                     const typename M::N& satRad, const typename M::N& elevation, double lonDeg,
                                     double latDeg, double satDeg) {
    using N = typename M::N;
    const bool south = latDeg < 0;
    const N phi = south ? -latRad : latRad;
    if (latDeg != 0 && std::fabs(latDeg) < 1e-3) {
        auto v = vectorLookAngles(m, lonRad, phi, satRad, elevation);
        if (south) v.azimuth = mirror(m, v.azimuth);
        return v;
    }
    const N a = m.f(A), b = m.f(B), Rn = m.f(R);
    const N R2 = m.pow(Rn, m.i(2));
    const N ba = m.div(b, a);
    const N ab = m.div(a, b);
    const N ba2 = m.pow(ba, m.i(2));
    const N ba4 = m.pow(ba, m.i(4));
    const N ab2 = m.pow(ab, m.i(2));

    N cphi = m.cos(phi);
    N sphi = m.sin(phi);
    N r = m.div(m.i(1), m.sqrt(m.pow(m.div(cphi, a), m.i(2)) + m.pow(m.div(sphi, b), m.i(2))));

    // 1 / sin of the angle at G between E and T; infinite on the equator.
    N tphi = m.tan(phi);
    N tphi2 = m.pow(tphi, m.i(2));
    N quotient = tphi2 == m.i(0) ? m.f(HUGE_VAL) : m.div(ba4, tphi2);
    N sinEgt1 = m.sqrt(m.i(1) + quotient);
    const bool onEquator = m.is_inf(sinEgt1) || m.is_nan(sinEgt1);
    N eg, og;
    if (onEquator) {
        eg = a;
        og = m.i(0);
    } else {
        eg = (r * m.sin(phi)) * sinEgt1;
        og = (r * m.cos(phi + m.atan2(ba2, m.tan(phi)))) * sinEgt1;
    }
    N et = (eg * m.tan(phi)) * ab2;
    N gt = m.div(eg, m.sin(m.atan2(ba2, m.tan(phi))));
    N cdl = m.cos(lonRad - satRad);
    N gs = m.sqrt((m.pow(og, m.i(2)) + R2) - ((m.i(2) * og) * Rn) * cdl);

    N n1 = ((r * Rn) * m.cos(phi)) * m.cos(lonRad - satRad);
    N n2 = (r * og) * m.cos(phi);
    N n3 = (og * Rn) * m.cos(lonRad - satRad);
    N num = ((n1 - n2) - n3) + og * og;
    N x = (R2 + og * og) - ((m.i(2) * og) * Rn) * m.cos(lonRad - satRad);
    N y = (r * r + og * og) - ((m.i(2) * r) * og) * m.cos(phi);
    N den = m.sqrt(x * y);
    // Near the equator with the satellite on or next to the observer's
    // meridian the quotient can come out a last bit beyond one.
    N anglePgs = m.acos(m.clamp_unit(m.div(num, den)));

    N pg = eg + elevation;
    N ps = m.sqrt((m.pow(pg, m.i(2)) + gs * gs) - ((m.i(2) * gs) * pg) * m.cos(anglePgs));
    N pg2 = eg + elevation;
    N delta = m.asin(m.clamp_unit(m.div(pg2 * m.sin(anglePgs), ps)));
    N slope = (m.div(m.pi(), m.i(2)) - anglePgs) - delta;

    // Angle at G between O and S: pi when the divisor is 0 or the quotient
    // is not a cosine.
    N angleOgs;
    N od = (m.i(2) * og) * gs;
    if (od == m.i(0)) {
        angleOgs = m.pi();
    } else {
        N oq = m.div((og * og + gs * gs) - R2, od);
        if (m.is_nan(oq) || oq < m.i(-1) || oq > m.i(1))
            angleOgs = m.pi();
        else
            angleOgs = m.acos(oq);
    }

    // East (1) or west (-1) of the satellite's meridian, along the shorter
    // arc.
    N number = lonRad - satRad;
    int sign = number > m.i(0) ? 1 : (number < m.i(0) ? -1 : 0);
    double dlon = lonDeg - satDeg;
    if (dlon > 180) sign = -1;
    if (dlon < -180) sign = 1;

    N azimuth;
    if (onEquator && sign != 0) {
        azimuth = m.pi() + m.i(sign) * m.div(m.pi(), m.i(2));
    } else {
        N t = m.tan(m.pi() - angleOgs);
        if (angleOgs < m.div(m.pi(), m.i(2)))
            azimuth = m.pi() + m.i(sign) * m.atan2(-(gt * t), -et);
        else
            azimuth = m.pi() + m.i(sign) * m.atan2(gt * t, et);
    }
    if (south) azimuth = mirror(m, azimuth);
    return {azimuth, slope, ps};
}

}  // namespace orbisk::astronomy::satellite
