// The one table of the operations that other operations call on the class
// they received (module/op.hpp's OpRef): each named once, by its class and
// the name it is stored under, and reached as ops::<name> wherever it is
// called or wherever a body asks whether a class still finds our own
// (OpRef::is_own).  A row is a class's name and a member of the interned
// table (module/interned.hpp, where the stored name is spelt, once, with the
// other names the binding layer reads): the kernel knows no subsystem by it,
// and an operation missing from the classes fails its first call with a
// SystemError naming it.
#pragma once

#include "module/interned.hpp"
#include "module/op.hpp"

// X(name in ops::, class, the interned table's member of its stored name)
#define ORBISK_OP_REFS(X)                                 \
    X(loads, "Geometry", loads)                           \
    X(fromShapely, "Geometry", from_shapely)              \
    X(toShapely, "Geometry", to_shapely)                  \
    X(getXY, "Geometry", get_xy)                          \
    X(swapXY, "Geometry", swap_xy)                        \
    X(toGml, "Geometry", to_gml)                          \
    X(toKml, "Geometry", to_kml)                          \
    X(toWkt, "Geometry", to_wkt)                          \
    X(toWkb, "Geometry", to_wkb_op)                       \
    X(build, "Topology", build)                           \
    X(length, "Topology", length)                         \
    X(area, "Topology", area)                             \
    X(unions, "Topology", unions)                         \
    X(intersections, "Topology", intersections)           \
    X(zone, "Projection", zone)                           \
    X(centralMeridian, "Projection", central_meridian)    \
    X(gaussKruger, "Projection", gauss_kruger)            \
    X(albers, "Projection", albers)                       \
    X(corner1000000, "MapGrid", corner)                   \
    X(map, "MapGrid", map)                                \
    X(parse, "MapGrid", parse)                            \
    X(solarMeanAnomaly, "Astronomy", solar_mean_anomaly)  \
    X(eclipticLongitude, "Astronomy", ecliptic_longitude) \
    X(rightAscension, "Astronomy", right_ascension)       \
    X(declination, "Astronomy", declination)              \
    X(siderealTime, "Astronomy", sidereal_time)           \
    X(azimuth, "Astronomy", azimuth)                      \
    X(altitude, "Astronomy", altitude)                    \
    X(sunCoords, "Astronomy", sun_coords)                 \
    X(to2000Year, "Astronomy", to2000_year)               \
    X(UTCtoJulian, "Astronomy", utc_to_julian)            \
    X(JulianToUTC, "Astronomy", julian_to_utc)

namespace orbisk::ops {

#define ORBISK_DECLARE_OP_REF(name, owner, stored) extern OpRef name;
ORBISK_OP_REFS(ORBISK_DECLARE_OP_REF)
#undef ORBISK_DECLARE_OP_REF

}  // namespace orbisk::ops
