// Julian-day operations and the private sky steps of Astronomy.
#include <cmath>

#include "module/op_refs.hpp"
#include "module/pybind.hpp"
#include "astronomy/bindings.hpp"
#include "astronomy/pylayer.hpp"

namespace orbisk::astronomy {

namespace {

PyObject* new_float(double x) { return PyFloat_FromDouble(x); }

PyObject* small_int(long v) { return PyLong_FromLong(v); }

}  // namespace

// ---------------------------------------------------------------------------
// Julian days

PyObject* utc_to_julian(Args& a) {
    const auto p = named<UTC_TO_JULIAN_PARAMS>(a);
    py::object jd = utc_to_julian_any(p.obj<"year">(), p.obj<"month">(), p.obj<"day">(), p.obj<"hour">(),
                                      p.obj<"minute">(), p.real<"second">());
    return jd.release().ptr();
}

PyObject* julian_to_utc(Args& a) {
    const double julian = named<JULIAN_TO_UTC_PARAMS>(a).real<"julian">();
    return julian_to_utc_py(julian).release().ptr();
}

PyObject* to_2000_year(Args& a) {
    PyObject* const date = named<TO_2000_YEAR_PARAMS>(a).obj<"date">();
    PyObject* cls = a.recv;
    py::object jd;
    // With the class's own UTCtoJulian unchanged, the date is taken as a year and converted at 1
    // January, 00:00:00 directly; otherwise the class's UTCtoJulian is called with the date alone
    // so that a subclass decides the Julian day.
    if (is_original(cls, N_UTCtoJulian)) {
        // Each small_int result is a new reference, which reinterpret_steal takes over, so it is
        // released when the block ends; one stands for month and day, zero for hour and minute,
        // with the date as the year.
        py::object one = py::reinterpret_steal<py::object>(small_int(1));
        py::object zero = py::reinterpret_steal<py::object>(small_int(0));
        jd = utc_to_julian_any(date, one.ptr(), one.ptr(), zero.ptr(), zero.ptr(), 0.0);
    } else {
        PyObject* r = ops::UTCtoJulian.call(cls, {date});
        // A null result means the interpreter already holds the exception; ErrorSet carries it out
        // to the caller.
        if (!r) throw ErrorSet();
        jd = py::reinterpret_steal<py::object>(r);
    }
    // Only an exact float and the unchanged J20000101 allow a plain double subtraction; any other
    // case goes through the class attribute and the interpreter's own subtraction, so the types
    // involved decide the result.
    if (PyFloat_CheckExact(jd.ptr()) && is_original(cls, N_J20000101))
        return new_float(PyFloat_AS_DOUBLE(jd.ptr()) - 2451545.0);
    py::object j = class_attr(cls, N_J20000101);
    return PyNumber_Subtract(jd.ptr(), j.ptr());
}

// ---------------------------------------------------------------------------
// Sky steps.  Each takes the double form when the class constants it reads
// are the originals and its arguments are plain numbers, else the
// interpreter's objects.

namespace {

bool plain(PyObject* o, double& d) { return as_double(o, d); }

// fast writes a double into r and reports whether it could run; when it declines, slow builds an
// interpreter object whose reference passes to the caller.
template <class F, class G>
PyObject* run(F&& fast, G&& slow) {
    double r;
    if (fast(r)) return new_float(r);
    return slow().release().ptr();
}

}  // namespace

PyObject* solar_mean_anomaly(Args& a) {
    PyObject* cls = a.recv;
    PyObject* const day = named<DAY_PARAMS>(a).obj<"d">();
    return run(
        [&](double& r) {
            double d;
            // The double form needs a plain number, the unchanged rad and the unchanged math
            // functions; otherwise PyMath reads them from the class on each use.
            if (!plain(day, d) || !is_original(cls, N_rad) || !math_original()) return false;
            DMath m;
            r = sky::solarMeanAnomaly(m, d);
            return true;
        },
        [&] {
            PyMath m(cls);
            return sky::solarMeanAnomaly(m, PyNum(py::reinterpret_borrow<py::object>(day))).obj();
        });
}

PyObject* ecliptic_longitude(Args& a) {
    PyObject* cls = a.recv;
    PyObject* const anomaly = named<ECLIPTIC_LONGITUDE_PARAMS>(a).obj<"M">();
    return run(
        [&](double& r) {
            double M;
            if (!plain(anomaly, M) || !is_original(cls, N_rad) || !math_original()) return false;
            DMath m;
            r = sky::eclipticLongitude(m, M);
            return true;
        },
        [&] {
            PyMath m(cls);
            return sky::eclipticLongitude(m, PyNum(py::reinterpret_borrow<py::object>(anomaly))).obj();
        });
}

namespace {

// The two equatorial steps take (l, b) as reals and differ only in their
// formula.
template <class Formula>
PyObject* equatorial_step(Args& a, Formula formula) {
    PyObject* cls = a.recv;
    const auto p = named<ECLIPTIC_PARAMS>(a);
    // l and b are always read as doubles, so the fallback only wraps them as interpreter floats
    // before running the same formula.
    const double l = p.real<"l">(), b = p.real<"b">();
    return run(
        [&](double& r) {
            // Only alfa is tested among the class constants, since neither formula reads rad.
            if (!is_original(cls, N_alfa) || !math_original()) return false;
            DMath m;
            r = formula(m, l, b);
            return true;
        },
        [&] {
            PyMath m(cls);
            return formula(m, PyMath::f(l), PyMath::f(b)).obj();
        });
}

}  // namespace

PyObject* right_ascension(Args& a) {
    return equatorial_step(a, [](auto& m, auto l, auto b) { return sky::rightAscension(m, l, b); });
}

PyObject* declination(Args& a) {
    return equatorial_step(a, [](auto& m, auto l, auto b) { return sky::declination(m, l, b); });
}

PyObject* sidereal_time(Args& a) {
    PyObject* cls = a.recv;
    const auto p = named<SIDEREAL_TIME_PARAMS>(a);
    PyObject* const day = p.obj<"d">();
    PyObject* const west = p.obj<"lw">();
    return run(
        [&](double& r) {
            double d, lw;
            // No math_original test is made here, since siderealTime calls no math function: it
            // uses only rad, constants, products and a difference.
            if (!plain(day, d) || !plain(west, lw) || !is_original(cls, N_rad)) return false;
            DMath m;
            r = sky::siderealTime(m, d, lw);
            return true;
        },
        [&] {
            PyMath m(cls);
            return sky::siderealTime(m, PyNum(py::reinterpret_borrow<py::object>(day)),
                                     PyNum(py::reinterpret_borrow<py::object>(west)))
                .obj();
        });
}

namespace {

// The two horizontal-coordinate steps take (H, phi, dec) untested and differ
// only in their formula.
template <class Formula>
PyObject* horizontal_step(Args& a, Formula formula) {
    PyObject* cls = a.recv;
    const auto p = named<HORIZONTAL_PARAMS>(a);
    PyObject* const h_obj = p.obj<"H">();
    PyObject* const phi_obj = p.obj<"phi">();
    PyObject* const dec_obj = p.obj<"dec">();
    return run(
        [&](double& r) {
            double H, phi, dec;
            // No class constant is tested here, since azimuth and altitude read neither rad nor
            // alfa; only the math functions matter.
            if (!plain(h_obj, H) || !plain(phi_obj, phi) || !plain(dec_obj, dec) || !math_original()) return false;
            DMath m;
            r = formula(m, H, phi, dec);
            return true;
        },
        [&] {
            PyMath m(cls);
            return formula(m, PyNum(py::reinterpret_borrow<py::object>(h_obj)),
                           PyNum(py::reinterpret_borrow<py::object>(phi_obj)),
                           PyNum(py::reinterpret_borrow<py::object>(dec_obj)))
                .obj();
        });
}

}  // namespace

PyObject* azimuth(Args& a) {
    return horizontal_step(a, [](auto& m, auto H, auto phi, auto dec) { return sky::azimuth(m, H, phi, dec); });
}

PyObject* altitude(Args& a) {
    return horizontal_step(a, [](auto& m, auto H, auto phi, auto dec) { return sky::altitude(m, H, phi, dec); });
}

PyObject* sun_coords(Args& a) {
    PyObject* cls = a.recv;
    PyObject* const day = named<DAY_PARAMS>(a).obj<"d">();
    double d;
    // The fallback calls the four steps through the class, so the double path needs each of them
    // unchanged, as well as the constants they read.
    constexpr unsigned NEED = bit(N_rad) | bit(N_alfa) | bit(N_solarMeanAnomaly) | bit(N_eclipticLongitude) |
                              bit(N_declination) | bit(N_rightAscension);
    if (plain(day, d) && all_original(cls, NEED) && math_original()) {
        DPolicy m;
        // sunCoords gives declination first and right ascension second, the same order as the
        // fallback's tuple.
        auto [dec, ra] = m.sunCoords(d);
        return Py_BuildValue("(dd)", dec, ra);
    }
    PyMath m(cls);
    // Mean anomaly, then ecliptic longitude, then declination and right ascension, each taken at
    // ecliptic latitude 0.
    PyNum M = m.solarMeanAnomaly(PyNum(py::reinterpret_borrow<py::object>(day)));
    PyNum L = m.eclipticLongitude(M);
    PyNum zero = PyMath::i(0);
    PyNum dec = m.declination(L, zero);
    PyNum ra = m.rightAscension(L, zero);
    // PyTuple_Pack takes its own references, so dec and ra can release theirs when the function
    // returns.
    return PyTuple_Pack(2, dec.ptr(), ra.ptr());
}

}  // namespace orbisk::astronomy
