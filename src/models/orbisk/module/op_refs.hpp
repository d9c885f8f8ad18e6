// The one table of the operations that other operations call on the class
// they received (module/op.hpp's OpRef): each named once, by its class and
// the name it is stored under, and reached as ops::<name> wherever it is
// called.  A row is only two texts: the kernel knows no subsystem by it, and
// an operation missing from the classes fails its first call with a
// SystemError naming it.
#pragma once

#include "module/op.hpp"

// X(name in ops::, class, stored name)
#define ORBISK_OP_REFS(X)                                              \
    X(loads, "Geometry", "loads")                                      \
    X(fromShapely, "Geometry", "fromShapely")                          \
    X(toShapely, "Geometry", "toShapely")                              \
    X(getXY, "Geometry", "getXY")                                      \
    X(swapXY, "Geometry", "swapXY")                                    \
    X(toGml, "Geometry", "toGml")                                      \
    X(toKml, "Geometry", "toKml")                                      \
    X(toWkt, "Geometry", "toWkt")                                      \
    X(toWkb, "Geometry", "toWkb")                                      \
    X(build, "Topology", "build")                                      \
    X(length, "Topology", "length")                                    \
    X(area, "Topology", "area")                                        \
    X(unions, "Topology", "unions")                                    \
    X(intersections, "Topology", "intersections")                      \
    X(zone, "Projection", "zone")                                      \
    X(centralMeridian, "Projection", "centralMeridian")                \
    X(gaussKruger, "Projection", "gaussKruger")                        \
    X(albers, "Projection", "albers")                                  \
    X(corner1000000, "MapGrid", "_MapGrid__corner1000000")             \
    X(map, "MapGrid", "map")                                           \
    X(parse, "MapGrid", "parse")                                       \
    X(solarMeanAnomaly, "Astronomy", "_Astronomy__solarMeanAnomaly")   \
    X(eclipticLongitude, "Astronomy", "_Astronomy__eclipticLongitude") \
    X(rightAscension, "Astronomy", "_Astronomy__rightAscension")       \
    X(declination, "Astronomy", "_Astronomy__declination")             \
    X(siderealTime, "Astronomy", "_Astronomy__siderealTime")           \
    X(azimuth, "Astronomy", "_Astronomy__azimuth")                     \
    X(altitude, "Astronomy", "_Astronomy__altitude")                   \
    X(sunCoords, "Astronomy", "_Astronomy__sunCoords")                 \
    X(to2000Year, "Astronomy", "_Astronomy__to2000Year")               \
    X(UTCtoJulian, "Astronomy", "UTCtoJulian")                         \
    X(JulianToUTC, "Astronomy", "JulianToUTC")

namespace orbisk::ops {

#define ORBISK_DECLARE_OP_REF(name, owner, stored) extern OpRef name;
ORBISK_OP_REFS(ORBISK_DECLARE_OP_REF)
#undef ORBISK_DECLARE_OP_REF

}  // namespace orbisk::ops
