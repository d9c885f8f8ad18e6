// Web Mercator (Pseudo-Mercator): the spherical Mercator formulas on the
// radius of the 1984 spheroid, read from the registry by the caller.
//
//   WebMercator wm{R};
//   auto [x, y] = wm.forward(lon, lat, st);        // metres, x east, y north
//   auto [lon, lat] = wm.inverse(x, y, st);        // degrees, not reduced
#pragma once

#include "module/pymath.hpp"

namespace orbisk::projection {

struct WebMercator {
    double R;  // sphere radius, metres

    struct Pair {
        double first, second;
    };

    // Longitude and latitude in degrees within their ranges (tested by the
    // caller).  Latitude -90 is a domain error (the logarithm of zero); 90
    // gives a large finite northing, since tan(pi/2) is finite in doubles.
    Pair forward(double longitude, double latitude, MathState& st) const {
        const double x = radians(longitude) * R;
        const double y = m_log(m_tan(radians(90 + latitude) / 2, st), st) * R;
        return {x, y};
    }

    Pair inverse(double x, double y, MathState& st) const {
        const double lon = degrees(m_div(x, R, st));
        const double lat = degrees(2 * m_atan(m_exp(m_div(y, R, st), st), st) - PI / 2);
        return {lon, lat};
    }
};

}  // namespace orbisk::projection
