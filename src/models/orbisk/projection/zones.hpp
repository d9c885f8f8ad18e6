// Projection zones: 6-degree zones 1..60 and 3-degree zones 1..120, counted
// eastward from Greenwich on the longitude brought into [0, 360), a boundary
// longitude belonging to the zone east of it; and their central meridians.
#pragma once

#include "pymath.hpp"

namespace orbisk::projection {

// Zone widths: 3 selects 3-degree zones, anything else 6-degree zones.
inline bool is_three_degree(long long zone_code) { return zone_code == 3; }

// Zone number of a longitude within -180..180 (the caller tests the range).
inline long zone_of(double longitude, bool three_degree) {
    // (360 + longitude) is rounded first, so longitudes just west of 0 (above
    // about -2.8e-14) count as 0.
    double circle360 = py_mod(360 + longitude, 360);
    if (three_degree) {
        double n = py_floordiv(circle360 + 0.5 * 3, 3);
        return n < 1 ? 1 : static_cast<long>(n);
    }
    return static_cast<long>(py_floordiv(circle360 + 6, 6));
}

// Central meridian of 6-degree zone 1..60: 3.0 .. 177.0 east, -177.0 .. -3.0 west.
inline double central_meridian6(long zone) {
    return (static_cast<double>(zone) - 0.5) * 6 - (zone <= 30 ? 0 : 360);
}

// Central meridian of 3-degree zone 1..120: 3 .. 180 east, -177 .. 0 west.
inline long central_meridian3(long zone) { return zone * 3 - (zone <= 60 ? 0 : 360); }

// Central meridian of the 6-degree zone of a longitude within -180..180.
inline double central_meridian_of(double longitude) { return central_meridian6(zone_of(longitude, false)); }

}  // namespace orbisk::projection
