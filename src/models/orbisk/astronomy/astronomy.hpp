// Bodies of the operations of Astronomy: Julian days, the private sky steps,
// the sun, the moon and the geostationary satellite.
#pragma once

#include "module/op.hpp"

namespace orbisk::astronomy {

PyObject* UTCtoJulian(Args& a);
PyObject* JulianToUTC(Args& a);
PyObject* to2000Year(Args& a);
PyObject* rightAscension(Args& a);
PyObject* declination(Args& a);
PyObject* azimuth(Args& a);
PyObject* altitude(Args& a);
PyObject* siderealTime(Args& a);
PyObject* solarMeanAnomaly(Args& a);
PyObject* eclipticLongitude(Args& a);
PyObject* sunCoords(Args& a);
PyObject* sun(Args& a);
PyObject* moon(Args& a);
PyObject* geostationarySatellite(Args& a);

}  // namespace orbisk::astronomy
