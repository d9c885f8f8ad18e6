// Astronomy.geostationarySatellite: azimuth, elevation angle and range of a
// geostationary satellite seen from a place.
#include "module/pybind.hpp"
#include "astronomy/satellite.hpp"

#include <cmath>

#include "astronomy/bindings.hpp"
#include "astronomy/pylayer.hpp"

namespace orbisk::astronomy {

namespace {

// The same steps run on plain doubles (DPolicy) or on the interpreter's objects (PyMath). Only the
// number type N and the lookups behind m differ.
template <class Pol>
py::dict satellite_core(Pol& m, Named<GEOSTATIONARY_SATELLITE_PARAMS> p) {
    using N = typename Pol::N;
    // The raw doubles are the checked values, and lookAngles also receives them unconverted.
    const double longitude = p.real<"longitude">(), latitude = p.real<"latitude">();
    const double elevation = p.real<"elevation">(), satLongitude = p.real<"satelliteLongitude">();
    // Under PyMath, m.rad() reads cls._rad again at each of these three uses.
    N lonRad = m.rad() * m.f(longitude);
    N latRad = m.rad() * m.f(latitude);
    N satRad = m.rad() * m.f(satLongitude);
    auto r = satellite::lookAngles(m, lonRad, latRad, satRad, m.f(elevation), longitude, latitude, satLongitude);
    py::dict result = new_dict();
    put(result.ptr(), K_Body, text_of(K_GeostationarySatellite));
    put(result, K_Location, location(p));
    put(result.ptr(), K_SatelliteLongitude, p.obj<"satelliteLongitude">());
    // Azimuth and slope are divided by the same rad factor that converted the inputs.
    put(result, K_Azimuth, Pol::obj(m.div(r.azimuth, m.rad())));
    put(result, K_Altitude, Pol::obj(m.div(r.slope, m.rad())));
    put(result, K_Distance, Pol::obj(m.div(r.distance, m.i(1000))));
    return result;
}

void check(double longitude, double latitude, double elevation, double satLongitude) {
    check_observer(longitude, latitude, &elevation);
    // Comparisons with NaN are all false, so the isnan test is needed to refuse it.
    if (std::isnan(satLongitude) || satLongitude < -180 || satLongitude > 180)
        refuse_range(satLongitude, "[-180 ～ +180]", "satelliteLongitude");
}

}  // namespace

PyObject* geostationary_satellite(Args& a) {
    const auto p = named<GEOSTATIONARY_SATELLITE_PARAMS>(a);
    check(p.real<"longitude">(), p.real<"latitude">(), p.real<"elevation">(), p.real<"satelliteLongitude">());
    PyObject* cls = a.recv;
    // The double form is chosen only when _rad and the math module are both the originals. No
    // other constant or operation is tested here.
    if (is_original(cls, N_rad) && math_original()) {
        DPolicy m;
        // release hands the new reference to the caller.
        return satellite_core(m, p).release().ptr();
    }
    PyMath m(cls);
    return satellite_core(m, p).release().ptr();
}

}  // namespace orbisk::astronomy
