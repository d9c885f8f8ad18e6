// Projection zones: 6-degree zones 1..60 and 3-degree zones 1..120, counted
// eastward from Greenwich on the longitude brought into [0, 360), a boundary
// longitude belonging to the zone east of it; and their central meridians.
#pragma once

#include "module/pymath.hpp"

namespace orbisk::projection {

// Zone widths: 3 selects 3-degree zones, anything else 6-degree zones.
inline bool is_three_degree(long long zone_code) { return zone_code == 3; }

// floor(v / w) of the exact quotient, for 0 <= v < 2^40 and w 3 or 6: what
// the interpreter's v // w gives for such operands (its remainder is exact,
// so its quotient is the exact integral part), without a call to fmod.
inline double exact_floor_div(double v, double w) {
    double q = std::floor(v / w);
    if (q * w > v)
        q -= 1;
    else if ((q + 1) * w <= v)
        q += 1;
    return q;
}

// Zone number of a longitude within -180..180 (the caller tests the range).
inline long zone_of(double longitude, bool three_degree) {
    // (360 + longitude) % 360: the sum is rounded first, so longitudes just
    // west of 0 (above about -2.8e-14) count as 0.  The sum lies in
    // [180, 540], where the remainder is the sum or the sum less 360 (exact).
    const double sum = 360 + longitude;
    const double circle360 = sum < 360 ? sum : sum - 360;
    if (three_degree) {
        const double n = exact_floor_div(circle360 + 0.5 * 3, 3);
        return n < 1 ? 1 : static_cast<long>(n);
    }
    return static_cast<long>(exact_floor_div(circle360 + 6, 6));
}

// Central meridian of 6-degree zone 1..60: 3.0 .. 177.0 east, -177.0 .. -3.0 west.
inline double central_meridian6(long zone) { return (static_cast<double>(zone) - 0.5) * 6 - (zone <= 30 ? 0 : 360); }

// Central meridian of 3-degree zone 1..120: 3 .. 180 east, -177 .. 0 west.
inline long central_meridian3(long zone) { return zone * 3 - (zone <= 60 ? 0 : 360); }

// Central meridian of the 6-degree zone of a longitude within -180..180.
inline double central_meridian_of(double longitude) { return central_meridian6(zone_of(longitude, false)); }

}  // namespace orbisk::projection
